// Buying IP-proxy packages against the stand-in: the purchase view model's
// prices (only the latest answer shown), bar states, the "outlasts the
// device" question, orders and switching on after payment; the price bar, the
// cards, the payment dialog; and the whole page with its device picker, from
// ticking devices to the paid order.
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../view/SuccessToasts.h"
#include "../view/ViewTestSupport.h"
#include "BidiText.h"
#include "ExpandServicesView.h"
#include "HorizontalScrollArea.h"
#include "IpAgentDeviceGroupList.h"
#include "IpAgentDeviceView.h"
#include "IpAgentPurchaseRecords.h"
#include "MoneyView.h"
#include "IpAgentPackageItems.h"
#include "IpAgentOpWindow.h"
#include "IpAgentPaymentDialog.h"
#include "IpAgentPriceView.h"
#include "IpAgentPurchaseView.h"
#include "IpProxyFixture.h"
#include "LogCapture.h"
#include "LoadingWindow.h"
#include "PurchaseModel.h"
#include "PurchaseService.h"
#include "PushSrv.h"
#include "../purchase/QrImageCheck.h"
#include "ToastWindow.h"
#include "UxDefaultButton.h"
#include "ZorEventBus.h"

using nlohmann::json;
using State = IpAgentPurchaseViewModel::Delegate::MoneyBarState;

// Lets gtest print a QString in a failure message as quoted UTF-8 text instead of raw bytes. It
// sits at global scope, beside QString itself, so gtest's lookup by the argument's namespace finds
// it.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The price route. Tests count its "GET " lines in the captured log, hand it canned replies, and
// hold its requests open with HeldRoute.
const char kPricePath[] = "/api/v2/doruvidivaz/user_order_discount_cal";

QString vmText(const char* source)
{
    // Looks the source text up in the view model's translation context, so expectations match
    // whatever translation the app has installed rather than the bare English source.
    return QCoreApplication::translate("IpAgentPurchaseViewModel", source);
}

// What the purchase view model asked of its view.
struct Recorder : IpAgentPurchaseViewModel::Delegate {
    // Every callback only records its argument, so tests can assert on the full ordered history of
    // what the view model asked of its view.
    void showPaymentDialog(CommonDataType::QrcodeInfo info) override { dialogs.push_back(info); }
    // Ignored: no test here checks QR refreshes.
    void updateQrcode(CommonDataType::QrcodeInfo) override { }
    void setRechargeGroups(std::vector<IpAgentRechargeGroup> g) override { groups.push_back(std::move(g)); }
    void setServices(std::vector<IpAgentData::Service> s) override { services.push_back(std::move(s)); }
    void setPackageDiscount(CommonDataType::UserOrderDiscount d) override { discounts.push_back(d); }
    // Overwrites instead of appending, so it keeps only the latest device list.
    void setDevices(std::vector<CommonDataType::Device> d) override { devices = std::move(d); }
    void showLoading(bool show) override { loading.push_back(show); }
    // One pair per paid event: the order id and whether payment succeeded.
    void orderPaid(std::string id, bool ok) override { paid.emplace_back(std::move(id), ok); }
    // One pair per announced order: the order id and the seconds left on its code.
    void orderCreated(std::string id, int left) override { created.emplace_back(std::move(id), left); }
    // Appended in call order. Tests compare the whole sequence, Calculating entries included.
    void setMoneyBarState(MoneyBarState s) override { states.push_back(s); }
    void displayMoney(CommonDataType::UserOrderDiscount d) override { shown.push_back(d); }

    std::vector<CommonDataType::QrcodeInfo> dialogs;
    std::vector<std::vector<IpAgentRechargeGroup>> groups;
    std::vector<std::vector<IpAgentData::Service>> services;
    std::vector<CommonDataType::UserOrderDiscount> discounts;
    std::vector<CommonDataType::Device> devices;
    std::vector<bool> loading;
    std::vector<std::pair<std::string, bool>> paid;
    std::vector<std::pair<std::string, int>> created;
    std::vector<MoneyBarState> states;
    std::vector<CommonDataType::UserOrderDiscount> shown;
};

// Builds a package for the outlast checks and the cards. The original price equals the price
// unless a test overrides it, and the id "pkg" is known to no route.
PurchasePackage package(int days, int hours, int64_t price = 990, const std::string& type = "ip_agent_static")
{
    PurchasePackage p;
    p.id = "pkg";
    p.name = "pkg";
    p.days = days;
    p.hours = hours;
    p.price = price;
    p.original_price = price;
    p.product_type = type;
    return p;
}

// Three owned devices with 30 days each: p1 and p3 in "grp-a", and p2 with no group. Tests that
// need other devices or groups call setOwn, setGroups and reload themselves.
class IpProxyPurchase : public IpProxyFixture {
protected:
    void SetUp() override
    {
        IpProxyFixture::SetUp();
        // Keeps toasts open for a minute so that toastTexts can still read them after a slow
        // server round trip. TearDown restores the default.
        ToastWindow::setCloseInterval(60000);
        world.setOwn({ { "p1", "Phone 1", 30 * 86400, "grp-a" },
                       { "p2", "Phone 2", 30 * 86400, "" },
                       { "p3", "Phone 3", 30 * 86400, "grp-a" } });
        world.setGroups({ { "grp-a", "Games" }, { "no_group", "Ungrouped" } });
        ASSERT_TRUE(reload().result.success);
    }

    void TearDown() override
    {
        // The view model holds a pointer to rec, so it is destroyed here while rec still lives.
        // The page goes next, before its leftover windows are closed.
        vm.reset();
        page.reset();
        closeWindows();
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        IpProxyFixture::TearDown();
    }

    // Closes any confirm dialog, toast or payment dialog a test left open. Without this, the next
    // test's visibleConfirmDialog or toastTexts could find them.
    static void closeWindows()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ConfirmDialog*>(w) || qobject_cast<ToastWindow*>(w)
                || qobject_cast<IpAgent::PaymentDialog*>(w))
                w->close();
        // Runs pending deferred deletes, so closed windows are really gone before the next lookup.
        ViewTest::flushDeletes();
    }

    void makeViewModel()
    {
        // The recorder is the delegate. init starts loading the services, and the wait below
        // returns only once they have been delivered, so later calls find the view model loaded.
        vm = std::make_shared<IpAgentPurchaseViewModel>(&rec);
        vm->init(OpenParams());
        ASSERT_TRUE(TestEnv::waitFor([&] { return !rec.services.empty(); }, 15000));
    }

    static QPushButton* dialogButton(const char* name)
    {
        // Null when no confirm dialog is visible. Callers wait for one first, because they
        // dereference the result.
        ConfirmDialog* d = ViewTest::visibleConfirmDialog();
        return d ? d->findChild<QPushButton*>(name) : nullptr;
    }

    static QString dialogTitle()
    {
        ConfirmDialog* d = ViewTest::visibleConfirmDialog();
        const QLabel* t = d ? d->findChild<QLabel*>("titlebar") : nullptr;
        // Empty when there is no dialog or it has no "titlebar" label. That lets waitFor poll this
        // before the dialog exists.
        return t ? t->text() : QString();
    }

    Recorder rec;
    // Shared because the view model is built with make_shared. Only makeViewModel sets it; page
    // tests leave it empty.
    std::shared_ptr<IpAgentPurchaseViewModel> vm;
    // Only the page tests set this; the view-model tests leave it empty.
    std::unique_ptr<ExpandServicesView> page;
};

