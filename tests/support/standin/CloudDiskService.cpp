#include "CloudDiskService.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

namespace StandIn {

using nlohmann::json;

namespace {

// File status values used in records and events: running, done, failed.
constexpr int kRunning = 0;
constexpr int kDone = 1;
constexpr int kFailed = 2;
const char* const kApkMime = "application/vnd.android.package-archive";

struct Failure {
    int status = 500;
    int errcode = 0;
    std::string errmsg;
    std::string errmsgcn;
    std::string action;       // "" : every action
    std::optional<int> page;  // listings: only this page
};

// Null for a non-object body or a missing key; callers check the type.
json member(const json& body, const char* key)
{
    if (!body.is_object())
        return nullptr;
    const auto it = body.find(key);
    return it == body.end() ? json() : *it;
}

std::vector<std::string> textList(const json& value)
{
    std::vector<std::string> out;
    if (!value.is_array())
        return out;
    for (const json& v : value) {
        if (v.is_string())
            out.push_back(v.get<std::string>());
    }
    return out;
}

// The "file_name" of each record of the body's "files".
std::vector<std::string> fileNames(const json& body)
{
    std::vector<std::string> out;
    const json files = member(body, "files");
    if (!files.is_array())
        return out;
    for (const json& f : files) {
        // Records without a string file_name are skipped, so they take no part in delete, install
        // or push.
        if (f.is_object() && f.contains("file_name") && f["file_name"].is_string())
            out.push_back(f["file_name"].get<std::string>());
    }
    return out;
}

// A missing or non-integer value, a floating number included, gives the fallback.
int intOf(const json& body, const char* key, int fallback)
{
    const json value = member(body, key);
    return value.is_number_integer() ? value.get<int>() : fallback;
}

std::string nameOf(const json& record)
{
    return record.is_object() ? record.value("file_name", std::string()) : std::string();
}

}

struct CloudDiskService::State {
    mutable std::mutex mutex;
    std::vector<json> files;
    // The free space reported with every listing: 10 GiB until setRemain.
    int64_t remain = 10LL * 1024 * 1024 * 1024;
    std::set<std::string> failingDevices;
    std::set<std::string> failingFiles;
    // Preview bytes by file name, served by the GET route. These are kept apart from files, so a
    // preview can exist for a file not on the disk.
    std::map<std::string, std::string> previews;
    std::optional<Failure> failure;
    bool reportAtOnce = true;
    std::string baseUrl;
    std::vector<Call> calls;

    const json* find(const std::string& name) const
    {
        const auto it = std::find_if(files.begin(), files.end(), [&name](const json& f) { return nameOf(f) == name; });
        return it == files.end() ? nullptr : &*it;
    }

    // A body without page counts as page 0. A failure limited to page 0 with no action therefore
    // also hits requests that carry no page.
    bool failsHere(const std::string& action, const json& body) const
    {
        if (!failure || (!failure->action.empty() && failure->action != action))
            return false;
        return !failure->page || intOf(body, "page", 0) == *failure->page;
    }

    json page(const json& body) const
    {
        // Negative pages count as 0, and page_size defaults to 100 and is clamped to 1..100.
        // Example: page 2 with size 10 gives files 20 to 29; a page past the end gives an empty
        // list while total still counts every file.
        const int page = std::max(0, intOf(body, "page", 0));
        const int size = std::clamp(intOf(body, "page_size", kMaxPageSize), 1, kMaxPageSize);
        json list = json::array();
        const size_t first = static_cast<size_t>(page) * static_cast<size_t>(size);
        for (size_t i = first; i < files.size() && i < first + static_cast<size_t>(size); ++i)
            list.push_back(files[i]);
        return { { "files", list }, { "remain", remain }, { "total", static_cast<int>(files.size()) } };
    }

    // The records sent enter the disk (a file of the same name is replaced);
    // each reports running, then done or failed.
    std::vector<Event> takeIn(const json& body)
    {
        // Both events are returned even when nothing was sent, each then with an empty files list.
        json running = json::array();
        json finals = json::array();
        const json sent = member(body, "files");
        for (const json& record : sent.is_array() ? sent : json::array()) {
            const std::string name = nameOf(record);
            // A record without a file name is dropped with no report at all.
            if (name.empty())
                continue;
            json kept = record;
            // Any status the client sent is discarded; the disk sets its own.
            kept.erase("status");
            kept["download_url"] = baseUrl + kPreviewPath + name;
            json report = kept;
            report["status"] = kRunning;
            running.push_back(report);
            // A failing file is still reported but never stored, so an older record of the same
            // name survives.
            const bool ok = !failingFiles.count(name);
            report["status"] = ok ? kDone : kFailed;
            finals.push_back(report);
            if (!ok)
                continue;
            // Removing the old record and then appending moves a replaced file to the end of the
            // listing order.
            files.erase(std::remove_if(files.begin(), files.end(), [&name](const json& f) { return nameOf(f) == name; }),
                        files.end());
            // Later listings show it as present.
            kept["status"] = kDone;
            files.push_back(kept);
        }
        return { { "file_download_status", { { "files", running } } },
                 { "file_download_status", { { "files", finals } } } };
    }

