/*
 * Plays the IP-proxy side of the operator server for tests. install registers HTTP handlers that
 * share one mutex-guarded State with the test-facing setters and with scan and pay. Catalogue
 * answers come from State's services and kinds. List requests without product_types, and price and
 * order requests for recharge ids this service does not sell, go to handlers registered earlier on
 * the same paths or else to default data files. Orders created by POST are settled by scan and
 * pay, which lengthen proxies in the attached DeviceWorld's records, and operation requests switch
 * or re-address those proxies. Each change reaches the onChanged callback and then a device_info
 * push, both outside the lock.
 */
#include "IpProxyService.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "QrCode.h"
#include "StandInDefaults.h"

namespace StandIn {

using nlohmann::json;

namespace {

// A scripted error for one route, which State::failure replays through Reply::error with these
// four fields; the status is 500 unless fail() gives another.
struct Failure {
    int status = 500;
    int errcode = 0;
    std::string errmsg;
    std::string errmsgcn;
};

// Wall-clock seconds since the epoch, the scale used for every expire_time this service reads or
// writes.
long long nowSecs()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Returns the value for key, or an empty string when the parameter is absent, so callers that must
// tell absent from empty check params themselves, as the recharges_list route does.
std::string param(const Request& r, const std::string& key)
{
    const auto it = r.params.find(key);
    return it == r.params.end() ? std::string() : it->second;
}

// Keeps only the string elements of an array, so ["a", 3, "b"] gives {"a", "b"}, and a non-array
// or null value gives an empty list.
std::vector<std::string> textsOf(const json& v)
{
    std::vector<std::string> out;
    if (v.is_array())
        for (const auto& e : v)
            if (e.is_string())
                out.push_back(e.get<std::string>());
    return out;
}

// A default data file's answer, for the requests this service leaves alone.
Reply dataFile(const std::string& name)
{
    // A missing or unreadable file is answered with 404 and errcode 40400 rather than an empty
    // body.
    std::string text;
    if (!readText(defaultDataDir() + "/" + name, text))
        return Reply::error(404, 40400, "not found");
    Reply reply;
    reply.body = std::move(text);
    return reply;
}

}

// All mutable data behind the routes and the test API. Every access takes mutex, and the helper
// methods below assume the caller already holds it. The routes capture a shared_ptr to this State,
// so later calls on the service change what they answer.
struct IpProxyService::State {
    // Mutable so that const accessors such as calls() and unitCents() can lock it.
    mutable std::mutex mutex;
    // Empty until attach(). Without a world, operate answers from its demo branch and stores
    // nothing, and pay marks the order paid but lengthens no proxy.
    std::optional<DeviceWorld> world;
    json services;
    std::vector<Kind> kinds;
    std::map<std::string, Failure> failures;
    // Consumed front first, one entry per served price request; once it is empty, price replies
    // get no delay from here.
    std::deque<int> priceDelays;
    int opDelayMs = 0;
    // Last octet of the next IP handed out. It starts at 10 and is only ever incremented, so the
    // first proxy switched on gets .10 and the next gets .11.
    int nextIp = 10;
    // Numbers new QR code ids: the first order is ipq-1, the second ipq-2.
    int nextOrder = 1;
    std::vector<Call> calls;
    std::vector<Order> orders;
    // Copied out under the lock and called after it is released, so the callback may call back
    // into this service without deadlocking.
    std::function<void(const json&)> changed;

    // The caller must hold mutex. An empty plain body is stored as JSON null; any other body is
    // parsed with r.json().
    void record(const Request& r, const std::string& route, const std::string& target)
    {
        Call call;
        call.method = r.method;
        call.route = route;
        call.target = target;
        call.body = r.plainBody.empty() ? json() : r.json();
        call.query = r.params;
        calls.push_back(std::move(call));
    }

    // Gives a reply only while fail() has armed this route; succeed() erases the entry again.
    std::optional<Reply> failure(const std::string& route) const
    {
        const auto it = failures.find(route);
        if (it == failures.end())
            return std::nullopt;
        const Failure& f = it->second;
        return Reply::error(f.status, f.errcode, f.errmsg, f.errmsgcn);
    }

    // Linear search over every kind's packages, where the first match wins, so an id repeated in
    // two kinds resolves to the earlier kind. When kindOut is given, it receives the kind that
    // matched.
    const Package* package(const std::string& id, const Kind** kindOut = nullptr) const
    {
        for (const auto& k : kinds)
            for (const auto& p : k.packages)
                if (p.id == id) {
                    if (kindOut)
                        *kindOut = &k;
                    return &p;
                }
        return nullptr;
    }

