// The device lending ("accredit") window against the stand-in: the picker
// with devices that may not be lent, the input refusals, the pre-check with
// its analytics, the SMS captcha, lending exactly the pre-checked devices,
// and the management page: order lists both ways, an order's devices, their
// states, cancelling, paging, stale and repeated loads.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <algorithm>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "AnalyticsRecords.h"
#include "BehaviorModel.h"
#include "ConfirmDialog.h"
#include "DeviceAccreditWindow.h"
#include "DeviceServicesFixture.h"
#include "UxDefaultButton.h"
#include "ViewTypes.h"

using nlohmann::json;

namespace {

const char kBehaviorPath[] = "/logsink/behavior";

// Translates under the window's context, so expectations follow whatever translation is loaded.
// The two helpers below do the same for the view model and the record row.
QString winText(const char* source)
{
    return QCoreApplication::translate("DeviceAccreditWindow", source);
}

QString vmText(const char* source)
{
    return QCoreApplication::translate("DeviceAccreditViewModel", source);
}

QString itemText(const char* source)
{
    return QCoreApplication::translate("AccreditDeviceRecordItem", source);
}

// Order n has id "ao-n" and order_no "AC-n". Its accredit_count cycles through 1..3, for example
// n=4 gives 1 + 4 % 3 = 2.
json order(int n)
{
    return { { "id", "ao-" + std::to_string(n) },
             { "order_no", "AC-" + std::to_string(n) },
             { "create_time", 1718150400 + n },
             { "accredit_count", 1 + n % 3 } };
}

// Builds count orders numbered from from. For example orders(2, 500) gives AC-500 and AC-501.
json orders(int count, int from = 0)
{
    json out = json::array();
    for (int i = 0; i < count; ++i)
        out.push_back(order(from + i));
    return out;
}

// Header record returned with an order's device list. The tests pass an empty order number to
// check the fallback to the number asked for.
json orderSummary(const std::string& no, int count)
{
    return { { "id", "ao-x" },        { "order_no", no },       { "create_time", 1718150400 },
             { "accredit_count", count }, { "accredit_phone", "13800000000" }, { "accredited_phone", "13912345678" },
             { "start_time", 1718150400 }, { "end_time", 1718236800 } };
}

// The name holds markup to check that it is shown literally. cancel_time is non-zero only for a
// cancelled device.
json device(const std::string& id, const std::string& deviceId, bool canceled, long long left)
{
    return { { "id", id },          { "device_name", "Lent <i>" + deviceId + "</i>" },
             { "device_id", deviceId }, { "canceled", canceled },
             { "left_time", left }, { "create_time", 1718150400 },
             { "end_time", 1718236800 }, { "cancel_time", canceled ? 1718200000 : 0 } };
}

class LendingWindowTest : public DeviceServicesFixture {
protected:
    void SetUp() override
    {
        DeviceServicesFixture::SetUp();
        // Both the true and false settings get the same values, so records reach kBehaviorPath
        // whichever one the code reads.
        for (bool production : { true, false }) {
            AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, production,
                                      server.baseUrl() + kBehaviorPath);
            AnalyticsSettings::setToken(AnalyticsSettings::Outlet::Behavior, production, std::string(128, 'B'));
            AnalyticsSettings::setSecret(production, "Rel3aseSecret16c");
        }
        StandIn::DeviceRow lent { "d4", "Phone 4" };
        lent.lentOut = true; // already lent out: may not be lent again
        // Four own devices, the last already lent out. Plus one device lent in.
        world.setOwn({ { "d1", "Phone 1" }, { "d2", "Phone 2" }, { "d3", "Phone 3" }, lent });
        world.setLent({ { "lent1", "Lent in", 86400, "accredit_group" } });
        // The reload must finish before the window opens, so the picker is built with these rows.
        ASSERT_TRUE(reload().result.success);
        window = route<DeviceAccreditWindow>(ViewType::DeviceAccredit);
        ASSERT_TRUE(window);
    }

    void TearDown() override
    {
        AnalyticsSettings::reset();
        DeviceServicesFixture::TearDown();
    }

    // Linear search by device id. Returns null when no row has the id.
    AccreditDeviceItem* row(const std::string& id) const
    {
        for (AccreditDeviceItem* r : window->deviceList()->rows())
            if (r->device().id == id)
                return r;
        return nullptr;
    }

