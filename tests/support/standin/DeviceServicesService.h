#pragma once
// The server side of the device services: transfer (pre-check, transfer,
// history), lending (pre-check, create, cancel, the order lists both ways and
// each order's devices), the replacement history, and the SMS captcha of the
// security check. Histories are served in pages from lists a test sets (page
// p of size n holds entries p*n .. p*n+n-1). Per route a test can make the
// answers fail, and hold requests in flight until it releases them; every
// call is recorded with its decoded body and query. Answers are made when a
// request arrives, before it is held. Tests change it while the server's
// threads read it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OperatorStandIn.h"

namespace StandIn {

class DeviceServicesService {
public:
    enum class Route {
        TransferCheck,
        Transfer,
        TransferRecords,
        AccreditPrecheck,
        Accredit,
        AccreditCancel,
        AccreditOrders,   // orders this account lent out
        AccreditedOrders, // orders lent to this account
        AccreditRecords,  // the devices of a lent-out order
        AccreditedRecords,
        ReplaceRecords,
        Captcha,
    };

    struct Call {
        Route route = Route::Captcha;
        std::string method;
        std::string path;
        nlohmann::json body; // deciphered JSON body; null when there is none
        std::multimap<std::string, std::string> query;
        std::map<std::string, std::string> pathParams;

        // The query value of key, or "".
        std::string param(const std::string& key) const;
    };

    DeviceServicesService();

    // Every route but the captcha's.
    void install(OperatorStandIn& server) const;
    // The SMS captcha request, for a server whose sign-in codes come from
    // nowhere else.
    void installCaptcha(OperatorStandIn& server) const;
    // The histories of the data folder's default answers (the demo's).
    void loadFixtures(const std::string& dataDir);

    // The histories, JSON arrays of the server's records.
    void setTransferRecords(nlohmann::json records);
    void setReplaceRecords(nlohmann::json records);
    // own: the orders lent out ("accredit"), else those lent to the account.
    void setOrders(bool own, nlohmann::json orders);
    // One order's summary and its devices.
    void setOrderDevices(bool own, const std::string& orderNo, nlohmann::json order, nlohmann::json devices);
    // A new entry at the head of the transfer history, and a new order at the
    // head of the orders lent out (own) or in, with its summary and devices.
    void addTransferRecord(nlohmann::json record);
    void addOrder(bool own, nlohmann::json order, nlohmann::json devices);
    // What the captcha request answers (default: no code, 60 s).
    void setCaptcha(const std::string& code, int cooldown);

    void fail(Route route, int status, int errcode, const std::string& errmsg, const std::string& errmsgcn = "");
    void succeed(Route route);

    // Later requests of the route wait until released.
    void hold(Route route);
    int waiting(Route route) const;
    // Lets the request of the route that arrived last go on.
    void releaseNewest(Route route);
    // Lets every waiting request of the route go on and stops holding it.
    void release(Route route);
    void releaseAll();

    std::vector<Call> calls(Route route) const;
    void clearCalls();

private:
    struct State;
    std::shared_ptr<State> d;
};

}