TEST_F(IpProxyPurchase, OnlyTheLatestPriceAnswerReachesTheBar)
{
    makeViewModel();
    LogCapture log;
    // The first answer is held back until the second has arrived.
    proxies.queuePriceDelays({ 700, 0 });
    // With the delays above, this count-1 request is answered 700 ms late and the count-2 request
    // at once. Only the count-2 answer may show: 2 × 15.90 = 31.80.
    vm->calculatePrice("ipp-s-7d", 1, 1590, "");
    vm->calculatePrice("ipp-s-7d", 2, 1590, "");
    // Exactly one answer shown: the late count-1 answer must never be added after the newer one.
    ASSERT_TRUE(TestEnv::waitFor([&] { return rec.shown.size() == 1; }, 15000));
    EXPECT_DOUBLE_EQ(rec.shown[0].origin_price, 31.80);
    // Both requests appear in the log. The late answer is then handled before the third request,
    // and it must still add nothing.
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.count(std::string("GET ") + kPricePath) == 2; }, 15000));
    // A third request: its answer comes after the held-back one was handled.
    vm->calculatePrice("ipp-s-7d", 3, 1590, "");
    ASSERT_TRUE(TestEnv::waitFor([&] { return rec.shown.size() == 2; }, 15000));
    // Three devices: 3 × 15.90 = 47.70 before discount, and 47.70 × 0.9 = 42.93 after the tenth
    // off.
    EXPECT_DOUBLE_EQ(rec.shown[1].origin_price, 47.70);
    EXPECT_DOUBLE_EQ(rec.shown[1].price, 42.93) << "three devices: a tenth off";
    // One Calculating per request (three), PriceOnly from the count-2 answer and DiscountWithHint
    // from the count-3 answer. The dropped count-1 answer adds no state.
    ASSERT_EQ(rec.states.size(), 5u);
    EXPECT_EQ(rec.states, (std::vector<State> { State::Calculating, State::Calculating, State::PriceOnly,
                                                State::Calculating, State::DiscountWithHint }));
    // The request: the unit price in yuan, no coupons, no empty type.
    const auto call = proxies.callsTo("price").back();
    auto param = [&](const char* k) {
        auto it = call.query.find(k);
        return it == call.query.end() ? std::string("<none>") : it->second;
    };
    // 1590 cents sent as yuan: 1590 / 100 = 15.9, printed with six decimals.
    EXPECT_EQ(param("recharge_price"), "15.900000");
    EXPECT_EQ(param("count"), "3");
    EXPECT_EQ(param("include_coupons"), "0");
    // The empty preferential type passed in is left out of the query, not sent as an empty value.
    EXPECT_EQ(param("preferential_type"), "<none>");

    // A reset of the page drops the answer still on its way.
    proxies.queuePriceDelays({ 300 });
    vm->calculatePrice("ipp-s-7d", 4, 1590, "");
    vm->dropPendingPrices();
    // Four price requests logged means the dropped one has gone out before the new request is
    // made.
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.count(std::string("GET ") + kPricePath) == 4; }, 15000));
    vm->calculatePrice("ipp-s-7d", 1, 1590, "");
    ASSERT_TRUE(TestEnv::waitFor([&] { return rec.shown.size() == 3; }, 15000));
    EXPECT_DOUBLE_EQ(rec.shown[2].origin_price, 15.90);
}

TEST_F(IpProxyPurchase, PriceAnswersSetTheBarState)
{
    makeViewModel();
    struct Row {
        const char* what;
        StandIn::Reply reply;
        std::vector<State> states; // after Calculating
        size_t shown;
    };
    const std::vector<Row> rows = {
        { "no discounted price, with a hint", StandIn::Reply::json({ { "price", -1 }, { "origin_price", 30 }, { "hint", "h" } }),
          { State::PriceOnly }, 1 },
        { "a price of 0 without hint", StandIn::Reply::json({ { "price", 0 }, { "origin_price", 30 } }), { State::Discount }, 1 },
        { "a price of 0 with a hint", StandIn::Reply::json({ { "price", 0 }, { "hint", "h" } }), { State::DiscountWithHint }, 1 },
        { "neither a price nor an undiscounted one", StandIn::Reply::json({ { "hint", "h" } }), { State::CalculateFailed },
          0 },
        { "the price list changed", StandIn::Reply::error(400, 40011, "recharge changed", "套餐已变更"),
          { State::RechargeListUpdated }, 0 },
        { "any other failure", StandIn::Reply::error(500, 50000, "busy"), { State::CalculateFailed }, 0 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Replaces the route's answer for this row only. The next row installs its own.
        server.reply("GET", kPricePath, r.reply);
        rec.states.clear();
        rec.shown.clear();
        // The arguments are the same for every row; only the canned reply differs.
        vm->calculatePrice("rc-any", 1, 100, "discount");
        // Each request gives exactly two states: Calculating, then the outcome of its answer.
        ASSERT_TRUE(TestEnv::waitFor([&] { return rec.states.size() == 2; }, 15000));
        EXPECT_EQ(rec.states[0], State::Calculating);
        EXPECT_EQ(std::vector<State>(rec.states.begin() + 1, rec.states.end()), r.states);
        EXPECT_EQ(rec.shown.size(), r.shown);
    }
    // A failed price shows only in the bar state; nothing pops up.
    EXPECT_TRUE(ViewTest::toastTexts().isEmpty()) << "no toast for a failed price";
}

TEST_F(IpProxyPurchase, TheOutlastCheckUsesThePassedDevicesAndTheLongerDuration)
{
    // "ten" has 10 days and 600 s left, and its proxy will have 2 days and 600 s. "long" has 90
    // days, so no package in the table outlasts it.
    world.setOwn({ { "ten", "Ten days", 10 * 86400 + 600 }, { "long", "Long", 90 * 86400 } });
    buyProxy("ten", 2 * 86400 + 600);
    ASSERT_TRUE(reload().result.success);
    struct Row {
        const char* what;
        PurchasePackage p;
        std::vector<std::string> ids;
        std::string outlasted;
    };
    const std::vector<Row> rows = {
        { "240 hours on 2 days left: 12 against 10", package(0, 240), { "ten" }, "ten" },
        { "168 hours: 9 against 10", package(0, 168), { "ten" }, "" },
        { "10 days count like 240 hours", package(10, 0), { "ten" }, "ten" },
        { "7 days", package(7, 0), { "ten" }, "" },
        { "the first device that is outlasted", package(10, 0), { "long", "ten" }, "ten" },
        { "an unknown device counts with nothing left", package(0, 1), { "ghost" }, "ghost" },
        { "no device", package(365, 0), {}, "" },
    };
    // The client-wide selection is not what is checked.
    selection->setDeviceSelected({ "ten" }, true);
    // outlastedDevice is static and works from the ids it is passed. Ticking "ten" in the shared
    // selection must not change any row.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(IpAgentPurchaseViewModel::outlastedDevice(r.p, r.ids), r.outlasted);
    }
    // Undoes the tick so the shared selection is empty for the next test.
    selection->setDeviceSelected({ "ten" }, false);
}

TEST_F(IpProxyPurchase, OrdersAskFirstWhenTheProxyOutlastsTheDevice)
{
    makeViewModel();
    // No proxies are bought, so each device's own remaining time is its whole limit: 30 days for
    // p1 and one day for "short".
    world.setOwn({ { "p1", "Phone 1", 30 * 86400 }, { "short", "Short", 86400 } });
    ASSERT_TRUE(reload().result.success);
    // Called at once: clears earlier deliveries, asks for the static packages and returns the
    // latest delivery, so the assertions below see only this load.
    const auto groups = [&] {
        rec.groups.clear();
        vm->loadPackages("ip_agent_static");
        EXPECT_TRUE(TestEnv::waitFor([&] { return !rec.groups.empty(); }, 15000));
        return rec.groups.back();
    }();
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].packages.size(), 3u);
    // Index 1 is the 7-day package. Its price of 1590 cents comes from the preferential price,
    // while index 0 has no preferential price and keeps its original 300.
    const PurchasePackage week = groups[0].packages[1];
    EXPECT_EQ(week.id, "ipp-s-7d");
    EXPECT_EQ(week.price, 1590) << "the preferential price";
    EXPECT_EQ(groups[0].packages[0].price, 300) << "no preferential price: the original";

    // Outlasts "short": the question first; cancelling orders nothing.
    vm->order(week, { "short" }, 1590);
    ASSERT_TRUE(TestEnv::waitFor([] { return ViewTest::visibleConfirmDialog() != nullptr; }, 5000));
    EXPECT_EQ(dialogTitle(), vmText("Are you sure you want to confirm the purchase of this package?"));
    // Cancelling orders nothing: no order call reaches the server.
    dialogButton("cancel")->click();
    ViewTest::flushDeletes();
    EXPECT_TRUE(proxies.callsTo("order").empty());

    // Confirmed: the order names its devices and the price in yuan.
    vm->order(week, { "short" }, 1590);
    ASSERT_TRUE(TestEnv::waitFor([] { return ViewTest::visibleConfirmDialog() != nullptr; }, 5000));
    dialogButton("ok")->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return rec.dialogs.size() == 1; }, 15000));
    // Loading is shown for the order request and hidden when it answers, exactly once each.
    EXPECT_EQ(rec.loading, (std::vector<bool> { true, false }));
    auto body = proxies.callsTo("order").back().body;
    EXPECT_EQ(body["recharge_id"], "ipp-s-7d");
    // No count field: the order names its devices in extra.device_ids instead.
    EXPECT_FALSE(body.contains("count"));
    EXPECT_EQ(body["extra"]["device_ids"], json::array({ "short" }));
    // The 1590-cent total is sent in yuan: 15.90, as trade and as preferential price.
    EXPECT_DOUBLE_EQ(body["extra"]["trade_price"].get<double>(), 15.90);
    EXPECT_DOUBLE_EQ(body["extra"]["preferential_price"].get<double>(), 15.90);

    // Nothing outlasted and no price known: at once, without a trade price.
    vm->order(week, { "p1" }, std::nullopt);
    ASSERT_TRUE(TestEnv::waitFor([&] { return rec.dialogs.size() == 2; }, 15000));
    EXPECT_FALSE(proxies.callsTo("order").back().body["extra"].contains("trade_price"));

    // A package without a price is not ordered, whatever total is passed.
    PurchasePackage unpriced = week;
    // Without a price the order stops before loading or a question, whatever total is passed and
    // whether or not a device is outlasted.
    unpriced.price.reset();
    const size_t loading = rec.loading.size();
    vm->order(unpriced, { "p1" }, 1590);
    vm->order(unpriced, { "short" }, 1590);
    EXPECT_EQ(rec.loading.size(), loading);
    EXPECT_EQ(ViewTest::visibleConfirmDialog(), nullptr);
}