    void fill(const std::vector<std::string>& ids, const QString& phone, const QString& hours)
    {
        // Clears every box first, so ticks from an earlier case do not carry over.
        for (AccreditDeviceItem* r : window->deviceList()->rows())
            r->checkBox()->setChecked(false);
        for (const auto& id : ids) {
            ASSERT_TRUE(row(id)) << id;
            row(id)->checkBox()->setChecked(true);
        }
        window->receiverEdit()->setText(phone);
        window->hoursEdit()->setText(hours);
    }

    std::vector<json> behavior(const char* action) const
    {
        return StandIn::analyticsRecords(server, kBehaviorPath, action);
    }

    DeviceAccreditWindow* window = nullptr;
};

TEST_F(LendingWindowTest, PickerOffersOnlyDevicesThatMayBeLent)
{
    ASSERT_EQ(window->deviceList()->rows().size(), 4);
    EXPECT_FALSE(row("d4")->checkBox()->isEnabled());
    EXPECT_FALSE(row("d4")->isItemEnabled());
    // A disabled row ignores toggle.
    row("d4")->toggle();
    EXPECT_FALSE(row("d4")->isChecked()) << "a click on a disabled row changes nothing";
    // A row's setChecked ticks and clears its box, not a disabled one's.
    row("d4")->setChecked(true);
    EXPECT_FALSE(row("d4")->checkBox()->isChecked());
    EXPECT_FALSE(row("d4")->isChecked());
    row("d1")->setChecked(true);
    EXPECT_TRUE(row("d1")->checkBox()->isChecked());
    EXPECT_TRUE(row("d1")->isChecked());
    EXPECT_EQ(window->countLabel()->text(), winText("Devices Number:%1").arg(1));
    row("d1")->setChecked(false);
    EXPECT_FALSE(row("d1")->checkBox()->isChecked());
    EXPECT_EQ(window->countLabel()->text(), winText("Devices Number:%1").arg(0));

    QSignalSpy changes(window->deviceList(), &DevicePickList::sigSelectionChanged);
    // Select-all ticks only the three enabled devices and emits one change signal for the whole
    // batch.
    window->deviceList()->selectAllBox()->click();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(window->deviceList()->checkedIds(), (std::vector<std::string> { "d1", "d2", "d3" }));
    EXPECT_TRUE(window->deviceList()->selectAllBox()->isChecked());
    EXPECT_EQ(window->countLabel()->text(), winText("Devices Number:%1").arg(3));

    // A device's lending flag changing rebuilds the rows: ticks are gone.
    StandIn::DeviceRow back { "d4", "Phone 4" };
    // d4 is no longer lent out. That flag change makes the picker rebuild, which drops all ticks.
    world.setOwn({ { "d1", "Phone 1" }, { "d2", "Phone 2" }, { "d3", "Phone 3" }, back });
    ASSERT_TRUE(reload().result.success);
    EXPECT_TRUE(window->deviceList()->checkedItems().isEmpty());
    EXPECT_TRUE(row("d4")->checkBox()->isEnabled());
    EXPECT_EQ(window->countLabel()->text(), winText("Devices Number:%1").arg(0));
    // The rule text arrives asynchronously, hence the wait.
    EXPECT_TRUE(TestEnv::waitFor([&] { return !window->ruleLabel()->text().isEmpty(); }, 15000));
}

TEST_F(LendingWindowTest, HoursFieldRefusesZeroAndLeadingZero)
{
    // The leading 0 is refused, so "024" becomes "24".
    QTest::keyClicks(window->hoursEdit(), "024");
    EXPECT_EQ(window->hoursEdit()->text(), "24");
}

