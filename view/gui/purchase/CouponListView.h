#pragma once
// The coupon list of one order: the first-purchase offer, the group-purchase
// offer and the user's coupons as cards, of which the user may choose one
// usable card. The coupon-choice dialog hosts it.
#include <optional>
#include <string>

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QString>

#include "CouponsViewModel.h"
#include "PurchaseMoney.h"
#include "PurchaseRecords.h"

class QGraphicsOpacityEffect;
class QListWidget;
class QListWidgetItem;

// One card's entry. The empty entry (default) has nothing chosen in it.
struct CouponItemData {
    bool enable = false;       // the entry can be chosen
    QString hint;              // condition text beside the type label
    qint64 expireTime = 0;     // end of validity, epoch seconds; 0: no date
    QString name;
    QString preferentialType;  // "first_purchase", "group_purchase" or the coupon's type
    QString reducePrice;       // the server's reduction, at most six significant digits
    std::optional<PurchaseMoney::Cents> reduceCents; // the reduction; none when missing or negative

    bool isEmpty() const { return hint.isEmpty() && name.isEmpty() && preferentialType.isEmpty(); }
};

// A card's base: paints the coupon picture at its right end.
class CouponItemBackgroundWidget : public QLabel {
    Q_OBJECT
public:
    explicit CouponItemBackgroundWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};

// One card of the list.
class CouponItem : public CouponItemBackgroundWidget {
    Q_OBJECT
public:
    explicit CouponItem(const CouponItemData& data);

    CouponItemData data() const { return m_data; }
    bool isChecked() const;
    void setChecked(bool checked);
    // The card is drawn faded when it cannot be chosen.
    void setOpacity(qreal opacity);

private:
    const CouponItemData m_data;
    QGraphicsOpacityEffect* m_effect = nullptr;
    QWidget* m_check = nullptr;
};

class CouponListView : public QFrame, public CouponsViewModel::Delegate {
    Q_OBJECT
public:
    // The coupons of package rechargeId for count devices; discount is the
    // price calculation the payment page shows now, whose coupon (if any) is
    // chosen when the cards arrive. The query starts here.
    CouponListView(std::string rechargeId, int count, CommonDataType::UserOrderDiscount discount,
                   QWidget* parent = nullptr);
    ~CouponListView() override;

    // The chosen card's entry; the empty entry when none is chosen.
    CouponItemData selectedCoupon() const;
    // Whether any entry can be chosen.
    bool hasUsableCoupon() const;

    // CouponsViewModel::Delegate: builds the cards (once) and reports their
    // number through loadCoupons.
    void setMyCoupons(CommonDataType::MyCoupons coupons) override;

    // The entries in display order (usable first, larger reduction first).
    const QList<CouponItemData>& entries() const { return m_entries; }

Q_SIGNALS:
    void loadCoupons(int count);

public Q_SLOTS:
    void onItemClicked(QListWidgetItem* item);
    void resetAllItemsSelectedState();

private:
    void appendRow(const CouponItemData& entry);

    QListWidget* m_list = nullptr;
    std::shared_ptr<CouponsViewModel> m_viewModel;
    QList<CouponItemData> m_entries;
    CommonDataType::UserOrderDiscount m_discount;
};
