#pragma once
// The view model of the IP-proxy purchase view: services, packages, the price
// of a package for the chosen devices, the order with its QR code, and the
// offer to switch the proxy on once an order is paid.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "DeviceRecords.h"
#include "IpAgentPurchaseRecords.h"
#include "OpenParams.h"
#include "OrderPushes.h"
#include "PurchaseRecords.h"
#include "PurchaseTypes.h"
#include "PushDataType.h"

class IpAgentPurchaseViewModel : public QObject, public std::enable_shared_from_this<IpAgentPurchaseViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        // What the price bar shows.
        enum MoneyBarState {
            PriceOnly = 0,
            Idle = 1,
            DiscountWithHint = 2,
            Discount = 3,
            Calculating = 4,
            CalculateFailed = 5,
            RechargeListUpdated = 6,
        };

        virtual void showPaymentDialog(CommonDataType::QrcodeInfo info) = 0;
        virtual void updateQrcode(CommonDataType::QrcodeInfo info) = 0;
        virtual void setRechargeGroups(std::vector<IpAgentRechargeGroup> groups) = 0;
        virtual void setServices(std::vector<IpAgentData::Service> services) = 0;
        virtual void setPackageDiscount(CommonDataType::UserOrderDiscount discount) = 0;
        virtual void setDevices(std::vector<CommonDataType::Device> devices) = 0;
        virtual void showLoading(bool show) = 0;
        virtual void orderPaid(std::string orderId, bool success) = 0;
        virtual void orderCreated(std::string orderId, int timeLeft) = 0;
        virtual void setMoneyBarState(MoneyBarState state) = 0;
        virtual void displayMoney(CommonDataType::UserOrderDiscount discount) = 0;
    };

    static constexpr int kCodeRechargeListChanged = 40011;
    static constexpr int kCodeReloadPage = 40006;

    explicit IpAgentPurchaseViewModel(Delegate* delegate);
    ~IpAgentPurchaseViewModel() override;

    void init(OpenParams params);
    void loadServices();
    void loadPackages(std::string serviceType);
    // Only the answer to the latest request reaches the bar: an older one
    // arriving late is dropped.
    void calculatePrice(std::string rechargeId, int deviceCount, PurchaseMoney::Cents unitPrice,
                        std::string preferentialType);
    // Price answers still on their way are dropped (the page was reset).
    void dropPendingPrices();
    // Asks first when the package would outlast one of the devices. price is
    // the total shown; none orders without one. A package without a price is
    // not ordered.
    void order(PurchasePackage package, std::vector<std::string> deviceIds, std::optional<PurchaseMoney::Cents> price);
    void cancelOrder(CommonDataType::QrcodeInfo info);
    void openIpProxy(std::vector<std::string> deviceIds);

    // The order of a package for the devices: it names its devices (no
    // count, no regions); price, the total shown, is sent when known.
    static GenerateOrderParams orderParams(const PurchasePackage& package, std::vector<std::string> deviceIds,
                                           std::optional<PurchaseMoney::Cents> price);

    // The first of the devices whose rental ends before the proxy would, with
    // the package added to what is left of its proxy; empty when none.
    static std::string outlastedDevice(const PurchasePackage& package, const std::vector<std::string>& deviceIds);

public Q_SLOTS:
    void onDevicesUpdate();
    void onPushOrderPaid(PushDataType::OrderPaid paid);
    void onPushOrderCreated(PushDataType::OrderCreated created);

private:
    void placeOrder(PurchasePackage package, std::vector<std::string> deviceIds,
                    std::optional<PurchaseMoney::Cents> price);

    Delegate* m_delegate;
    uint64_t m_priceRequest = 0; // number of the latest price request
    // The account's pushed order events move the dialog only for its own code.
    OrderPushes m_orderPushes;
};