TEST_F(LendingWindowTest, RefusedInputSendsNothing)
{
    struct Case {
        std::vector<std::string> ticked;
        QString phone;
        QString hours;
        const char* toast;
    };
    // Cases: nothing ticked, no phone, no hours, and an hours value far too large. Each gives its
    // own failure toast and stays on the first page.
    const Case cases[] = {
        { {}, "", "", "Please select at least one device" },
        { { "d1" }, "", "24", "Please enter a valid phone number" },
        { { "d1" }, "13912345678", "", "Please enter a valid accredited time" },
        { { "d1" }, "13912345678", "99999999999", "Please enter a valid accredited time" },
    };
    for (const Case& c : cases) {
        // Closes the previous case's toast so waitToast cannot match it.
        closePopups();
        fill(c.ticked, c.phone, c.hours);
        click(window->start().nextButton);
        bool success = true;
        EXPECT_TRUE(waitToast(vmText(c.toast), &success)) << c.toast;
        EXPECT_FALSE(success);
        EXPECT_EQ(window->pages()->currentIndex(), 0);
    }
    // Lets any late request arrive before checking that none was sent.
    TestEnv::drain();
    EXPECT_TRUE(services.calls(Route::AccreditPrecheck).empty());
    EXPECT_TRUE(behavior("empower_first_confirm").empty()) << "a refused input reports nothing";
}

TEST_F(LendingWindowTest, LendsExactlyThePrecheckedDevices)
{
    services.setCaptcha("715302", 45);
    fill({ "d1", "d3" }, "13912345678", "48");
    click(window->start().nextButton);
    // Page 1 is the verification page. It appears only after the pre-check succeeds.
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->pages()->currentIndex() == 1; }, 15000));
    const auto check = services.calls(Route::AccreditPrecheck);
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].body["phone"], "13912345678");
    EXPECT_EQ(check[0].body["hours"], 48);
    EXPECT_EQ(idsOf(check[0].body["device_ids"]), (std::vector<std::string> { "d1", "d3" }));

    // Holding the request keeps it under way, so the disabled button can be observed.
    services.hold(Route::Captcha);
    UxDefaultButton* captchaBtn = window->verification().captchaButton;
    click(captchaBtn);
    ASSERT_TRUE(waitHeld(Route::Captcha, 1));
    EXPECT_FALSE(captchaBtn->isEnabled()) << "disabled while the request is under way";
    services.release(Route::Captcha);
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->verification().captcha->text() == "715302"; }, 15000));
    EXPECT_EQ(captchaBtn->text(), winText("retry in %1s").arg(45));
    EXPECT_EQ(window->countdownSeconds(), 45);
    EXPECT_TRUE(window->countdownTimer()->isActive());
    EXPECT_EQ(window->countdownTimer()->interval(), 1000);
    // Calling the tick directly avoids waiting a real second: 45 becomes 44.
    window->onCountDown();
    EXPECT_EQ(window->countdownSeconds(), 44);
    EXPECT_EQ(captchaBtn->text(), winText("retry in %1s").arg(44));

    // The picker is rebuilt meanwhile (a device may no longer be lent): its
    // ticks are gone, yet "OK" lends what passed the pre-check.
    StandIn::DeviceRow lentNow { "d2", "Phone 2" };
    lentNow.lentOut = true;
    world.setOwn({ { "d1", "Phone 1" }, lentNow, { "d3", "Phone 3" }, { "d4", "Phone 4" } });
    ASSERT_TRUE(reload().result.success);
    ASSERT_TRUE(window->deviceList()->checkedItems().isEmpty());
    click(window->verification().okButton);
    ASSERT_TRUE(waitCalls(Route::Accredit, 1));
    const auto sent = services.calls(Route::Accredit)[0].body;
    EXPECT_EQ(sent["phone"], "13912345678");
    EXPECT_EQ(sent["hours"], 48);
    EXPECT_EQ(sent["captcha"], "715302");
    // The ids match the pre-check even though the picker is now empty.
    EXPECT_EQ(idsOf(sent["device_ids"]), (std::vector<std::string> { "d1", "d3" }));

    // Success shows a confirm dialog rather than a toast. Accepting it closes the window.
    ASSERT_TRUE(TestEnv::waitFor([] { return ViewTest::visibleConfirmDialog() != nullptr; }, 15000));
    EXPECT_TRUE(toasts().empty());
    QPointer<DeviceAccreditWindow> alive(window);
    ViewTest::visibleConfirmDialog()->accept();
    ViewTest::flushDeletes();
    // The QPointer is null once the window is deleted. Otherwise the window must at least be
    // hidden.
    EXPECT_TRUE(!alive || !alive->isVisible());

    // Analytics are posted asynchronously. Each action must show up once.
    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return behavior("empower_finish_confirm").size() == 1 && behavior("empower_first_confirm").size() == 1; },
        15000));
    const json first = behavior("empower_first_confirm")[0]["extra_data"];
    // number counts the pre-checked devices, d1 and d3.
    EXPECT_EQ(first["number"], 2);
    EXPECT_EQ(first["devices"], json({ "d1", "d3" }));
}

