#pragma once
// The server side of the operations on single devices: the batch actions
// ("/batch/{op}"), a device's details and its identity model, read and saved.
// Details and identities are answered per device id from what a test set; an
// id without one gets the server's "device not found". Every call is recorded
// with its decoded body and query, and a test can make every answer fail with
// a status and an error code. Tests change it while the server's threads
// read it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OperatorStandIn.h"

namespace StandIn {

class DeviceOpsService {
public:
    // One request the service received.
    struct Call {
        std::string method;
        std::string kind;   // "batch", "details" or "model"
        std::string target; // the op of a batch call, else the device id
        nlohmann::json body; // the deciphered JSON body; null when there is none
        std::multimap<std::string, std::string> query;
    };

    DeviceOpsService();

    // The routes on the server; they share this object's state, so later
    // changes show. Installed after other device routes, they take over the
    // batch path for every op.
    void install(OperatorStandIn& server) const;

    // Only the identity routes (read and save), for a server whose other
    // device routes come from elsewhere.
    void installModels(OperatorStandIn& server) const;

    void setDetails(const std::string& id, nlohmann::json details);
    void setModel(const std::string& id, nlohmann::json model);
    // As the operator's server does (off by default): a read with "refresh"
    // true answers a newly made identity with a new model id, a device
    // without one gets one made at its first read, and saving a model id
    // handed out makes that identity the device's own.
    void generateModels(bool on);

    // Every later answer succeeds (the default) ...
    void succeed();
    // ... or is the server's error envelope with these values.
    void fail(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn = "");
    // Stall before every later answer.
    void setDelay(int ms);

    std::vector<Call> calls() const;
    void clearCalls();

private:
    struct State;
    std::shared_ptr<State> d;
};

}
