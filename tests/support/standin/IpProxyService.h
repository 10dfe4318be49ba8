#pragma once
// The server side of the IP-proxy service: the services on offer, their
// packages with prices per hours and days, the price of a package for a
// number of devices, orders for named devices with their payment, and the
// operations that switch a device's proxy on or off or give it a new IP.
// The proxies live in the records of a DeviceWorld (its "ip_agent"), so the
// device list shows every change; each change is also pushed as
// "device_info". Prices are kept in integer cents and sent in yuan. Tests
// script faults and stalls and read every call while the server's threads
// answer.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DeviceWorld.h"
#include "OperatorStandIn.h"

namespace StandIn {

class IpProxyService {
public:
    // One package on sale: a duration in days or in hours (or both).
    struct Package {
        std::string id;
        std::string name;
        int days = 0;
        int hours = 0;
        long long originalCents = 0;
        long long preferentialCents = 0; // 0: no preferential price
        std::string prompt;              // "preferential_prompt"
        std::string preferentialType;
    };
    // One kind of proxy (a recharge type) with its packages.
    struct Kind {
        std::string id;
        std::string name;
        std::string productType; // the service "type" it is sold under
        std::vector<Package> packages;
    };
    // One request the service received.
    struct Call {
        std::string method;
        std::string route; // "services", "packages", "price", "order", "cancel" or "op"
        std::string target; // the op type, the recharge id or the QR code id
        nlohmann::json body; // deciphered JSON body; null when none
        std::multimap<std::string, std::string> query;
    };
    // An order the service created.
    struct Order {
        std::string qrcodeId;
        std::string rechargeId;
        std::vector<std::string> deviceIds;
        bool paid = false;
        bool cancelled = false;
    };

    // A catalogue of two services ("ip_agent_static", "ip_agent_dynamic"),
    // each with one kind of packages by hours and by days.
    IpProxyService();

    // The proxies are those of world's own devices (shared state).
    void attach(DeviceWorld world);
    // Sets the proxy record of one of the attached world's own devices.
    void setProxy(const std::string& deviceId, bool enabled, const std::string& ip, long long expireTime);
    // The routes; they share this object's state, so later changes show.
    // Requests for device packages (no "product_types") and prices and
    // orders of packages this service does not sell are answered from the
    // defaults' data files, so it can stand beside them.
    void install(OperatorStandIn& server) const;

    void setServices(nlohmann::json services);
    void setKinds(std::vector<Kind> kinds);

    // The route ("services", "packages", "price", "order", "cancel", "op")
    // answers every later call with the server's error envelope ...
    void fail(const std::string& route, int status, int errcode, const std::string& errmsg,
              const std::string& errmsgcn = "");
    // ... or normally again.
    void succeed(const std::string& route);
    // Price answers stall for these times, one per request in order (then none).
    void queuePriceDelays(std::vector<int> ms);
    // Stall before every later operation answer.
    void setOpDelay(int ms);
    // A proxy switched on or changed gets the exit IP "198.51.100.<n>", n counting up.

    // The user scanned the order's code: "order_created" is pushed with the
    // order id "ord-<qrcode id>" and the seconds left to pay. False when
    // there is no such open order.
    bool scan(OperatorStandIn& server, const std::string& qrcodeId, int secondsToPay = 300);
    // Marks the order paid: its devices' proxies run for the package's time
    // longer (from now when expired), "device_info" is pushed for each and
    // then "order_paid" with the order id. False when there is no such open order.
    bool pay(OperatorStandIn& server, const std::string& qrcodeId);

    // Called with a device's whole record each time an order or an
    // operation changed its proxy, on the thread that changed it, after the
    // world holds the change (for the services that describe the device
    // elsewhere).
    void onChanged(std::function<void(const nlohmann::json& record)> changed);

    std::vector<Call> calls() const;
    std::vector<Call> callsTo(const std::string& route) const;
    void clearCalls();
    std::vector<Order> orders() const;

    // The unit price, in cents, that a package of that id sells for; -1 when unknown.
    long long unitCents(const std::string& rechargeId) const;
    static double yuan(long long cents);

private:
    struct State;
    std::shared_ptr<State> d;
};

}