TEST_F(LendingWindowTest, ServerRefusalsShowTheirMessage)
{
    // The toast shows the last message given to fail, not "busy". It has the failure look.
    services.fail(Route::AccreditPrecheck, 400, 40010, "busy", "对方账号不可用");
    fill({ "d2" }, "13912345678", "24");
    click(window->start().nextButton);
    bool success = true;
    EXPECT_TRUE(waitToast(QString::fromUtf8("对方账号不可用"), &success));
    EXPECT_FALSE(success);
    EXPECT_EQ(window->pages()->currentIndex(), 0);

    closePopups();
    // The fields still hold d2, the phone and 24, so the next click passes the pre-check.
    services.succeed(Route::AccreditPrecheck);
    services.fail(Route::Accredit, 400, 40011, "code", "验证码错误");
    click(window->start().nextButton);
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->pages()->currentIndex() == 1; }, 15000));
    window->verification().captcha->setText("1");
    click(window->verification().okButton);
    EXPECT_TRUE(waitToast(QString::fromUtf8("验证码错误"), &success));
    EXPECT_FALSE(success);
    // A refused lend shows no confirm dialog.
    EXPECT_EQ(ViewTest::visibleConfirmDialog(), nullptr);
}

class LendingManagementTest : public LendingWindowTest {
protected:
    const DeviceAccreditWindow::Side& own() const { return window->side(true); }
    const DeviceAccreditWindow::Side& received() const { return window->side(false); }

    void openManagement() { click(window->start().secondTab); }

    // Ready means exactly n rows and no load under way.
    bool waitOrders(const DeviceAccreditWindow::Side& side, int n)
    {
        return TestEnv::waitFor([&] { return side.orders->items().size() == n && !side.orders->loading(); }, 15000);
    }
};

TEST_F(LendingManagementTest, OrderListsPageBothWays)
{
    // 25 own orders and 2 received ones. The first page is 20 long.
    services.setOrders(true, orders(25));
    services.setOrders(false, orders(2, 500));
    openManagement();
    EXPECT_FALSE(window->start().nextButton->isVisibleTo(window));
    ASSERT_TRUE(waitOrders(own(), 20));
    ASSERT_TRUE(waitOrders(received(), 2));
    const auto first = services.calls(Route::AccreditOrders)[0];
    EXPECT_EQ(first.param("page"), "0");
    EXPECT_EQ(first.param("per_page"), "20");

    scrollToBottom(own().orders->scrollArea());
    ASSERT_TRUE(waitOrders(own(), 25));
    scrollToBottom(own().orders->scrollArea());
    ASSERT_TRUE(TestEnv::waitFor([&] { return own().orders->noMore(); }, 15000));
    scrollToBottom(own().orders->scrollArea());
    TestEnv::drain();
    // Three calls: page 0 (20 rows), page 1 (5 rows), and page 2, which is empty and sets noMore.
    // The short page 1 did not end the list, and the last scroll sends nothing.
    EXPECT_EQ(services.calls(Route::AccreditOrders).size(), 3u);

    // Entering the page again reloads both lists from the first page.
    click(window->start().firstTab);
    EXPECT_TRUE(window->start().nextButton->isVisibleTo(window));
    openManagement();
    // The fourth call is the own list's reload from page 0.
    ASSERT_TRUE(TestEnv::waitFor([&] { return services.calls(Route::AccreditOrders).size() == 4u; }, 15000));
    ASSERT_TRUE(waitOrders(own(), 20));
    ASSERT_TRUE(waitOrders(received(), 2));

    // Switching the tab asks for the first page again, which the filled list drops.
    click(received().tab);
    // Three received-list calls: the first opening, the second opening and the tab switch. The
    // list still holds 2 rows.
    ASSERT_TRUE(waitCalls(Route::AccreditedOrders, 3));
    ASSERT_TRUE(waitOrders(received(), 2));
}