    // Uses the preferential price when it is positive, else the original: 1990 with 1590 gives
    // 1590, and 300 with 0 gives 300.
    static long long unit(const Package& p) { return p.preferentialCents > 0 ? p.preferentialCents : p.originalCents; }

    // Builds the recharge-type object that the packages route returns. Prices go out in yuan, so
    // 300 cents becomes 3.0, and a zero preferential price is sent as 0.0. Stock -1 and
    // minimum_purchase 1 are the same for every package.
    json kindJson(const Kind& k) const
    {
        json recharges = json::array();
        for (const auto& p : k.packages)
            recharges.push_back({ { "days", p.days },
                                  { "hours", p.hours },
                                  { "id", p.id },
                                  { "name", p.name },
                                  { "original_price", yuan(p.originalCents) },
                                  { "preferential_price", yuan(p.preferentialCents) },
                                  { "preferential_prompt", p.prompt },
                                  { "preferential_type", p.preferentialType },
                                  { "minimum_purchase", 1 },
                                  { "stock", -1 },
                                  { "product_type", k.productType },
                                  { "exchange_code_days", p.days },
                                  { "recharge_type_id", k.id },
                                  { "valid", true } });
        return { { "id", k.id },
                 { "name", k.name },
                 { "desc", k.name },
                 { "pc_image", "" },
                 { "mobile_type", k.productType },
                 { "pay_recharge_type_id", k.id },
                 { "valid", true },
                 { "recharges", recharges } };
    }

    // The proxy record of one of the world's devices; null when no such device.
    json* proxyOf(json& records, const std::string& id)
    {
        // Matches on the record's id and modifies records in place. The first match gets a
        // disabled, expired, empty-IP ip_agent when it has none or a non-object one, so callers
        // can index ip_agent directly afterwards.
        for (auto& rec : records)
            if (rec.value("id", "") == id) {
                if (!rec.contains("ip_agent") || !rec["ip_agent"].is_object())
                    rec["ip_agent"] = { { "enabled", false }, { "expire_time", 0 }, { "ip", "" } };
                return &rec;
            }
        return nullptr;
    }

