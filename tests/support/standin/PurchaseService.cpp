#include "PurchaseService.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "QrCode.h"
#include "StandInDefaults.h"

namespace StandIn {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {
const char* const kRechargesList = "/api/v2/doruvidivaz/recharges_list";
const char* const kPrice = "/api/v2/doruvidivaz/user_order_discount_cal";
const char* const kOrders = "/api/v2/unionpay-qrcodes";
const char* const kOrder = "/api/v2/unionpay-qrcodes/{qrcode_id}";
const char* const kRemind = "/api/v2/coupon-remind";
const char* const kMyCoupons = "/api/v2/my_coupons";
// Written into the order's reply and its "order_created" push as its lifetime. Orders still stay
// Open until cancel() or payOrder() changes them.
constexpr int kOrderSeconds = 900;
// "order_created" (the user scanned the code) follows the order's answer
// after this long unless set otherwise.
constexpr int kDefaultScanMs = 30;

// The server's error envelope; the demo is Chinese, so one text serves as both.
Reply refuse(int status, int errcode, const std::string& message, const json& data = nullptr)
{
    return Reply::error(status, errcode, message, message, data);
}

// Cents to yuan for the wire: 1990 becomes 19.9.
double yuan(int64_t cents) { return static_cast<double>(cents) / 100.0; }

long long nowSeconds() { return static_cast<long long>(std::time(nullptr)); }

// A query value, or an empty string when the key is absent, so callers cannot tell an absent key
// from an empty one.
std::string param(const Request& r, const std::string& key)
{
    auto it = r.params.find(key);
    return it == r.params.end() ? std::string() : it->second;
}

}

// Everything the routes and the public setters share. The routes capture it by shared_ptr, so it
// can outlive the PurchaseService that made it.
struct PurchaseService::State {
    struct Failure {
        int status;
        int errcode;
        std::string errmsg;
        json data;
    };

    // Guards every field below, and is also the lock the timer thread waits on through wake.
    mutable std::mutex mutex;
    OperatorStandIn* server = nullptr;
    // Keyed "pay" and "repay"; findPackage searches both, so a package id is found whichever list
    // it came from.
    std::map<std::string, json> products; // by pay type
    std::vector<Coupon> coupons;
    std::vector<std::string> exchangeCodes;
    // At most one failure per route; a later fail() replaces the earlier one.
    std::map<Route, Failure> failures;
    std::map<Route, int> delays;
    int payDelayMs = 0;
    int scanDelayMs = kDefaultScanMs;
    std::vector<Order> orders;
    // One counter feeds both ids, so "order-3" always pairs with "qr-3".
    int next = 1;
    std::function<void(const Order&)> paidListener;

    // Timed pushes, run on a thread of their own.
    std::condition_variable wake;
    // A multimap so that two jobs due at the same instant are both kept; begin() is always the
    // earliest.
    std::multimap<Clock::time_point, std::function<void()>> due;
    bool stopping = false;
    std::thread timer;

    ~State() { stop(); }

    // Sets the flag under the lock so the timer cannot miss it between its check and its wait. A
    // second call finds the thread no longer joinable and only sets the flag again, so both
    // destructors may call it.
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (timer.joinable())
            timer.join();
    }

