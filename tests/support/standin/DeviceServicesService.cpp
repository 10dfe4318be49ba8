/*
 * Serves the device transfer, replacement, lending and captcha routes from JSON lists that a test
 * sets or loads from fixture files. Each handler goes through State::serve, which records the call
 * and builds the reply under the mutex, either the route's scripted failure or the handler's body.
 * If the route is held, serve then waits on a condition variable until the test releases that
 * request or the route, or the hold limit passes. Held requests get numbered tickets, queued per
 * route, which waiting and releaseNewest inspect. Handlers capture the shared State, so later
 * setters and holds affect routes already installed.
 */
#include "DeviceServicesService.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "StandInDefaults.h"

namespace StandIn {

using nlohmann::json;

namespace {

const std::string kBase = "/api/v2/doruvidivaz";
// A held request gives up after this long, so a test that forgets to release
// cannot stall the server's shut-down for ever.
constexpr std::chrono::seconds kHoldLimit { 60 };

struct Failure {
    int status = 500;
    int errcode = 0;
    std::string errmsg;
    std::string errmsgcn;
};

// Non-numeric text gives the fallback. stoi also accepts leading digits, so "3x" reads as 3.
int number(const std::string& text, int fallback)
{
    try {
        return std::stoi(text);
    } catch (...) {
        return fallback;
    }
}

// Entries page*size .. page*size+size-1 of list.
json slice(const json& list, int page, int size)
{
    json out = json::array();
    if (!list.is_array() || page < 0 || size <= 0)
        return out;
    // Computed in size_t after the sign checks. Page 2 with size 10 yields entries 20 through 29,
    // or fewer or none past the end of the list.
    const size_t from = size_t(page) * size_t(size);
    for (size_t i = from; i < list.size() && i < from + size_t(size); ++i)
        out.push_back(list[i]);
    return out;
}

}

std::string DeviceServicesService::Call::param(const std::string& key) const
{
    const auto it = query.find(key);
    // Empty when the key is absent.
    return it == query.end() ? std::string() : it->second;
}

struct DeviceServicesService::State {
    struct OrderDevices {
        json order;
        json devices = json::array();
    };

    mutable std::mutex mutex;
    std::condition_variable wake;
    json transfers = json::array();
    json replacements = json::array();
    json orders[2] = { json::array(), json::array() }; // [own ? 0 : 1]
    // Per side and keyed by order number: the order itself and its devices, for record_list.
    std::map<std::string, OrderDevices> orderDevices[2];
    std::string captcha;
    // The cooldown the captcha route reports until setCaptcha changes it.
    int cooldown = 60;
    std::map<Route, Failure> failures;
    std::set<Route> held;
    // Tickets of requests now waiting, per route, in arrival order.
    std::map<Route, std::vector<int>> waitingTickets;
    // Tickets let go by releaseNewest. Each waiter removes its own ticket when it wakes.
    std::set<int> released;
    int nextTicket = 0;
    std::vector<Call> calls;

    // Records the call, makes the answer (the route's failure, else made()),
    // then waits while the route is held.
    Reply serve(Route route, const Request& r, const std::function<json()>& made)
    {
        std::unique_lock<std::mutex> lock(mutex);
        Call call;
        call.route = route;
        call.method = r.method;
        call.path = r.path;
        // A request without a body records null.
        call.body = r.plainBody.empty() ? json() : r.json();
        call.query = r.params;
        call.pathParams = r.pathParams;
        calls.push_back(std::move(call));

        Reply reply;
        // made() runs with the mutex held, so it may read State but must not take the lock again.
        // The reply is fixed before any hold, so data changed while a request waits does not show
        // in its answer.
        const auto failure = failures.find(route);
        if (failure != failures.end())
            reply = Reply::error(failure->second.status, failure->second.errcode, failure->second.errmsg,
                                 failure->second.errmsgcn);
        else
            reply = Reply::json(made());

        if (held.count(route)) {
            const int ticket = nextTicket++;
            waitingTickets[route].push_back(ticket);
            // Wakes when this ticket is released, when the route is no longer held, or after
            // kHoldLimit. The same reply is returned in each case.
            wake.wait_for(lock, kHoldLimit, [&] { return released.count(ticket) > 0 || !held.count(route); });
            auto& list = waitingTickets[route];
            // Each waiter removes its own ticket, so waiting drops and released does not keep
            // growing.
            list.erase(std::remove(list.begin(), list.end(), ticket), list.end());
            released.erase(ticket);
        }
        return reply;
    }