    // An install or push: everything running, then each device's outcome.
    std::vector<Event> runOnDevices(const std::string& op, bool apksOnly, const json& body) const
    {
        const std::vector<std::string> names = fileNames(body);
        const std::vector<std::string> devices = textList(member(body, "device_ids"));
        auto records = [&](auto statusOf) {
            json list = json::array();
            for (const std::string& name : names) {
                const json* held = find(name);
                // A file not on the disk is reported with only its name and status.
                json record = held ? *held : json { { "file_name", name } };
                record["status"] = statusOf(name, held);
                list.push_back(record);
            }
            return list;
        };
        std::vector<Event> events;
        // The running event names every file and every device at once; then each device gets its
        // own event. Three devices give four events, and an empty device list gives only the
        // running one.
        events.push_back({ op, { { "files", records([](const std::string&, const json*) { return kRunning; }) },
                                 { "device_ids", devices } } });
        for (const std::string& device : devices) {
            const bool deviceFails = failingDevices.count(device) > 0;
            const json list = records([&](const std::string& name, const json* held) {
                // Done needs the file held and neither the device nor the file marked failing;
                // installs also need the APK mime type, while a push takes any held file.
                const bool ok = held && !deviceFails && !failingFiles.count(name)
                    && (!apksOnly || held->value("mime_type", std::string()) == kApkMime);
                return ok ? kDone : kFailed;
            });
            events.push_back({ op, { { "files", list }, { "device_ids", json::array({ device }) } } });
        }
        return events;
    }

    // The hash check before an upload: code 0 ("already held, no upload")
    // only for content the disk holds, by hash and size; 1 otherwise.
    Reply check(const Request& r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Call call;
        call.action = "check";
        call.body = r.json();
        const json hash = member(call.body, "file_hash");
        const json size = member(call.body, "size");
        // An empty or non-string hash never matches. Sizes compare as JSON values, so a request
        // without size matches a held record without size.
        const bool held = hash.is_string() && !hash.get<std::string>().empty()
            && std::any_of(files.begin(), files.end(), [&](const json& f) {
                   return member(f, "file_hash") == hash && member(f, "size") == size;
               });
        // Hash checks ignore fail() and report nothing, but they are recorded as action check.
        calls.push_back(call);
        return Reply::json({ { "code", held ? 0 : 1 } });
    }

    Reply answer(const Request& r, Call& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        call.body = r.json();
        // A missing or non-string action becomes empty, which ends in the invalid-action error
        // unless a failure applies first.
        call.action = member(call.body, "action").is_string() ? call.body["action"].get<std::string>() : "";
        Reply reply = Reply::json({ { "errcode", 0 }, { "errmsg", "OK" } });
        // The failure test comes first, so a matching failure leaves files untouched and records
        // the call with no events.
        if (failsHere(call.action, call.body)) {
            reply = Reply::error(failure->status, failure->errcode, failure->errmsg, failure->errmsgcn);
        } else if (call.action == "list_all_file") {
            reply = Reply::json(page(call.body));
        } else if (call.action == "delete") {
            // Names not on the disk are ignored; the answer stays the plain OK envelope.
            const std::vector<std::string> names = fileNames(call.body);
            files.erase(std::remove_if(files.begin(), files.end(),
                                       [&names](const json& f) {
                                           return std::find(names.begin(), names.end(), nameOf(f)) != names.end();
                                       }),
                        files.end());
        } else if (call.action == "download") {
            call.events = takeIn(call.body);
        } else if (call.action == "install") {
            call.events = runOnDevices("file_install_status", true, call.body);
        } else if (call.action == "push") {
            call.events = runOnDevices("file_push_status", false, call.body);
        } else {
            reply = Reply::error(400, 40001, "invalid action", "参数错误");
        }
        calls.push_back(call);
        return reply;
    }
};

CloudDiskService::CloudDiskService()
    : d(std::make_shared<State>())
{
}

void CloudDiskService::install(OperatorStandIn& server) const
{
    const std::shared_ptr<State> s = d;
    // The copy shares d, so the routes and this object see one State that lives as long as the
    // routes. The server is captured by reference and must outlive them.
    const CloudDiskService self = *this;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        // Set under the lock because download records are built from it by requests on the
        // server's threads.
        s->baseUrl = server.baseUrl();
    }
    server.on("POST", kPath, [s, self, &server](const Request& r) {
        Call call;
        // answer releases the mutex before reportAtOnce is read and before the events are pushed,
        // and the pushes go out before the reply is returned.
        Reply reply = s->answer(r, call);
        bool atOnce = false;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            atOnce = s->reportAtOnce;
        }
        // Calls without events push nothing, so only accepted download, install and push jobs
        // report.
        if (atOnce)
            self.pushReports(server, call);
        return reply;
    });
    server.on("POST", kCheckPath, [s](const Request& r) { return s->check(r); });
    server.on("GET", std::string(kPreviewPath) + "{name}", [s](const Request& r) {
        std::lock_guard<std::mutex> lock(s->mutex);
        // A missing name parameter and a name without preview bytes both answer 404.
        const auto name = r.pathParams.find("name");
        const auto it = name == r.pathParams.end() ? s->previews.end() : s->previews.find(name->second);
        if (it == s->previews.end())
            return Reply::error(404, 404, "not found");
        Reply reply = Reply::text(it->second, "image/png");
        reply.cipher = Reply::Cipher::Plain;
        return reply;
    });
}