    // Sleeps until the earliest job is due, or indefinitely when there is none; schedule() and
    // stop() wake it. After each wake it re-reads the earliest deadline, since a new job may now
    // come first.
    void runTimer()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping) {
            if (due.empty()) {
                wake.wait(lock);
                continue;
            }
            auto first = due.begin();
            if (Clock::now() < first->first) {
                wake.wait_until(lock, first->first);
                continue;
            }
            // The job is taken out before unlocking, and the lock is dropped while it runs,
            // because push() and payOrder() take the same non-recursive mutex and would deadlock
            // otherwise.
            auto action = std::move(first->second);
            due.erase(first);
            lock.unlock();
            action();
            lock.lock();
        }
    }

    // Under the lock.
    void schedule(int ms, std::function<void()> action)
    {
        // The caller holds the mutex. The notify makes the timer recompute its wait, since this
        // job may be due before the one it was sleeping for.
        due.emplace(Clock::now() + std::chrono::milliseconds(ms), std::move(action));
        wake.notify_all();
    }

    // Takes the lock itself, so it must be called without it. The server pointer is copied under
    // the lock and used outside it; a null pointer (after the destructor) or a stopped server
    // drops the push.
    void push(const std::string& op, const json& data)
    {
        OperatorStandIn* s = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            s = server;
        }
        if (s && s->running())
            s->push(op, data);
    }

    // Under the lock. The reply of a route that a test made fail, or none.
    std::optional<Reply> fault(Route route) const
    {
        // The refusal is built afresh from the stored values on each call.
        auto it = failures.find(route);
        if (it == failures.end())
            return std::nullopt;
        return refuse(it->second.status, it->second.errcode, it->second.errmsg, it->second.data);
    }

    Reply finish(Route route, Reply reply) const
    {
        auto it = delays.find(route);
        // Routes with no delay set get 0.
        reply.delayMs = it == delays.end() ? 0 : it->second;
        return reply;
    }

    // Under the lock: the package and its product, from either catalogue.
    bool findPackage(const std::string& id, json& package, json& product) const
    {
        // Walks each catalogue, then each recharge type, then its "recharges" array. The first
        // package with a matching id wins, and "pay" is searched before "repay". Both
        // out-parameters are left unchanged on failure.
        for (const auto& entry : products) {
            for (const auto& type : entry.second) {
                for (const auto& p : type.value("recharges", json::array())) {
                    if (p.value("id", "") == id) {
                        package = p;
                        product = type;
                        return true;
                    }
                }
            }
        }
        return false;
    }

    static int64_t unitCents(const json& package)
    {
        // The preferential price unless it is zero, else the original: preferential 0 and original
        // 19.9 give 1990 cents.
        const int64_t preferential = cents(package.value("preferential_price", 0.0));
        return preferential != 0 ? preferential : cents(package.value("original_price", 0.0));
    }

    static bool usableFor(const Coupon& c, int64_t total)
    {
        // With a minimum of 5000, a total of 4990 cents does not qualify but 5000 does.
        return c.state == Coupon::State::Usable && total >= c.minimumCents;
    }

    json couponJson(const Coupon& c, int64_t total) const
    {
        const long long now = nowSeconds();
        // Expiry times are made relative to now: a day ago for expired coupons, a week ahead
        // otherwise. "value" is the reduction in whole yuan, truncated, so 1050 cents is written
        // as "10".
        return json { { "enable", usableFor(c, total) },
                      { "expire_time", c.state == Coupon::State::Expired ? now - 86400 : now + 7 * 86400 },
                      { "hint", c.hint },
                      { "name", c.name },
                      { "price", yuan(c.minimumCents) },
                      { "reduce_price", yuan(c.reduceCents) },
                      { "preferential_type", c.type },
                      { "value", std::to_string(c.reduceCents / 100) } };
    }

    Reply price(const Request& r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A test-set fault answers before any parameter is checked.
        if (auto f = fault(Route::Price))
            return *f;
        json package, product;
        if (!findPackage(param(r, "recharge_id"), package, product))
            return refuse(404, 40004, "套餐不存在");
        // atoi gives 0 for missing or non-numeric text, which the next check refuses.
        const int count = std::atoi(param(r, "count").c_str());
        if (count < 1)
            return refuse(400, 40001, "购买数量至少为1");
        const int64_t unit = unitCents(package);
        const int64_t total = unit * count;
        const std::string wanted = param(r, "preferential_type");
        const Coupon* chosen = nullptr;
        // "init_price": the user chose to use no coupon.
        if (wanted == "init_price") {
        } else if (!wanted.empty()) {
            // If several coupons share the wanted type, the last one in the list is taken.
            for (const auto& c : coupons) {
                if (c.type == wanted)
                    chosen = &c;
            }
            if (!chosen || !usableFor(*chosen, total))
                return refuse(400, 40011, "该优惠券不适用于此订单");
        } else if (param(r, "include_coupons") == "1") {
            // Picks the largest reduction among usable coupons; on a tie the earlier coupon stays.
            for (const auto& c : coupons) {
                if (usableFor(c, total) && (!chosen || c.reduceCents > chosen->reduceCents))
                    chosen = &c;
            }
        }
        // A reduction never exceeds the total: a 1000-cent coupon on an 800-cent order takes 800,
        // leaving a price of 0.
        const int64_t reduce = chosen ? std::min(chosen->reduceCents, total) : 0;
        // Unit 1990 and count 3 give 5970; the 1000-cent coupon with a 5000 minimum then leaves
        // 49.7.
        json body { { "origin_price", yuan(total) },
                    { "price", yuan(total - reduce) },
                    { "unit_price", yuan(unit) },
                    { "preferential_type", chosen ? chosen->type : "" },
                    { "prompt", chosen ? chosen->name : "" },
                    { "reduce_price", yuan(reduce) },
                    { "has_preferential", chosen != nullptr },
                    { "hint", chosen ? "已使用优惠券：" + chosen->name : "" } };
        return finish(Route::Price, Reply::json(body));
    }

    Reply createOrder(const Request& r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto f = fault(Route::Order))
            return *f;
        const json body = r.json();
        // The order needs an object "extra"; everything else has defaults.
        if (!body.is_object() || !body.contains("extra") || !body["extra"].is_object())
            return refuse(400, 40001, "订单信息有误");
        const json& extra = body["extra"];
        Order order;
        order.body = body;
        order.rechargeId = body.value("recharge_id", "");
        json package, product;
        if (!findPackage(order.rechargeId, package, product))
            return refuse(404, 40004, "套餐不存在");
        order.count = body.value("count", 0);
        // A positive count means new devices; zero, a negative or a missing count means renewing
        // the listed devices.
        if (order.count > 0) {
            order.payType = "pay";
            order.regions = extra.value("regions", std::vector<std::string> {});
            // A package without "stock" reads -1, meaning no limit; otherwise the count may not
            // exceed it.
            const int stock = package.value("stock", -1);
            if (stock >= 0 && order.count > stock)
                return refuse(400, 2, "设备库存不足", json { { "remain", stock } });
        } else {
            order.payType = "repay";
            order.deviceIds = extra.value("device_ids", std::vector<std::string> {});
            if (order.deviceIds.empty())
                return refuse(400, 40001, "请选择要续费的设备");
        }
        // Renewals are charged once per listed device.
        const int units = order.count > 0 ? order.count : static_cast<int>(order.deviceIds.size());
        order.totalCents = unitCents(package) * units;
        // Kept only when the client sent a number, so the order records what the client agreed to,
        // apart from the server's own total.
        if (extra.contains("trade_price") && extra["trade_price"].is_number())
            order.tradeCents = cents(extra["trade_price"].get<double>());
        order.days = package.value("days", 0);
        order.hours = package.value("hours", 0);
        order.rechargeName = package.value("name", "");
        order.productName = product.value("name", "");
        order.productType = package.value("product_type", "");
        order.mobileType = product.value("mobile_type", "");
        order.payRechargeTypeId = product.value("pay_recharge_type_id", "");
        const int n = next++;
        order.orderId = "order-" + std::to_string(n);
        order.qrcodeId = "qr-" + std::to_string(n);
        // The stored copy is what orders(), cancel() and payOrder() see.
        orders.push_back(order);

        const int stock = package.value("stock", -1);
        json reply { { "id", order.qrcodeId },
                     { "expires", nowSeconds() + kOrderSeconds },
                     { "time_left", kOrderSeconds },
                     { "qrcode", qrDataUrl(demoPaymentLink(order.qrcodeId)) },
                     { "data", { { "remain", stock >= 0 ? stock - order.count : -1 } } } };
        const json created { { "order_id", order.orderId },
                             { "pay_method", "unionpay" },
                             { "qrcode_id", order.qrcodeId },
                             { "time_left", kOrderSeconds } };
        // Scheduled under the held lock; the lambda runs later on the timer thread without it. The
        // delays are read now, so changing them affects only later orders.
        schedule(scanDelayMs, [this, created] { push("order_created", created); });
        if (payDelayMs > 0) {
            const std::string id = order.orderId;
            // Captures the order id, not a pointer, because the vector may reallocate before the
            // job runs; an order cancelled or paid by then is left alone.
            schedule(payDelayMs, [this, id] { payOrder(id); });
        }
        return finish(Route::Order, Reply::json(reply));
    }

    Reply cancel(const Request& r)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto f = fault(Route::Cancel))
            return *f;
        // An absent path parameter gives an empty id, which matches no order.
        const std::string id = r.pathParams.count("qrcode_id") ? r.pathParams.at("qrcode_id") : "";
        for (auto& o : orders) {
            // Only an Open order can be cancelled, so a paid or already cancelled one gets the
            // 404.
            if (o.qrcodeId == id && o.state == Order::State::Open) {
                o.state = Order::State::Cancelled;
                return finish(Route::Cancel, Reply::json(json { { "errcode", 0 }, { "errmsg", "OK" } }));
            }
        }
        return refuse(404, 40004, "订单不存在或已关闭");
    }

    // Reached from pay() on a test's thread or from the timer thread. It returns false, pushing
    // nothing, unless an Open order matches by either id.
    bool payOrder(const std::string& id)
    {
        Order paid;
        std::function<void(const Order&)> listener;
        {
            std::lock_guard<std::mutex> lock(mutex);
            Order* found = nullptr;
            for (auto& o : orders) {
                if ((o.orderId == id || o.qrcodeId == id) && o.state == Order::State::Open)
                    found = &o;
            }
            if (!found)
                return false;
            // Marking Paid under the lock means a second call for the same order finds nothing to
            // pay.
            found->state = Order::State::Paid;
            paid = *found;
            // The order and the listener are copied so both can be used after the lock is
            // released; the listener may call back into this service.
            listener = paidListener;
        }
        std::vector<std::string> codes;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set codes are paid out only for new-device orders; renewals (count 0) get none from
            // them.
            if (paid.count > 0)
                codes = exchangeCodes;
        }
        // With no codes set, an "exchange_code" package pays out one made-up code per unit:
        // order-7 with count 2 yields DEMO-7-1 and DEMO-7-2.
        if (codes.empty() && paid.productType == "exchange_code") {
            for (int i = 1; i <= paid.count; ++i)
                codes.push_back("DEMO-" + paid.orderId.substr(paid.orderId.find('-') + 1) + "-" + std::to_string(i));
        }
        if (listener)
            listener(paid);
        // The expiry counts the package's days from the moment of payment.
        push("order_paid", json { { "order_id", paid.orderId },
                                  { "qrcode_id", paid.qrcodeId },
                                  { "exchange_codes", codes },
                                  { "expire_time", nowSeconds() + static_cast<long long>(paid.days) * 86400 },
                                  { "recharge", { { "days", std::to_string(paid.days) } } },
                                  { "recharge_type", { { "name", paid.productName } } } });
        return true;
    }
};