    json pageOf(const json& list, const Request& r, const char* sizeKey) const
    {
        const auto page = r.params.find("page");
        const auto size = r.params.find(sizeKey);
        // A missing page means 0. A missing or bad size also means 0, which slice turns into an
        // empty page.
        return slice(list, page == r.params.end() ? 0 : number(page->second, 0),
                     size == r.params.end() ? 0 : number(size->second, 0));
    }
};

DeviceServicesService::DeviceServicesService()
    : d(std::make_shared<State>())
{
}

void DeviceServicesService::install(OperatorStandIn& server) const
{
    const std::shared_ptr<State> s = d;
    const json done = { { "errcode", 0 }, { "errmsg", "OK" } };
    // server is captured by reference only for the registrations made below, during install.
    auto simple = [s, done, &server](Route route, const std::string& path) {
        server.on("POST", path, [s, done, route](const Request& r) { return s->serve(route, r, [done] { return done; }); });
    };
    simple(Route::TransferCheck, kBase + "/device_transfer_check");
    simple(Route::Transfer, kBase + "/device_transfer");
    simple(Route::AccreditPrecheck, kBase + "/accredit/pre_check");
    simple(Route::AccreditCancel, kBase + "/accredit/cancel");

    server.on("POST", kBase + "/accredit/create", [s](const Request& r) {
        return s->serve(Route::Accredit, r, [&r] {
            const json body = r.json();
            // success_num counts the device_ids in the request body; a missing or non-array list
            // counts as 0.
            const size_t count = body.contains("device_ids") && body["device_ids"].is_array()
                ? body["device_ids"].size()
                : 0;
            return json { { "success_num", count }, { "failed_num", 0 } };
        });
    });
    server.on("GET", kBase + "/device_transfer_record_list/{page}/{page_size}", [s](const Request& r) {
        return s->serve(Route::TransferRecords, r, [s, &r] {
            // Page and size come from the path. An unreadable page becomes -1, so slice returns an
            // empty array.
            return slice(s->transfers, number(r.pathParams.at("page"), -1), number(r.pathParams.at("page_size"), 0));
        });
    });
    server.on("GET", kBase + "/device_replace_list", [s](const Request& r) {
        return s->serve(Route::ReplaceRecords, r, [s, &r] {
            // total is the size of the whole list, while records holds only the requested page.
            return json { { "total", s->replacements.size() }, { "records", s->pageOf(s->replacements, r, "page_size") } };
        });
    });
    // Each pass registers the same pair of routes for one side: /accredit reads index 0 and
    // /accredited reads index 1.
    for (bool own : { true, false }) {
        const std::string side = own ? "/accredit" : "/accredited";
        const int index = own ? 0 : 1;
        server.on("GET", kBase + side + "/list", [s, own, index](const Request& r) {
            return s->serve(own ? Route::AccreditOrders : Route::AccreditedOrders, r, [s, index, &r] {
                return json { { "list", s->pageOf(s->orders[index], r, "per_page") },
                              { "total", s->orders[index].size() } };
            });
        });
        server.on("GET", kBase + side + "/record_list", [s, own, index](const Request& r) {
            return s->serve(own ? Route::AccreditRecords : Route::AccreditedRecords, r, [s, index, &r] {
                const auto no = r.params.find("order_no");
                // A missing order_no, or one with no devices set, answers an empty order with
                // total 0.
                const auto it = no == r.params.end() ? s->orderDevices[index].end() : s->orderDevices[index].find(no->second);
                if (it == s->orderDevices[index].end())
                    return json { { "accredit_order", json::object() }, { "list", json::array() }, { "total", 0 } };
                return json { { "accredit_order", it->second.order },
                              { "list", s->pageOf(it->second.devices, r, "per_page") },
                              { "total", it->second.devices.size() } };
            });
        });
    }
}

void DeviceServicesService::installCaptcha(OperatorStandIn& server) const
{
    const std::shared_ptr<State> s = d;
    // Uses the v1 path, outside kBase.
    server.on("POST", "/api/v1/phone-captchas/{ctcode_phone}", [s](const Request& r) {
        return s->serve(Route::Captcha, r, [s] { return json { { "captcha", s->captcha }, { "cooldown", s->cooldown } }; });
    });
}

void DeviceServicesService::loadFixtures(const std::string& dataDir)
{
    auto read = [&dataDir](const char* name) {
        std::string text;
        // A missing file yields null, and a file that fails to parse yields a discarded value.
        // Neither is an array or an object, so the setters below get empty arrays.
        if (!readText(dataDir + "/" + name, text))
            return json();
        return json::parse(text, nullptr, false);
    };
    auto listOf = [](const json& body, const char* key) {
        return body.is_object() && body.contains(key) ? body[key] : json::array();
    };
    const json transfers = read("transfer-records.json");
    setTransferRecords(transfers.is_array() ? transfers : json::array());
    setReplaceRecords(listOf(read("transfer-replace-records.json"), "records"));
    for (bool own : { true, false }) {
        setOrders(own, listOf(read(own ? "lending-accredit-orders.json" : "lending-accredited-orders.json"), "list"));
        const json devices = read(own ? "lending-accredit-records.json" : "lending-accredited-records.json");
        // Each record file supplies one order's devices, keyed by its order_no (empty if it has
        // none). A file without an object accredit_order is skipped.
        if (devices.is_object() && devices.contains("accredit_order") && devices["accredit_order"].is_object())
            setOrderDevices(own, devices["accredit_order"].value("order_no", ""), devices["accredit_order"],
                            listOf(devices, "list"));
    }
}

void DeviceServicesService::setTransferRecords(json records)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->transfers = std::move(records);
}

