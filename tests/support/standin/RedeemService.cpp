#include "RedeemService.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <utility>

namespace StandIn {

using nlohmann::json;

namespace {
const char* const kNewDevicesPath = "/api/v2/doruvidivaz/exchange/new-devices";
const char* const kRenewPath = "/api/v2/doruvidivaz/exchange/postpone-devices";
const char* const kRecordsPath = "/api/v2/doruvidivaz/exchange/records";
constexpr long long kDay = 86400;

long long nowSeconds() { return static_cast<long long>(std::time(nullptr)); }

// The server's error envelope, its message in both languages.
Reply refuse(int status, int errcode, const std::string& message, const json& data = nullptr)
{
    return Reply::error(status, errcode, message, message, data);
}

Reply badRequest(const std::string& why) { return refuse(400, RedeemService::kBadRequest, why); }

// A JSON array of strings, or nothing.
std::optional<std::vector<std::string>> strings(const json& body, const char* key)
{
    // A single non-string element makes the whole value absent rather than partly read.
    if (!body.is_object() || !body.contains(key) || !body[key].is_array())
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& v : body[key]) {
        if (!v.is_string())
            return std::nullopt;
        out.push_back(v.get<std::string>());
    }
    return out;
}

// A page query value: digits only, a few of them.
std::optional<int> number(const Request& r, const std::string& key, int fallback)
{
    auto it = r.params.find(key);
    if (it == r.params.end())
        return fallback;
    const std::string& v = it->second;
    // At most six digits, so stoi cannot overflow; a sign, a space or an empty value is refused.
    // An absent key yields the fallback.
    if (v.empty() || v.size() > 6 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoi(v);
}

std::string countText(size_t n)
{
    return std::to_string(n) + "台设备";
}
}

// Shared by the routes, which capture it by shared_ptr, and by the public setters; every field is
// guarded by mutex.
struct RedeemService::State {
    struct Failure {
        int status;
        int errcode;
        std::string errmsg;
    };

    mutable std::mutex mutex;
    OperatorStandIn* server = nullptr;
    std::optional<DeviceWorld> world;
    std::map<std::string, Code> codes;
    // Newest first, because each grant inserts at the front.
    std::vector<Record> records; // newest first
    std::map<Route, Failure> failures;
    std::map<Route, int> delays;
    std::function<void(const Grant&)> grantListener;
    int nextDevice = 1;

    // Under the lock.
    std::optional<Reply> fault(Route route) const
    {
        auto it = failures.find(route);
        if (it == failures.end())
            return std::nullopt;
        return refuse(it->second.status, it->second.errcode, it->second.errmsg);
    }

    Reply finish(Route route, Reply reply) const
    {
        auto it = delays.find(route);
        reply.delayMs = it == delays.end() ? 0 : it->second;
        return reply;
    }

    // Under the lock: the code, when it can be redeemed now as that kind for
    // that mobile type ("" in the request: any). A code that occurs twice in
    // one batch is used by its first occurrence.
    Code* usable(const std::string& text, Code::Kind kind, const std::string& mobileType, long long now)
    {
        // A malformed code is invalid even if the map holds it. An expiry of 0 means the code
        // never expires, and an empty mobile type on either side matches any.
        if (!wellFormed(text))
            return nullptr;
        auto it = codes.find(text);
        if (it == codes.end())
            return nullptr;
        Code& c = it->second;
        if (c.used || (c.expiresAt != 0 && c.expiresAt <= now) || c.kind != kind)
            return nullptr;
        if (!mobileType.empty() && !c.mobileType.empty() && c.mobileType != mobileType)
            return nullptr;
        return &c;
    }

    // The answer of a judged batch: success when something was granted.
    static Reply answer(const std::string& granted, const std::vector<std::string>& invalid)
    {
        if (granted.empty())
            return refuse(400, kAllInvalid, "兑换码无效", json { { "invalid_codes", invalid } });
        return Reply::json({ { "msg", granted }, { "invalid_codes", invalid } });
    }

