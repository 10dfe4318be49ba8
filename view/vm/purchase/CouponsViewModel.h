#pragma once
// Behind the coupon list of the coupon-choice dialog: the coupons and offers
// usable for one package and quantity.
#include <memory>
#include <string>

#include <QObject>

#include "OpenParams.h"
#include "PurchaseRecords.h"

class CouponsViewModel : public QObject, public std::enable_shared_from_this<CouponsViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void setMyCoupons(CommonDataType::MyCoupons coupons) = 0;
    };

    explicit CouponsViewModel(Delegate* delegate);

    // Reads "rechargeId" and "count" (decimal); a missing or unreadable
    // count asks for nothing, as no quantity has coupons.
    void init(OpenParams params);
    // A failed request leaves the list as it is.
    void requestCoupons(std::string rechargeId, int count);

private:
    Delegate* m_delegate = nullptr;
    OpenParams m_params;
};

// Behind the daily coupon reminder: the coupons just received and those
// about to expire, and "Use now", which leads to the purchase page.
class CouponsPromptViewModel : public QObject, public std::enable_shared_from_this<CouponsPromptViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void setCouponRemind(CommonDataType::CouponRemind remind) = 0;
    };

    explicit CouponsPromptViewModel(Delegate* delegate);

    void init(OpenParams params);
    // A failed request shows nothing.
    void requestCouponRemind();
    // fromNewCoupons: the row was among the new coupons (else the expiring).
    void useNow(bool fromNewCoupons, const std::string& couponName);

private:
    Delegate* m_delegate = nullptr;
    OpenParams m_params;
};
