#pragma once
// The server side of the batch app jobs ("/batch/app"): the apps installed on
// each device, the list of apps a job can act on for a set of devices
// ("list_by_phones" with "next": "start", "stop" or "uninstall"), and the
// jobs themselves ("start", "stop", "uninstall"), which the server accepts for
// all devices at once and then reports per device on the account's push
// socket as "app_status" events: first the running state of every device,
// then one final state per device, "<job>_done" or "<job>_failed". A job
// fails on a device that lacks the app (or lacks its launch activity) and on
// a device a test marked as failing. Accepted jobs change the apps: a start
// runs the app, a stop ends it, an uninstall removes it. Every call is
// recorded with its decoded body; a test can make every answer fail. Tests
// change it while the server's threads read it.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OperatorStandIn.h"

namespace StandIn {

class BatchAppService {
public:
    struct App {
        std::string name;
        std::string package;
        std::string activity; // "" : the app cannot be launched
        bool running = false;
    };

    // How an accepted job ended on one device.
    struct Final {
        std::string deviceId;
        std::string status;  // "<job>_done" or "<job>_failed"
        std::string appName; // as the device had it ("" when it had none)
    };

    // One request the service received.
    struct Call {
        std::string action;     // the body's "action"
        nlohmann::json body;    // the deciphered JSON body
        std::vector<Final> finals; // an accepted job's, in the body's order; else empty
    };

    BatchAppService();

    // The route on the server; it shares this object's state, so later
    // changes show. Installed after the defaults, it takes over "/batch/app".
    void install(OperatorStandIn& server) const;

    void setApps(const std::string& deviceId, std::vector<App> apps);
    std::vector<App> apps(const std::string& deviceId) const;
    // Jobs on that device end in "<job>_failed" whatever its apps.
    void setFailingDevice(const std::string& deviceId, bool failing = true);

    // Every later answer succeeds (the default) ...
    void succeed();
    // ... or is the server's error envelope with these values; a failed job
    // changes nothing and reports nothing.
    void fail(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn = "");
    // Stall before every later answer.
    void setDelay(int ms);
    // Whether accepted jobs report their progress at once (the default), in
    // the request's handler, so the reports may reach the client before the
    // answer does. Off: the test sends them with pushReports.
    void setReportAtOnce(bool atOnce);

    // The progress reports of that recorded job call: the running states and
    // the final state of each device; returns how many push frames went out
    // to open sockets (0 when the call is no job).
    int pushReports(OperatorStandIn& server, const Call& job) const;

    std::vector<Call> calls() const;
    void clearCalls();

private:
    struct State;
    std::shared_ptr<State> d;
};

}
