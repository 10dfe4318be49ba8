// The payment page's view model against the stand-in: both lists in cents,
// the price bar's states, one order per pay attempt (buying after a real
// speed test, renewing at once), the pushed events of the order on screen
// only, the failures of each request ending the attempt, and the page's
// closing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PaymentViewModel.h"
#include "PurchaseFixture.h"
#include "PushSrv.h"
#include "RepositoryModel.h"
#include "SpeedTestModel.h"
#include "SpeedTestService.h"
#include "ToastWindow.h"
#include "../view/ViewTestSupport.h"
#include "LogCapture.h"
#include "ZorEventBus.h"

using nlohmann::json;
using State = PaymentViewModel::Delegate::MoneyBarState;

namespace {

// Drives PaymentViewModel through a Recorder delegate against the fixture's scripted purchase and
// speed-test services, checking what the page is told rather than how the view model stores it.
// Each fixture test first calls make(), which inits the view model and blocks until both product
// lists (buy and renew) have reached the delegate; product() and package() then pick entries out
// of those recorded lists to feed buy(), renew() or calculatePrice(). Speed tests can be stalled
// and ended by hand so a test controls when a buy attempt proceeds, and the push channel is opened
// only where pushes must arrive. TearDown drops the view model before closing toasts, so no
// callback outlives a test and toastShown never sees a previous test's toast.
const char* const kOrdersPath = "/api/v2/unionpay-qrcodes";

// Records every delegate call.
struct Recorder : PaymentViewModel::Delegate {
    // Each delegate callback appends to its own field, so a test can check both how many times a
    // callback ran and with which arguments; tests clear fields between cases instead of making a
    // new Recorder.
    std::vector<CommonDataType::QrcodeInfo> generated;
    std::vector<std::pair<int, std::vector<PurchaseProduct>>> lists;
    std::vector<CommonDataType::UserOrderDiscount> couponSelected;
    int deviceUpdates = 0;
    // Only the size of the last device list is kept; deviceUpdates counts the calls.
    size_t devices = 0;
    int payFinished = 0;
    std::vector<std::pair<std::string, bool>> paid;
    std::vector<std::pair<std::string, int>> created;
    std::vector<int> pages;
    std::vector<std::pair<std::string, int>> stock;
    std::vector<int> states;
    std::vector<std::pair<CommonDataType::UserOrderDiscount, bool>> prices;

    void onOrderGenerated(CommonDataType::QrcodeInfo o) override { generated.push_back(o); }
    // Ignored, as is showLoading: no test here checks QR refreshes or the loading spinner.
    void onQrcodeUpdated(CommonDataType::QrcodeInfo) override { }
    void onRechargesListLoaded(int kind, std::vector<PurchaseProduct> p) override { lists.emplace_back(kind, p); }
    void onCouponSelected(CommonDataType::UserOrderDiscount d) override { couponSelected.push_back(d); }
    void onDevicesUpdated(std::vector<CommonDataType::Device> d) override
    {
        ++deviceUpdates;
        devices = d.size();
    }
    void onPayFinished() override { ++payFinished; }
    void showLoading(bool) override { }
    void onOrderPaid(std::string id, bool p) override { paid.emplace_back(id, p); }
    void onOrderCreated(std::string id, int left) override { created.emplace_back(id, left); }
    void setCurrentPage(int page) override { pages.push_back(page); }
    void onStockRemainChanged(std::string type, int remain) override { stock.emplace_back(type, remain); }
    void setMoneyBarState(State s) override { states.push_back(s); }
    void onPriceCalculated(CommonDataType::UserOrderDiscount d, bool user) override { prices.emplace_back(d, user); }
};

// Whether a toast with that text is on screen (several may be).
bool toastShown(const QString& text)
{
    // Only visible ToastWindows count, and the label is found by its object name, so a hidden
    // toast left over from an earlier step does not match.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* toast = qobject_cast<ToastWindow*>(w);
        auto* label = toast && toast->isVisible() ? toast->findChild<QLabel*>("lbl") : nullptr;
        if (label && label->text() == text)
            return true;
    }
    return false;
}

