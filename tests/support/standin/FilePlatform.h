#pragma once
// The operator's file platform as a local stand-in: a service of its own (its
// own port, real TLS on 127.0.0.1) that takes uploads to "/ux-image/file/new/"
// either as one POST of the raw bytes or by the resumable tus 1.0.0 protocol
// (creation, HEAD offsets, PATCH with "Upload-Offset", "Expect: 100-continue",
// expiry). Tests script faults per step (dropped connections mid-body, error
// statuses, a creation without "Location", a HEAD without "Upload-Offset", a
// server that keeps less than was sent, lower-case header names) and read the
// requests and the stored bytes.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OperatorStandIn.h"

namespace StandIn {

class FilePlatform {
public:
    static constexpr const char* kUploadPath = "/ux-image/file/new/";

    struct Options {
        std::string host = "127.0.0.1";
        int port = 0;                              // 0: any free port
        const Certificates* certificates = nullptr; // null: Certificates::shared()
        // The "Authorization" value every upload must carry; empty: any non-empty one.
        std::string token;
        // Non-empty: each resumable upload's bytes go to a file of this
        // (existing) folder instead of memory, for uploads of gigabytes; a
        // single-request upload is kept in memory and also written there.
        std::string spoolDir;
    };

    // The request a fault applies to.
    enum class Step { Single, Create, Head, Patch };

    // One scripted fault, used up by the next request of its step.
    struct Fault {
        int status = 0;                     // answer this status instead (body unread, connection closed)
        std::optional<int64_t> dropAfter;   // cut the connection after this many body bytes, no answer
        std::optional<int64_t> stallAfter;  // stop reading the body after this many bytes (the client's send blocks)
        bool noLocation = false;            // creation: 201 without "Location"
        std::string location;               // creation: this "Location" value instead of the real one
        bool noOffset = false;              // HEAD / PATCH: answer without "Upload-Offset"
        std::optional<int64_t> keepAtMost;  // PATCH: keep at most this many bytes of the body
    };

    // One request as received.
    struct Received {
        std::string method;
        std::string target;                 // path and query
        std::vector<std::pair<std::string, std::string>> headers;
        int64_t bodyBytes = 0;              // body bytes read
        int status = 0;                     // answered status; 0 when the connection was cut

        std::string header(const std::string& name) const; // first of that name, case-insensitive
        int count(const std::string& name) const;           // how many of that name
    };

    // A tus upload as the platform holds it.
    struct Upload {
        std::string id;
        int64_t length = 0;
        std::string data;                   // bytes kept so far, unless spooled
        int expired = 0;                    // 404 or 410 once expired
        int64_t offset = 0;                 // how many bytes are kept
        std::string file;                   // where they are kept when spooled, else ""
    };

    FilePlatform();
    explicit FilePlatform(Options options);
    ~FilePlatform();
    FilePlatform(const FilePlatform&) = delete;
    FilePlatform& operator=(const FilePlatform&) = delete;

    bool start();
    void stop();

    int port() const;
    std::string hostPort() const;   // "<host>:<port>", the client's upload host
    std::string uploadUrl() const;  // "https://<host>:<port>/ux-image/file/new/"

    void addFault(Step step, Fault fault);
    // Header names of every answer written in lower case, as HTTP/2 servers send them.
    void setLowerCaseHeaders(bool lower);
    // What "<file URL>/info?avinfo" answers as "format"/"duration" (seconds,
    // as text); nullopt leaves the key out. Default "12.5".
    void setVideoDuration(std::optional<std::string> seconds);
    // Creation answers carry "Location" as a path relative to the request.
    void setRelativeLocation(bool relative);
    // Every later request to the upload answers status (404 or 410).
    void expire(const std::string& uploadUrlOrId, int status = 410);

    std::vector<Received> requests() const;
    std::vector<Received> requests(const std::string& method) const;
    void clearRequests();
    std::vector<Upload> uploads() const;
    std::optional<Upload> upload(const std::string& uploadUrlOrId) const;
    // Bytes of a file sent in one POST, by the "url" the platform answered.
    std::optional<std::string> singleFile(const std::string& url) const;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

}