    static json devicePush(const json& rec)
    {
        json p = { { "id", rec.value("id", "") },
                   { "name", rec.value("name", "") },
                   { "expire_time", rec.value("expire_time", 0ULL) },
                   { "user_id", rec.value("user_id", "") },
                   { "is_accredit_device", rec.value("is_accredit_device", false) },
                   { "is_accredited_device", rec.value("is_accredited_device", false) } };
        // "ip_agent" is copied only when present, so the push carries no null for it.
        if (rec.contains("ip_agent"))
            p["ip_agent"] = rec["ip_agent"];
        return p;
    }

    // What judging a batch leaves to do once the lock is let go.
    struct Outcome {
        std::vector<Grant> grants;
        std::vector<std::pair<std::string, json>> pushes; // op, data
    };

    // Runs judge under the lock unless the route is made to fail; then tells
    // the listener of the grants and sends the pushes.
    Reply redeem(Route route, const std::function<Reply(Outcome&)>& judge)
    {
        Outcome out;
        OperatorStandIn* srv = nullptr;
        std::function<void(const Grant&)> listener;
        Reply reply;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The fault check comes before judging, so a failing route consumes no code. Requests
            // malformed in the caller are refused before this point, even while a fault is set.
            if (auto f = fault(route))
                return *f;
            srv = server;
            reply = finish(route, judge(out));
            listener = grantListener;
        }
        // Both run after the lock is released, so the listener and the server may call back into
        // this service.
        if (listener)
            for (const auto& g : out.grants)
                listener(g);
        if (srv)
            for (const auto& [op, data] : out.pushes)
                srv->push(op, data);
        return reply;
    }

    Reply newDevices(const Request& r)
    {
        const json body = r.json();
        const auto sent = strings(body, "codes");
        const auto regions = strings(body, "regions");
        if (!sent || !regions)
            return badRequest("请求有误");
        return redeem(Route::NewDevices, [&](Outcome& out) {
            const long long now = nowSeconds();
            std::vector<std::string> invalid;
            // A batch is of one mobile type: the first good code decides it.
            std::string batchType;
            // Works on a copy of the account's devices and writes it back once, after the whole
            // batch.
            json own = world ? world->ownRecords() : json::array();
            json ids = json::array();
            for (const auto& text : *sent) {
                Code* c = usable(text, Code::Kind::NewDevice, batchType, now);
                if (!c) {
                    invalid.push_back(text);
                    continue;
                }
                if (batchType.empty())
                    batchType = c->mobileType;
                // Marked used at once, so a code sent twice in one batch succeeds only the first
                // time.
                c->used = true;
                const int n = nextDevice++;
                DeviceRow row;
                row.id = "rdm-" + std::to_string(n);
                row.name = "Redeemed " + std::to_string(n);
                // Expressed on the world's clock, which may differ from the wall clock: the offset
                // between the two is added to the code's days.
                row.expiresIn = (world ? now - world->now() : 0) + c->days * kDay;
                json rec = world ? world->record(row, false) : json::object();
                rec["id"] = row.id;
                rec["name"] = row.name;
                // The record's expiry is then written on the wall clock.
                rec["expire_time"] = static_cast<uint64_t>(now + c->days * kDay);
                rec["mobile_type"] = c->mobileType.empty() ? "standard" : c->mobileType;
                // The account's own user, as its other devices carry it.
                if (!own.empty() && own.front().contains("user_id"))
                    rec["user_id"] = own.front()["user_id"];
                // Only the first region is used, for every device in the batch.
                if (!regions->empty())
                    rec["region"] = regions->front();
                own.push_back(rec);
                ids.push_back(row.id);
                records.insert(records.begin(), Record { text, row.name, c->days, now, "new" });
                out.grants.push_back(Grant { text, Code::Kind::NewDevice, rec });
            }
            if (world)
                world->setOwnRecords(std::move(own));
            if (out.grants.empty())
                return answer("", invalid);
            // Pushed only when something was granted, with every new id in the batch.
            out.pushes.emplace_back("new_devices", json { { "device_ids", ids } });
            return answer("兑换成功，新增" + countText(out.grants.size()), invalid);
        });
    }