TEST_F(IpProxyPurchase, ARefusedOrderToastsAndCode40006ReloadsThePage)
{
    makeViewModel();
    int reloads = 0;
    // Counts the event bus's IP-proxy reload events. The lambda captures a local, so it is
    // disconnected at the end.
    auto c = QObject::connect(ZorApplication::instance()->eventBus().get(),
                              qOverload<ZorEventDataType::ReloadIpAgentService>(&ZorEventBus::sigOnZorEvent),
                              [&](ZorEventDataType::ReloadIpAgentService) { ++reloads; });
    // Server code 40006, with a localized message that the toast must show as sent.
    proxies.fail("order", 400, 40006, "price changed", "价格已变动");
    PurchasePackage real = package(7, 0, 1590);
    real.id = "ipp-s-7d";
    vm->order(real, { "p1" }, 1590);
    // Two loading entries, shown then hidden, mean the refused order has been fully handled.
    ASSERT_TRUE(TestEnv::waitFor([&] { return rec.loading.size() == 2; }, 15000));
    EXPECT_TRUE(ViewTest::toastTexts().contains(QString::fromUtf8("价格已变动")));
    // One reload for code 40006. Other refusal codes only toast, as FailuresLeaveThePageUsable
    // shows.
    EXPECT_EQ(reloads, 1);
    QObject::disconnect(c);
}

// The account's pushes name each of its orders (another page, another
// client): only the events of the code on screen reach the dialog, whether
// the announcement or the payment comes first.
TEST_F(IpProxyPurchase, PushedOrderEventsReachTheDialogOnlyForItsOwnCode)
{
    // The push connection is opened before the view model exists, so the view model receives the
    // pushes below.
    openPush();
    makeViewModel();
    PurchasePackage week = package(7, 0, 1590);
    week.id = "ipp-s-7d";
    auto created = [&](const std::string& order, const std::string& code) {
        // Each push must reach exactly one connection. Otherwise an empty result would look like
        // an ignored event.
        EXPECT_EQ(server.push("order_created",
                              { { "order_id", order }, { "qrcode_id", code }, { "pay_method", "wechat" }, { "time_left", 300 } }),
                  1);
    };
    auto paid = [&](const std::string& order) { EXPECT_EQ(server.push("order_paid", { { "order_id", order } }), 1); };
    using Events = std::vector<std::pair<std::string, int>>;
    using Paid = std::vector<std::pair<std::string, bool>>;

    // No code on screen yet.
    created("ord-early", "qr-early");
    paid("ord-early");
    vm->order(week, { "p1" }, 1590);
    ASSERT_TRUE(TestEnv::waitFor([&] { return rec.dialogs.size() == 1; }, 15000));
    // The code id of the dialog now shown. Only events naming this id, or an order first announced
    // with it, may reach the recorder.
    const std::string first = rec.dialogs.back().id;
    ASSERT_FALSE(first.empty());

    // Another code's order, announced and paid; then this code's.
    created("ord-other", "qr-other");
    paid("ord-other");
    created("ord-first", first);
    paid("ord-first");
    ASSERT_TRUE(TestEnv::waitFor([&] { return !rec.paid.empty(); }, 15000));
    // Processes the remaining queued events, so the other code's events have surely been handled
    // before the check that they were ignored.
    TestEnv::drain();
    EXPECT_EQ(rec.created, (Events { { "ord-first", 300 } }));
    EXPECT_EQ(rec.paid, (Paid { { "ord-first", true } }));

    // The next code's payment before its announcement still counts.
    vm->order(week, { "p1" }, 1590);
    ASSERT_TRUE(TestEnv::waitFor([&] { return rec.dialogs.size() == 2; }, 15000));
    const std::string second = rec.dialogs.back().id;
    // Paid arrives before created. The order id is not yet tied to the code, yet the payment still
    // counts once the announcement names this code.
    paid("ord-second");
    created("ord-second", second);
    ASSERT_TRUE(TestEnv::waitFor([&] { return rec.paid.size() == 2; }, 15000));
    EXPECT_EQ(rec.created, (Events { { "ord-first", 300 }, { "ord-second", 300 } }));
    EXPECT_EQ(rec.paid, (Paid { { "ord-first", true }, { "ord-second", true } }));

    // A cancelled code hears nothing more.
    vm->order(week, { "p1" }, 1590);
    ASSERT_TRUE(TestEnv::waitFor([&] { return rec.dialogs.size() == 3; }, 15000));
    // After cancelling, the code is no longer listened for, and events naming it must add nothing.
    vm->cancelOrder(rec.dialogs.back());
    // Counts created pushes where the push service emits them, before the view model filters them.
    // It tells when the pushes have arrived, independent of the view model.
    QSignalSpy announced(ZorApplication::instance()->pushService().get(), &PushSrv::sigPushOrderCreated);
    created("ord-third", rec.dialogs.back().id);
    paid("ord-third");
    created("ord-marker", "qr-marker"); // its arrival says the two before it were handled
    ASSERT_TRUE(TestEnv::waitFor([&] { return announced.size() == 2; }, 15000));
    TestEnv::drain();
    // Still only the two earlier orders: the cancelled code's created and paid events were
    // dropped.
    EXPECT_EQ(rec.created.size(), 2u);
    EXPECT_EQ(rec.paid.size(), 2u);
}

TEST_F(IpProxyPurchase, SwitchingOnAfterPaymentAsksOnceForAllDevices)
{
    makeViewModel();
    // p1 and p3 get proxies switched on, each with an address. p2's proxy is bought but left off.
    buyProxy("p1", 86400, true, "198.51.100.1");
    buyProxy("p2", 86400);
    buyProxy("p3", 86400, true, "198.51.100.3");
    ASSERT_TRUE(reload().result.success);
    // Every device already on, or no device at all: no question and no request.
    vm->openIpProxy({ "p1", "p3" });
    QCoreApplication::processEvents();
    EXPECT_EQ(ViewTest::visibleConfirmDialog(), nullptr) << "all on already";
    vm->openIpProxy({});
    EXPECT_EQ(ViewTest::visibleConfirmDialog(), nullptr);

    // One question for the whole list, since p2 is off. The request then names all three,
    // including the two already on.
    vm->openIpProxy({ "p1", "p2", "p3" });
    ASSERT_TRUE(TestEnv::waitFor([] { return ViewTest::visibleConfirmDialog() != nullptr; }, 5000));
    EXPECT_EQ(dialogTitle(), vmText("Whether to enable IP proxy"));
    dialogButton("ok")->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return proxies.callsTo("op").size() == 1; }, 15000));
    // The first id in the list becomes main_device_id.
    EXPECT_EQ(proxies.callsTo("op")[0].body,
              (json { { "main_device_id", "p1" }, { "device_ids", { "p1", "p2", "p3" } } }));
    ASSERT_TRUE(TestEnv::waitFor([] { return ViewTest::toastTexts().contains(vmText("open success")); }, 15000));
    // Shown as a plain toast, not in the success look.
    EXPECT_FALSE(ViewTest::successToastTexts().contains(vmText("open success"))) << "in the plain look";

    // A refusal: the error box with the server's message.
    proxies.fail("op", 400, 40077, "pool exhausted", "代理资源不足");
    // p2 becomes the only device, and the reload makes the op route's refusal apply to it.
    world.setOwn({ { "p2", "Phone 2" } });
    ASSERT_TRUE(reload().result.success);
    vm->openIpProxy({ "p2" });
    ASSERT_TRUE(TestEnv::waitFor([] { return ViewTest::visibleConfirmDialog() != nullptr; }, 5000));
    dialogButton("ok")->click();
    // Removes the closed confirm question, so the next visible dialog found is the error box.
    ViewTest::flushDeletes();
    ASSERT_TRUE(TestEnv::waitFor([] { return dialogTitle() == vmText("Error"); }, 15000));
    // The error box shows the server's localized message as sent.
    EXPECT_EQ(ViewTest::visibleConfirmDialog()->findChild<QLabel*>("content")->text(), QString::fromUtf8("代理资源不足"));
}

