#pragma once
// Behind the payment page: the two product lists (buying and renewing), the
// price of the chosen package and count, the order (after a speed test of the
// media servers when buying, at once when renewing), its cancellation, and
// the pushed events of the order on screen.
//
// One pay attempt at a time: a new attempt replaces the handlers of the old
// one, whose late answers are dropped; every attempt ends in exactly one
// onPayFinished, whatever fails, so that the page's overlay is released.
// Pushed "order_created" and "order_paid" events reach the page only for the
// order it shows (matched by its QR id, then its order id).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <nlohmann/json_fwd.hpp>

#include "DeviceRecords.h"
#include "OpenParams.h"
#include "OrderPushes.h"
#include "PurchaseTypes.h"
#include "PushDataType.h"

class PaymentViewModel : public QObject, public std::enable_shared_from_this<PaymentViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        // The state of the page's price bar.
        enum MoneyBarState : int {
            PriceOnly = 0,           // the server gave no valid price: the total alone
            Idle = 1,                // nothing to pay
            DiscountWithHint = 2,
            Discount = 3,
            Calculating = 4,
            CalculateFailed = 5,
            RechargeListUpdated = 6, // server code 40011
        };

        virtual void onOrderGenerated(CommonDataType::QrcodeInfo order) = 0;
        virtual void onQrcodeUpdated(CommonDataType::QrcodeInfo order) = 0;
        virtual void onRechargesListLoaded(int kind, std::vector<PurchaseProduct> products) = 0;
        virtual void onCouponSelected(CommonDataType::UserOrderDiscount discount) = 0;
        virtual void onDevicesUpdated(std::vector<CommonDataType::Device> devices) = 0;
        virtual void onPayFinished() = 0;
        virtual void showLoading(bool show) = 0;
        virtual void onOrderPaid(std::string orderId, bool paid) = 0;
        virtual void onOrderCreated(std::string orderId, int timeLeft) = 0;
        virtual void setCurrentPage(int page) = 0;
        virtual void onStockRemainChanged(std::string mobileType, int remain) = 0;
        virtual void setMoneyBarState(MoneyBarState state) = 0;
        virtual void onPriceCalculated(CommonDataType::UserOrderDiscount discount, bool hasUserPreferentialType) = 0;
    };

    static constexpr int kBuy = 0;
    static constexpr int kRenew = 1;

    explicit PaymentViewModel(Delegate* delegate);

    // Loads both lists and the devices; "page" (leading decimal digits)
    // chooses the page's tab.
    void init(OpenParams params);
    void getRechargesList(int kind);
    // price: the package's unit price.
    void calculatePrice(std::string rechargeId, int count, PurchaseMoney::Cents price, std::string preferentialType,
                        bool hasUserPreferentialType);
    // The page shows no price now: answers still on their way are dropped.
    void dropPendingPrices() { ++m_priceRequest; }
    // tradePrice: the total the page showed, when it showed one.
    void buy(PurchaseProduct product, PurchasePackage package, int count,
             std::optional<PurchaseMoney::Cents> tradePrice);
    void renew(PurchaseProduct product, PurchasePackage package, std::vector<std::string> deviceIds,
               std::optional<PurchaseMoney::Cents> tradePrice);
    // Cancels the order of that QR code; it is no longer the order on screen.
    void cancelOrder(CommonDataType::QrcodeInfo order);
    void reportRenewShow(nlohmann::json extra);
    QString couponText(int state);
    // The page closed: forget the order on screen and the announced orders
    // still waiting to be matched, and drop the late answers of an attempt.
    void closeOrders();

    // The id of the order on screen once announced, else "".
    std::string currentOrderId() const { return m_orderPushes.currentOrderId(); }

    // What the user is told when the chosen package has no price.
    static QString noPriceText();

    // Leading decimal digits of text (blanks and a sign allowed), 0 without.
    static int leadingInt(const std::string& text);

public Q_SLOTS:
    void onSpeedTestFinished(bool bSuccess, bool bNoMedias);
    void onDevicesUpdate();
    void onPushOrderPaid(PushDataType::OrderPaid order);
    void onPushOrderCreated(PushDataType::OrderCreated order);

private:
    GenerateOrderParams orderParams(const PurchasePackage& package) const;
    void sendOrder(GenerateOrderParams params, const std::string& productId, const char* page, quint64 attempt);
    void finishPay();
    bool refuseUnpriced(const PurchasePackage& package);
    void showOrder(const CommonDataType::QrcodeInfo& order);
    void toast(const std::string& text);

    Delegate* m_delegate = nullptr;
    PurchaseProduct m_product;
    PurchasePackage m_package;
    int m_count = 0;
    std::optional<PurchaseMoney::Cents> m_tradePrice;
    QMetaObject::Connection m_speedTestConnection;
    quint64 m_attempt = 0;      // the pay attempt whose answers count
    bool m_paying = false;      // an attempt has not ended yet
    quint64 m_priceRequest = 0; // the price request whose answer counts

    // The order on screen, and the announced orders not yet matched to it
    // (an announcement may arrive before the order's own answer).
    OrderPushes m_orderPushes;
};