    // One operation on the devices of the body; the pushes it causes go to
    // pushes, the whole records it changed to changedRecords.
    Reply operate(const std::string& op, const json& body, std::vector<json>& pushes, std::vector<json>& changedRecords)
    {
        // A scripted failure is returned before the op type is checked, so an armed op route fails
        // even for unknown operations.
        if (auto f = failure("op"))
            return *f;
        if (op != "switch_on" && op != "switch_off" && op != "change_ip")
            return Reply::error(404, 40400, "unknown operation", "未知操作");
        // main_device_id is also the only target when device_ids is absent or empty, so
        // {"main_device_id": "a"} operates on a alone.
        const std::string main = body.is_object() ? body.value("main_device_id", "") : "";
        std::vector<std::string> ids = body.is_object() ? textsOf(body.value("device_ids", json())) : std::vector<std::string>();
        if (ids.empty() && !main.empty())
            ids.push_back(main);
        const long long now = nowSecs();
        if (!world) {
            // No device table (the standalone program's static demo list):
            // every device takes the operation as it is.
            const bool on = op != "switch_off";
            // Each listed id gets a fresh IP on switch_on or change_ip and an empty IP on
            // switch_off, with an expiry 30 days ahead. Nothing is stored, and the main agent's IP
            // is filled in only when main is among the ids.
            json mainAgent = { { "enabled", on }, { "ip", "" } };
            for (const auto& id : ids) {
                const std::string ip = on ? "198.51.100." + std::to_string(nextIp++) : std::string();
                if (id == main)
                    mainAgent["ip"] = ip;
                pushes.push_back({ { "id", id },
                                   { "ip_agent", { { "enabled", on }, { "ip", ip }, { "expire_time", now + 30 * 86400 } } } });
            }
            return Reply::json({ { "main_device_ip_agent", mainAgent } });
        }
        // Works on a copy of the world's records, which is written back with one setOwnRecords at
        // the end, so any early error return leaves the world untouched.
        json records = world->ownRecords();
        // The first pass checks every id before changing any of them. One unknown device, one
        // expired proxy or, for change_ip, one disabled proxy fails the whole request with nothing
        // applied. An expiry equal to now already counts as expired.
        for (const auto& id : ids) {
            json* rec = proxyOf(records, id);
            if (!rec)
                return Reply::error(404, 40400, "device not found", "设备不存在");
            const json& agent = (*rec)["ip_agent"];
            if (agent.value("expire_time", 0LL) <= now)
                return Reply::error(400, 40020, "ip proxy not purchased or expired", "IP代理未购买或已过期");
            if (op == "change_ip" && !agent.value("enabled", false))
                return Reply::error(400, 40021, "ip proxy not enabled", "IP代理未开启");
        }
        // The second pass applies the change. switch_off clears the IP. switch_on on an enabled
        // proxy is skipped with no push. switch_on on a disabled proxy, and every change_ip, takes
        // the next IP: with nextIp at 10 that is .10, and nextIp becomes 11.
        for (const auto& id : ids) {
            json& agent = (*proxyOf(records, id))["ip_agent"];
            if (op == "switch_off") {
                agent["enabled"] = false;
                agent["ip"] = "";
            } else if (op == "switch_on" && agent.value("enabled", false)) {
                continue; // already on: nothing changes
            } else {
                agent["enabled"] = true;
                agent["ip"] = "198.51.100." + std::to_string(nextIp++);
            }
            // Each device that changed yields one device_info push and a copy of its whole record
            // for the onChanged callback.
            pushes.push_back(pushOf(*proxyOf(records, id)));
            changedRecords.push_back(*proxyOf(records, id));
        }
        // The reply describes main's proxy after the changes. An empty or unknown main gives a
        // disabled agent with an empty IP, even when other devices changed.
        json mainAgent = { { "enabled", false }, { "ip", "" } };
        if (json* rec = proxyOf(records, main))
            mainAgent = { { "enabled", (*rec)["ip_agent"].value("enabled", false) },
                          { "ip", (*rec)["ip_agent"].value("ip", "") } };
        world->setOwnRecords(std::move(records));
        return Reply::json({ { "main_device_ip_agent", mainAgent } });
    }

    // The device_info payload: chosen record fields plus the whole ip_agent, with the device's own
    // expire_time defaulting to 0. Callers pass records that proxyOf has already given an
    // ip_agent.
    static json pushOf(const json& rec)
    {
        return { { "id", rec.value("id", "") },
                 { "name", rec.value("name", "") },
                 { "expire_time", rec.value("expire_time", 0ULL) },
                 { "ip_agent", rec["ip_agent"] },
                 { "user_id", rec.value("user_id", "") },
                 { "is_accredit_device", rec.value("is_accredit_device", false) },
                 { "is_accredited_device", rec.value("is_accredited_device", false) } };
    }
};

// The default catalogue. Package fields follow Package's declaration order (id, name, days, hours,
// original cents, preferential cents, prompt, type), so ipp-s-7d lasts 7 days, costs 1990 cents
// and has a 1590-cent preferential price.
IpProxyService::IpProxyService()
    : d(std::make_shared<State>())
{
    d->services = json::array({
        { { "desc", "独享静态IP，适合多账号运营" },
          { "image", "" },
          { "lowest_price", "3.00" },
          { "title", "静态IP代理" },
          { "type", "ip_agent_static" },
          { "price_desc", "元/6小时起" } },
        { { "desc", "按需更换出口IP" },
          { "image", "" },
          { "lowest_price", "1.50" },
          { "title", "动态IP代理" },
          { "type", "ip_agent_dynamic" },
          { "price_desc", "元/12小时起" } },
    });
    d->kinds = {
        { "ipk-static", "静态IP", "ip_agent_static",
          { { "ipp-s-6h", "6小时", 0, 6, 300, 0, "", "" },
            { "ipp-s-7d", "7天", 7, 0, 1990, 1590, "限时8折", "discount" },
            { "ipp-s-30d", "30天", 30, 0, 5990, 0, "", "" } } },
        { "ipk-dynamic", "动态IP", "ip_agent_dynamic",
          { { "ipp-d-12h", "12小时", 0, 12, 150, 0, "", "" }, { "ipp-d-10d", "10天", 10, 0, 990, 0, "", "" } } },
    };
}

// Plain division by 100: 1590 becomes 15.9, and a negative input stays negative.
double IpProxyService::yuan(long long cents)
{
    return static_cast<double>(cents) / 100.0;
}

void IpProxyService::attach(DeviceWorld world)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Replaces any world attached earlier; later operations and payments use the new one.
    d->world = std::move(world);
}