TEST_F(IpProxyPurchase, ThePriceBarFollowsCountUnitPriceAndAnswers)
{
    IpAgentPriceView bar;
    auto* pay = bar.findChild<QPushButton*>("pay");
    auto* total = bar.findChild<MoneyView*>();
    auto* before = bar.findChild<QLabel*>("beforediscountmoney");
    auto* hint = bar.findChild<QLabel*>("discounthint");
    ASSERT_TRUE(pay && total && before && hint);
    EXPECT_FALSE(pay->isEnabled());
    // The count is three devices. With the unit price below it gives 3 × 9.90 = 29.70 at once,
    // before any answer.
    bar.onSelectionDeviceChanged({ "a", "b", "c" });
    bar.onUnitMoneyChanged(990);
    EXPECT_EQ(total->price(), "29.70");
    EXPECT_TRUE(pay->isEnabled());
    // A unit price of 0 shows "0" without decimals and disables Pay.
    bar.onUnitMoneyChanged(0);
    EXPECT_EQ(total->price(), "0");
    EXPECT_FALSE(pay->isEnabled());

    CommonDataType::UserOrderDiscount d;
    // -1 marks "no discounted price": under PriceOnly the total shows the undiscounted 30.00 and
    // the earlier price stays hidden.
    d.price = -1;
    d.origin_price = 30;
    bar.onSetDisplayMoney(d);
    bar.onSetMoneyBarState(State::PriceOnly);
    EXPECT_EQ(total->price(), "30.00");
    EXPECT_TRUE(pay->isEnabled());
    EXPECT_TRUE(before->isHidden());

    // With a discounted price of 25 and a hint, the total is 25.00. The undiscounted 30 moves to
    // the before-discount label with a yuan sign.
    d.price = 25;
    d.hint = "3台及以上9折";
    bar.onSetDisplayMoney(d);
    bar.onSetMoneyBarState(State::DiscountWithHint);
    EXPECT_EQ(total->price(), "25.00");
    EXPECT_EQ(before->text(), QString::fromUtf8("￥30.00"));
    EXPECT_FALSE(before->isHidden());
    EXPECT_FALSE(hint->isHidden());

    // 7 is not one of the states named in this file. The bar must leave every label as it was.
    bar.onSetMoneyBarState(static_cast<State>(7));
    EXPECT_FALSE(before->isHidden()) << "an unknown state changes nothing";

    // The state decides what shows, not the answer: a discount state shows
    // the price before discount even when it equals the total; the answer
    // alone shows or hides nothing.
    bar.onSetMoneyBarState(State::Idle);
    // Idle hides the before-discount label. The later answer with an equal price must not show it
    // again by itself.
    EXPECT_TRUE(before->isHidden());
    d.price = 30;
    bar.onSetDisplayMoney(d);
    EXPECT_TRUE(before->isHidden());
    bar.onSetMoneyBarState(State::Discount);
    EXPECT_FALSE(before->isHidden());
    EXPECT_TRUE(hint->isHidden());
    EXPECT_EQ(before->text(), QString::fromUtf8("￥30.00"));
    EXPECT_EQ(total->price(), "30.00");
    // Both failure states hide the total and disable Pay.
    for (State s : { State::CalculateFailed, State::RechargeListUpdated }) {
        bar.onSetMoneyBarState(s);
        EXPECT_TRUE(total->isHidden());
        EXPECT_FALSE(pay->isEnabled());
    }
    // reset clears prices and states but keeps the device count from onSelectionDeviceChanged.
    bar.reset();
    EXPECT_EQ(total->price(), "0");
    EXPECT_FALSE(total->isHidden());
    EXPECT_TRUE(before->isHidden());
    EXPECT_FALSE(pay->isEnabled());
    EXPECT_EQ(bar.findChild<QLabel*>("deviceCountValueLbl")->text(), "3") << "the count stays";
}

// The pictures of the rows (picker, operation window) and of a service card:
// one that downloads and decodes is shown; after a failed download or bytes
// that are no picture a row shows the default device picture and a card none.
TEST_F(IpProxyPurchase, PicturesShowWhenTheyLoadAndFallBackOtherwise)
{
    // A 20×20 solid red PNG encoded in memory. Any center pixel of a successful load is red.
    QImage red(20, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    server.on("GET", "/pictures/red.png",
              [png](const StandIn::Request&) { return StandIn::Reply::text(png.toStdString(), "image/png"); });
    // Served as image/png but not decodable, so each widget logs the invalid-image message.
    // "missing.png" has no route and fails to download.
    server.on("GET", "/pictures/words.png",
              [](const StandIn::Request&) { return StandIn::Reply::text("no picture", "image/png"); });
    auto isRed = [](const QPixmap& p) {
        // Checks only the center pixel, so scaling the picture for display does not matter.
        return !p.isNull() && p.toImage().pixelColor(p.width() / 2, p.height() / 2) == QColor(Qt::red);
    };
    // The picture label is found by its 14×14 size, in the picker row and in the operation row
    // alike.
    auto iconOf = [](const QWidget& row) {
        for (QLabel* l : row.findChildren<QLabel*>())
            if (l->size() == QSize(14, 14))
                return l->pixmap(Qt::ReturnByValue);
        return QPixmap();
    };
    const struct {
        const char* path;
        const char* log; // none: the picture shows
    } cases[] = { { "/pictures/red.png", nullptr },
                  { "/pictures/words.png", "invalid downloaded image" },
                  { "/pictures/missing.png", "download fail" } };
    // Each case builds three widgets on the same URL: a picker row, an operation-window row and a
    // service card. Each downloads its picture on its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        LogCapture log;
        const std::string url = server.baseUrl() + c.path;
        IpAgentDeviceInfo device;
        device.id = "p1";
        device.icon = url;
        IpAgentDeviceItem row { IpAgentDeviceItemInfo(device) };
        IpAgentOpDeviceInfo opDevice;
        opDevice.id = "p1";
        opDevice.rechargeTypeIcon = url;
        IpAgentDeviceWigItem opRow(opDevice, false);
        IpAgentData::Service service;
        service.image = url;
        IpAgent::DevicePackageItem card(service);
        // Success case: the wait ends only when all three show red.
        if (!c.log) {
            EXPECT_TRUE(TestEnv::waitFor(
                [&] { return isRed(iconOf(row)) && isRed(iconOf(opRow)) && isRed(card.background()->backgroundPixmap()); },
                15000));
            continue;
        }
        // Each failing case logs its message once per widget, so three lines mean all three
        // widgets have given up.
        ASSERT_TRUE(TestEnv::waitFor([&] { return log.count(c.log) >= 3; }, 15000)) << log.text();
        EXPECT_FALSE(iconOf(row).isNull()) << "the default picture";
        EXPECT_FALSE(isRed(iconOf(row)));
        EXPECT_FALSE(iconOf(opRow).isNull()) << "the default picture";
        // The card has no default picture: its background stays empty.
        EXPECT_TRUE(card.background()->backgroundPixmap().isNull());
    }
}

