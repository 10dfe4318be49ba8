// The coupon view models against the stand-in (coupons of an order, the
// reminder, "Use now" leading to the purchase page) and the reminder's list
// of rows as real widgets.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>
#include <QListWidget>
#include <QThreadPool>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "CouponPromptListView.h"
#include "CouponsViewModel.h"
#include "PurchaseFixture.h"
#include "ZorEventBus.h"
#include "utils.h"

namespace {

// Keeps every coupon set the view model hands its delegate, in order, so a test can count
// deliveries and check that a failed request or an answer after the view model is gone adds
// nothing.
struct CouponsRecorder : CouponsViewModel::Delegate {
    std::vector<CommonDataType::MyCoupons> delivered;
    void setMyCoupons(CommonDataType::MyCoupons c) override { delivered.push_back(std::move(c)); }
};

// Keeps every reminder the prompt view model delivers, in order, so delivered[0] is the first
// answer and the size shows whether later requests delivered anything.
struct RemindRecorder : CouponsPromptViewModel::Delegate {
    std::vector<CommonDataType::CouponRemind> delivered;
    void setCouponRemind(CommonDataType::CouponRemind r) override { delivered.push_back(std::move(r)); }
};

class CouponViewModelsTest : public PurchaseFixture {
protected:
    // Waits until the stand-in has received count requests on path and the
    // request workers have handed every answer to the event loop, then runs
    // what they posted.
    void waitAnswered(const std::string& path, size_t count)
    {
        ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(path).size() >= count; }, 15000));
        // Three rounds of waiting for the pool and then delivering and processing events, so that
        // events posted while one round runs are still handled before the test checks its results.
        for (int i = 0; i < 3; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
};

TEST_F(CouponViewModelsTest, CouponsOfAnOrder)
{
    CouponsRecorder rec;
    auto vm = std::make_shared<CouponsViewModel>(&rec);
    // init takes string parameters; "2" becomes the count sent as the count query parameter, which
    // the checks of the last request confirm below.
    vm->init({ { "rechargeId", "rc-std-30" }, { "count", "2" } });
    ASSERT_TRUE(TestEnv::waitFor([&] { return !rec.delivered.empty(); }, 15000));
    const auto& coupons = rec.delivered[0].coupons;
    ASSERT_EQ(coupons.size(), 3u);
    EXPECT_TRUE(coupons[0].enable);
    EXPECT_FALSE(coupons[1].enable);
    EXPECT_FALSE(coupons[2].enable);
    const auto query = last("/api/v2/my_coupons");
    EXPECT_EQ(param(query, "recharge_id"), "rc-std-30");
    EXPECT_EQ(param(query, "count"), "2");

    // No readable count: nothing is asked.
    for (const char* count : { "", "x" }) {
        // Each bad view model is made and dropped inside the loop; had init asked anything, the
        // request count below would exceed the one from the first init.
        auto bad = std::make_shared<CouponsViewModel>(&rec);
        bad->init({ { "rechargeId", "rc-std-30" }, { "count", count } });
    }
    // Still one request, so both the empty and the non-numeric count were turned down before any
    // request went out.
    EXPECT_EQ(server.requestsTo("/api/v2/my_coupons").size(), 1u);

    // A failure, or an answer after the view model is gone, delivers nothing.
    purchases.fail(Service::Route::MyCoupons, 400, 50000, "down");
    // This request gets the failing answer; waitAnswered with a count of 2 makes sure that answer
    // has reached the event loop before the delivery count is checked.
    vm->requestCoupons("rc-std-30", 1);
    waitAnswered("/api/v2/my_coupons", 2);
    purchases.succeed(Service::Route::MyCoupons);
    vm->requestCoupons("rc-std-30", 1);
    // Dropping the only shared_ptr right after the request means its answer arrives after the view
    // model is gone, and that answer must be dropped.
    vm.reset();
    waitAnswered("/api/v2/my_coupons", 3);
    // One delivery in all: only the first init's answer reached the recorder.
    EXPECT_EQ(rec.delivered.size(), 1u);
}