TEST_F(LendingManagementTest, EmptyListsShowTheEmptyLabel)
{
    openManagement();
    ASSERT_TRUE(TestEnv::waitFor([&] { return own().orders->noMore() && received().orders->noMore(); }, 15000));
    EXPECT_TRUE(own().orders->emptyLabel()->isVisibleTo(own().orders));
    EXPECT_TRUE(received().orders->emptyLabel()->isVisibleTo(received().orders));
}

TEST_F(LendingManagementTest, StalePageAndSecondLoadAreDropped)
{
    services.setOrders(true, orders(3, 100));
    services.hold(Route::AccreditOrders);
    openManagement();
    ASSERT_TRUE(waitHeld(Route::AccreditOrders, 1));
    // A second opening sends a new first-page request while the first one is still held.
    services.setOrders(true, orders(2, 200));
    click(window->start().firstTab);
    openManagement();
    ASSERT_TRUE(waitHeld(Route::AccreditOrders, 2));
    // The newer answer (AC-200, AC-201) is applied first. Releasing the older one afterwards must
    // change nothing.
    services.releaseNewest(Route::AccreditOrders);
    ASSERT_TRUE(waitOrders(own(), 2));
    services.release(Route::AccreditOrders);
    TestEnv::drain();
    ASSERT_EQ(own().orders->items().size(), 2);
    EXPECT_EQ(own().orders->items()[0]->record().order_no, "AC-200");

    // A scroll while the next page is under way asks for nothing more.
    services.setOrders(true, orders(45));
    click(window->start().firstTab);
    openManagement();
    ASSERT_TRUE(waitOrders(own(), 20));
    // Counts calls before the held next page, so exactly one more call is expected.
    const size_t before = services.calls(Route::AccreditOrders).size();
    services.hold(Route::AccreditOrders);
    scrollToBottom(own().orders->scrollArea());
    ASSERT_TRUE(waitHeld(Route::AccreditOrders, 1));
    // This scroll comes while page 1 is held, so it must not send another request.
    scrollToBottom(own().orders->scrollArea());
    services.release(Route::AccreditOrders);
    // 40 rows are the first page plus one page of 20.
    ASSERT_TRUE(waitOrders(own(), 40));
    TestEnv::drain();
    EXPECT_EQ(services.calls(Route::AccreditOrders).size(), before + 1);
}

// A tab switch asks for the first page again without marking the list as
// loading: a refused answer leaves the list free to page on.
TEST_F(LendingManagementTest, TabSwitchAsksTheFirstPageWithoutMarkingTheList)
{
    services.setOrders(true, orders(45));
    openManagement();
    ASSERT_TRUE(waitOrders(own(), 20));
    // The other list's first page, asked as the window opened, is in.
    ASSERT_TRUE(waitCalls(Route::AccreditedOrders, 1));
    // Waits for the received list's first load, so its loading flag starts out clear.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !received().orders->loading(); }, TestEnv::kArrivalMs));

    // The own list's next request will be refused.
    services.fail(Route::AccreditOrders, 400, 40030, "down", "服务繁忙");
    click(received().tab);
    ASSERT_TRUE(waitCalls(Route::AccreditedOrders, 2));
    EXPECT_FALSE(received().orders->loading());
    click(own().tab);
    EXPECT_FALSE(own().orders->loading());
    // The tab switch asks for page 0 again.
    ASSERT_TRUE(waitCalls(Route::AccreditOrders, 2));
    EXPECT_EQ(services.calls(Route::AccreditOrders)[1].param("page"), "0");
    // The refusal shows its message, and the 20 rows already loaded stay.
    EXPECT_TRUE(waitToast(QString::fromUtf8("服务繁忙")));
    EXPECT_FALSE(own().orders->loading());
    ASSERT_EQ(own().orders->items().size(), 20);

    services.succeed(Route::AccreditOrders);
    scrollToBottom(own().orders->scrollArea());
    ASSERT_TRUE(waitOrders(own(), 40));
    // Paging resumes at page 1, so the refused page-0 request did not reset the list.
    EXPECT_EQ(services.calls(Route::AccreditOrders)[2].param("page"), "1");
}

