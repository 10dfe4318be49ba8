// Renewal by code against the stand-in: the device selection step (renewal
// type, group and days filters, list limit, select-all, the 100-device cap),
// the code step with mixed batches, and the block by a chosen device that
// expires on the way.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest/QTest>

#include "RedeemCenterAddNewView.h"
#include "BidiText.h"
#include "RedeemCenterRenewalInputRedeemCodeView.h"
#include "RedeemCenterRenewalSelectDeviceView.h"
#include "RedeemCenterRenewalView.h"
#include "RedeemCenterWindow.h"
#include "RedeemCodeTextEdit.h"
#include "TestEnv.h"
#include "ViewTypes.h"
#include "ZorViewManagerImpl.h"
#include "test_redeem_pages_fixture.h"

using nlohmann::json;
using namespace RedeemPages;

namespace {

// Translation contexts for tr(). The expected texts go through the same translation as the page's
// own texts, so the checks hold whatever translation is loaded.
const char kSelect[] = "RedeemCenterRenewalSelectDeviceView";
const char kSelectVM[] = "RedeemCenterRenewalSelectDeviceViewModel";
const char kCodeVM[] = "RedeemCenterRenewalInputRedeemCodeViewModel";
const char kExpiredText[]
    = "Some of the selected devices have expired, please go back to the previous step to select again";

// page, select and code stay null until openPage() sets them. Every helper below except nextStep's
// callers in the last test relies on openPage() having run first.
class RedeemRenewalTest : public Fixture {
protected:
    // Opens the page and chooses its tab, as the redeem centre does.
    void openPage()
    {
        // open() keeps the host window in hosts, so TearDown deletes it even when an assertion
        // ends the test early.
        page = open<RedeemCenterRenewalView>();
        select = page->selectStep();
        code = page->codeStep();
        // The request count is taken before reset(), so the wait can tell a new recharges-list
        // request from an earlier one. The wait also needs both renewal types from SetUp
        // ("Standard" and "Pro") to be in the type choice, which shows that the answer was taken
        // in and not just sent.
        const size_t lists = server.requestsTo(kRechargesPath).size();
        page->reset();
        ASSERT_TRUE(TestEnv::waitFor(
            [&] { return server.requestsTo(kRechargesPath).size() > lists && select->typeChoice()->count() == 2; },
            15000));
        // Once the list is in, the host's loading overlay must be gone. A page that leaves it up
        // fails here.
        ASSERT_FALSE(hostOf(page)->loadingWindow());
    }

    // type is an index into the type choice: 0 is Standard and 1 is Pro, in the order SetUp sells
    // them. group is looked up by item data, not by text. Each call sets all four fields, so
    // nothing is left over from the previous case.
    void filter(int type, const char* group, const QString& days, const QString& limit)
    {
        select->typeChoice()->setCurrentIndex(type);
        select->groupChoice()->setCurrentIndex(select->groupChoice()->findData(QString::fromLatin1(group)));
        select->daysField()->setText(days);
        select->limitField()->setText(limit);
    }

    // Ids come in the order of items(), which includes entries laid out but not visible. The
    // 100-device test shows that items() holds more than are shown.
    std::vector<std::string> listed() const
    {
        std::vector<std::string> ids;
        for (auto* item : select->items())
            ids.push_back(item->deviceId());
        return ids;
    }
    static std::set<std::string> asSet(const std::vector<std::string>& v) { return { v.begin(), v.end() }; }