// Does nothing without a world. An unknown deviceId leaves the records unchanged, though they are
// still written back. Neither onChanged nor a push is triggered.
void IpProxyService::setProxy(const std::string& deviceId, bool enabled, const std::string& ip, long long expireTime)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (!d->world)
        return;
    json records = d->world->ownRecords();
    if (json* rec = d->proxyOf(records, deviceId))
        (*rec)["ip_agent"] = { { "enabled", enabled }, { "expire_time", expireTime }, { "ip", ip } };
    d->world->setOwnRecords(std::move(records));
}

void IpProxyService::setServices(json services)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->services = std::move(services);
}

void IpProxyService::setKinds(std::vector<Kind> kinds)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->kinds = std::move(kinds);
}

void IpProxyService::fail(const std::string& route, int status, int errcode, const std::string& errmsg,
                          const std::string& errmsgcn)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // A later fail() on the same route overwrites the earlier failure.
    d->failures[route] = Failure { status, errcode, errmsg, errmsgcn };
}

void IpProxyService::succeed(const std::string& route)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failures.erase(route);
}

void IpProxyService::queuePriceDelays(std::vector<int> ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Replaces any delays still queued rather than appending to them.
    d->priceDelays.assign(ms.begin(), ms.end());
}

void IpProxyService::setOpDelay(int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Applies to every op reply from the next request on, failures included; 0 adds no stall.
    d->opDelayMs = ms;
}

long long IpProxyService::unitCents(const std::string& rechargeId) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const Package* p = d->package(rechargeId);
    // -1 marks an unknown id, which keeps it apart from a free package's 0.
    return p ? State::unit(*p) : -1;
}

void IpProxyService::onChanged(std::function<void(const json& record)> changed)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Replaces any earlier callback; an empty function turns the notifications off.
    d->changed = std::move(changed);
}

std::vector<IpProxyService::Call> IpProxyService::calls() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->calls;
}

std::vector<IpProxyService::Call> IpProxyService::callsTo(const std::string& route) const
{
    std::vector<Call> out;
    // Filters a snapshot taken by calls(), which locks once, so the copies can be moved out
    // without touching State.
    for (auto& c : calls())
        if (c.route == route)
            out.push_back(std::move(c));
    return out;
}

void IpProxyService::clearCalls()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->calls.clear();
}

std::vector<IpProxyService::Order> IpProxyService::orders() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->orders;
}

// Only checks, under the lock, that an unpaid and uncancelled order has this QR id. The push
// happens after unlocking and changes no order, so scan can be repeated before pay.
bool IpProxyService::scan(OperatorStandIn& server, const std::string& qrcodeId, int secondsToPay)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        const bool open = std::any_of(d->orders.begin(), d->orders.end(), [&](const Order& o) {
            return o.qrcodeId == qrcodeId && !o.paid && !o.cancelled;
        });
        if (!open)
            return false;
    }
    server.push("order_created", { { "order_id", "ord-" + qrcodeId },
                                   { "qrcode_id", qrcodeId },
                                   { "pay_method", "wechat" },
                                   { "time_left", secondsToPay } });
    return true;
}

bool IpProxyService::pay(OperatorStandIn& server, const std::string& qrcodeId)
{
    std::vector<json> pushes, changedRecords;
    std::function<void(const json&)> changed;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Takes the first open order with this QR id and marks it paid before lengthening
        // anything, so a second pay for the same id returns false.
        auto it = std::find_if(d->orders.begin(), d->orders.end(),
                               [&](const Order& o) { return o.qrcodeId == qrcodeId && !o.paid && !o.cancelled; });
        if (it == d->orders.end())
            return false;
        it->paid = true;
        const Package* p = d->package(it->rechargeId);
        // The duration is the larger of hours and days times 24, in seconds. A 7-day package gives
        // max(0, 168) * 3600 = 604800. An id that no longer matches a package, for example after
        // setKinds, gives 0, so the order is paid but no time is added.
        const long long seconds = p ? std::max<long long>(p->hours, p->days * 24LL) * 3600 : 0;
        if (d->world) {
            json records = d->world->ownRecords();
            for (const auto& id : it->deviceIds) {
                json* rec = d->proxyOf(records, id);
                // Devices no longer in the world are skipped without failing the payment.
                if (!rec)
                    continue;
                json& agent = (*rec)["ip_agent"];
                // Counts from the later of now and the current expiry, so unexpired time is kept:
                // an expiry at now+100 plus a 6-hour package ends at now+100+21600.
                const long long from = std::max(nowSecs(), agent.value("expire_time", 0LL));
                agent["expire_time"] = from + seconds;
                pushes.push_back(State::pushOf(*rec));
                changedRecords.push_back(*rec);
            }
            d->world->setOwnRecords(std::move(records));
        }
        changed = d->changed;
    }
    // onChanged runs first, then the device_info pushes, then order_paid, all after the lock is
    // released, so callbacks and the server may call back into this service.
    if (changed)
        for (const auto& rec : changedRecords)
            changed(rec);
    for (const auto& p : pushes)
        server.push("device_info", p);
    server.push("order_paid", { { "order_id", "ord-" + qrcodeId } });
    return true;
}

