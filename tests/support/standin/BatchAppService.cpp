#include "BatchAppService.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace StandIn {

using nlohmann::json;

namespace {

const std::string kPath = "/api/v2/doruvidivaz/batch/app";

struct Failure {
    int status = 500;
    int errcode = 0;
    std::string errmsg;
    std::string errmsgcn;
};

// What each job reports while it runs and when it ends.
struct JobTexts {
    const char* action;
    const char* running;
    const char* done;
    const char* failed;
};

// Maps each job action to its app_status texts. An action absent here is answered as invalid by
// answer, and pushReports sends nothing for it.
constexpr JobTexts kJobs[] = {
    { "start", "starting", "start_done", "start_failed" },
    { "stop", "stopping", "stop_done", "stop_failed" },
    { "uninstall", "uninstalling", "uninstall_done", "uninstall_failed" },
};

const JobTexts* jobOf(const std::string& action)
{
    for (const JobTexts& j : kJobs) {
        if (action == j.action)
            return &j;
    }
    return nullptr;
}

// Keeps only the string entries of an array, in order. A non-array, such as a missing key, gives
// an empty list, so a job without device_ids records no finals.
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

// Null both for a non-object body and for a missing key, so callers test the value's type rather
// than its presence.
json member(const json& body, const char* key)
{
    if (!body.is_object())
        return nullptr;
    const auto it = body.find(key);
    return it == body.end() ? json() : *it;
}

std::string textOf(const json& body, const char* key)
{
    const json value = member(body, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

json appRecord(const std::string& device, const std::string& package, const std::string& name,
               const std::string& status)
{
    return { { "device_id", device }, { "package_name", package }, { "app_name", name }, { "status", status } };
}

}

struct BatchAppService::State {
    mutable std::mutex mutex;
    std::map<std::string, std::vector<App>> apps;
    std::set<std::string> failing;
    std::optional<Failure> failure;
    int delayMs = 0;
    bool reportAtOnce = true;
    std::vector<Call> calls;

    // Points into the device's vector, so the pointer holds only until that vector changes; run
    // uses it before any erase.
    App* findApp(const std::string& device, const std::string& package)
    {
        const auto it = apps.find(device);
        if (it == apps.end())
            return nullptr;
        auto app = std::find_if(it->second.begin(), it->second.end(),
                                [&package](const App& a) { return a.package == package; });
        return app == it->second.end() ? nullptr : &*app;
    }

    // The apps that the next job can act on for these devices: each package
    // once, in device order and then in each device's order.
    json listFor(const std::vector<std::string>& devices, const std::string& next) const
    {
        json list = json::array();
        std::set<std::string> seen;
        for (const std::string& device : devices) {
            const auto it = apps.find(device);
            if (it == apps.end())
                continue;
            for (const App& a : it->second) {
                // Start needs a launch activity, stop needs a running app, and uninstall takes any
                // app. seen dedupes by package across devices: if devices A and B both hold com.x,
                // the single entry carries A's name and activity.
                const bool fits = next == "uninstall" || (next == "start" && !a.activity.empty())
                    || (next == "stop" && a.running);
                if (fits && seen.insert(a.package).second)
                    list.push_back({ { "app_name", a.name }, { "package_name", a.package },
                                     { "launch_activity", a.activity } });
            }
        }
        return list;
    }

    // Runs the job on every device: the final state of each, and the apps
    // changed where it succeeded.
    std::vector<Final> run(const JobTexts& job, const json& body)
    {
        const std::string package = textOf(body, "package_name");
        std::vector<Final> finals;
        for (const std::string& device : textList(member(body, "device_ids"))) {
            App* app = findApp(device, package);
            const std::string name = app ? app->name : std::string();
            // A missing app or a device marked failing ends in failed and leaves the apps as they
            // were, and a start also fails without an activity. Stopping an app that is not
            // running still counts as done.
            bool ok = app && !failing.count(device);
            if (ok && job.action == std::string("start"))
                ok = !app->activity.empty();
            if (ok) {
                if (job.action == std::string("start"))
                    app->running = true;
                else if (job.action == std::string("stop"))
                    app->running = false;
                else {
                    // findApp succeeded, so the device key already exists and operator[] inserts
                    // nothing; every record of that package on the device is removed.
                    auto& list = apps[device];
                    list.erase(std::remove_if(list.begin(), list.end(),
                                              [&package](const App& a) { return a.package == package; }),
                               list.end());
                }
            }
            // One final per listed device in body order, duplicates included; appName stays empty
            // when the device had no such app.
            finals.push_back({ device, ok ? job.done : job.failed, name });
        }
        return finals;
    }

    Reply answer(const Request& r, Call& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        call.body = r.json();
        call.action = textOf(call.body, "action");
        Reply reply;
        const JobTexts* job = jobOf(call.action);
        // A set failure wins over every action, list_by_phones included. The call is still
        // recorded, but it has no finals, so nothing changes and nothing is reported.
        if (failure) {
            reply = Reply::error(failure->status, failure->errcode, failure->errmsg, failure->errmsgcn);
        } else if (call.action == "list_by_phones") {
            const std::string next = textOf(call.body, "next");
            // Any other next, a missing one included, is a 400 with errcode 40001.
            if (next == "start" || next == "stop" || next == "uninstall")
                reply = Reply::json(
                    { { "package_list", listFor(textList(member(call.body, "device_ids")), next) } });
            else
                reply = Reply::error(400, 40001, "invalid next", "参数错误");
        } else if (job) {
            call.finals = run(*job, call.body);
            reply = Reply::json({ { "errcode", 0 }, { "errmsg", "OK" } });
        } else {
            reply = Reply::error(400, 40001, "invalid action", "参数错误");
        }
        // Every answer, errors included, carries the current delay.
        reply.delayMs = delayMs;
        calls.push_back(call);
        return reply;
    }
};

BatchAppService::BatchAppService()
    : d(std::make_shared<State>())
{
}

void BatchAppService::install(OperatorStandIn& server) const
{
    // The route holds the shared pointer and a copy of this object with the same d, so the State
    // lives as long as the route and later setter calls apply. The server is captured by reference
    // and must outlive the route.
    const std::shared_ptr<State> s = d;
    const BatchAppService self = *this;
    server.on("POST", kPath, [s, self, &server](const Request& r) {
        Call call;
        // answer takes and releases the mutex itself, so reportAtOnce is read under a second lock.
        // pushReports then runs without the lock, before the reply is returned.
        Reply reply = s->answer(r, call);
        bool atOnce = false;
        {
            std::lock_guard<std::mutex> lock(s->mutex);
            atOnce = s->reportAtOnce;
        }
        if (atOnce && !call.finals.empty())
            self.pushReports(server, call);
        return reply;
    });
}

void BatchAppService::setApps(const std::string& deviceId, std::vector<App> apps)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->apps[deviceId] = std::move(apps);
}

std::vector<BatchAppService::App> BatchAppService::apps(const std::string& deviceId) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto it = d->apps.find(deviceId);
    return it == d->apps.end() ? std::vector<App>() : it->second;
}