    // A real mouse press rather than setChecked(), so the box's clicked handlers run as they would
    // for a user. The point is 7 pixels in, at half the box's height.
    static void click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2)); }
    // Clicks every entry with this id. A second call on the same id unticks it, which the
    // select-all test relies on.
    void tick(const std::string& id)
    {
        for (auto* item : select->items()) {
            if (item->deviceId() == id)
                click(item->checkBox());
        }
    }
    QString countText() const { return select->countLabel()->text(); }
    // The expected count label, built through the same translation as the view's.
    static QString countOf(int n) { return tr(kSelect, "Devices in selection: %1").arg(n); }

    // A plain click on the step's Next button. Whether the step changes is checked by the caller.
    void nextStep() { QTest::mouseClick(select->nextButton(), Qt::LeftButton); }

    // Ticks the devices and goes on to the code step.
    void choose(const std::vector<std::string>& ids)
    {
        for (const auto& id : ids)
            tick(id);
        nextStep();
        ASSERT_EQ(page->steps()->currentIndex(), 1);
    }

    // Enters the codes, presses OK and waits for the answer to be shown.
    json renew(const QString& codes)
    {
        // Counting renewal requests first lets the wait see this press's request. The second wait,
        // for the overlay to close, means the answer has been handled. If no request came, an
        // empty json is returned, so comparisons fail instead of reading past the end.
        const size_t before = server.requestsTo(kRenewPath).size();
        code->editor()->setPlainText(codes);
        QTest::mouseClick(code->okButton(), Qt::LeftButton);
        EXPECT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kRenewPath).size() > before; }, 15000));
        EXPECT_TRUE(TestEnv::waitFor([&] { return !hostOf(page)->loadingWindow(); }, 15000));
        const auto sent = server.requestsTo(kRenewPath);
        return sent.size() > before ? sent.back().json() : json();
    }

    // Pushes the expiry of an own device and waits until the device model
    // has taken it (it reloads the list then).
    void pushExpired(const std::string& id)
    {
        // The reload count taken before the push shows that the device model reloaded in reaction
        // to it. drain() then runs the pending work, so the views have reacted by the time the
        // helper returns.
        const size_t reloads = server.requestsTo(kDevicesPath).size();
        ASSERT_EQ(server.push("device_expired", { { "device_ids", { id } } }), 1);
        ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kDevicesPath).size() > reloads; }, 15000));
        TestEnv::drain();
    }

    long long expiryOf(const std::string& id) const
    {
        // The expiry, cast to long long for arithmetic in whole seconds against kDay.
        return static_cast<long long>(devices->deviceById(id).expire_time);
    }

    RedeemCenterRenewalView* page = nullptr;
    RedeemCenterRenewalSelectDeviceView* select = nullptr;
    RedeemCenterRenewalInputRedeemCodeView* code = nullptr;
};

// Seconds in a day.
const long long kDay = 86400;

}

