/*
 * Answers the device-operation routes from per-device tables that a test fills, and records each
 * request as a Call before deciding its reply. Every route goes through State::answer, which
 * applies the single scripted failure first, then a 404 when there is no record, and the same
 * delay to every reply. Identity reads and saves go through readModel and saveModel. With
 * generation off they only use the stored table; with it on they make deterministic identities
 * from a rising model id and remember each one handed out, so a later save of that id can adopt
 * it. Handlers capture the shared State, so setters called after install still take effect.
 */
#include "DeviceOpsService.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

namespace StandIn {

using nlohmann::json;

namespace {

const std::string kBase = "/api/v2/doruvidivaz";

// Digits of a number whose last digit is its Luhn check digit.
std::string withLuhn(const std::string& digits)
{
    // Walks from the rightmost given digit, doubling every other one starting with it. For
    // example, 7992739871 sums to 67, which gives check digit 3 and the number 79927398713.
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        int d = digits[digits.size() - 1 - i] - '0';
        if (i % 2 == 0) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    // The outer modulo makes a sum ending in 0 give check digit 0 rather than 10.
    return digits + char('0' + (10 - sum % 10) % 10);
}

// A plausible identity, the same for the same model id.
json makeIdentity(int modelId)
{
    static const std::pair<const char*, const char*> phones[] = {
        { "Xiaomi", "Redmi K60" }, { "HUAWEI", "P60 Pro" }, { "OPPO", "Reno10" },
        { "vivo", "X90" },         { "samsung", "SM-S9180" }, { "HONOR", "Magic5" },
    };
    // Seeded by model id, so the same id always yields the same identity. The draws happen in a
    // fixed order (phone, the MAC bytes, then the fields left to right), so reordering them
    // changes every identity.
    std::mt19937 rng(static_cast<unsigned>(modelId));
    auto pick = [&rng](const char* alphabet, size_t n) {
        const std::string a = alphabet;
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += a[rng() % a.size()];
        return out;
    };
    const auto& phone = phones[rng() % (sizeof(phones) / sizeof(phones[0]))];
    // Holds 17 characters plus the terminator; the leading 02 byte is fixed.
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:%02x:%02x:%02x:%02x:%02x", unsigned(rng() % 256), unsigned(rng() % 256),
                  unsigned(rng() % 256), unsigned(rng() % 256), unsigned(rng() % 256));
    return json { { "brand", phone.first },
                  { "device_model", phone.second },
                  { "serial_num", pick("0123456789ABCDEFGHJKLMNPQRSTUVWXYZ", 12) },
                  { "android_id", pick("0123456789abcdef", 16) },
                  { "phone_num", "+8613" + pick("0123456789", 9) },
                  { "imei", withLuhn("86" + pick("0123456789", 12)) },
                  { "imsi", "46000" + pick("0123456789", 10) },
                  { "iccid", withLuhn("898600" + pick("0123456789", 13)) },
                  { "wifi", "TP-LINK_" + pick("0123456789ABCDEF", 4) },
                  { "wifimac", mac },
                  { "model_id", modelId } };
}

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
    bool generate = false;
    // Model ids handed out start here and only grow.
    int nextModelId = 1001;
    std::map<int, json> handedOut; // made identities by model id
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
        // A request without a body records null instead of being parsed.
        call.body = r.plainBody.empty() ? json() : r.json();
        call.query = r.params;
        calls.push_back(std::move(call));

        Reply reply;
        // A failure outranks a found record, and a missing record gives 404. The delay below
        // applies to all three kinds of reply.
        if (failure)
            reply = Reply::error(failure->status, failure->errcode, failure->errmsg, failure->errmsgcn);
        else if (!found)
            reply = Reply::error(404, 40400, "device not found", "设备不存在");
        else
            reply = Reply::json(*found);
        reply.delayMs = delayMs;
        return reply;
    }

    // The identity a read answers: the stored one, or with generation on a
    // new one (refresh) or one made for a device that has none.
    std::optional<json> readModel(const std::string& id, bool refresh)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = models.find(id);
        // With generation off, a device without a stored identity reads as not found.
        if (!generate)
            return it == models.end() ? std::nullopt : std::optional<json>(it->second);
        // A refresh never reuses the stored identity; a plain read does.
        if (!refresh && it != models.end())
            return it->second;
        // A refreshed identity is recorded in handedOut but not stored for the device. For
        // example, a new device's first plain read makes model 1001 and stores it. A refresh then
        // makes 1002, which later plain reads ignore until a save names it.
        json made = makeIdentity(nextModelId++);
        handedOut[made["model_id"].get<int>()] = made;
        if (!refresh)
            models[id] = made;
        return made;
    }

    void saveModel(const std::string& id, const json& body)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A save changes nothing when generation is off, when a failure is scripted, or when the
        // body has no integer model_id; the reply still comes from answer.
        if (!generate || failure || !body.is_object() || !body.contains("model_id")
            || !body["model_id"].is_number_integer())
            return;
        const auto it = handedOut.find(body["model_id"].get<int>());
        // Only ids this service handed out are adopted; any other id is ignored.
        if (it != handedOut.end())
            models[id] = it->second;
    }

    std::optional<json> lookup(const std::map<std::string, json>& table, const std::string& id) const
    {
        // Returns a copy taken under the lock.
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
    // Every op on the batch path gets the same success body.
    server.on("POST", kBase + "/batch/{op}", [s, done](const Request& r) {
        return s->answer(r, "batch", r.pathParams.at("op"), done);
    });
    server.on("GET", kBase + "/devices/{device_id}", [s](const Request& r) {
        const std::string id = r.pathParams.at("device_id");
        return s->answer(r, "details", id, s->lookup(s->details, id));
    });
    installModels(server);
}

void DeviceOpsService::installModels(OperatorStandIn& server) const
{
    const std::shared_ptr<State> s = d;
    const json done = { { "errcode", 0 }, { "errmsg", "OK" } };
    server.on("GET", kBase + "/models/{device_id}", [s](const Request& r) {
        const std::string id = r.pathParams.at("device_id");
        const auto refresh = r.params.find("refresh");
        // Only the exact text "true" refreshes.
        const bool fresh = refresh != r.params.end() && refresh->second == "true";
        return s->answer(r, "model", id, s->readModel(id, fresh));
    });
    // Saving needs no identity read before: the server takes any model id.
    server.on("POST", kBase + "/models/{device_id}", [s, done](const Request& r) {
        const std::string id = r.pathParams.at("device_id");
        // The save is applied before answer, and saveModel skips while a failure is scripted, so a
        // failing save leaves the identity unchanged.
        s->saveModel(id, r.json());
        return s->answer(r, "model", id, done);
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
    // Replaces any identity stored or adopted for the device.
    d->models[id] = std::move(model);
}

void DeviceOpsService::generateModels(bool on)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->generate = on;
}

void DeviceOpsService::succeed()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failure.reset();
}

void DeviceOpsService::fail(int status, int errcode, const std::string& errmsg, const std::string& errmsgcn)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // One failure applies to every route until succeed clears it.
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