TEST_F(IpProxyPurchase, PackageCardsShowDurationPriceAndUnitPrice)
{
    // Every card gets 15 exchange-code days. Only the "exchange_code" card below shows them.
    auto card = [](int days, int hours, int64_t price, int64_t original, const std::string& type = "ip_agent_static") {
        PurchasePackage p = package(days, hours, price, type);
        p.original_price = original;
        p.exchange_code_days = 15;
        return std::make_unique<IpAgent::IpAgentPackageItem>(p);
    };
    auto text = [](const std::unique_ptr<IpAgent::IpAgentPackageItem>& c, const char* name) {
        return c->findChild<QLabel*>(name)->text();
    };
    const QString yuan = QString::fromUtf8("￥");
    auto tr = [](const char* s) { return QCoreApplication::translate("IpAgent::IpAgentPackageItem", s); };
    struct Row {
        int days, hours;
        int64_t price, original;
        QString duration, hint;
    };
    const std::vector<Row> rows = {
        { 2, 36, 3600, 0, "36" + tr(" Hours"), yuan + "1.0" + tr("Yuan/Hour") },
        { 2, 48, 1000, 0, "2" + tr(" Days"), yuan + "5.0" + tr("Yuan/Day") },
        { 30, 0, 3000, 4500, "30" + tr(" Days"), yuan + "1.0" + tr("Yuan/Day") },
        { 0, 0, 150, 0, "0" + tr(" Days"), yuan + "1.5" + tr("Yuan/Day") },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.duration.toStdString());
        auto c = card(r.days, r.hours, r.price, r.original);
        EXPECT_EQ(text(c, "timeNameLbl"), r.duration);
        EXPECT_EQ(text(c, "hinttag"), r.hint);
        EXPECT_EQ(text(c, "price"), yuan + PurchaseMoney::qtext(r.price));
        // The original price label shows only when the original price is nonzero.
        EXPECT_EQ(c->findChild<QLabel*>("originprice")->isHidden(), r.original == 0);
    }
    {
        // No price from the server: neither a price nor a price per day.
        PurchasePackage p = package(30, 0);
        // With neither price the labels are hidden. They also hold no digit, so a stale or default
        // amount cannot show.
        p.price.reset();
        p.original_price.reset();
        IpAgent::IpAgentPackageItem unpriced(p);
        for (const char* name : { "price", "hinttag", "originprice" }) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(unpriced.findChild<QLabel*>(name)->isHidden());
            EXPECT_FALSE(unpriced.findChild<QLabel*>(name)->text().contains(QRegularExpression("[0-9]")));
        }
    }
    auto c = card(30, 0, 3000, 4500);
    // 4500 cents shows as "45" with no decimals.
    EXPECT_EQ(text(c, "originprice"), yuan + "45");
    EXPECT_TRUE(c->findChild<QLabel*>("preferential")->isHidden());
    CommonDataType::UserOrderDiscount d;
    d.prompt = "9折";
    d.preferential_type = "group";
    // A discount shows the preferential label and stores its type in the card's package, so the
    // type goes with the package later on.
    c->setDiscount(d);
    EXPECT_FALSE(c->findChild<QLabel*>("preferential")->isHidden());
    EXPECT_EQ(c->package().preferential_type, "group");
    auto code = card(0, 0, 100, 0, "exchange_code");
    // For the "exchange_code" type the hint is the validity from exchange_code_days instead of a
    // unit price. Only that type's card shows the exchange-code area.
    EXPECT_EQ(text(code, "hinttag"), tr("%1 days valid").arg(15));
    EXPECT_FALSE(code->findChild<QLabel*>("exchangeCodeLbl")->parentWidget()->isHidden());
    EXPECT_TRUE(c->findChild<QLabel*>("exchangeCodeLbl")->parentWidget()->isHidden());
}

TEST_F(IpProxyPurchase, ThePaymentDialogCountsDownAndCancelsOpenOrders)
{
    auto dlgText = [](const char* s) { return QCoreApplication::translate("IpAgent::PaymentDialog", s); };
    // An 8×8 black image, put base64-encoded into a data URL whose prefix itself holds a comma.
    const QByteArray bytes = TestEnv::encodedImage(QSize(8, 8), Qt::black);
    CommonDataType::QrcodeInfo info;
    info.id = "qr-1";
    // 0 seconds left: the QR code is hidden and the expired text is shown as soon as the dialog
    // opens.
    info.time_left = 0;
    info.qrcode = "data:image/png;x=1,base64," + bytes.toBase64().toStdString();
    {
        QPointer<IpAgent::PaymentDialog> d = new IpAgent::PaymentDialog(info, { "p1" });
        d->show();
        auto* qr = d->findChild<QLabel*>("qrcode");
        EXPECT_FALSE(qr->pixmap(Qt::ReturnByValue).isNull()) << "the part after the last comma";
        EXPECT_TRUE(qr->isHidden()) << "0 seconds: expired at once";
        EXPECT_FALSE(d->findChild<QLabel*>("expired")->isHidden());
        EXPECT_EQ(d->findChild<QLabel*>("qrcodetext")->text(),
                  dlgText("Qrcode has expired! Please back to regenerate order"));
        // Closing on the QR page emits one cancel and one will-close. The dialog deletes itself,
        // so the QPointer goes null after the deferred deletes run.
        QSignalSpy cancel(d.data(), &IpAgent::PaymentDialog::sigCancelOrder);
        QSignalSpy closing(d.data(), &IpAgent::PaymentDialog::sigWillClose);
        d->close();
        EXPECT_EQ(cancel.count(), 1);
        EXPECT_EQ(closing.count(), 1);
        ViewTest::flushDeletes();
        EXPECT_TRUE(d.isNull()) << "deleted on close";
    }
    {
        info.time_left = 3;
        // An undecodable code must not keep the dialog from opening or counting down.
        info.qrcode = "not base64 at all";
        auto* d = new IpAgent::PaymentDialog(info, { "p1" });
        d->show();
        EXPECT_EQ(d->findChild<QLabel*>("qrcodetext")->text(), dlgText("Please scan QrCode to pay, will expired in %1s").arg(3));
        // Each countdown tick takes one second off the text: 3, then 2.
        d->onCountDown();
        EXPECT_EQ(d->findChild<QLabel*>("qrcodetext")->text(), dlgText("Please scan QrCode to pay, will expired in %1s").arg(2));
        // On the success page, closing emits will-close but no cancel.
        d->setCurrentPage(IpAgent::PaymentDialog::SuccessPage);
        QSignalSpy cancel(d, &IpAgent::PaymentDialog::sigCancelOrder);
        QSignalSpy closing(d, &IpAgent::PaymentDialog::sigWillClose);
        d->close();
        EXPECT_EQ(cancel.count(), 0) << "a paid order is not cancelled";
        EXPECT_EQ(closing.count(), 1);
        ViewTest::flushDeletes();
    }
    {
        // The paying timeout: the missing report counts as a failure.
        auto* d = new IpAgent::PaymentDialog(info, { "p1" });
        QSignalSpy cancel(d, &IpAgent::PaymentDialog::sigCancelOrder);
        d->setCurrentPage(IpAgent::PaymentDialog::PayingPage);
        // A zero timeout fires on the next event loop pass: the failure page follows, and the
        // order is cancelled once.
        d->startPayingTimeout(0);
        ASSERT_TRUE(TestEnv::waitFor([&] { return d->currentPage() == IpAgent::PaymentDialog::FailurePage; }, 5000));
        EXPECT_EQ(cancel.count(), 1);
        d->close();
        ViewTest::flushDeletes();
    }
}

// A pushed time left whose milliseconds pass an int: the time-out stays armed
// at the longest wait a timer takes, and the order is not given up early
// (4294968 s would wrap to 704 ms; the others to nothing that fires).
TEST_F(IpProxyPurchase, FarPayingTimeoutsWaitTheLongest)
{
    CommonDataType::QrcodeInfo info;
    info.id = "qr-far";
    info.time_left = 60;
    // In milliseconds these are 2,147,484,000 (just past INT_MAX), 4,294,968,000 (past 2^32) and
    // INT_MAX × 1000. None fits an int.
    const int rows[] = { 2147484, 4294968, std::numeric_limits<int>::max() };
    for (int seconds : rows) {
        SCOPED_TRACE(seconds);
        auto* d = new IpAgent::PaymentDialog(info, { "p1" });
        QSignalSpy cancel(d, &IpAgent::PaymentDialog::sigCancelOrder);
        d->setCurrentPage(IpAgent::PaymentDialog::PayingPage);
        d->startPayingTimeout(seconds);
        // The wait is clamped close to the largest interval an int timer takes, within a minute of
        // INT_MAX milliseconds, instead of wrapping to a short or negative one.
        EXPECT_GT(d->payingTimeoutRemainingMs(), std::numeric_limits<int>::max() - 60000);
        // Any timer that had wrapped to a short or elapsed interval would have a chance to fire
        // here.
        QCoreApplication::processEvents();
        EXPECT_EQ(cancel.count(), 0);
        EXPECT_EQ(d->currentPage(), IpAgent::PaymentDialog::PayingPage);
        // Moved to the success page so that close emits no cancel, and the count for the next row
        // starts at zero.
        d->setCurrentPage(IpAgent::PaymentDialog::SuccessPage);
        d->close();
        ViewTest::flushDeletes();
    }
}