TEST_F(RedeemRenewalTest, SelectionStepFiltersByTypeGroupAndDaysLeft)
{
    // Own standard devices: s1 has 2d23h left, s2 3d1h, s3 10h, and s4 40 days in an unknown group
    // "gone" with a markup name. p1 is pro, and "lent" is lent in, so it is never in the own
    // listing.
    setDevices({ { "s1", "prt-std", 2 * kDay + 23 * 3600, "g1" },
                 { "s2", "prt-std", 3 * kDay + 3600, "g2" },
                 { "s3", "prt-std", 10 * 3600, "" },
                 { "s4", "prt-std", 40 * kDay, "gone", false, "<b>A&B</b>" },
                 { "p1", "prt-pro", 5 * kDay, "g1" },
                 { "lent", "prt-std", 5 * kDay, "g1", true } });
    openPage();
    EXPECT_EQ(select->typeChoice()->itemText(0), "Standard");
    EXPECT_EQ(select->typeChoice()->itemText(1), "Pro");
    // The server's groups, in its order, after "My Devices".
    ASSERT_EQ(select->groupChoice()->count(), 4);
    EXPECT_EQ(select->groupChoice()->itemText(0), tr(kSelect, "My Devices"));
    EXPECT_EQ(select->groupChoice()->itemText(1), "Work");
    EXPECT_EQ(select->groupChoice()->itemData(3).toString(), "no_group");

    struct Case {
        const char* what;
        int type;
        const char* group;
        const char* days;
        const char* limit;
        std::set<std::string> ids;
    };
    // The days case, traced: s1 has 2*86400+82800 = 255600 s, which is 2 whole days, and s3 has 0,
    // so both are under 3. s2 has 3 whole days and s4 has 40, so both are left out. s4's unknown
    // group counts as no group, like s3's empty one.
    const std::vector<Case> cases = {
        { "every own device of the type", 0, "group_id_all_devices", "", "", { "s1", "s2", "s3", "s4" } },
        { "the other type", 1, "group_id_all_devices", "", "", { "p1" } },
        { "one group", 0, "g1", "", "", { "s1" } },
        { "no group: none or an unknown one", 0, "no_group", "", "", { "s3", "s4" } },
        { "fewer than 3 whole days left", 0, "group_id_all_devices", "3", "", { "s1", "s3" } },
        { "days 0 is no filter", 0, "group_id_all_devices", "0", "", { "s1", "s2", "s3", "s4" } },
        { "limit 0 is no limit", 0, "group_id_all_devices", "", "0", { "s1", "s2", "s3", "s4" } },
        { "nothing matches", 1, "g2", "", "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        filter(c.type, c.group, c.days, c.limit);
        EXPECT_EQ(asSet(listed()), c.ids);
        // The select-all box shows only over a non-empty list, and the noDeviceLbl label exists
        // only when the list is empty. Filtering ticks nothing, so the count stays at 0.
        EXPECT_EQ(select->selectAllBox()->isVisibleTo(select), !c.ids.empty());
        auto* none = select->findChild<QLabel*>("noDeviceLbl");
        EXPECT_EQ(none != nullptr, c.ids.empty());
        EXPECT_EQ(countText(), countOf(0));
    }

    // The limit keeps the first entries of the list.
    filter(0, "group_id_all_devices", "", "");
    const auto all = listed();
    filter(0, "group_id_all_devices", "", "2");
    EXPECT_EQ(listed(), std::vector<std::string>(all.begin(), all.begin() + 2));

    // A name is text: no markup, no shortcut mark.
    filter(0, "no_group", "", "");
    for (auto* item : select->items()) {
        if (item->deviceId() == "s4") {
            EXPECT_EQ(item->checkBox()->text(), "<b>A&&B</b>");
        }
    }
}

TEST_F(RedeemRenewalTest, TicksSelectAllAndNextStepHandOnTheSelection)
{
    // p1 is pro, so the Standard tab lists only s1 to s3.
    setDevices({ { "s1" }, { "s2" }, { "s3" }, { "p1", "prt-pro" } });
    openPage();
    ASSERT_EQ(asSet(listed()), (std::set<std::string> { "s1", "s2", "s3" }));

    // Next with nothing ticked shows a toast and stays at step 0. The toast is checked at once,
    // with no wait.
    nextStep();
    EXPECT_TRUE(ViewTest::toastTexts().contains(tr(kSelectVM, "Please select the device first")));
    EXPECT_EQ(page->steps()->currentIndex(), 0);

    // s2 is ticked first on purpose, so that list order can later be told apart from tick order.
    tick("s2");
    EXPECT_EQ(countText(), countOf(1));
    EXPECT_FALSE(select->selectAllBox()->isChecked());
    tick("s1");
    tick("s3");
    // Select-all follows the ticks: it is checked when all three are ticked one by one, and
    // cleared again as soon as s1 is unticked.
    EXPECT_TRUE(select->selectAllBox()->isChecked()) << "every entry ticked one by one";
    tick("s1");
    EXPECT_FALSE(select->selectAllBox()->isChecked());
    EXPECT_EQ(countText(), countOf(2));
    // Select-all toggles the whole list: 2 ticked becomes 3, then 0, then 3 again for the next
    // step.
    click(select->selectAllBox());
    EXPECT_EQ(countText(), countOf(3));
    click(select->selectAllBox());
    EXPECT_EQ(countText(), countOf(0));
    click(select->selectAllBox());

    nextStep();
    ASSERT_EQ(page->steps()->currentIndex(), 1);
    // The type name is bidi-isolated in the label, and the count is 3.
    EXPECT_EQ(code->selectionLabel()->text(),
              tr("RedeemCenterRenewalInputRedeemCodeView", "Selected Device:%1 - Selected Count:%2")
                  .arg(Util::bidiIsolated("Standard"), QString::number(3)));
    // The view model holds s1, s2, s3 in list order, although s2 was ticked first.
    EXPECT_EQ(code->viewModel()->deviceIds(), listed()) << "in list order";
    EXPECT_EQ(code->viewModel()->mobileType(), "standard");

    // Back and forth keeps the codes; the tab choice starts over.
    code->editor()->setPlainText("TXREN-STD-30A");
    QTest::mouseClick(code->backButton(), Qt::LeftButton);
    EXPECT_EQ(page->steps()->currentIndex(), 0);
    EXPECT_EQ(countText(), countOf(3)) << "the ticks stay";
    // Switching to Pro and clicking select-all hands on only p1. The standard ticks kept on the
    // other type do not go with it.
    select->typeChoice()->setCurrentIndex(1);
    click(select->selectAllBox());
    nextStep();
    ASSERT_EQ(page->steps()->currentIndex(), 1);
    EXPECT_EQ(code->viewModel()->deviceIds(), std::vector<std::string> { "p1" });
    EXPECT_EQ(code->viewModel()->mobileType(), "pro");
    // The typed code survives both step changes and the type switch.
    EXPECT_EQ(code->editor()->toPlainText(), "TXREN-STD-30A");
    // reset() goes back to step 0 and asks for the recharges list exactly once more.
    const size_t lists = server.requestsTo(kRechargesPath).size();
    page->reset();
    EXPECT_EQ(page->steps()->currentIndex(), 0);
    EXPECT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kRechargesPath).size() == lists + 1; }, 15000));
}

