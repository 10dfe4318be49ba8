#pragma once
// The server side of the media-server speed test: the media-server list
// (GET "/api/v2/media-servers") and TCP ping listeners on 127.0.0.1. A ping
// listener accepts and closes every connection; a silent one keeps its accept
// queue full, so a connection to it never completes and the client's time-out
// runs. Tests change the list and the faults while the server's threads read
// them.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "OperatorStandIn.h"

namespace StandIn {

class SpeedTestService {
public:
    SpeedTestService();
    ~SpeedTestService();
    SpeedTestService(const SpeedTestService&) = delete;
    SpeedTestService& operator=(const SpeedTestService&) = delete;

    // The route on the server; it shares this object's state.
    void install(OperatorStandIn& server) const;

    // The list later requests get (a JSON array of media-server records).
    void setServers(nlohmann::json servers);
    // Every later answer is the server's error envelope with these values ...
    void fail(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn = "");
    // ... or the list again.
    void succeed();
    // Stall before every later answer.
    void setDelay(int ms);
    // List requests received so far.
    int listRequests() const;

    // A listener that accepts and closes every connection; its port, or 0.
    int addPingListener();
    // A listener whose connections never complete; its port, or 0.
    int addSilentListener();
    // Connections the listener on that port has accepted so far.
    int accepted(int port) const;
    // A port on 127.0.0.1 where nothing listens: connections are refused.
    static int closedPort();

    // "https://127.0.0.1:<port>/ping", the form the list carries.
    static std::string pingUrl(int port);
    // A media-server record for the list.
    static nlohmann::json mediaServer(const std::string& region, const std::string& pingUrl);

private:
    struct State;
    struct Listener;
    std::shared_ptr<State> d;
};

}
