#pragma once
// The coupon line of the payment page: "no coupon" or the chosen coupon with
// its reduction; a click on either asks for the coupon dialog.
#include <optional>

#include <QStackedWidget>
#include <QWidget>

#include "PurchaseMoney.h"

class QLabel;

namespace Payment {

// A row that reports a left-button click.
class CouponBaseWidget : public QWidget {
    Q_OBJECT
public:
    explicit CouponBaseWidget(QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class CouponWidget : public QStackedWidget {
    Q_OBJECT
public:
    enum Page { NoCoupon = 0, SelectedCoupon = 1 };
    explicit CouponWidget(QWidget* parent = nullptr);

    // Page 1 with the text and the reduction ("￥5.00"; nothing when it is
    // none or 0), or page 0 with the text.
    void setCouponInfo(bool hasCoupon, const QString& text, std::optional<PurchaseMoney::Cents> value);

    QLabel* selectedLabel() const { return m_selected; }
    QLabel* valueLabel() const { return m_value; }
    QLabel* noCouponLabel() const { return m_noCoupon; }

Q_SIGNALS:
    void sigClickedCoupon();

private:
    QLabel* m_selected = nullptr;
    QLabel* m_value = nullptr;
    QLabel* m_noCoupon = nullptr;
};

}