TEST_F(RedeemRenewalTest, AtMostOneHundredDevicesGoIntoOneRenewal)
{
    // 2500 standard devices, so that select-all ticks far past both the shown count and the
    // 100-device cap.
    std::vector<Device> many;
    for (int i = 0; i < 2500; ++i)
        many.push_back({ "d" + std::to_string(i) });
    setDevices(many);
    openPage();
    ASSERT_EQ(select->items().size(), 2500u);
    // Without this turn the freshly added entries would not yet report as visible.
    QCoreApplication::processEvents(); // a layout shows its new widgets on the next turn
    const auto items = select->items();
    const auto shown = std::count_if(items.begin(), items.end(), [&](auto* i) { return i->isVisibleTo(select); });
    // All 2500 entries exist, but only kMaxShown of them are visible.
    EXPECT_EQ(shown, RedeemCenterRenewalSelectDeviceView::kMaxShown);
    click(select->selectAllBox());
    EXPECT_EQ(countText(), countOf(2500)) << "hidden entries are ticked too";
    EXPECT_EQ(select->checkedDeviceIds().size(), 2500u);

    struct Case {
        const char* limit;
        bool passes;
    };
    // With no limit, 2500 ticked is refused. With a limit of 101, select-all is clicked once more
    // for the limited list, and 101 is still over 100. With a limit of 100, it passes. The toasts
    // are closed before each press, so the check sees only this press's toast.
    for (const Case& c : { Case { "", false }, Case { "101", false }, Case { "100", true } }) {
        SCOPED_TRACE(c.limit);
        if (*c.limit) {
            select->limitField()->setText(c.limit);
            click(select->selectAllBox());
        }
        closeToasts();
        nextStep();
        EXPECT_EQ(page->steps()->currentIndex(), c.passes ? 1 : 0);
        EXPECT_EQ(ViewTest::toastTexts().contains(tr(kSelectVM, "Up to %1 devices can be selected").arg(100)),
                  !c.passes);
    }
    // The code step received exactly the 100 devices of the passing case.
    EXPECT_EQ(code->viewModel()->deviceIds().size(), 100u);

    // A typed limit past the list's size is used as that size.
    select->limitField()->setText("99999");
    EXPECT_EQ(select->items().size(), 2000u);
}