// The whole page: the picker's ticks, a package, the bar, the order, the
// dialog following the pushed order events, switching on, and the reset.
TEST_F(IpProxyPurchase, ThePageOrdersPaysAndSwitchesOn)
{
    // Pushes must be connected so that the payment events later reach the page's dialog.
    openPush();
    page = std::make_unique<ExpandServicesView>();
    page->resize(1200, 720);
    page->show();
    auto* purchase = page->purchaseView();
    auto* picker = page->deviceView()->list();
    // Both service cards have arrived, so the page and its picker are loaded.
    ASSERT_TRUE(TestEnv::waitFor([&] { return purchase->flow()->cards().size() == 2; }, 15000));

    // Picker: "My Devices" first, then the server's groups, all collapsed.
    std::vector<std::string> groupIds;
    for (auto* g : picker->groupLists())
        groupIds.push_back(g->groupId());
    EXPECT_EQ(groupIds, (std::vector<std::string> { "group_id_all_devices", "grp-a", "no_group" }));
    auto* games = picker->findGroupList("grp-a");
    EXPECT_FALSE(games->isExpanded());
    // "Games" is bidi-isolated and followed by the group's device count of 2 (p1 and p3).
    EXPECT_EQ(games->header()->nameLabel()->text(),
              QCoreApplication::translate("IpAgentDeviceGroupListHeader", "%1(%2)")
                  .arg(Util::bidiIsolated("Games"), QString::number(2)));

    // Ticking the whole group selects its devices under "My Devices" too.
    std::vector<std::vector<std::string>> picked;
    auto c = QObject::connect(page->deviceView(), &IpAgentDeviceView::sigSelectionDeviceChanged,
                              [&](std::vector<std::string> ids) { picked.push_back(std::move(ids)); });
    // The group is collapsed and has no rows, yet its check-all ticks its devices from their
    // records.
    games->header()->checkAll()->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return !picked.empty(); }, 5000));
    QObject::disconnect(c);
    EXPECT_EQ(picked.back(), (std::vector<std::string> { "p1", "p3" })) << "each id once";
    EXPECT_EQ(picker->selectedDeviceIds(), (std::vector<std::string> { "p1", "p3" }));
    auto* mine = picker->findGroupList("group_id_all_devices");
    mine->header()->expandButton()->click();
    ASSERT_TRUE(mine->isBuilt());
    EXPECT_EQ(mine->selectedDeviceIds().size(), 2u);
    // The price bar counts the same two devices the picker reports.
    EXPECT_EQ(page->priceView()->findChild<QLabel*>("deviceCountValueLbl")->text(), "2");

    // The first service's packages; the week package priced for two.
    QTest::mouseClick(purchase->flow()->cards()[0], Qt::LeftButton);
    ASSERT_TRUE(TestEnv::waitFor([&] { return purchase->packageCards().size() == 3; }, 15000));
    EXPECT_EQ(purchase->stack()->currentIndex(), 1);
    // The strip is 160 high; its cards stand in one row from its left edge,
    // 12 apart, each whole (none cut off at the top or bottom).
    {
        const auto cards = purchase->packageCards();
        HorizontalScrollArea* strip = nullptr;
        // Walks up from the first card to the nearest horizontal scroll area holding it.
        for (QWidget* w = cards.front(); w && !strip; w = w->parentWidget())
            strip = qobject_cast<HorizontalScrollArea*>(w);
        ASSERT_TRUE(strip);
        EXPECT_EQ(strip->height(), 160);
        QWidget* viewport = strip->scrollArea()->viewport();
        for (size_t i = 0; i < cards.size(); ++i) {
            const QRect r(cards[i]->mapTo(viewport, QPoint(0, 0)), cards[i]->size());
            // A card must lie wholly inside the viewport, or start past its right edge when
            // scrolled out of view. A partly clipped card fails.
            EXPECT_TRUE(viewport->rect().contains(r) || r.left() >= viewport->width())
                << cards[i]->package().id << " at " << r.x() << "," << r.y() << " in " << viewport->width() << "x"
                << viewport->height();
            EXPECT_EQ(r.top(), 0) << cards[i]->package().id;
            // Each card starts 12 pixels after the previous one ends. A first card spanning x 0 to
            // 199 puts the second at 200 + 12 = 212.
            const int expectedLeft = i == 0 ? 0 : cards[i - 1]->geometry().right() + 1 + 12;
            EXPECT_EQ(cards[i]->x(), expectedLeft) << cards[i]->package().id;
        }
    }
    IpAgent::IpAgentPackageItem* week = nullptr;
    for (auto* c : purchase->packageCards())
        if (c->package().id == "ipp-s-7d")
            week = c;
    ASSERT_TRUE(week);
    QTest::mouseClick(week, Qt::LeftButton);
    EXPECT_TRUE(week->isChecked());
    auto* total = page->priceView()->findChild<MoneyView*>();
    // Shown at once as 2 × 15.90, before the price answer arrives.
    EXPECT_EQ(total->price(), "31.80") << "at once: count times unit price";
    ASSERT_TRUE(TestEnv::waitFor([&] { return !proxies.callsTo("price").empty(); }, 15000));
    auto* pay = page->priceView()->findChild<QPushButton*>("pay");
    ASSERT_TRUE(TestEnv::waitFor([&] { return pay->isEnabled(); }, 15000));

    // Clicking it again deselects it: the bar empties and paying orders nothing.
    QTest::mouseClick(week, Qt::LeftButton);
    EXPECT_FALSE(week->isChecked());
    // With no card chosen, paying sends no order request.
    page->startPay();
    QCoreApplication::processEvents();
    EXPECT_TRUE(proxies.callsTo("order").empty());
    QTest::mouseClick(week, Qt::LeftButton);
    ASSERT_TRUE(TestEnv::waitFor([&] { return pay->isEnabled(); }, 15000));

    pay->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return purchase->paymentDialog() != nullptr; }, 15000));
    // The order the server recorded for this pay click, with its devices and code id.
    const auto order = proxies.orders().back();
    EXPECT_EQ(order.deviceIds, (std::vector<std::string> { "p1", "p3" }));
    auto* dialog = purchase->paymentDialog();
    EXPECT_EQ(dialog->currentPage(), IpAgent::PaymentDialog::QrPage);
    EXPECT_EQ(dialog->deviceIds(), order.deviceIds);
    // The QR page shows the stand-in's code as a picture a phone can scan.
    const QPixmap shown = dialog->findChild<QLabel*>("qrcode")->pixmap(Qt::ReturnByValue);
    ASSERT_FALSE(shown.isNull());
    // An empty problem text means the shown picture decodes as a scannable QR code.
    EXPECT_EQ(QrImageCheck::problem(shown.toImage()), "");

    // A foreign order's payment changes nothing; ours shows success and
    // offers to switch on.
    ASSERT_TRUE(proxies.scan(server, order.qrcodeId));
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->currentPage() == IpAgent::PaymentDialog::PayingPage; }, 15000));
    // A foreign order id and an empty one are both delivered but must leave the dialog on the
    // paying page.
    ASSERT_EQ(server.push("order_paid", { { "order_id", "ord-someone-else" } }), 1);
    ASSERT_EQ(server.push("order_paid", { { "order_id", "" } }), 1);
    // Paying this code shows the success page, then the question to switch on.
    ASSERT_TRUE(proxies.pay(server, order.qrcodeId));
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->currentPage() == IpAgent::PaymentDialog::SuccessPage; }, 15000));
    ASSERT_TRUE(TestEnv::waitFor([] { return ViewTest::visibleConfirmDialog() != nullptr; }, 15000));
    EXPECT_EQ(dialogTitle(), vmText("Whether to enable IP proxy"));
    dialogButton("ok")->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return proxies.callsTo("op").size() == 1; }, 15000));
    // The switch-on request names the two paid devices.
    EXPECT_EQ(proxies.callsTo("op")[0].body["device_ids"], json::array({ "p1", "p3" }));

    // The paid order reloads the device list, and a completed reload clears
    // the ticks; once that has settled, the user ticks the group again.
    TestEnv::drain();
    // The paid order's reload may clear the ticks. The user's re-tick is repeated only if it did,
    // so the check below holds either way.
    if (picker->selectedDeviceIds().empty())
        picker->findGroupList("grp-a")->header()->checkAll()->click();
    const auto ticked = picker->selectedDeviceIds();
    ASSERT_EQ(ticked, (std::vector<std::string> { "p1", "p3" }));

    // Closing the dialog after payment cancels nothing and resets the page.
    const int resets = page->resetCount();
    dialog->close();
    ViewTest::flushDeletes();
    EXPECT_EQ(page->resetCount(), resets + 1);
    // The order was paid, so closing cancels nothing.
    EXPECT_TRUE(proxies.callsTo("cancel").empty());
    EXPECT_EQ(picker->selectedDeviceIds(), ticked) << "the picker keeps its ticks";
}