class PaymentViewModelTest : public PurchaseFixture {
protected:
    void SetUp() override
    {
        PurchaseFixture::SetUp();
        // The speed-test service is installed on the fixture's server before any view model
        // exists, so a buy attempt always finds it.
        speedTest.install(server);
        speedModel = getModel<SpeedTestModel>();
        ASSERT_TRUE(speedModel);
        // An empty stored result is set so no speed-test result from an earlier test reaches a buy
        // attempt.
        getModel<RepositoryModel>()->setMediasDelay(QString());
    }

    void TearDown() override
    {
        // Resetting the view model first means no late answer or push can call into rec while the
        // rest of the teardown runs.
        vm.reset();
        // Toasts are top-level widgets that outlive the view model; closing them, then flushing
        // deferred deletes, keeps toastShown in the next test from matching stale text.
        for (QWidget* w : QApplication::allWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        PurchaseFixture::TearDown();
    }

    void make(OpenParams params = {})
    {
        vm = std::make_shared<PaymentViewModel>(&rec);
        vm->init(std::move(params));
        // Two recorded lists means both the buy list and the renew list have loaded; a test that
        // fails a list request builds its view model by hand instead, since this wait would then
        // time out.
        ASSERT_TRUE(TestEnv::waitFor([&] { return rec.lists.size() == 2; }, 15000));
    }

    // Returns a reference into rec.lists, so it stays meaningful only while those entries are not
    // cleared; on a miss it records a failure and hands back a static empty product so callers
    // still get a valid reference.
    const PurchaseProduct& product(int kind, const std::string& id)
    {
        for (const auto& l : rec.lists) {
            if (l.first != kind)
                continue;
            for (const auto& p : l.second) {
                if (p.id == id)
                    return p;
            }
        }
        static PurchaseProduct none;
        ADD_FAILURE() << "no product " << id;
        return none;
    }

    // Returns a copy, so a test may reset prices on it (as the unpriced-package test does) without
    // touching the recorded list.
    static PurchasePackage package(const PurchaseProduct& p, const std::string& id)
    {
        for (const auto& pk : p.packages) {
            if (pk.id == id)
                return pk;
        }
        ADD_FAILURE() << "no package " << id;
        return {};
    }

    // A speed test that never answers, so a test can end it by hand.
    void stallSpeedTest() { speedTest.setDelay(1500); }
    // The stored result is written before the finished signal is emitted, because the view model
    // reads the stored regions when it handles that signal; ok and noMedias are passed through as
    // the signal's arguments.
    void endSpeedTest(const QString& stored, bool ok = true, bool noMedias = false)
    {
        getModel<RepositoryModel>()->setMediasDelay(stored);
        Q_EMIT speedModel->OnNetworkTestFinished(ok, noMedias);
    }

    // Counts are cumulative over a test, so callers pass the running total of finished attempts,
    // not 1 each time.
    bool waitPayFinished(int n) { return TestEnv::waitFor([&] { return rec.payFinished >= n; }, 15000); }

    StandIn::SpeedTestService speedTest;
    std::shared_ptr<SpeedTestModel> speedModel;
    Recorder rec;
    std::shared_ptr<PaymentViewModel> vm;
};

TEST(PaymentViewModelPage, LeadingDigitsOfThePageParameter)
{
    struct Case {
        const char* text;
        int page;
    };
    // Leading whitespace and a plus sign are skipped, parsing stops at the first non-digit, text
    // with no digits gives 0, and a value beyond int range is clamped to INT32_MAX.
    const std::vector<Case> cases = { { "1", 1 }, { "x", 0 }, { " +2abc", 2 }, { "-3", -3 }, { "99999999999", INT32_MAX } };
    for (const auto& c : cases)
        EXPECT_EQ(PaymentViewModel::leadingInt(c.text), c.page) << c.text;
}

TEST_F(PaymentViewModelTest, InitLoadsBothListsInCentsAndChoosesThePage)
{
    json renewal = json::array({ { { "id", "rt-renew" },
                                   { "mobile_type", "standard" },
                                   { "recharges", json::array({ { { "id", "rc-r" }, { "original_price", 25.0 } },
                                                                { { "id", "rc-bad" }, { "original_price", -1.0 } } }) } } });
    // The renew list gets one valid package and one whose original price is -1, which must come
    // through with no price at all rather than a negative one.
    purchases.setProducts("repay", renewal);
    make({ { "page", "1" } });
    EXPECT_EQ(rec.pages, std::vector<int> { 1 });
    EXPECT_EQ(rec.deviceUpdates, 1);
    const auto& standard = product(PaymentViewModel::kBuy, "rt-standard");
    ASSERT_EQ(standard.packages.size(), 3u);
    // Prices are held in cents: the standard monthly package shows 2690 (the preferential 26.90)
    // against an original 2990.
    EXPECT_EQ(standard.packages[0].price, 2690);
    EXPECT_EQ(standard.packages[0].original_price, 2990);
    EXPECT_EQ(standard.packages[0].mobile_type, "standard");
    // A stock of -1 is what the package carries when no stock is given.
    EXPECT_EQ(standard.packages[1].stock, -1);
    const auto& renew = product(PaymentViewModel::kRenew, "rt-renew");
    ASSERT_EQ(renew.packages.size(), 2u);
    EXPECT_EQ(renew.packages[0].price, 2500);
    EXPECT_EQ(renew.packages[1].price, std::nullopt); // no price shown
    EXPECT_EQ(PurchaseMoney::text(renew.packages[1].price), "");

    Recorder other;
    // A second view model with its own Recorder checks that an empty page parameter sets no page;
    // it is not waited on, because setCurrentPage is expected before any list loads.
    auto second = std::make_shared<PaymentViewModel>(&other);
    second->init({ { "page", "" } });
    EXPECT_TRUE(other.pages.empty());
}

TEST_F(PaymentViewModelTest, ListFailureShowsAToastAndNoList)
{
    // The list route answers 400 with code 50000, so neither list can load and make() would never
    // return; init is called directly instead.
    purchases.fail(Service::Route::List, 400, 50000, "down");
    vm = std::make_shared<PaymentViewModel>(&rec);
    vm->init({});
    ASSERT_TRUE(TestEnv::waitFor([&] { return toastShown(PaymentViewModel::tr("get recharges list failed!")); }, 15000));
    // Pending events are processed once more so any queued list delivery would have landed before
    // the emptiness check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.lists.empty());
}

TEST_F(PaymentViewModelTest, PriceBarStates)
{
    // A product whose only package has price -1 provides the case where the bar can show a price
    // line but no amount.
    json products = json::array({ { { "id", "rt-x" },
                                    { "mobile_type", "x" },
                                    { "recharges", json::array({ { { "id", "rc-neg" }, { "original_price", -1.0 } } }) } } });
    purchases.setProducts("pay", products);
    make();
    struct Case {
        const char* name;
        std::string recharge;
        int count;
        std::string coupon;
        bool user;
        int state;
        bool priced;
        std::optional<PurchaseMoney::Cents> price;
    };
    // With the default coupons, two standard monthly packages cost 2 × 2690 = 5380, enough for the
    // usable coupon's minimum, and 1000 off gives 4380; one package (2690) reaches no coupon.
    // couponSelected is expected only when the user chose the coupon.
    const std::vector<Case> cases = {
        { "best coupon applied, with its hint", "rc-std-30", 2, "", false, State::DiscountWithHint, true, 4380 },
        { "no coupon reaches", "rc-std-30", 1, "", false, State::Discount, true, 2690 },
        { "unusable coupon", "rc-std-90", 1, "coupon-renew3", true, State::RechargeListUpdated, false, std::nullopt },
        { "expired coupon", "rc-std-90", 1, "coupon-spring20", true, State::RechargeListUpdated, false, std::nullopt },
        { "user's coupon", "rc-std-30", 2, "coupon-new10", true, State::DiscountWithHint, true, 4380 },
        { "negative price", "rc-neg", 1, "", false, State::PriceOnly, true, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty records so the two-state check below sees only this call's
        // states.
        rec.states.clear();
        rec.prices.clear();
        rec.couponSelected.clear();
        vm->calculatePrice(c.recharge, c.count, 0, c.coupon, c.user);
        ASSERT_FALSE(rec.states.empty());
        // Calculating is reported synchronously, before calculatePrice returns; exactly one more
        // state follows once the answer arrives.
        EXPECT_EQ(rec.states.front(), State::Calculating);
        ASSERT_TRUE(TestEnv::waitFor([&] { return rec.states.size() == 2; }, 15000));
        EXPECT_EQ(rec.states.back(), c.state);
        // Cases with a user-chosen unusable or expired coupon end in RechargeListUpdated with no
        // price and no coupon selection reported.
        if (c.priced) {
            ASSERT_EQ(rec.prices.size(), 1u);
            EXPECT_EQ(PurchaseMoney::fromYuan(rec.prices[0].first.price), c.price);
            EXPECT_EQ(rec.couponSelected.size(), c.user ? 1u : 0u);
        } else {
            EXPECT_TRUE(rec.prices.empty());
            EXPECT_TRUE(rec.couponSelected.empty());
        }
    }

    // Any other failure.
    purchases.fail(Service::Route::Price, 500, 50000, "down");
    rec.states.clear();
    vm->calculatePrice("rc-std-30", 1, 0, "", false);
    ASSERT_TRUE(TestEnv::waitFor([&] { return rec.states.size() == 2; }, 15000));
    // A 500 answer that is not a coupon refusal ends in CalculateFailed; the route is restored
    // right after so the next block prices normally.
    EXPECT_EQ(rec.states.back(), State::CalculateFailed);
    purchases.succeed(Service::Route::Price);

    // An older answer arriving after a newer one is dropped.
    LogCapture log;
    const std::string answered = "request 200 GET /api/v2/doruvidivaz/user_order_discount_cal";
    rec.states.clear();
    rec.prices.clear();
    // The first request (count 1) is delayed 400 ms and the second (count 3) answers at once, so
    // the older answer arrives last.
    purchases.setDelay(Service::Route::Price, 400);
    vm->calculatePrice("rc-std-30", 1, 0, "", false);
    purchases.setDelay(Service::Route::Price, 0);
    vm->calculatePrice("rc-std-30", 3, 0, "", false);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !rec.prices.empty(); }, 15000));
    // Waiting for two logged answers proves the delayed one has come back too, and processEvents
    // lets it be handled before counting prices.
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.count(answered) == 2; }, 15000));
    QCoreApplication::processEvents();
    ASSERT_EQ(rec.prices.size(), 1u);
    // Only the newer answer was reported: its origin is 3 × 2690 = 8070, not the 2690 of the
    // count-1 request.
    EXPECT_EQ(PurchaseMoney::fromYuan(rec.prices[0].first.origin_price), 3 * 2690);
}

