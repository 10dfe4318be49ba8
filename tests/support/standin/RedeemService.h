#pragma once
// Redeem codes on the stand-in: codes that add new devices and codes that
// renew devices the account owns, each with a mobile type and a number of
// days; codes already used, expired codes, unknown and malformed codes. A
// batch is judged code by code: the good ones are granted, the rest come back
// under "invalid_codes" (in a success answer when at least one was granted,
// in the error envelope's "data" otherwise). Granted new devices join the
// attached DeviceWorld and are announced by the "new_devices" push; renewals
// move the devices' expiry and are announced by "device_info". Every grant is
// written to the redemption history, which the records route pages through,
// newest first, from page 0. Tests change the codes and the faults while the
// server's threads read them.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DeviceWorld.h"
#include "OperatorStandIn.h"

namespace StandIn {

class RedeemService {
public:
    enum class Route { NewDevices, Renew, Records };

    struct Code {
        enum class Kind { NewDevice, Renewal };
        std::string code;
        Kind kind = Kind::NewDevice;
        int days = 30;
        std::string mobileType = "standard"; // "" : fits any type
        bool used = false;
        long long expiresAt = 0;             // epoch seconds; 0: never
    };

    // One line of the redemption history, as the wire carries it.
    struct Record {
        std::string code;
        std::string deviceName;
        int days = 0;
        long long exchangeTime = 0;
        std::string exchangeType; // "new" or "renew"
    };

    // One device a code added or renewed.
    struct Grant {
        std::string code;
        Code::Kind kind = Code::Kind::NewDevice;
        nlohmann::json device; // the device's record after the grant
    };

    // Error codes of the refusals.
    static constexpr int kBadRequest = 40001;
    static constexpr int kAllInvalid = 40101;
    static constexpr int kCountMismatch = 40102;
    static constexpr int kUnknownDevice = 40103;

    RedeemService();
    ~RedeemService();
    RedeemService(const RedeemService&) = delete;
    RedeemService& operator=(const RedeemService&) = delete;

    // The three routes on the server, and the server the pushes go out on.
    void install(OperatorStandIn& server);
    // The account whose devices codes add and renew (shared state).
    void attach(DeviceWorld world);

    void setCodes(std::vector<Code> codes);
    void addCode(Code code);
    std::optional<Code> code(const std::string& code) const;
    // A well-formed code: 6 to 32 characters of A-Z, 0-9 and '-'. Anything
    // else is refused as malformed before it is looked up.
    static bool wellFormed(const std::string& code);

    // The history, newest first; grants are put in front.
    void setRecords(std::vector<Record> records);
    std::vector<Record> records() const;
    // count records "HIST-<n>" for device "Phone <n>", one a day back from now.
    static std::vector<Record> sampleRecords(int count, long long now);

    // Every later answer of that route is the server's error envelope with
    // these values, until succeed(route).
    void fail(Route route, int status, int errcode, const std::string& errmsg);
    void succeed(Route route);
    // Stall before every later answer of that route.
    void setDelay(Route route, int ms);

    // Called on a server thread for every device a code added or renewed,
    // after the world changed and before the answer goes out.
    void onGranted(std::function<void(const Grant&)> listener);

    // The codes of the demo program (see standin_main.cpp):
    //   TXNEW-STD-30A, -30B, -30C   a new "standard" device for 30 days each
    //   TXNEW-PRO-7A                a new "pro" device for 7 days
    //   TXREN-STD-30A, -30B, -30C   30 more days for a "standard" device
    //   TXREN-PRO-30A               30 more days for a "pro" device
    //   TXUSED-0001                 already used
    //   TXEXPIRED-0001              expired yesterday
    // Any other well-formed code is unknown; "tx new 1" is malformed.
    static std::vector<Code> demoCodes(long long now);

private:
    struct State;
    std::shared_ptr<State> d;
};

}