// Holds the requests of one route on the server until released, so that a
// test decides which answer arrives first.
class HeldRoute {
public:
    // Wraps the route's existing handler. Each request blocks on the server's thread until
    // release, then gets the same answer it would have had.
    HeldRoute(StandIn::OperatorStandIn& server, const std::string& path)
        : m_state(std::make_shared<State>())
    {
        // The current handler is taken before it is replaced, so the wrapper delegates to the real
        // answer rather than to itself.
        StandIn::Handler answer = server.handler("GET", path);
        // The state is shared with the handler, which the server keeps after this object is gone.
        // The mutex and condition therefore outlive it.
        server.on("GET", path, [state = m_state, answer](const StandIn::Request& r) {
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                // Counted before waiting, so held() tells that a request has reached the server
                // even though it is still blocked.
                ++state->held;
                state->changed.wait(lock, [&] { return state->open; });
            }
            return answer(r);
        });
    }
    // Releasing on destruction leaves no server thread blocked after a test ends or fails.
    ~HeldRoute() { release(); }
    int held() const
    {
        // mutex is mutable, so this const read can lock it.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->held;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            // Once open, the route stays open. Later requests pass straight through without
            // waiting.
            m_state->open = true;
        }
        // Notified after the lock is dropped, so woken handlers can take the lock at once.
        m_state->changed.notify_all();
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int held = 0;
    };
    std::shared_ptr<State> m_state;
};

// The package card of that id on the packages page now shown, if any.
IpAgent::IpAgentPackageItem* packageCard(const IpAgent::IpAgentPurchaseView* purchase, const std::string& id)
{
    // Only visible cards count, so cards of a page not shown are never returned. The null result
    // lets waitFor poll until the card appears.
    for (auto* c : purchase->packageCards())
        if (c->package().id == id && c->isVisible())
            return c;
    return nullptr;
}

// The page with its bar, device p1 ticked, the 7-day package of the first
// service chosen and priced for it; unticks what it ticked when it ends.
class IpProxyChosenPackage : public IpProxyPurchase {
protected:
    void SetUp() override
    {
        IpProxyPurchase::SetUp();
        // If the base SetUp hit a fatal assertion, the page is not built and the test body is
        // skipped.
        if (HasFatalFailure())
            return;
        page = std::make_unique<ExpandServicesView>();
        page->resize(1200, 720);
        page->show();
        purchase = page->purchaseView();
        total = page->priceView()->findChild<MoneyView*>();
        pay = page->priceView()->findChild<QPushButton*>("pay");
        count = page->priceView()->findChild<QLabel*>("deviceCountValueLbl");
        ASSERT_TRUE(TestEnv::waitFor([&] { return purchase->flow()->cards().size() == 2; }, TestEnv::kArrivalMs));
        // Ticked through the shared selection, not the picker. The bar's count shows it at once.
        selection->setDeviceSelected({ "p1" }, true);
        ASSERT_EQ(count->text(), "1");
        ASSERT_NO_FATAL_FAILURE(chooseWeek());
        // One device times the week's 15.90, with the price answer in and Pay enabled.
        ASSERT_TRUE(TestEnv::waitFor([&] { return pay->isEnabled() && total->price() == "15.90"; }, TestEnv::kArrivalMs));
    }

    void TearDown() override
    {
        page.reset();
        // Both p1 and p2, since several tests tick p2 as well.
        selection->setDeviceSelected({ "p1", "p2" }, false);
        IpProxyPurchase::TearDown();
    }

    // The first service's packages, then its 7-day card.
    void chooseWeek()
    {
        // Opens the first service only from the services page. On the packages page the card can
        // be clicked directly.
        if (purchase->stack()->currentIndex() == 0)
            QTest::mouseClick(purchase->flow()->cards()[0], Qt::LeftButton);
        ASSERT_TRUE(TestEnv::waitFor([&] { return packageCard(purchase, "ipp-s-7d"); }, TestEnv::kArrivalMs));
        QTest::mouseClick(packageCard(purchase, "ipp-s-7d"), Qt::LeftButton);
    }

    void expectNothingToPay()
    {
        // Nothing chosen: no selected card, a visible total of "0", Pay disabled and no card
        // checked.
        EXPECT_EQ(purchase->selectedCard(), nullptr);
        EXPECT_EQ(total->price(), "0");
        EXPECT_FALSE(total->isHidden());
        EXPECT_FALSE(pay->isEnabled());
        for (auto* c : purchase->packageCards())
            EXPECT_FALSE(c->isChecked()) << c->package().id;
    }

    IpAgent::IpAgentPurchaseView* purchase = nullptr;
    MoneyView* total = nullptr;
    QPushButton* pay = nullptr;
    QLabel* count = nullptr;
};

// On the device page another device is ticked while a price for the package
// and both devices is still on its way; the page is reset and shown again:
// that answer counts no more, so the bar shows 0 with Pay disabled, and a
// new card is priced and ordered for both devices.
TEST_F(IpProxyChosenPackage, APriceForACardNoLongerChosenIsDropped)
{
    // Price answers are held from here on, so the answer for both devices arrives only after the
    // reset.
    HeldRoute prices(server, kPricePath);
    const size_t asked = proxies.callsTo("price").size();
    selection->setDeviceSelected({ "p2" }, true);
    // Ticking p2 reprices the chosen card for two devices. That request is now blocked on the
    // server.
    ASSERT_TRUE(TestEnv::waitFor([&] { return prices.held() == 1; }, TestEnv::kArrivalMs))
        << "the card is priced for the new ticks";
    // To the device page and back: the main window resets the page, then shows it.
    page->hide();
    page->reset();
    page->show();
    // The held answer arrives after the reset and must not choose or price anything.
    prices.release();
    ASSERT_TRUE(TestEnv::waitFor([&] { return proxies.callsTo("price").size() == asked + 1; }, TestEnv::kArrivalMs));
    TestEnv::drain();
    // The bar counts both devices but has nothing to pay.
    EXPECT_EQ(count->text(), "2");
    expectNothingToPay();
    page->startPay();
    TestEnv::drain();
    EXPECT_TRUE(proxies.callsTo("order").empty());

    // A card chosen now is priced and ordered for both devices.
    ASSERT_NO_FATAL_FAILURE(chooseWeek());
    // One price request for the held answer and one for the newly chosen card.
    ASSERT_TRUE(TestEnv::waitFor([&] { return proxies.callsTo("price").size() == asked + 2; }, TestEnv::kArrivalMs));
    // 2 × 15.90 = 31.80 once the answer for the new card arrives.
    ASSERT_TRUE(TestEnv::waitFor([&] { return pay->isEnabled() && total->price() == "31.80"; }, TestEnv::kArrivalMs));
    pay->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return purchase->paymentDialog() != nullptr; }, TestEnv::kArrivalMs));
    EXPECT_EQ(proxies.orders().back().deviceIds, (std::vector<std::string> { "p1", "p2" }));
}

