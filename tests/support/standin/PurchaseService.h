#pragma once
// The selling side of the stand-in: the price lists for buying and renewing,
// order prices with coupons (usable, unusable for the order, expired), payment
// orders with a real QR code as a PNG data URL, their cancellation, and their
// payment: after a scripted delay or when a test calls pay(), announced on the
// push socket as "order_paid" (after "order_created" once the order exists).
// Prices are kept in integer cents and only written as yuan on the wire.
// Tests change the catalogue, the coupons and the faults while the server's
// threads read them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OperatorStandIn.h"

namespace StandIn {

class PurchaseService {
public:
    enum class Route { List, Price, Order, Cancel, Remind, MyCoupons };

    struct Coupon {
        enum class State { Usable, Unusable, Expired };
        std::string name;
        std::string type;           // its "preferential_type": names it in a price request
        int64_t reduceCents = 0;    // taken off the order's total
        int64_t minimumCents = 0;   // total the order needs for it
        State state = State::Usable;
        std::string hint;
        bool isNew = false;         // listed among the new coupons of the reminder
    };

    struct Order {
        std::string orderId;        // "order-<n>"
        std::string qrcodeId;       // "qr-<n>"
        std::string rechargeId;
        std::string payType;        // "pay" (count new devices) or "repay" (deviceIds)
        int count = 0;
        std::vector<std::string> deviceIds;
        std::vector<std::string> regions;
        int64_t totalCents = 0;     // what the server charges
        std::optional<int64_t> tradeCents; // what the client said the user agreed to
        int days = 0;
        int hours = 0;
        std::string rechargeName;
        std::string productName;
        std::string productType;    // the package's; "exchange_code" pays out codes
        std::string mobileType;     // the product's
        std::string payRechargeTypeId;
        enum class State { Open, Paid, Cancelled } state = State::Open;
        nlohmann::json body;        // the order request as received
    };

    PurchaseService();
    ~PurchaseService();
    PurchaseService(const PurchaseService&) = delete;
    PurchaseService& operator=(const PurchaseService&) = delete;

    // The routes on the server (they replace the fixed answers of the data
    // folder) and the server the pushes go out on.
    void install(OperatorStandIn& server);

    // The catalogue for one pay type ("pay" or "repay"), as the wire carries
    // it: an array of recharge types with their "recharges". Both start as
    // the demo catalogue of the data folder.
    void setProducts(const std::string& payType, nlohmann::json products);
    void setCoupons(std::vector<Coupon> coupons);
    // Codes an order for new devices pays out ("order_paid" "exchange_codes");
    // none by default, except that an order of a redeem-code package with no
    // codes set pays out one made-up code per unit.
    void setExchangeCodes(std::vector<std::string> codes);

    // Every later answer of that route is the server's error envelope (the
    // message in both languages) with these values, until succeed(route).
    void fail(Route route, int status, int errcode, const std::string& errmsg,
              const nlohmann::json& data = nullptr);
    void succeed(Route route);
    // Stall before every later answer of that route.
    void setDelay(Route route, int ms);

    // Orders are paid this long after they were made; 0 (the default): only
    // by pay().
    void setPayDelay(int ms);
    // "order_created" (the user scanned the code) is pushed this long after
    // the order; 30 ms by default. A demo gives a person time to see the code.
    void setScanDelay(int ms);
    // Pays an open order named by its order id or QR id and pushes
    // "order_paid"; false when there is no such open order.
    bool pay(const std::string& id);
    // Pushes "order_paid" for an order id the client never saw.
    void pushPaidForUnknown(const std::string& orderId);
    // Called (on a server thread) for each paid order: the standalone program
    // adds or renews devices here.
    void onPaid(std::function<void(const Order&)> listener);

    std::vector<Order> orders() const;
    std::optional<Order> lastOrder() const;

    // Cents of a price the wire wrote in yuan.
    static int64_t cents(double yuan);

private:
    struct State;
    std::shared_ptr<State> d;
};

}