// Rounds rather than truncates, because 19.9 * 100 is slightly below 1990 in binary floating
// point.
int64_t PurchaseService::cents(double yuan) { return static_cast<int64_t>(std::llround(yuan * 100.0)); }

PurchaseService::PurchaseService()
    : d(std::make_shared<State>())
{
    std::string text;
    json catalogue = json::array();
    if (readText(defaultDataDir() + "/purchase-recharges.json", text))
        catalogue = json::parse(text, nullptr, false);
    if (!catalogue.is_array())
        catalogue = json::array();
    d->products["pay"] = catalogue;
    d->products["repay"] = catalogue;
    // Three demo coupons: one usable with a minimum, one marked unusable and one expired.
    d->coupons = {
        { "新用户立减10元", "coupon-new10", 1000, 5000, Coupon::State::Usable, "满50.00元可用", true },
        { "续费立减3元", "coupon-renew3", 300, 0, Coupon::State::Unusable, "仅限续费", false },
        { "春季立减20元", "coupon-spring20", 2000, 0, Coupon::State::Expired, "已过期", false },
    };
    State* s = d.get();
    // Started last, once the state is filled in. It gets a raw pointer; stop() joins the thread
    // before the State can be destroyed.
    d->timer = std::thread([s] { s->runTimer(); });
}