void CloudDiskService::setFiles(std::vector<json> files)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->files = std::move(files);
}

std::vector<json> CloudDiskService::files() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->files;
}

std::vector<json> CloudDiskService::fixtureFiles(const std::string& dataDir)
{
    std::string text;
    if (!readText(dataDir + "/storage-files.json", text))
        return {};
    // Parsed without exceptions, so malformed text gives a discarded value, which member turns
    // into null and thus into no records.
    const json disk = json::parse(text, nullptr, false);
    const json files = member(disk, "files");
    std::vector<json> out = files.is_array() ? files.get<std::vector<json>>() : std::vector<json>();
    // Files on the disk are listed as present unless the fixture says otherwise.
    for (json& f : out) {
        // Non-object entries are kept unchanged.
        if (f.is_object() && !f.contains("status"))
            f["status"] = kDone;
    }
    return out;
}

std::vector<json> CloudDiskService::numberedApks(int count)
{
    std::vector<json> out;
    for (int i = 1; i <= count; ++i) {
        // Example: i = 3 gives app-3.apk, 3072 bytes, package com.example.app3. A count of 0 or
        // less gives no records.
        const std::string name = "app-" + std::to_string(i) + ".apk";
        out.push_back({ { "file_name", name }, { "mime_type", kApkMime }, { "size", 1024 * i },
                        { "package_name", "com.example.app" + std::to_string(i) }, { "app_name", name } });
    }
    return out;
}

void CloudDiskService::setRemain(int64_t remain)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->remain = remain;
}

void CloudDiskService::setFailingDevice(const std::string& deviceId, bool failing)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (failing)
        d->failingDevices.insert(deviceId);
    else
        d->failingDevices.erase(deviceId);
}

void CloudDiskService::setFailingFile(const std::string& fileName, bool failing)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (failing)
        d->failingFiles.insert(fileName);
    else
        d->failingFiles.erase(fileName);
}

void CloudDiskService::setPreview(const std::string& fileName, std::string bytes)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->previews[fileName] = std::move(bytes);
}

void CloudDiskService::succeed()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failure.reset();
}

void CloudDiskService::fail(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn,
                            const std::string& action, std::optional<int> page)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failure = Failure { status, errcode, errmsg, errmsgcn, action, page };
}

void CloudDiskService::setReportAtOnce(bool atOnce)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->reportAtOnce = atOnce;
}

int CloudDiskService::pushReports(OperatorStandIn& server, const Call& call) const
{
    int frames = 0;
    // Takes no lock and reads only the given call, so it can replay a call from calls(). A frame
    // is counted only when push returns a positive number.
    for (const Event& e : call.events)
        frames += server.push(e.op, e.data) > 0 ? 1 : 0;
    return frames;
}

std::vector<CloudDiskService::Call> CloudDiskService::calls() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->calls;
}

std::vector<CloudDiskService::Call> CloudDiskService::calls(const std::string& action) const
{
    std::vector<Call> out;
    // Filters a copy taken under the lock, so the lock is not held while filtering.
    for (Call& c : calls()) {
        if (c.action == action)
            out.push_back(std::move(c));
    }
    return out;
}

void CloudDiskService::clearCalls()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->calls.clear();
}

}