TEST_F(PaymentViewModelTest, BuyOrdersWithTheMeasuredRegionsAndFollowsThatOrderOnly)
{
    // The push channel is opened so the order's created and paid events reach the view model
    // through the push service.
    openPushChannel();
    const int port = speedTest.addPingListener();
    ASSERT_GT(port, 0);
    // A single media server in region gz, reachable through the local ping listener, so the
    // measured regions list can only be that one region.
    speedTest.setServers(json::array({ StandIn::SpeedTestService::mediaServer("gz", StandIn::SpeedTestService::pingUrl(port)) }));
    make();
    const auto& standard = product(PaymentViewModel::kBuy, "rt-standard");
    vm->buy(standard, package(standard, "rc-std-30"), 2, 4380);
    ASSERT_TRUE(waitPayFinished(1));
    ASSERT_EQ(rec.generated.size(), 1u);
    const json body = server.requestsTo(kOrdersPath).back().json();
    EXPECT_EQ(body["extra"]["regions"], json::array({ "gz" }));
    EXPECT_EQ(body.value("count", 0), 2);
    // The trade price passed to buy (4380 cents) is sent as 43.80 yuan and must round back to the
    // same cents.
    EXPECT_EQ(PurchaseMoney::fromYuan(body["extra"].value("trade_price", -1.0)), 4380);
    EXPECT_EQ(purchases.orders().size(), 1u);

    // Its announcement, then a paid push for another order, then its own.
    ASSERT_TRUE(TestEnv::waitFor([&] { return rec.created.size() == 1; }, 15000));
    const std::string orderId = purchases.lastOrder()->orderId;
    // The announcement carries the order id and a time left of 900 seconds, and the view model
    // takes that order as the one on screen.
    EXPECT_EQ(rec.created[0], std::make_pair(orderId, 900));
    EXPECT_EQ(vm->currentOrderId(), orderId);
    // A paid push for an order that is not on screen is sent first; the single paid record below
    // shows it was ignored.
    purchases.pushPaidForUnknown("order-elsewhere");
    ASSERT_TRUE(purchases.pay(orderId));
    ASSERT_TRUE(TestEnv::waitFor([&] { return !rec.paid.empty(); }, 15000));
    ASSERT_EQ(rec.paid.size(), 1u);
    EXPECT_EQ(rec.paid[0], std::make_pair(orderId, true));
    // Neither push ends another attempt: payFinished stays at the one reached when the order was
    // generated.
    EXPECT_EQ(rec.payFinished, 1);
}