TEST_F(RedeemRenewalTest, MixedBatchRenewsTheGoodCodesAndMarksTheRest)
{
    // Three standard devices with 5, 6 and 7 days left.
    setDevices({ { "s1", "prt-std", 5 * kDay }, { "s2", "prt-std", 6 * kDay }, { "s3", "prt-std", 7 * kDay } });
    openPage();
    // The list order is read from the page rather than assumed.
    const auto order = listed();
    ASSERT_EQ(order.size(), 3u);
    const long long before0 = expiryOf(order[0]);
    const long long before1 = expiryOf(order[1]);
    choose({ order[0], order[1] });

    // Code i renews device i: the first is good, the second used.
    json body = renew("TXREN-STD-30A\nTXUSED-0001");
    // The body pairs the typed codes in order with the devices in list order. Two devices mean
    // merged is false.
    EXPECT_EQ(body, json({ { "codes", { "TXREN-STD-30A", "TXUSED-0001" } },
                           { "device_ids", { order[0], order[1] } },
                           { "mobile_type", "standard" },
                           { "merged", false } }));
    EXPECT_TRUE(toastShown(QStringLiteral("续费成功：1台设备")));
    EXPECT_EQ(code->editor()->codes(), QStringList({ "TXREN-STD-30A", "TXUSED-0001" })) << "the text stays";
    // The editor keeps all the text but marks only the used code as invalid.
    EXPECT_EQ(code->editor()->invalidCodes(), QStringList { "TXUSED-0001" });
    // The device list is reloaded: the renewed device has its new expiry,
    // and the selection step's list is rebuilt without ticks.
    EXPECT_TRUE(TestEnv::waitFor([&] { return expiryOf(order[0]) == before0 + 30 * kDay; }, 15000));
    EXPECT_EQ(expiryOf(order[1]), before1);
    // After the reload the ticks are gone, but the page stays on the code step.
    EXPECT_TRUE(TestEnv::waitFor([&] { return select->checkedDeviceIds().empty(); }, 15000));
    EXPECT_EQ(page->steps()->currentIndex(), 1);

    // Refused as a whole: the server's message, every code marked.
    closeToasts();
    body = renew("TXREN-PRO-30A\nTXEXPIRED-0001");
    EXPECT_TRUE(toastShown(QStringLiteral("兑换码无效")));
    // A refusal of the whole batch marks every code in it.
    EXPECT_EQ(code->editor()->invalidCodes(), QStringList({ "TXREN-PRO-30A", "TXEXPIRED-0001" }));

    // One device: merged, and the codes all go to it.
    closeToasts();
    QTest::mouseClick(code->backButton(), Qt::LeftButton);
    // The list was rebuilt without ticks, so order[2] goes alone.
    choose({ order[2] });
    const long long before2 = expiryOf(order[2]);
    body = renew("TXREN-STD-30B\nTXREN-STD-30C");
    EXPECT_EQ(body["merged"], true);
    EXPECT_EQ(body["device_ids"], json({ order[2] }));
    EXPECT_TRUE(toastShown(QStringLiteral("续费成功：1台设备")));
    EXPECT_TRUE(code->editor()->invalidCodes().isEmpty());
    // Two 30-day codes merged onto one device: before2 + 60*86400 = before2 + 5184000 s. No code
    // is marked.
    EXPECT_TRUE(TestEnv::waitFor([&] { return expiryOf(order[2]) == before2 + 60 * kDay; }, 15000));
}

TEST_F(RedeemRenewalTest, CodeStepWithoutCodesSendsNothing)
{
    setDevices({ { "s1" } });
    openPage();
    choose({ "s1" });
    // OK with an empty editor only shows a toast. The empty request list below shows that nothing
    // was sent.
    QTest::mouseClick(code->okButton(), Qt::LeftButton);
    EXPECT_TRUE(ViewTest::toastTexts().contains(tr("RedeemCenterRenewalInputRedeemCodeView", "Please input redeem code")));
    EXPECT_TRUE(server.requestsTo(kRenewPath).empty());
}

