#pragma once
// ADB debugging as the stand-in plays it:
//   GET/POST /api/v2/doruvidivaz/adb_status   the account's ADB lock
//   GET /api/v2/doruvidivaz/tokens/adb       ADB tokens (other scenes go to
//                                            the route installed before)
//   the device list                          each own device's "adb_proxy",
//                                            "agent" and "port" lead here
// and, on 127.0.0.1, an ADB proxy server and one ADB endpoint per device.
//
// The proxy server takes one JSON line per connection,
//   {"user_name": U, "password": TOKEN, "destination": "HOST:PORT", "check": B}
// and answers "OK", "ERR auth" (not a token of this service), "ERR refused"
// (the device's tunnel is scripted to fail) or "ERR unreachable", each with a
// line feed; after "OK" a connection that is not a check carries the
// device's bytes both ways.
//
// Each device endpoint speaks the ADB wire protocol without authentication:
// CNXN, then "shell:echo ..." answered with the echoed text; other services
// are closed at once.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace StandIn {

class OperatorStandIn;

class AdbService {
public:
    AdbService();
    // Stops the listeners and every tunnel.
    ~AdbService();
    AdbService(const AdbService&) = delete;
    AdbService& operator=(const AdbService&) = delete;

    // Starts the proxy server; false when it cannot listen.
    bool start();
    void stop();
    // "127.0.0.1:<port>" of the proxy server.
    std::string proxyAddr() const;

    // Installs the lock and token routes and wraps the device-list route
    // installed before (install this after it).
    void install(OperatorStandIn& server);

    // The lock: "" is free. Like the server's, a status posted with
    // "expire" seconds lapses (is free again) once they have passed unless
    // a later post renews it; without "expire" it stays until the next post.
    // Another client holding it is a status set here, for expire seconds
    // when given.
    std::string lockStatus() const;
    void setLockStatus(const std::string& status, int expire = 0);
    // The lock's clock moves on by that much at once, so that a test sees a
    // lock lapse without waiting for it.
    void passTime(std::chrono::milliseconds time);
    // How long the lock has left by that clock: 0 when free, the maximum
    // when it does not lapse.
    std::chrono::milliseconds lockTimeLeft() const;
    // The statuses posted, in order.
    std::vector<std::string> lockWrites() const;
    // Called with each status posted, once it holds (on a server thread).
    void onLockWrite(std::function<void(const std::string& status)> told);
    // While held, lock writes wait (received, not answered) until released.
    void holdLockWrites();
    void releaseLockWrites();
    int heldLockWrites() const;

    // Tokens issued for the scene "adb", in order.
    std::vector<std::string> issuedTokens() const;
    // The proxy refuses the first n tokens issued as if they had expired.
    void refuseFirstTokens(int n);

    // That device's tunnel fails at the proxy server.
    void refuseDevice(const std::string& deviceId);
    // The port of the device's ADB endpoint (made when the device list first
    // names it); 0 when none.
    int devicePort(const std::string& deviceId) const;
    // Shell commands the device ran, in order.
    std::vector<std::string> shellCommands(const std::string& deviceId) const;
    // Proxy requests received: "check <dest>" or "open <dest>".
    std::vector<std::string> proxyRequests() const;

private:
    struct State;
    std::shared_ptr<State> d;
};

}