TEST_F(PaymentViewModelTest, StoredSpeedTestResults)
{
    // With the speed test stalled, each buy waits until endSpeedTest supplies the stored result
    // and the finished signal.
    stallSpeedTest();
    make();
    const auto& standard = product(PaymentViewModel::kBuy, "rt-standard");
    const auto pk = package(standard, "rc-std-90");
    struct Case {
        const char* stored;
        bool ok;
        bool noMedias;
        bool ordered;
        json regions;
        int stockCalls;
    };
    // Stored results that parse as an empty array or empty object still order, with no regions; a
    // list of objects gives its regions in stored order (sh before gz); text that is not JSON, an
    // entry without region or with a non-string region, and a failed test each order nothing. A
    // failed test that reports no media servers also reports the package's stock as 0.
    const std::vector<Case> cases = {
        { "[]", true, false, true, json::array(), 0 },
        { "{}", true, false, true, json::array(), 0 },
        { R"([{"region":"sh","delay":3},{"region":"gz","delay":9}])", true, false, true, json::array({ "sh", "gz" }), 0 },
        { "not json", true, false, false, nullptr, 0 },
        { R"([{"delay":3}])", true, false, false, nullptr, 0 },
        { R"([{"region":7}])", true, false, false, nullptr, 0 },
        { "[]", false, false, false, nullptr, 0 },
        { "[]", false, true, false, nullptr, 1 },
    };
    int finished = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " ok " << c.ok << " noMedias " << c.noMedias);
        const size_t ordersBefore = purchases.orders().size();
        rec.stock.clear();
        // No trade price is passed, so the order body must carry no trade_price.
        vm->buy(standard, pk, 1, std::nullopt);
        endSpeedTest(c.stored, c.ok, c.noMedias);
        // Each case ends its attempt, ordered or not, so the expected finished count rises by one
        // per case.
        ASSERT_TRUE(waitPayFinished(++finished));
        EXPECT_EQ(purchases.orders().size(), ordersBefore + (c.ordered ? 1 : 0));
        if (c.ordered) {
            const json extra = server.requestsTo(kOrdersPath).back().json()["extra"];
            EXPECT_EQ(extra["regions"], c.regions);
            EXPECT_FALSE(extra.contains("trade_price"));
        }
        EXPECT_EQ(rec.stock.size(), static_cast<size_t>(c.stockCalls));
        if (c.stockCalls) {
            EXPECT_EQ(rec.stock[0], std::make_pair(std::string("standard"), 0));
        }
        // A late answer of the speed test creates nothing more.
        const size_t after = purchases.orders().size();
        // A second finished signal after the attempt has ended must neither order again nor finish
        // a second time.
        endSpeedTest("[]");
        QCoreApplication::processEvents();
        EXPECT_EQ(purchases.orders().size(), after);
        EXPECT_EQ(rec.payFinished, finished);
    }
}

