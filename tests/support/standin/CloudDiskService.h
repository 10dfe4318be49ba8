#pragma once
// The server side of the user's cloud disk ("/share_storage/file", the body's
// "action" picks the job) and the previews of its files over https:
// - "list_all_file": one page ("page" from 0, "page_size" at most 100) of the
//   files in the order they were added, with "remain" and "total";
// - "delete": the named files leave the disk;
// - "download": the records sent are taken into the disk; each gets a
//   "download_url" on this server, where its preview is served;
// - the hash check ("/share_file"): code 0 only for content the disk holds
//   (same "file_hash" and "size"), else 1, so that new content is uploaded;
// - "install" / "push": accepted for all files and devices at once, then
//   reported on the account's push socket: one running event for every file
//   and device, then per device one event with each file's final status.
// The outcomes come as "file_download_status", "file_install_status" and
// "file_push_status" events with status 0 (running), 1 (done) or 2 (failed).
// An install fails for a file that is not on the disk or not an APK, a push
// for a file that is not on the disk, and both for a device or file a test
// marked as failing. Every call is recorded with its decoded body and the
// events it caused; a test can make answers fail. Tests change it while the
// server's threads read it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "OperatorStandIn.h"
#include "StandInDefaults.h"

namespace StandIn {

class CloudDiskService {
public:
    static constexpr const char* kPath = "/api/v2/doruvidivaz/share_storage/file";
    // The hash check before an upload; recorded as calls of action "check".
    static constexpr const char* kCheckPath = "/api/v2/doruvidivaz/share_file";
    // Where previews are served: "<kPreviewPath><file name>".
    static constexpr const char* kPreviewPath = "/disk/";
    static constexpr int kMaxPageSize = 100;

    // One pushed event: {"data": data, "op": op}.
    struct Event {
        std::string op;
        nlohmann::json data;
    };

    // One request the route received.
    struct Call {
        std::string action;        // the body's "action"
        nlohmann::json body;       // the deciphered JSON body
        std::vector<Event> events; // what an accepted job reports, in order; else empty
    };

    CloudDiskService();

    // The routes on the server (the disk path and the previews); they share
    // this object's state, so later changes show. Installed after the
    // defaults, it takes over the disk path.
    void install(OperatorStandIn& server) const;

    // The disk's files, each an upload record ("file_name", "mime_type", ...).
    void setFiles(std::vector<nlohmann::json> files);
    std::vector<nlohmann::json> files() const;
    // The records of "storage-files.json" under dataDir (the default
    // answer's disk); none when it cannot be read.
    static std::vector<nlohmann::json> fixtureFiles(const std::string& dataDir = defaultDataDir());
    // count APKs named "app-<n>.apk" (n from 1), for listings of many pages.
    static std::vector<nlohmann::json> numberedApks(int count);
    void setRemain(int64_t remain);

    // Jobs on that device, or of that file, end failed.
    void setFailingDevice(const std::string& deviceId, bool failing = true);
    void setFailingFile(const std::string& fileName, bool failing = true);

    // The bytes served as the preview of that file (any query); a file
    // without one answers 404.
    void setPreview(const std::string& fileName, std::string bytes);

    // Every later answer succeeds (the default) ...
    void succeed();
    // ... or answers of that action (every action when empty; for listings
    // only that page when page is given) are the server's error envelope. A
    // failed job changes nothing and reports nothing.
    void fail(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn = "",
              const std::string& action = "", std::optional<int> page = std::nullopt);
    // Whether accepted jobs report at once (the default), in the request's
    // handler. Off: the test sends them with pushReports.
    void setReportAtOnce(bool atOnce);
    // Sends the events of that recorded call; returns how many frames reached
    // open push sockets.
    int pushReports(OperatorStandIn& server, const Call& call) const;

    std::vector<Call> calls() const;
    std::vector<Call> calls(const std::string& action) const;
    void clearCalls();

private:
    struct State;
    std::shared_ptr<State> d;
};

}
