#pragma once
// The devices' snapshot service as the stand-in plays it: scene tokens with
// an expiry, and screen images made at run time (a small phone screen with
// the device's name and the time) at the requested size, upright as a
// phone's screen is: a request of 1280 x 720 gets a picture of 720 x 1280.
//
//   GET /api/v2/doruvidivaz/tokens/{scene}[?main_uid=U]
//       -> {"token": <fresh>, "expire": <lifetime in seconds>}
//   GET /app/v1/snapshot?token=T&mobile=C&width=W&height=H    -> the image
//   GET /app/v1/snapshot/hd?token=T&mobile=C&width=W&height=H -> the image
//
// An image request needs a token this service issued that has not expired
// (401 otherwise) and a size from 1 to 4096 pixels each way (400
// otherwise). Tests script failures and stalls per device, hold every image
// request until released, and read how many were in flight at once.
#include <memory>
#include <string>
#include <vector>

namespace StandIn {

class OperatorStandIn;

class SnapshotService {
public:
    static constexpr const char* kThumbPath = "/app/v1/snapshot";
    static constexpr const char* kHdPath = "/app/v1/snapshot/hd";
    static constexpr const char* kTokenPath = "/api/v2/doruvidivaz/tokens/{scene}";

    enum class Format { Jpeg, Png };

    // What one device's image requests get instead of an image.
    struct Script {
        int status = 200;          // any other status answers a short text with it
        int delayMs = 0;           // stall before answering
        std::string contentType;   // "" : the format's own type
        bool dropConnection = false;

        static Script failing(int status);
        static Script slow(int delayMs);
        static Script typed(std::string contentType);
        static Script cut();
    };

    struct IssuedToken {
        std::string token;
        std::string scene;
        std::string mainUid;
        long long expiry = 0; // epoch seconds: issue time + lifetime
    };

    SnapshotService();
    // Lets every held request go.
    ~SnapshotService();
    SnapshotService(const SnapshotService&) = delete;
    SnapshotService& operator=(const SnapshotService&) = delete;

    // Installs the token and image routes (replacing earlier ones). The
    // routes share this service's state; it must outlive the server's run.
    void install(OperatorStandIn& server);

    // The "expire" of every later token answer; default 3600.
    void setTokenLifetime(long long seconds);
    std::vector<IssuedToken> issuedTokens() const;

    void setFormat(Format format);
    // Drawn on that device's images; the container itself when none is set.
    void setDeviceName(const std::string& container, const std::string& name);
    void script(const std::string& container, Script script);
    void clearScripts();

    // While held, image requests wait (in flight) until release().
    void hold();
    void release();

    // Image requests whose answer is being made now, the most at once since
    // the last reset, and how many each device got (refused ones included).
    int inFlight() const;
    int maxInFlight() const;
    int requests(const std::string& container) const;
    int totalRequests() const;
    void resetCounters();

private:
    struct State;
    std::shared_ptr<State> d;
};

// The picture itself, encoded: "PNG" or "JPG" bytes of a width x height phone
// screen with the name and the time.
std::string drawSnapshot(const std::string& name, int width, int height, SnapshotService::Format format);

}