TEST_F(PaymentViewModelTest, ASecondPayClickReplacesTheFirst)
{
    stallSpeedTest();
    make();
    const auto& standard = product(PaymentViewModel::kBuy, "rt-standard");
    vm->buy(standard, package(standard, "rc-std-30"), 1, std::nullopt);
    // The second click comes before the stalled speed test ends, so only its package (rc-std-90)
    // and count (3) are ordered.
    vm->buy(standard, package(standard, "rc-std-90"), 3, std::nullopt);
    endSpeedTest("[]");
    ASSERT_TRUE(waitPayFinished(1));
    ASSERT_EQ(purchases.orders().size(), 1u);
    EXPECT_EQ(purchases.lastOrder()->rechargeId, "rc-std-90");
    EXPECT_EQ(purchases.lastOrder()->count, 3);
}

TEST_F(PaymentViewModelTest, RenewalsAndOrderFailures)
{
    make();
    ZorApplication* app = ZorApplication::instance();
    int reloads = 0;
    // Counts ReloadPurchasePage events on the application's event bus; the connection is kept in
    // the fixture's list.
    connections.push_back(QObject::connect(app->eventBus().get(),
                                           QOverload<ZorEventDataType::ReloadPurchasePage>::of(&ZorEventBus::sigOnZorEvent),
                                           [&](ZorEventDataType::ReloadPurchasePage) { ++reloads; }));
    const auto& standard = product(PaymentViewModel::kRenew, "rt-standard");
    const auto pk = package(standard, "rc-std-30");

    // A renewal does not wait for a speed test and sends the device ids in the order given, with
    // no count and no regions.
    vm->renew(standard, pk, { "d3", "d1", "d2" }, 8070);
    ASSERT_TRUE(waitPayFinished(1));
    ASSERT_EQ(rec.generated.size(), 1u);
    const json body = server.requestsTo(kOrdersPath).back().json();
    EXPECT_FALSE(body.contains("count"));
    EXPECT_EQ(body["extra"]["device_ids"], json::array({ "d3", "d1", "d2" }));
    EXPECT_FALSE(body["extra"].contains("regions"));

    struct Case {
        const char* name;
        int errcode;
        json data;
        int stockCalls;
        int reloads;
    };
    // Code 2 with a remain value reports that stock for the package's mobile type; code 2 without
    // data reports no stock; 40006 asks the purchase page to reload once; any other code only
    // shows the server message as a toast, which is the case name here.
    const std::vector<Case> cases = {
        { "out of stock", 2, json { { "remain", 4 } }, 1, 0 },
        { "out of stock, none told", 2, nullptr, 0, 0 },
        { "prices changed", 40006, nullptr, 0, 1 },
        { "other", 50000, nullptr, 0, 0 },
    };
    // Starts at 1 to count the successful renewal above.
    int finished = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.stock.clear();
        reloads = 0;
        purchases.fail(Service::Route::Order, 400, c.errcode, c.name, c.data);
        vm->renew(standard, pk, { "d1" }, std::nullopt);
        ASSERT_TRUE(waitPayFinished(++finished));
        // No failed attempt generates an order, so only the first renewal's QR info is recorded.
        EXPECT_EQ(rec.generated.size(), 1u);
        EXPECT_EQ(rec.stock.size(), static_cast<size_t>(c.stockCalls));
        if (c.stockCalls) {
            EXPECT_EQ(rec.stock[0], std::make_pair(std::string("standard"), 4));
        }
        EXPECT_EQ(reloads, c.reloads);
        EXPECT_TRUE(TestEnv::waitFor([&] { return toastShown(c.name); }, 5000));
    }
}