// Times of a lent device from the server that do not fit the arithmetic of
// now plus seconds, or seconds times 1000: the longest time left is far ahead,
// and a moment beyond any date shows no date (before, both wrapped: "N/A" and
// a date at 1970).
TEST(LendingRecordTimes, FarTimesDoNotWrap)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* name;
        int64_t left, end;
        QString shown; // empty: the "Left Time" of a far end
    };
    // A null expected text means the far-end "Left Time" check. QString("") is empty but not null,
    // so it selects the exact-match branch: an empty label.
    const Case cases[] = {
        { "longest time left", kMax, 0, QString() },
        { "nearly the longest", kMax - 1000, 0, QString() },
        { "ended beyond any date", 0, kMax, QString("") },
        { "ended before any date", 0, std::numeric_limits<int64_t>::min(), QString("") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommonDataType::AccreditRecord record;
        record.id = "r";
        record.left_time = c.left;
        record.end_time = c.end;
        // Built in lender mode so the row shows its time label.
        AccreditDeviceRecordItem item(record, AccreditMode::Lender);
        const QString text = item.timeLabel()->text();
        if (c.shown.isNull()) {
            // The far time left must show this large figure rather than a wrapped value.
            EXPECT_TRUE(text.contains("1067519911")) << text.toStdString();
        } else {
            EXPECT_EQ(text, c.shown);
        }
    }
}

TEST_F(LendingManagementTest, OrderDevicesShowTheirStateAndCancel)
{
    services.setOrders(true, json::array({ order(1) }));
    services.setOrders(false, json::array({ order(2) }));
    const json ownDevices = json::array({ device("r1", "dA", false, 7200), device("r2", "dB", true, 3600),
                                          device("r3", "dC", false, 0) });
    // AC-1's header returns an empty order number. dA is running, dB is cancelled, and dC has 0
    // seconds left.
    services.setOrderDevices(true, "AC-1", orderSummary("", 3), ownDevices);
    services.setOrderDevices(false, "AC-2", orderSummary("AC-2", 1),
                             json::array({ device("r9", "dZ", false, 7200) }));
    openManagement();
    ASSERT_TRUE(waitOrders(own(), 1));
    // The detail button switches the side's stack to the device page.
    own().orders->items()[0]->findChild<UxDefaultButton*>("recordDetail")->click();
    EXPECT_EQ(own().stack->currentIndex(), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return own().devices->items().size() == 3; }, 15000));
    EXPECT_EQ(own().devices->order().order_no, "AC-1") << "an order number that came back empty is the one asked for";
    EXPECT_EQ(services.calls(Route::AccreditRecords)[0].param("order_no"), "AC-1");
    EXPECT_TRUE(own().devices->findChild<AccreditOrderInfoItem*>());

    struct Expect {
        const char* text;
        bool enabled;
    };
    // dB and dC both show "Canceled" and are disabled, whether they were cancelled or ran out of
    // time.
    const Expect expected[] = { { "Cancel Accredit", true }, { "Canceled", false }, { "Canceled", false } };
    for (int i = 0; i < 3; ++i) {
        AccreditDeviceRecordItem* item = own().devices->items()[i];
        EXPECT_EQ(item->stateButton()->text(), itemText(expected[i].text)) << i;
        EXPECT_EQ(item->stateButton()->isEnabled(), expected[i].enabled) << i;
    }
    // Only the first four characters of the translated text are compared, because %1 is filled
    // with the time.
    EXPECT_TRUE(own().devices->items()[0]->timeLabel()->text().startsWith(itemText("Left Time %1").left(4)));
    const QLabel* name = own().devices->items()[0]->findChild<QLabel*>("tag");
    EXPECT_EQ(name->text(), "Lent <i>dA</i>");
    // Plain text format shows the markup in the name literally.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);

    // Taking a device back is sent at once, without a question. Every toast
    // of the lending flow has the failure look, the success message too.
    own().devices->items()[0]->stateButton()->click();
    EXPECT_EQ(ViewTest::visibleConfirmDialog(), nullptr);
    bool success = true;
    EXPECT_TRUE(waitToast(vmText("Cancel accredit success"), &success));
    EXPECT_FALSE(success);
    // The cancel request carries the record id, not the device id.
    EXPECT_EQ(services.calls(Route::AccreditCancel)[0].body["accredit_record_id"], "r1");
    closePopups();
    services.fail(Route::AccreditCancel, 400, 40020, "x", "无法取消");
    // The same row can be clicked again. This time the refusal's message is shown.
    own().devices->items()[0]->stateButton()->click();
    success = true;
    EXPECT_TRUE(waitToast(QString::fromUtf8("无法取消"), &success));
    EXPECT_FALSE(success);

    // A change of a listed device reloads the visible list from page 0.
    const size_t before = services.calls(Route::AccreditRecords).size();
    // An update for dB, which is in the list, reloads it. An id not in the list sends nothing.
    emit devices->sigOneDeviceUpdated("dB");
    ASSERT_TRUE(waitCalls(Route::AccreditRecords, before + 1));
    emit devices->sigOneDeviceUpdated("unlisted");
    TestEnv::drain();
    EXPECT_EQ(services.calls(Route::AccreditRecords).size(), before + 1);

    // The receiving side shows a running loan as "Accrediting", never cancellable.
    click(received().tab);
    ASSERT_TRUE(waitOrders(received(), 1));
    received().orders->items()[0]->findChild<UxDefaultButton*>("recordDetail")->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return received().devices->items().size() == 1; }, 15000));
    EXPECT_EQ(received().devices->items()[0]->stateButton()->text(), itemText("Accrediting"));
    EXPECT_FALSE(received().devices->items()[0]->stateButton()->isEnabled());
    // Back returns the received side to its order list.
    click(received().back);
    EXPECT_EQ(received().stack->currentIndex(), 0);
}