// Every route captures the shared State, so later setter calls change their answers. The op route
// keeps a raw pointer to server for its pushes.
void IpProxyService::install(OperatorStandIn& server) const
{
    const std::shared_ptr<State> s = d;
    OperatorStandIn* srv = &server;
    // Price lists, prices and orders that are not for IP proxies go to the
    // routes installed before this service (the general sales), else to the
    // default data files.
    auto before = [&server](const char* method, const char* path, const char* file) -> Handler {
        // Only handlers registered before this install are found. Without one, the fallback serves
        // the named data file.
        if (Handler h = server.handler(method, path))
            return h;
        return [file = std::string(file)](const Request&) { return dataFile(file); };
    };
    const Handler otherLists = before("GET", "/api/v2/doruvidivaz/recharges_list", "purchase-recharges.json");
    const Handler otherPrices = before("GET", "/api/v2/doruvidivaz/user_order_discount_cal", "purchase-discount.json");
    const Handler otherOrders = before("POST", "/api/v2/unionpay-qrcodes", "purchase-qrcode.json");
    // Cancels have no data-file fallback; when otherCancels is empty, ids this service does not
    // know are handled below.
    const Handler otherCancels = server.handler("DELETE", "/api/v2/unionpay-qrcodes/{qrcode_id}");

    server.on("GET", "/api/v2/support_service/service_list", [s](const Request& r) {
        std::lock_guard<std::mutex> lock(s->mutex);
        // The call is recorded before the failure check, so tests also see requests that were
        // answered with an error.
        s->record(r, "services", "");
        if (auto f = s->failure("services"))
            return *f;
        return Reply::json(s->services);
    });

    server.on("GET", "/api/v2/doruvidivaz/recharges_list", [s, otherLists](const Request& r) {
        const std::string types = param(r, "product_types");
        // Only requests that carry product_types, even an empty one, are served and recorded here;
        // the rest pass to otherLists without a record. Matching is exact, and an unknown type
        // gives an empty array.
        if (!r.params.count("product_types"))
            return otherLists(r);
        std::lock_guard<std::mutex> lock(s->mutex);
        s->record(r, "packages", types);
        if (auto f = s->failure("packages"))
            return *f;
        json out = json::array();
        for (const auto& k : s->kinds)
            if (k.productType == types)
                out.push_back(s->kindJson(k));
        return Reply::json(out);
    });

    server.on("GET", "/api/v2/doruvidivaz/user_order_discount_cal", [s, otherPrices](const Request& r) {
        const std::string id = param(r, "recharge_id");
        std::unique_lock<std::mutex> lock(s->mutex);
        const Package* p = s->package(id);
        // The package lookup decides ownership before anything is recorded; the lock is released
        // before handing off, so the other handler runs outside this State.
        if (!p) {
            lock.unlock();
            return otherPrices(r);
        }
        s->record(r, "price", id);
        Reply reply;
        if (auto f = s->failure("price")) {
            reply = *f;
        } else {
            // atoi turns a missing or non-numeric count into 0, and negative counts are clamped to
            // 0.
            const long long count = std::max(0, std::atoi(param(r, "count").c_str()));
            const long long total = State::unit(*p) * count;
            // Three devices or more: a tenth off, with a hint.
            const bool group = count >= 3;
            // Ten percent off, rounded half up in cents. A unit of 1590 times 3 is 4770, and
            // (4770*9+5)/10 = 4293, which leaves a reduce_price of 477. Below three devices, price
            // is sent as -1.0 and reduce_price as 0.
            const long long price = group ? (total * 9 + 5) / 10 : total;
            reply = Reply::json({ { "hint", group ? "3台及以上9折" : "" },
                                  { "origin_price", yuan(total) },
                                  { "price", group ? yuan(price) : -1.0 },
                                  { "unit_price", yuan(State::unit(*p)) },
                                  { "preferential_type", group ? "group" : "" },
                                  { "prompt", group ? "9折" : "" },
                                  { "reduce_price", yuan(total - price) },
                                  { "has_preferential", group } });
        }
        // A delay is taken even when a failure is scripted, one per price request that this
        // service answers.
        if (!s->priceDelays.empty()) {
            reply.delayMs = s->priceDelays.front();
            s->priceDelays.pop_front();
        }
        return reply;
    });

    server.on("POST", "/api/v2/unionpay-qrcodes", [s, otherOrders](const Request& r) {
        const json body = r.json();
        const std::string id = body.is_object() ? body.value("recharge_id", "") : "";
        std::unique_lock<std::mutex> lock(s->mutex);
        // As in the price route, recharge_id decides ownership, and an unknown id is passed on
        // unrecorded.
        if (!s->package(id)) {
            lock.unlock();
            return otherOrders(r);
        }
        s->record(r, "order", id);
        if (auto f = s->failure("order"))
            return *f;
        const std::vector<std::string> ids = body.contains("extra") ? textsOf(body["extra"].value("device_ids", json()))
                                                                    : std::vector<std::string>();
        // Without any string in extra.device_ids, the route answers 400 with errcode 40030 and
        // creates no order.
        if (ids.empty())
            return Reply::error(400, 40030, "no device named", "未选择设备");
        Order order;
        // The devices are not checked against the world here; pay skips any that are unknown. Each
        // order expires 900 seconds after creation.
        order.qrcodeId = "ipq-" + std::to_string(s->nextOrder++);
        order.rechargeId = id;
        order.deviceIds = ids;
        s->orders.push_back(order);
        return Reply::json({ { "id", order.qrcodeId },
                             { "expires", nowSecs() + 900 },
                             { "time_left", 900 },
                             { "qrcode", qrDataUrl(demoPaymentLink(order.qrcodeId)) },
                             { "data", { { "remain", -1 } } } });
    });

    server.on("DELETE", "/api/v2/unionpay-qrcodes/{qrcode_id}", [s, otherCancels](const Request& r) {
        const std::string id = r.pathParams.count("qrcode_id") ? r.pathParams.at("qrcode_id") : "";
        std::unique_lock<std::mutex> lock(s->mutex);
        const bool ours = std::any_of(s->orders.begin(), s->orders.end(), [&](const Order& o) { return o.qrcodeId == id; });
        // A QR id that is not among this service's orders goes to otherCancels when one exists;
        // otherwise it is recorded here and still answered OK, with no effect.
        if (!ours && otherCancels) {
            lock.unlock();
            return otherCancels(r);
        }
        s->record(r, "cancel", id);
        if (auto f = s->failure("cancel"))
            return *f;
        // Paid orders stay uncancelled, yet the reply is OK either way.
        for (auto& o : s->orders)
            if (o.qrcodeId == id && !o.paid)
                o.cancelled = true;
        return Reply::json({ { "errcode", 0 }, { "errmsg", "OK" } });
    });

    server.on("POST", "/api/v2/ip_agent/operations/{op_type}", [s, srv](const Request& r) {
        const std::string op = r.pathParams.count("op_type") ? r.pathParams.at("op_type") : "";
        std::vector<json> pushes, changedRecords;
        std::function<void(const json&)> changed;
        Reply reply;
        {
            // operate runs under the lock, and the op delay is attached to whatever reply it
            // gives, errors included. The callbacks and pushes follow outside the lock, before the
            // reply is returned.
            std::lock_guard<std::mutex> lock(s->mutex);
            s->record(r, "op", op);
            reply = s->operate(op, r.json(), pushes, changedRecords);
            reply.delayMs = s->opDelayMs;
            changed = s->changed;
        }
        if (changed)
            for (const auto& rec : changedRecords)
                changed(rec);
        // The server tells every client of the account, as it does for any
        // change of a device's record.
        for (const auto& p : pushes)
            srv->push("device_info", p);
        return reply;
    });
}

}
