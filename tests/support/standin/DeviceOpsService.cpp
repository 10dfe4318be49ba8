#include "DeviceOpsService.h"

#include <mutex>
#include <optional>
#include <utility>

namespace StandIn {

using nlohmann::json;

namespace {

const std::string kBase = "/api/v2/doruvidivaz";

struct Failure {
    int status = 500;
    int errcode = 0;
    std::string errmsg;
    std::string errmsgcn;
};

}

struct DeviceOpsService::State {
    mutable std::mutex mutex;
    std::map<std::string, json> details;
    std::map<std::string, json> models;
    std::optional<Failure> failure;
    int delayMs = 0;
    std::vector<Call> calls;

    // Records the call and answers it: the scripted failure, else found (or
    // "device not found" when the device has no record here).
    Reply answer(const Request& r, const std::string& kind, const std::string& target,
                 const std::optional<json>& found)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Call call;
        call.method = r.method;
        call.kind = kind;
        call.target = target;
        call.body = r.plainBody.empty() ? json() : r.json();
        call.query = r.params;
        calls.push_back(std::move(call));

        Reply reply;
        if (failure)
            reply = Reply::error(failure->status, failure->errcode, failure->errmsg, failure->errmsgcn);
        else if (!found)
            reply = Reply::error(404, 40400, "device not found", "设备不存在");
        else
            reply = Reply::json(*found);
        reply.delayMs = delayMs;
        return reply;
    }

    std::optional<json> lookup(const std::map<std::string, json>& table, const std::string& id) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = table.find(id);
        if (it == table.end())
            return std::nullopt;
        return it->second;
    }
};

DeviceOpsService::DeviceOpsService()
    : d(std::make_shared<State>())
{
}

void DeviceOpsService::install(OperatorStandIn& server) const
{
    const std::shared_ptr<State> s = d;
    const json done = { { "errcode", 0 }, { "errmsg", "OK" } };
    server.on("POST", kBase + "/batch/{op}", [s, done](const Request& r) {
        return s->answer(r, "batch", r.pathParams.at("op"), done);
    });
    server.on("GET", kBase + "/devices/{device_id}", [s](const Request& r) {
        const std::string id = r.pathParams.at("device_id");
        return s->answer(r, "details", id, s->lookup(s->details, id));
    });
    server.on("GET", kBase + "/models/{device_id}", [s](const Request& r) {
        const std::string id = r.pathParams.at("device_id");
        return s->answer(r, "model", id, s->lookup(s->models, id));
    });
    // Saving needs no identity read before: the server takes any model id.
    server.on("POST", kBase + "/models/{device_id}", [s, done](const Request& r) {
        return s->answer(r, "model", r.pathParams.at("device_id"), done);
    });
}

void DeviceOpsService::setDetails(const std::string& id, json details)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->details[id] = std::move(details);
}

void DeviceOpsService::setModel(const std::string& id, json model)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->models[id] = std::move(model);
}

void DeviceOpsService::succeed()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failure.reset();
}

void DeviceOpsService::fail(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failure = Failure { status, errcode, errmsg, errmsgcn };
}

void DeviceOpsService::setDelay(int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->delayMs = ms;
}

std::vector<DeviceOpsService::Call> DeviceOpsService::calls() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->calls;
}

void DeviceOpsService::clearCalls()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->calls.clear();
}

}