TEST_F(LendingManagementTest, CancellingAnOrderCancelsEachDevice)
{
    services.setOrderDevices(true, "AC-7", orderSummary("AC-7", 3),
                             json::array({ device("r1", "dA", false, 7200), device("r2", "dB", false, 7200),
                                           device("r3", "dC", true, 0) }));
    // AC-0's header counts 0 devices and it has no records.
    services.setOrderDevices(true, "AC-0", orderSummary("AC-0", 0), json::array());
    // Sent at once, without a question.
    emit own().orders->sigCancelOrder("AC-7");
    emit own().orders->sigCancelOrder("AC-0");
    EXPECT_EQ(ViewTest::visibleConfirmDialog(), nullptr);
    // Cancelling an order cancels each of its records, including r3, which is already cancelled.
    ASSERT_TRUE(waitCalls(Route::AccreditCancel, 3));
    const auto queries = services.calls(Route::AccreditRecords);
    ASSERT_EQ(queries.size(), 3u);
    std::vector<std::string> perPage;
    for (const auto& q : queries)
        perPage.push_back(q.param("order_no") + ":" + q.param("per_page"));
    // The two orders' queries may interleave, so they are sorted before comparing. AC-7 is asked
    // with per_page 0 and then with its count of 3. AC-0, counting 0, is asked only once.
    std::sort(perPage.begin(), perPage.end());
    EXPECT_EQ(perPage, (std::vector<std::string> { "AC-0:0", "AC-7:0", "AC-7:3" }));
    std::vector<std::string> cancelled;
    for (const auto& c : services.calls(Route::AccreditCancel))
        cancelled.push_back(c.body["accredit_record_id"]);
    EXPECT_EQ(cancelled, (std::vector<std::string> { "r1", "r2", "r3" }));
}


TEST_F(LendingManagementTest, ClosingTheWindowLetsAPendingOrderCancellationFinish)
{
    const json devices = json::array({ device("r1", "dA", false, 7200), device("r2", "dB", false, 7200),
                                       device("r3", "dC", false, 7200) });
    services.setOrderDevices(true, "AC-9", orderSummary("AC-9", 3), devices);
    emit own().orders->sigCancelOrder("AC-9");
    // Waits for the first cancellation, so the other two are still pending when the window closes.
    ASSERT_TRUE(waitCalls(Route::AccreditCancel, 1));
    QPointer<DeviceAccreditWindow> alive(window);
    window->close();
    ViewTest::flushDeletes();
    // The window must really be deleted, not just hidden.
    ASSERT_TRUE(alive.isNull());
    EXPECT_TRUE(waitCalls(Route::AccreditCancel, 3)) << "the delayed cancellations outlive the window";
}

}