// A chosen package that leaves the screen is chosen no more: a device
// ticked afterwards prices nothing, the bar counts it with a total of 0 and
// Pay disabled, and paying orders nothing until a card on screen is chosen.
TEST_F(IpProxyChosenPackage, APackageNoLongerOnScreenIsNeitherPricedNorPaid)
{
    // The packages the view model delivers for the first service.
    makeViewModel();
    // The packages the view model delivers, used by the third row to replace the packages page
    // with a new one.
    vm->loadPackages("ip_agent_static");
    ASSERT_TRUE(TestEnv::waitFor([&] { return !rec.groups.empty(); }, TestEnv::kArrivalMs));
    const std::vector<IpAgentRechargeGroup> groups = rec.groups.back();

    auto back = [&] {
        // Clicks the back button on whichever stack page is shown now.
        QTest::mouseClick(purchase->stack()->currentWidget()->findChild<QPushButton*>("backListView"), Qt::LeftButton);
    };
    const struct {
        const char* what;
        std::function<void()> leave;
        int pageShown;
    } rows[] = {
        { "Back to the services", back, 0 },
        { "a reset of the page", [&] { page->reset(); }, 1 },
        { "a new packages page", [&] { purchase->setRechargeGroups(groups); }, 1 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts with only p1 ticked and the week priced at 15.90.
        selection->setDeviceSelected({ "p2" }, false);
        ASSERT_TRUE(TestEnv::waitFor([&] { return pay->isEnabled() && total->price() == "15.90"; }, TestEnv::kArrivalMs));
        TestEnv::drain();

        // At once, before the packages a reset asks for arrive, and after.
        const size_t asked = proxies.callsTo("price").size();
        // The row's way of taking the chosen card off screen. The bar empties at once, before any
        // reload answers.
        r.leave();
        expectNothingToPay();
        // A device ticked now changes the count but requests no price.
        selection->setDeviceSelected({ "p2" }, true);
        EXPECT_EQ(count->text(), "2");
        expectNothingToPay();
        page->startPay();
        TestEnv::drain();
        // Paying with nothing chosen does not change the page shown.
        EXPECT_EQ(purchase->stack()->currentIndex(), r.pageShown);
        expectNothingToPay();
        EXPECT_EQ(proxies.callsTo("price").size(), asked) << "a package off screen was priced";
        EXPECT_TRUE(proxies.callsTo("order").empty());
        EXPECT_EQ(purchase->paymentDialog(), nullptr);

        // A card on screen chosen now is priced for both devices.
        ASSERT_NO_FATAL_FAILURE(chooseWeek());
        ASSERT_TRUE(TestEnv::waitFor([&] { return pay->isEnabled() && total->price() == "31.80"; }, TestEnv::kArrivalMs));
        // Exactly one new price request, for the card just chosen, and it counts both devices.
        ASSERT_EQ(proxies.callsTo("price").size(), asked + 1);
        const auto query = proxies.callsTo("price").back().query;
        ASSERT_EQ(query.count("count"), 1u);
        EXPECT_EQ(query.find("count")->second, "2");
    }
}

TEST_F(IpProxyPurchase, FailuresLeaveThePageUsable)
{
    // Service loading fails with a localized message. The page shows the view model's own failure
    // toast and no cards.
    proxies.fail("services", 400, 40050, "busy", "服务繁忙");
    page = std::make_unique<ExpandServicesView>();
    page->show();
    auto* purchase = page->purchaseView();
    ASSERT_TRUE(TestEnv::waitFor(
        [] { return ViewTest::toastTexts().contains(vmText("get service list failed!")); }, 15000));
    EXPECT_TRUE(purchase->flow()->cards().isEmpty());
    // The reset after a failure loads again.
    proxies.succeed("services");
    // After the failure, a reset requests the services again.
    page->reset();
    ASSERT_TRUE(TestEnv::waitFor([&] { return purchase->flow()->cards().size() == 2; }, 15000));

    proxies.fail("packages", 400, 40050, "busy");
    QTest::mouseClick(purchase->flow()->cards()[1], Qt::LeftButton);
    ASSERT_TRUE(TestEnv::waitFor(
        [] { return ViewTest::toastTexts().contains(vmText("get recharges list failed!")); }, 15000));
    // A failed package load stays on the services page.
    EXPECT_EQ(purchase->stack()->currentIndex(), 0);
    proxies.succeed("packages");
    QTest::mouseClick(purchase->flow()->cards()[1], Qt::LeftButton);
    // The second service has two packages.
    ASSERT_TRUE(TestEnv::waitFor([&] { return purchase->packageCards().size() == 2; }, 15000));

    // A refused order: the toast, no loading box left, and a retry goes out.
    selection->setDeviceSelected({ "p2" }, true);
    // The picker is told of the tick directly, alongside the shared selection.
    page->deviceView()->list()->refreshDeviceSelectedState({ "p2" }, true);
    QTest::mouseClick(purchase->packageCards()[0], Qt::LeftButton);
    // The refusal is set after choosing the card, so only the order request fails.
    proxies.fail("order", 400, 40040, "stock out", "库存不足");
    auto* pay = page->priceView()->findChild<QPushButton*>("pay");
    ASSERT_TRUE(TestEnv::waitFor([&] { return pay->isEnabled(); }, 15000));
    pay->click();
    ASSERT_TRUE(TestEnv::waitFor([] { return ViewTest::toastTexts().contains(QString::fromUtf8("库存不足")); }, 15000));
    // The refused order leaves no loading window behind.
    EXPECT_EQ(page->findChild<LoadingWindow*>(), nullptr);
    proxies.succeed("order");
    pay->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return purchase->paymentDialog() != nullptr; }, 15000));
    // Closing on the QR page cancels the order.
    purchase->paymentDialog()->close();
    ASSERT_TRUE(TestEnv::waitFor([&] { return proxies.callsTo("cancel").size() == 1; }, 15000));
    selection->setDeviceSelected({ "p2" }, false);
}

}

namespace {

// The texts of a service come from the server: the cards and the packages
// page show them as text.
TEST_F(IpProxyPurchase, OutsideServiceTextsShowAsPlainText)
{
    // Built on its own, without a page, with no parent.
    IpAgent::IpAgentPurchaseView view(OpenParams(), nullptr);
    auto* flow = view.findChild<IpAgent::FlowView*>();
    ASSERT_TRUE(flow);
    // The server's services have arrived, so they cannot replace the texts set below afterwards.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !flow->cards().isEmpty(); }, 15000)) << "the services of the stand-in";
    IpAgentData::Service service;
    service.title = hostileText("T").toStdString();
    service.desc = hostileText("R").toStdString();
    service.price_desc = hostileText("P").toStdString();
    service.lowest_price = "9.9";
    service.type = "ip_agent_static";
    view.setServices({ service });
    IpAgentRechargeGroup group;
    group.packages.push_back(package(7, 0));
    view.setRechargeGroups({ group });
    QCoreApplication::processEvents();
    // At least three labels must show the server-supplied text inert: the price text on both kinds
    // of card and the service's details.
    EXPECT_GE(expectOutsideTextInert(&view), 3) << "price text on both cards and the service's details";
}

// The standalone stand-in serves the general sales and the IP proxies on the
// same routes: the IP-proxy service passes what is not its own on.
TEST_F(IpProxyPurchase, OtherSalesInstalledBeforeKeepTheirPricesAndOrders)
{
    // The general sales are installed first and the IP proxies on top of them, on the same routes.
    // Requests not for the proxies must reach the sales.
    StandIn::PurchaseService sales;
    sales.install(server);
    proxies.install(server);
    // Turns a callback call into a result: it waits for the callback and returns its success, or
    // false when none came in time.
    auto wait = [](auto call) {
        std::optional<ModelResult> got;
        call([&](ModelResult r, auto) { got = r; });
        EXPECT_TRUE(TestEnv::waitFor([&] { return got.has_value(); }, 15000));
        return got ? got->success : false;
    };

    // A device package: the general sales price, order and cancel it.
    PurchasePackage phone = package(30, 0, 2690);
    phone.id = "rc-std-30";
    auto purchase = getModel<PurchaseModel>();
    ASSERT_TRUE(purchase);
    auto price = [&](const PurchasePackage& p) {
        // Asks the price for one unit at the package's price.
        return wait([&](auto cb) { purchase->calculateOrderPrice({ p.id, 1, *p.price, "", false }, cb); });
    };
    auto order = [&](const PurchasePackage& p, std::optional<PurchaseMoney::Cents> total) {
        return wait([&](auto cb) {
            // Builds the order with the same parameters the view model uses, so both kinds of
            // package go through one route.
            purchase->generateOrder(IpAgentPurchaseViewModel::orderParams(p, { "p1" }, total), cb);
        });
    };
    EXPECT_TRUE(price(phone));
    // The sales package is ordered without a total.
    EXPECT_TRUE(order(phone, std::nullopt));
    ASSERT_EQ(sales.orders().size(), 1u);
    EXPECT_TRUE(wait([&](auto cb) { purchase->cancelOrder(sales.orders()[0].qrcodeId, cb); }));
    // Cancelling by the code id reaches the sales order.
    EXPECT_EQ(sales.orders()[0].state, StandIn::PurchaseService::Order::State::Cancelled);
    // None of the sales calls reached the proxy service.
    EXPECT_TRUE(proxies.callsTo("price").empty());
    EXPECT_TRUE(proxies.callsTo("order").empty());
    EXPECT_TRUE(proxies.callsTo("cancel").empty());

    // An IP-proxy package stays with the proxies.
    PurchasePackage ip = package(7, 0, 1590);
    ip.id = "ipp-s-7d";
    EXPECT_TRUE(price(ip));
    // The IP-proxy package is priced and ordered by the proxies, and the sales order count stays
    // at one.
    EXPECT_TRUE(order(ip, 1590));
    EXPECT_EQ(proxies.callsTo("price").size(), 1u);
    ASSERT_EQ(proxies.callsTo("order").size(), 1u);
    EXPECT_EQ(sales.orders().size(), 1u);
}

}
