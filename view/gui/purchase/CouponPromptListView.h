#pragma once
// The body of the coupon reminder: one row per coupon, with its amount, its
// hint, its name, its expiry date and a "Use now" button.
#include <cstdint>
#include <vector>

#include <QFrame>
#include <QString>

#include "PurchaseRecords.h"

class QListWidget;

struct CouponPromptData {
    QString hint;
    int64_t expire_time = 0; // epoch seconds
    QString name;
    QString value;           // the amount as display text, shown unchanged

    static CouponPromptData from(const CommonDataType::Coupon& coupon);
};

class CouponPromptItem : public QFrame {
    Q_OBJECT
public:
    explicit CouponPromptItem(CouponPromptData data, QWidget* parent = nullptr);

Q_SIGNALS:
    void sigUseNowClicked(QString name);

private:
    const CouponPromptData m_data;
};

class CouponPromptListView : public QFrame {
    Q_OBJECT
public:
    explicit CouponPromptListView(QWidget* parent = nullptr);

    // Appends one row per coupon, in order, then reports the number of rows.
    void setCoupons(std::vector<CommonDataType::Coupon> coupons);

Q_SIGNALS:
    void loadCoupons(int count);
    void useNowClicked(QString name);

private:
    QListWidget* m_list = nullptr;
    std::vector<CouponPromptData> m_coupons;
};