TEST_F(CouponViewModelsTest, ReminderAndUseNow)
{
    RemindRecorder rec;
    auto vm = std::make_shared<CouponsPromptViewModel>(&rec);
    vm->init({});
    ASSERT_TRUE(TestEnv::waitFor([&] { return !rec.delivered.empty(); }, 15000));
    ASSERT_EQ(rec.delivered[0].new_coupons.size(), 1u);
    EXPECT_EQ(rec.delivered[0].new_coupons[0].name, "新用户立减10元");

    std::vector<int> tabs;
    auto bus = ZorApplication::instance()->eventBus();
    // Records the tab of every ShowPurchasePage event on the application's bus.
    connections.push_back(QObject::connect(bus.get(), QOverload<ZorEventDataType::ShowPurchasePage>::of(&ZorEventBus::sigOnZorEvent),
                                           [&](ZorEventDataType::ShowPurchasePage e) { tabs.push_back(e.tab); }));
    // useNow is called once with true and once with false as its first argument; both calls must
    // open the purchase page on tab 0 at once, since tabs is checked right after them.
    vm->useNow(true, "新用户立减10元");
    vm->useNow(false, "续费立减3元");
    EXPECT_EQ(tabs, (std::vector<int> { 0, 0 }));

    // After a failing reminder request, the delivery count must stay at one.
    purchases.fail(Service::Route::Remind, 400, 50000, "down");
    vm->requestCouponRemind();
    waitAnswered("/api/v2/coupon-remind", 2);
    EXPECT_EQ(rec.delivered.size(), 1u);
}

// Gives every coupon the same expiry, so the time label can be compared with Util::validUntilText
// of that same value.
CommonDataType::Coupon coupon(const std::string& name, const std::string& value, const std::string& hint)
{
    CommonDataType::Coupon c;
    c.name = name;
    c.value = value;
    c.hint = hint;
    c.expire_time = 1718236800;
    return c;
}

TEST(CouponPromptList, RowsAndUseNow)
{
    CouponPromptListView list;
    QSignalSpy loaded(&list, &CouponPromptListView::loadCoupons);
    QSignalSpy used(&list, &CouponPromptListView::useNowClicked);
    // setCoupons emits loadCoupons once with the number of rows: 2 here, and 0 for the empty list
    // at the end.
    list.setCoupons({ coupon("Ten off", "10", "From 50.00"), coupon("Three off", "3", "") });
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded[0][0].toInt(), 2);

    auto* widget = list.findChild<QListWidget*>();
    ASSERT_TRUE(widget);
    ASSERT_EQ(widget->count(), 2);
    const auto rows = list.findChildren<CouponPromptItem*>("CouponPromptItem");
    ASSERT_EQ(rows.size(), 2);
    for (int i = 0; i < widget->count(); ++i)
        EXPECT_FALSE(widget->item(i)->flags() & Qt::ItemIsSelectable);
    auto* second = qobject_cast<CouponPromptItem*>(widget->itemWidget(widget->item(1)));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->findChild<QLabel*>("priceLbl")->text(), "3");
    // A coupon with an empty hint gets no hint label at all, not an empty one.
    EXPECT_EQ(second->findChild<QLabel*>("hintLbl"), nullptr); // no hint, no label
    auto* first = qobject_cast<CouponPromptItem*>(widget->itemWidget(widget->item(0)));
    EXPECT_EQ(first->findChild<QLabel*>("hintLbl")->text(), "From 50.00");
    EXPECT_EQ(first->findChild<QLabel*>("timeLbl")->text(), Util::validUntilText(1718236800));

    // Clicking the second row's button reports that coupon's name through useNowClicked.
    second->findChild<QPushButton*>("useBtn")->click();
    ASSERT_EQ(used.count(), 1);
    EXPECT_EQ(used[0][0].toString(), "Three off");

    CouponPromptListView empty;
    QSignalSpy none(&empty, &CouponPromptListView::loadCoupons);
    empty.setCoupons({});
    ASSERT_EQ(none.count(), 1);
    EXPECT_EQ(none[0][0].toInt(), 0);
}

}