TEST_F(PaymentViewModelTest, APackageWithoutAPriceIsNeverOrderedAndTheUserIsTold)
{
    make();
    const auto& buyable = product(PaymentViewModel::kBuy, "rt-standard");
    const auto& renewable = product(PaymentViewModel::kRenew, "rt-standard");
    // A copy of a priced package with every price cleared, so neither buy nor renew can derive an
    // amount.
    PurchasePackage unpriced = package(buyable, "rc-std-30");
    unpriced.price.reset();
    unpriced.original_price.reset();
    unpriced.preferential_price.reset();
    const QString told = PaymentViewModel::noPriceText();
    struct Case {
        const char* name;
        std::function<void()> pay;
    };
    const Case cases[] = {
        { "buy", [&] { vm->buy(buyable, unpriced, 1, std::nullopt); } },
        { "renew", [&] { vm->renew(renewable, unpriced, { "d1" }, std::nullopt); } },
    };
    int finished = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.pay();
        // The attempt still finishes, so the page leaves its pay state even though nothing was
        // sent.
        ASSERT_TRUE(waitPayFinished(++finished));
        EXPECT_TRUE(TestEnv::waitFor([&] { return toastShown(told); }, 5000));
        EXPECT_TRUE(server.requestsTo(kOrdersPath).empty()) << "no order for a price of 0";
        EXPECT_TRUE(rec.generated.empty());
    }
}