void BatchAppService::setFailingDevice(const std::string& deviceId, bool failing)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (failing)
        d->failing.insert(deviceId);
    else
        d->failing.erase(deviceId);
}

void BatchAppService::succeed()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failure.reset();
}

void BatchAppService::fail(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failure = Failure { status, errcode, errmsg, errmsgcn };
}

void BatchAppService::setDelay(int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->delayMs = ms;
}

void BatchAppService::setReportAtOnce(bool atOnce)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->reportAtOnce = atOnce;
}

int BatchAppService::pushReports(OperatorStandIn& server, const Call& job) const
{
    // Reads only the given call, never the shared state, so it needs no lock and can replay a call
    // taken from calls().
    const JobTexts* texts = jobOf(job.action);
    if (!texts || job.finals.empty())
        return 0;
    const std::string package = textOf(job.body, "package_name");
    json running = json::array();
    for (const Final& f : job.finals)
        running.push_back(appRecord(f.deviceId, package, f.appName, texts->running));
    // One frame carries every device in its running state, then one frame per device carries its
    // final status; three finals give up to four frames. A push is counted only when it returns a
    // positive number.
    int frames = server.push("app_status", { { "apps", running } }) > 0 ? 1 : 0;
    for (const Final& f : job.finals) {
        const json app = appRecord(f.deviceId, package, f.appName, f.status);
        frames += server.push("app_status", { { "apps", json::array({ app }) } }) > 0 ? 1 : 0;
    }
    return frames;
}

std::vector<BatchAppService::Call> BatchAppService::calls() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // A copy, so the caller can read it while new calls arrive.
    return d->calls;
}

void BatchAppService::clearCalls()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->calls.clear();
}

}