PurchaseService::~PurchaseService()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Clearing the server first means any push still on its way is dropped. State may live on
        // in installed routes, but its timer is stopped here.
        d->server = nullptr;
    }
    d->stop();
}

void PurchaseService::install(OperatorStandIn& server)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->server = &server;
    }
    // Each handler captures the shared_ptr, so the State stays alive for as long as the server
    // keeps its routes.
    const std::shared_ptr<State> s = d;
    server.on("GET", kRechargesList, [s](const Request& r) {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (auto f = s->fault(Route::List))
            return *f;
        // Any pay_type other than "repay", including none, lists the "pay" catalogue.
        const std::string payType = param(r, "pay_type") == "repay" ? "repay" : "pay";
        return s->finish(Route::List, Reply::json(s->products[payType]));
    });
    server.on("GET", kPrice, [s](const Request& r) { return s->price(r); });
    server.on("POST", kOrders, [s](const Request& r) { return s->createOrder(r); });
    server.on("DELETE", kOrder, [s](const Request& r) { return s->cancel(r); });
    server.on("GET", kRemind, [s](const Request&) {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (auto f = s->fault(Route::Remind))
            return *f;
        json fresh = json::array(), expiring = json::array();
        // Expired coupons are left out. Each coupon is judged against its own minimum, so a usable
        // one always shows as enabled.
        for (const auto& c : s->coupons) {
            if (c.state == Coupon::State::Expired)
                continue;
            (c.isNew ? fresh : expiring).push_back(s->couponJson(c, c.minimumCents));
        }
        return s->finish(Route::Remind, Reply::json(json { { "new_coupons", fresh }, { "expiring_coupons", expiring } }));
    });
    server.on("GET", kMyCoupons, [s](const Request& r) {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (auto f = s->fault(Route::MyCoupons))
            return *f;
        json package, product;
        int64_t total = 0;
        // An unknown package leaves the total at 0, so only usable coupons with no minimum show as
        // enabled. The count defaults to 1 when missing or not positive.
        if (s->findPackage(param(r, "recharge_id"), package, product))
            total = State::unitCents(package) * std::max(1, std::atoi(param(r, "count").c_str()));
        json list = json::array();
        for (const auto& c : s->coupons)
            list.push_back(s->couponJson(c, total));
        return s->finish(Route::MyCoupons, Reply::json(json { { "coupons", list } }));
    });
}