TEST_F(RedeemRenewalTest, AChosenDeviceThatExpiresBlocksTheRenewalUntilChosenAgain)
{
    setDevices({ { "s1" }, { "s2" }, { "s3" } });
    // The push channel is opened before the page, so the expiry pushes reach the device model.
    openPushChannel();
    openPage();
    choose({ "s1", "s2" });

    // Another device's expiry is none of this step's business.
    pushExpired("s3");
    EXPECT_FALSE(ViewTest::toastTexts().contains(tr(kCodeVM, kExpiredText)));
    EXPECT_FALSE(code->viewModel()->blockedByExpiry());

    pushExpired("s2");
    EXPECT_TRUE(toastShown(tr(kCodeVM, kExpiredText)));
    EXPECT_TRUE(code->viewModel()->blockedByExpiry());
    closeToasts();
    // Once only, however many expire.
    pushExpired("s1");
    EXPECT_FALSE(ViewTest::toastTexts().contains(tr(kCodeVM, kExpiredText)));

    // OK says it again and sends nothing.
    code->editor()->setPlainText("TXREN-STD-30A\nTXREN-STD-30B");
    // OK while blocked repeats the toast and sends no renewal.
    QTest::mouseClick(code->okButton(), Qt::LeftButton);
    EXPECT_TRUE(ViewTest::toastTexts().contains(tr(kCodeVM, kExpiredText)));
    EXPECT_TRUE(server.requestsTo(kRenewPath).empty());

    // Going back is not enough; choosing again is.
    closeToasts();
    QTest::mouseClick(code->backButton(), Qt::LeftButton);
    // Going back to the selection step leaves the block in place.
    ASSERT_TRUE(code->viewModel()->blockedByExpiry());
    // Choosing again clears the block, even with s1, which expired above, among the new choice.
    choose({ "s1", "s3" });
    EXPECT_FALSE(code->viewModel()->blockedByExpiry());
    const json body = renew("TXREN-STD-30A\nTXREN-STD-30B");
    EXPECT_EQ(body["device_ids"], json({ "s1", "s3" }));
    EXPECT_TRUE(toastShown(QStringLiteral("续费成功：2台设备")));
}

TEST_F(RedeemRenewalTest, TheRedeemCentreWindowHostsBothCodePages)
{
    setDevices({ { "s1", "prt-std", 2 * kDay }, { "s2", "prt-std", 9 * kDay, "g1" } });
    // Routing through the view manager opens the real redeem centre window, which findView then
    // returns.
    auto* manager = dynamic_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
    ASSERT_TRUE(manager);
    manager->Route(ViewType::RedeemCenter, {}, 0, false);
    auto* window = qobject_cast<RedeemCenterWindow*>(manager->findView(ViewType::RedeemCenter));
    ASSERT_TRUE(window);
    // Added to hosts so TearDown deletes it.
    hosts.push_back(window);
    // Screenshots go under the test root. mkpath creates the folder if it is missing.
    const QString folder = TestEnv::root() + "/screenshots";
    QDir().mkpath(folder);
    window->addNewView()->editor()->setPlainText("TXNEW-STD-30A\nTXUSED-0001");
    // One code is marked before the grab, so the shot shows the marked state.
    window->addNewView()->markInvalidCodes({ "TXUSED-0001" });
    window->grab().save(folder + "/redeem_center_add_new.png");

    QTest::mouseClick(window->tabs()->button(RedeemCenterWindow::RenewalTab), Qt::LeftButton);
    auto* renewal = window->renewalView();
    // Waits for both devices to be listed. The events turn after it lets the new entries show
    // before the grab.
    ASSERT_TRUE(TestEnv::waitFor([&] { return renewal->selectStep()->items().size() == 2; }, 15000));
    QCoreApplication::processEvents();
    window->grab().save(folder + "/redeem_center_renewal_select.png");

    click(renewal->selectStep()->selectAllBox());
    QTest::mouseClick(renewal->selectStep()->nextButton(), Qt::LeftButton);
    ASSERT_EQ(renewal->steps()->currentIndex(), 1);
    window->grab().save(folder + "/redeem_center_renewal_codes.png");

    // Choosing the tab again starts over at the first step.
    QTest::mouseClick(window->tabs()->button(RedeemCenterWindow::AddNewTab), Qt::LeftButton);
    // Leaving the tab and choosing it again brings the renewal page back to step 0.
    QTest::mouseClick(window->tabs()->button(RedeemCenterWindow::RenewalTab), Qt::LeftButton);
    EXPECT_EQ(renewal->steps()->currentIndex(), 0);
}