    Reply renew(const Request& r)
    {
        const json body = r.json();
        const auto sent = strings(body, "codes");
        const auto deviceIds = strings(body, "device_ids");
        if (!sent || !deviceIds || !body.contains("merged") || !body["merged"].is_boolean())
            return badRequest("请求有误");
        const bool merged = body["merged"].get<bool>();
        const std::string mobileType = body.value("mobile_type", "");
        // Merging puts every code on the one device, so it takes exactly one; without it the
        // counts must match.
        if (deviceIds->empty() || (merged && deviceIds->size() != 1))
            return badRequest("请选择要续费的设备");
        // Without merging, code i renews device i.
        if (!merged && sent->size() != deviceIds->size())
            return refuse(400, kCountMismatch, "兑换码数量须与所选设备数量一致");
        return redeem(Route::Renew, [&](Outcome& out) {
            json own = world ? world->ownRecords() : json::array();
            std::vector<json*> targets;
            // Every device is checked before any code is used, so an unknown id refuses the whole
            // request and consumes nothing.
            for (const auto& id : *deviceIds) {
                auto it = std::find_if(own.begin(), own.end(), [&](const json& d) { return d.value("id", "") == id; });
                if (it == own.end())
                    return refuse(400, kUnknownDevice, "设备不存在：" + id);
                // The pointers stay valid because own is not resized while they are in use.
                targets.push_back(&*it);
            }
            const long long now = nowSeconds();
            std::vector<std::string> invalid;
            std::vector<json*> renewed; // in the order of their first grant
            std::vector<json*> grantedTo;
            for (size_t i = 0; i < sent->size(); ++i) {
                const std::string& text = (*sent)[i];
                json* device = targets[merged ? 0 : i];
                // A type in the request overrides each device's own.
                const std::string type = mobileType.empty() ? device->value("mobile_type", "") : mobileType;
                Code* c = usable(text, Code::Kind::Renewal, type, now);
                if (!c) {
                    invalid.push_back(text);
                    continue;
                }
                c->used = true;
                // Renewal extends from the later of now and the current expiry: a device with five
                // days left gains 30 and ends 35 days from now, while an expired one ends 30 days
                // from now.
                const long long from = std::max<long long>(now, device->value("expire_time", 0LL));
                (*device)["expire_time"] = static_cast<uint64_t>(from + c->days * kDay);
                records.insert(records.begin(), Record { text, device->value("name", ""), c->days, now, "renew" });
                out.grants.push_back(Grant { text, Code::Kind::Renewal, json() });
                grantedTo.push_back(device);
                if (std::find(renewed.begin(), renewed.end(), device) == renewed.end())
                    renewed.push_back(device);
            }
            // The grants carry each device as it ends up.
            for (size_t i = 0; i < out.grants.size(); ++i)
                out.grants[i].device = *grantedTo[i];
            // One push per distinct device, however many codes it received.
            for (json* dev : renewed)
                out.pushes.emplace_back("device_info", devicePush(*dev));
            if (world)
                world->setOwnRecords(own);
            return answer(out.grants.empty() ? "" : "续费成功：" + countText(renewed.size()), invalid);
        });
    }

    Reply history(const Request& r) const
    {
        const auto page = number(r, "page", 0);
        const auto perPage = number(r, "per_page", 20);
        // Validated before the lock and the fault check, so bad paging is refused even while a
        // fault is set.
        if (!page || !perPage || *perPage < 1 || *perPage > 100)
            return badRequest("请求有误");
        std::lock_guard<std::mutex> lock(mutex);
        if (auto f = fault(Route::Records))
            return *f;
        json list = json::array();
        // Pages count from 0: page 1 with 20 per page lists records 20 to 39. A page past the end
        // gives an empty list, and "total" always counts every record.
        const size_t first = static_cast<size_t>(*page) * static_cast<size_t>(*perPage);
        for (size_t i = first; i < records.size() && i < first + static_cast<size_t>(*perPage); ++i) {
            const Record& rec = records[i];
            list.push_back({ { "code", rec.code },
                             { "device_name", rec.deviceName },
                             { "days", rec.days },
                             { "exchange_time", rec.exchangeTime },
                             { "exchange_type", rec.exchangeType } });
        }
        return finish(Route::Records, Reply::json({ { "total", records.size() }, { "records", list } }));
    }

};