TEST_F(PaymentViewModelTest, CancelledOrderAndClosedPageIgnoreLatePushes)
{
    openPushChannel();
    make();
    const auto& standard = product(PaymentViewModel::kRenew, "rt-standard");
    const auto pk = package(standard, "rc-std-30");
    vm->renew(standard, pk, { "d1" }, std::nullopt);
    ASSERT_TRUE(waitPayFinished(1));
    ASSERT_TRUE(TestEnv::waitFor([&] { return rec.created.size() == 1; }, 15000));
    // Copied by value so the first order's id can be compared after later orders change
    // lastOrder().
    const auto first = *purchases.lastOrder();
    // Cancels using the QR info the delegate received, and the order on screen is cleared once
    // cancelled.
    vm->cancelOrder(rec.generated.back());
    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return purchases.lastOrder()->state == Service::Order::State::Cancelled; }, 15000));
    EXPECT_EQ(vm->currentOrderId(), "");

    // Cancelling again fails on the server: a toast says so.
    vm->cancelOrder(rec.generated.back());
    // The server refuses the second cancel and its message is shown as a toast.
    EXPECT_TRUE(TestEnv::waitFor([&] { return toastShown("订单不存在或已关闭"); }, 15000));

    // A second order, then the page closes: its paid push reaches nothing.
    vm->renew(standard, pk, { "d2" }, std::nullopt);
    ASSERT_TRUE(waitPayFinished(2));
    ASSERT_TRUE(TestEnv::waitFor([&] { return rec.created.size() == 2; }, 15000));
    vm->closeOrders();
    EXPECT_EQ(vm->currentOrderId(), "");
    bool pushed = false;
    // Listening on the push service itself shows the paid push did arrive, so an empty rec.paid
    // means the view model dropped it after closeOrders.
    connections.push_back(QObject::connect(ZorApplication::instance()->pushService().get(), &PushSrv::sigPushOrderPaid,
                                           [&](PushDataType::OrderPaid) { pushed = true; }));
    ASSERT_TRUE(purchases.pay(purchases.lastOrder()->orderId));
    ASSERT_TRUE(TestEnv::waitFor([&] { return pushed; }, 15000));
    EXPECT_TRUE(rec.paid.empty());
    EXPECT_NE(first.orderId, purchases.lastOrder()->orderId);

    // An attempt under way when the page closes ends at once; its late
    // answer opens nothing.
    LogCapture log;
    // The order route is delayed 300 ms so closeOrders runs while the attempt is still waiting for
    // its answer.
    purchases.setDelay(Service::Route::Order, 300);
    vm->renew(standard, pk, { "d3" }, std::nullopt);
    vm->closeOrders();
    // Closing the page ends the waiting attempt synchronously, making three finished attempts
    // before any answer arrives.
    EXPECT_EQ(rec.payFinished, 3);
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("request 200 POST /api/v2/unionpay-qrcodes"); }, 15000));
    QCoreApplication::processEvents();
    // Once the delayed answer is logged and handled, no QR info is reported for it and no further
    // finish occurs.
    EXPECT_EQ(rec.generated.size(), 2u);
    EXPECT_EQ(rec.payFinished, 3);
}