void DeviceServicesService::setReplaceRecords(json records)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->replacements = std::move(records);
}

void DeviceServicesService::setOrders(bool own, json orders)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->orders[own ? 0 : 1] = std::move(orders);
}

void DeviceServicesService::setOrderDevices(bool own, const std::string& orderNo, json order, json devices)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->orderDevices[own ? 0 : 1][orderNo] = { std::move(order), std::move(devices) };
}

void DeviceServicesService::addTransferRecord(json record)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // New transfer records go first, so page 0 shows the newest.
    d->transfers.insert(d->transfers.begin(), std::move(record));
}

void DeviceServicesService::addOrder(bool own, json order, json devices)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const int index = own ? 0 : 1;
    const std::string orderNo = order.value("order_no", "");
    // The list keeps a four-field summary at the front. The full order and its devices are stored
    // for record_list under the same order number.
    d->orders[index].insert(d->orders[index].begin(),
                            json { { "id", order.value("id", "") },
                                   { "order_no", orderNo },
                                   { "create_time", order.value("create_time", 0LL) },
                                   { "accredit_count", order.value("accredit_count", 0) } });
    d->orderDevices[index][orderNo] = { std::move(order), std::move(devices) };
}

void DeviceServicesService::setCaptcha(const std::string& code, int cooldown)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->captcha = code;
    d->cooldown = cooldown;
}

void DeviceServicesService::fail(Route route, int status, int errcode, const std::string& errmsg,
                                 const std::string& errmsgcn)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Replaces any earlier failure for this route only.
    d->failures[route] = Failure { status, errcode, errmsg, errmsgcn };
}

void DeviceServicesService::succeed(Route route)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failures.erase(route);
}

void DeviceServicesService::hold(Route route)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Only requests arriving after this wait; each still gets its reply made first.
    d->held.insert(route);
}

int DeviceServicesService::waiting(Route route) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto it = d->waitingTickets.find(route);
    return it == d->waitingTickets.end() ? 0 : int(it->second.size());
}

void DeviceServicesService::releaseNewest(Route route)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    const auto it = d->waitingTickets.find(route);
    if (it == d->waitingTickets.end() || it->second.empty())
        return;
    // Marks only the most recent waiter. The route stays held for the other waiters and for later
    // requests.
    d->released.insert(it->second.back());
    d->wake.notify_all();
}

void DeviceServicesService::release(Route route)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Un-holding the route wakes every waiter on it and lets later requests through.
    d->held.erase(route);
    d->wake.notify_all();
}

void DeviceServicesService::releaseAll()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->held.clear();
    // Wakes the waiters on every route at once.
    d->wake.notify_all();
}

std::vector<DeviceServicesService::Call> DeviceServicesService::calls(Route route) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    std::vector<Call> out;
    // Calls are filtered by route, kept in arrival order and returned as copies.
    for (const Call& c : d->calls) {
        if (c.route == route)
            out.push_back(c);
    }
    return out;
}

void DeviceServicesService::clearCalls()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->calls.clear();
}

}