RedeemService::RedeemService()
    : d(std::make_shared<State>())
{
}

RedeemService::~RedeemService() = default;

void RedeemService::install(OperatorStandIn& server)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->server = &server;
    }
    const std::shared_ptr<State> s = d;
    // The handlers capture the shared_ptr, so the State lives as long as the server keeps these
    // routes.
    server.on("POST", kNewDevicesPath, [s](const Request& r) { return s->newDevices(r); });
    server.on("POST", kRenewPath, [s](const Request& r) { return s->renew(r); });
    server.on("GET", kRecordsPath, [s](const Request& r) { return s->history(r); });
}

void RedeemService::attach(DeviceWorld world)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Without a world, new devices carry only the fields set here, and renewals find no devices.
    d->world = std::move(world);
}

void RedeemService::setCodes(std::vector<Code> codes)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Replaces every code; of two codes with the same text, the later one wins.
    d->codes.clear();
    for (auto& c : codes)
        d->codes[c.code] = std::move(c);
}

void RedeemService::addCode(Code code)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->codes[code.code] = std::move(code);
}

std::optional<RedeemService::Code> RedeemService::code(const std::string& code) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    auto it = d->codes.find(code);
    if (it == d->codes.end())
        return std::nullopt;
    // A copy, so a test can inspect a code's used flag without holding the lock.
    return it->second;
}

bool RedeemService::wellFormed(const std::string& code)
{
    // Six to 32 characters of uppercase letters, digits and dashes; lowercase is refused.
    if (code.size() < 6 || code.size() > 32)
        return false;
    return std::all_of(code.begin(), code.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; });
}

void RedeemService::setRecords(std::vector<Record> records)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->records = std::move(records);
}

std::vector<RedeemService::Record> RedeemService::records() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->records;
}

std::vector<RedeemService::Record> RedeemService::sampleRecords(int count, long long now)
{
    std::vector<Record> out;
    // Each record lies one more day in the past; odd i gives 30 days, even i 7, and multiples of 3
    // are renewals. For example, i = 3 gives 30 days, "renew" and three days ago.
    for (int i = 1; i <= count; ++i)
        out.push_back(Record { "HIST-" + std::to_string(i), "Phone " + std::to_string(i), i % 2 ? 30 : 7,
                               now - i * kDay, i % 3 ? "new" : "renew" });
    return out;
}

void RedeemService::fail(Route route, int status, int errcode, const std::string& errmsg)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failures[route] = State::Failure { status, errcode, errmsg };
}

void RedeemService::succeed(Route route)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failures.erase(route);
}

void RedeemService::setDelay(Route route, int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->delays[route] = ms;
}

void RedeemService::onGranted(std::function<void(const Grant&)> listener)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->grantListener = std::move(listener);
}

std::vector<RedeemService::Code> RedeemService::demoCodes(long long now)
{
    using Kind = Code::Kind;
    // Both kinds come in "standard" and "pro" types; the last two entries set further fields
    // beyond the type.
    return {
        { "TXNEW-STD-30A", Kind::NewDevice, 30, "standard" },
        { "TXNEW-STD-30B", Kind::NewDevice, 30, "standard" },
        { "TXNEW-STD-30C", Kind::NewDevice, 30, "standard" },
        { "TXNEW-PRO-7A", Kind::NewDevice, 7, "pro" },
        { "TXREN-STD-30A", Kind::Renewal, 30, "standard" },
        { "TXREN-STD-30B", Kind::Renewal, 30, "standard" },
        { "TXREN-STD-30C", Kind::Renewal, 30, "standard" },
        { "TXREN-PRO-30A", Kind::Renewal, 30, "pro" },
        { "TXUSED-0001", Kind::NewDevice, 30, "standard", true },
        { "TXEXPIRED-0001", Kind::NewDevice, 30, "standard", false, now - kDay },
    };
}

}