TEST_F(PaymentViewModelTest, CouponLineTexts)
{
    // couponText needs no loaded lists, so init is not called.
    vm = std::make_shared<PaymentViewModel>(&rec);
    EXPECT_EQ(vm->couponText(0), PaymentViewModel::tr("No available coupons"));
    EXPECT_EQ(vm->couponText(1), PaymentViewModel::tr("Selected coupon"));
    EXPECT_EQ(vm->couponText(2), PaymentViewModel::tr("No coupon selected"));
    // Any count other than 0 or 1, including a negative one, reads as no coupon selected.
    EXPECT_EQ(vm->couponText(-1), PaymentViewModel::tr("No coupon selected"));
}

TEST_F(PaymentViewModelTest, AnnouncementsAndPaymentsOutOfOrder)
{
    // No push socket here: the events are handed to the view model as the
    // push service would, in the order a slow network might deliver them.
    make();
    const auto& standard = product(PaymentViewModel::kRenew, "rt-standard");
    const auto pk = package(standard, "rc-std-30");
    // Builds a created event with a fixed 600-second time left, distinct from the server's 900, so
    // the recorded value shows which event was reported.
    auto created = [](const std::string& order, const std::string& qr) {
        PushDataType::OrderCreated o;
        o.order_id = order;
        o.qrcode_id = qr;
        o.time_left = 600;
        return o;
    };
    auto paid = [](const std::string& order) {
        PushDataType::OrderPaid o;
        o.order_id = order;
        return o;
    };

    // Announced before the order's own answer arrives.
    vm->onPushOrderCreated(created("order-1", "qr-1"));
    vm->renew(standard, pk, { "d1" }, std::nullopt);
    ASSERT_TRUE(waitPayFinished(1));
    ASSERT_EQ(rec.created.size(), 1u);
    EXPECT_EQ(rec.created[0], std::make_pair(std::string("order-1"), 600));

    // Paid before announced, then announced: both reach the page, in order.
    vm->renew(standard, pk, { "d2" }, std::nullopt);
    ASSERT_TRUE(waitPayFinished(2));
    // Order 1 is no longer on screen after the second renewal, so its paid event is dropped.
    vm->onPushOrderPaid(paid("order-1"));  // the previous order: not on screen
    // Order 2 is paid before it is announced; nothing is reported until the announcement arrives.
    vm->onPushOrderPaid(paid("order-2"));
    EXPECT_TRUE(rec.paid.empty());
    // The announcement releases the held payment, so created and paid are both recorded, in that
    // order.
    vm->onPushOrderCreated(created("order-2", "qr-2"));
    ASSERT_EQ(rec.created.size(), 2u);
    ASSERT_EQ(rec.paid.size(), 1u);
    EXPECT_EQ(rec.paid[0], std::make_pair(std::string("order-2"), true));
    // An empty order id is nobody's.
    vm->onPushOrderPaid(paid(""));
    EXPECT_EQ(rec.paid.size(), 1u);
}

}
