#pragma once
// The small window in which the user picks one coupon for the order being put
// together on the payment page. The page sets its parent, connects
// sigSelectItem, places and shows it; it deletes itself when closed.
#include <string>

#include "PurchaseRecords.h"
#include "ZorBaseWindow.h"

class CouponListView;
class QLabel;
class QVBoxLayout;

class CouponsDialog : public ZorBaseWindow {
    Q_OBJECT
public:
    CouponsDialog(std::string rechargeId, int count, CommonDataType::UserOrderDiscount discount);
    ~CouponsDialog() override;

    CouponListView* listView() const { return m_list; }

Q_SIGNALS:
    // Once, on "Ok", just before the dialog closes: selected when a card is
    // chosen, hasValidate when any card could be chosen, and the chosen
    // card's preferential type (empty when none). The close button says
    // nothing.
    void sigSelectItem(bool selected, bool hasValidate, QString preferentialType);

public Q_SLOTS:
    void onLoadCoupons(int count);

private:
    void onOk();

    const std::string m_rechargeId;
    const int m_count;
    const CommonDataType::UserOrderDiscount m_discount;
    CouponListView* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_content = nullptr;
    bool m_centred = false;
};