void PurchaseService::setProducts(const std::string& payType, json products)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Replaces only that pay type's catalogue; orders already made keep the values they copied.
    d->products[payType] = std::move(products);
}

void PurchaseService::setCoupons(std::vector<Coupon> coupons)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->coupons = std::move(coupons);
}

void PurchaseService::setExchangeCodes(std::vector<std::string> codes)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->exchangeCodes = std::move(codes);
}

void PurchaseService::fail(Route route, int status, int errcode, const std::string& errmsg, const json& data)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Takes effect on the next request of that route and lasts until succeed(route).
    d->failures[route] = State::Failure { status, errcode, errmsg, data };
}

void PurchaseService::succeed(Route route)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->failures.erase(route);
}

void PurchaseService::setDelay(Route route, int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->delays[route] = ms;
}

void PurchaseService::setPayDelay(int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Read when an order is made, so orders made earlier keep the delay they were given.
    d->payDelayMs = ms;
}

void PurchaseService::setScanDelay(int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->scanDelayMs = ms;
}

bool PurchaseService::pay(const std::string& id) { return d->payOrder(id); }

void PurchaseService::pushPaidForUnknown(const std::string& orderId)
{
    // Carries no QR id and no codes, and expires at once.
    d->push("order_paid", json { { "order_id", orderId },
                                 { "exchange_codes", json::array() },
                                 { "expire_time", nowSeconds() },
                                 { "recharge", { { "days", "30" } } },
                                 { "recharge_type", { { "name", "other" } } } });
}

void PurchaseService::onPaid(std::function<void(const Order&)> listener)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // The listener is copied at payment time, so a replacement does not reach a payment already
    // under way.
    d->paidListener = std::move(listener);
}

std::vector<PurchaseService::Order> PurchaseService::orders() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Returns a copy, so callers can read it while the server threads keep working.
    return d->orders;
}

std::optional<PurchaseService::Order> PurchaseService::lastOrder() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    if (d->orders.empty())
        return std::nullopt;
    return d->orders.back();
}

}
