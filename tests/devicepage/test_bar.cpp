// The device page's bar against the local operator stand-in: its controls,
// the batch menu following the server's display list, the device menu
// following the device-transfer switch, the signals of every entry, the
// windows it opens (or says are not there), the synchronous-operation switch
// and the analytics reports that reach the collector.
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../view/ViewTestSupport.h"
#include "AnalyticsRecords.h"
#include "BehaviorModel.h"
#include "CommonRespBatch.h"
#include "CustomizeSettingsModel.h"
#include "DeviceConnectionModel.h"
#include "DeviceMgnBarView.h"
#include "DeviceMgnBarViewModel.h"
#include "DeviceSelectionModel.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "ToastWindow.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorBaseWindow.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;
using Outlet = AnalyticsSettings::Outlet;

// Readable texts in failure messages.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Request path of the display list. Tests set its reply, clear and count the requests made to it,
// and wait until one has gone out before they treat a bar as settled.
const char kDisplayPath[] = "/api/v2/doruvidivaz/batch_operate_list";
// Path of the group-settings endpoint. The transfer-switch test answers only POST bodies whose
// "groups" array is exactly device_transfer, and waits for such a request before it opens the
// device menu.
const char kConfigPath[] = "/api/v1/group-customize-settings";
const char kBehaviorPath[] = "/logsink/behavior";

// Stands for the windows the bar opens, and for the main window above them.
class ProbeWindow : public ZorBaseWindow {
public:
    // Passes the open parameters to ZorBaseWindow unchanged, so a test can read back through
    // initParams() what the bar asked for. One class serves every view type the fixture registers.
    explicit ProbeWindow(OpenParams params)
        : ZorBaseWindow(std::move(params), false)
    {
    }
};

// Looks the source text up in the DeviceMgnBarView context, so expectations follow whatever
// catalogue is installed. With no translation, Qt returns the source text itself.
QString barText(const char* source)
{
    return QCoreApplication::translate("DeviceMgnBarView", source);
}

// Keeps the menu's own order, and includes actions without text, so comparing two lists checks
// order and count as well as the texts.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << a->text();
    return out;
}

// Translates each source text in the given order, for exact comparison with texts().
QStringList barTexts(std::initializer_list<const char*> sources)
{
    QStringList out;
    for (const char* s : sources)
        out << barText(s);
    return out;
}

// What the view model asks of its bar.
struct RecordingDelegate : DeviceMgnBarViewModel::Delegate {
    // Every call appends its value, so a test sees both how many calls the view model made and
    // with which values. An empty vector means no call.
    void setSyncOperateVisible(bool visible) override { sync.push_back(visible); }
    void setDeviceTransferEnabled(bool enabled) override { transfer.push_back(enabled); }
    // Ignored on purpose: the tests here check only visibility and the transfer switch.
    void setSyncOperationChecked(bool) override {}
    std::vector<bool> sync;
    std::vector<bool> transfer;
};

class Bar : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        for (bool production : { true, false }) {
            AnalyticsSettings::setUrl(Outlet::Behavior, production, server.baseUrl() + kBehaviorPath);
            AnalyticsSettings::setToken(Outlet::Behavior, production, std::string(128, 'B'));
            AnalyticsSettings::setSecret(production, "Rel3aseSecret16c");
        }
        // The implementation type is needed for registerFactory, findView, registry() and
        // closeAllViews. The assert stops the test if the application has no such manager.
        manager = std::static_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        ASSERT_TRUE(manager);
        // Each of these five types now builds a ProbeWindow, so opening a window needs no real
        // page, and tests can check its parent, modality and parameters.
        for (int type : { int(ViewType::Main), int(ViewType::IpAgentOp), int(ViewType::Adb),
                          int(ViewType::DeviceTransfer), int(ViewType::DeviceAccredit) })
            manager->registerFactory(type, [](const OpenParams& p) { return new ProbeWindow(p); });
        // A one-minute close interval keeps toasts open long enough for toastTexts() to read them
        // after a click. TearDown restores the default.
        ToastWindow::setCloseInterval(60000);
    }

    void TearDown() override
    {
        // Teardown order: the bar first, then every managed view, then stray top-level toasts and
        // menus, then a flush of deferred deletes. The next test therefore starts with none of
        // this test's widgets.
        bar.reset();
        manager->closeAllViews();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ToastWindow*>(w) || qobject_cast<QMenu*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        drain();
        for (bool production : { true, false }) {
            AnalyticsSettings::setUrl(Outlet::Behavior, production, "https://127.0.0.1:9");
            AnalyticsSettings::setToken(Outlet::Behavior, production, "");
        }
        StandInFixture::TearDown();
    }

    static void drain() { TestEnv::drain(); }

    // Replaces any earlier bar. The fixed 1100×48 size is what the layout test measures its
    // 20-pixel margins against.
    DeviceMgnBarView* makeBar()
    {
        bar = std::make_unique<DeviceMgnBarView>();
        bar->setFixedSize(1100, 48);
        bar->show();
        return bar.get();
    }

    // A bar whose display-list answer has arrived.
    DeviceMgnBarView* makeSettledBar()
    {
        makeBar();
        // First waits until the display-list request has been sent, then until the transfer switch
        // is cached. The drain lets the answers' handlers run before the caller opens a menu.
        EXPECT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kDisplayPath).empty(); }, 15000));
        EXPECT_TRUE(TestEnv::waitFor([&] { return configKnown(); }, 15000));
        drain();
        return bar.get();
    }

    static bool configKnown()
    {
        // True once the model has a non-empty cached value for device_transfer.switch. Tests below
        // rely on this cache lasting for the whole process, so they skip when it is already
        // filled.
        return !getModel<CustomizeSettingsModel>()->getCachedConfig({ "device_transfer", "switch" }).empty();
    }

    // Both look a child up by object name and return null when none has that name.
    QPushButton* button(const char* name) const { return bar->findChild<QPushButton*>(name); }
    QCheckBox* box(const char* name) const { return bar->findChild<QCheckBox*>(name); }

    // Clicks the button and hands back the menu it opened.
    QMenu* openMenu(const char* buttonName)
    {
        // No event loop turn when there is no menu to clear away, so that a
        // menu opened right after the bar comes before any server answer.
        const QList<QMenu*> old = bar->findChildren<QMenu*>();
        // Stale menus are closed and their deletion flushed, so the findChild below can only find
        // the menu this click opens.
        if (!old.isEmpty()) {
            for (QMenu* m : old)
                m->close();
            ViewTest::flushDeletes();
        }
        QTest::mouseClick(button(buttonName), Qt::LeftButton);
        // The menu is looked up as a child of the bar. When none is found, the expectation fails
        // and null is returned for the caller to assert on.
        QMenu* menu = bar->findChild<QMenu*>();
        EXPECT_TRUE(menu) << "no menu from " << buttonName;
        return menu;
    }

    // Opens the menu and chooses the entry with that source text.
    void choose(const char* buttonName, const char* entry)
    {
        QMenu* menu = openMenu(buttonName);
        ASSERT_TRUE(menu);
        // Entries are matched by translated text. trigger() stands in for a user's choice, and
        // closing the menu leaves nothing open for the next openMenu.
        for (QAction* a : menu->actions()) {
            if (a->text() == barText(entry)) {
                a->trigger();
                menu->close();
                return;
            }
        }
        // The failure message lists every text the menu did have, to show a missing or renamed
        // entry.
        FAIL() << "no entry " << entry << " in " << texts(menu).join(", ").toStdString();
    }

    size_t behaviorCount(const std::string& action) const
    {
        // Counts only the records whose action equals this name, as StandIn::analyticsRecords
        // parses them from what reached the behavior path.
        return StandIn::analyticsRecords(server, kBehaviorPath, action).size();
    }

    // Waits until the collector holds count records of the action.
    void expectReports(const std::string& action, size_t count)
    {
        drain();
        // Waits for at least count, then demands exactly count, so extra reports fail too. With
        // count 0 the wait passes at once and only the equality check matters.
        EXPECT_TRUE(TestEnv::waitFor([&] { return behaviorCount(action) >= count; }, 15000)) << action;
        EXPECT_EQ(behaviorCount(action), count) << action;
    }

    std::shared_ptr<ZorViewManagerImpl> manager;
    // Held by the fixture so TearDown can destroy the bar before the views and toasts close.
    std::unique_ptr<DeviceMgnBarView> bar;
};

// The batch entries offered whatever the display list says (read once the
// catalogue is installed).
QStringList alwaysBatchEntries()
{
    // The order matters, because menu checks compare whole lists. When launch and terminate are
    // offered, they come before these seven.
    return barTexts({ "Batch upload files", "Batch uninstall App", "Batch reboot phones", "Batch restore phones",
                      "Batch open root", "Batch close root", "Batch modify alias" });
}

}

// ---- layout -----------------------------------------------------------------

TEST_F(Bar, ControlsAtStart)
{
    // Built without waiting for the server, so these checks see the bar's state before any answer.
    makeBar();
    QCheckBox* selectAll = box("selectall");
    QCheckBox* sync = box("sync");
    ASSERT_TRUE(selectAll && sync);
    EXPECT_FALSE(selectAll->isChecked());
    EXPECT_FALSE(sync->isChecked());
    EXPECT_TRUE(sync->isHidden()) << "hidden until the server allows it";
    EXPECT_EQ(selectAll->text(), barText("Select All"));
    EXPECT_EQ(sync->text(), barText("Sync Operation"));

    const struct {
        const char* name;
        const char* text;
    } buttons[] = {
        { "batchmgn", "Batch Management" }, { "devicemgn", "Device Management" },
        { "ipAgent", "IP Agent" },          { "adbdebug", "ADB debugging" },
        { "thumbnailsize", "Mediumsize thumbnail" }, { "rotate", "Toggle orientation" },
    };
    // The list starts with the select-all box, so the loop after the buttons checks that seven
    // left edges strictly increase.
    std::vector<int> lefts { selectAll->geometry().left() };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        QPushButton* button = this->button(b.name);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), barText(b.text));
        EXPECT_EQ(button->height(), 28);
        EXPECT_EQ(button->metaObject()->className(), std::string("UxDefaultButton"));
        lefts.push_back(button->geometry().left());
    }
    for (size_t i = 1; i < lefts.size(); ++i)
        EXPECT_LT(lefts[i - 1], lefts[i]) << "left to right, control " << i;
    // Right margin: with a width of 1100 and a rotate right edge of 1079, the result is
    // 1100−1079−1 = 20, equal to the select-all box's left margin.
    EXPECT_EQ(bar->width() - button("rotate")->geometry().right() - 1, 20);
    EXPECT_EQ(selectAll->geometry().left(), 20);
    EXPECT_EQ(button("ipAgent")->geometry().left(), button("devicemgn")->geometry().right() + 1)
        << "IP Agent follows the device button directly";
    EXPECT_FALSE(button("batchmgn")->icon().isNull());
    // With right-to-left layout, the button draws its icon on the far side of its text.
    EXPECT_EQ(button("batchmgn")->layoutDirection(), Qt::RightToLeft);

    // A picture of the bar with its switch shown, for a person to look at.
    bar->setSyncOperateVisible(true);
    // Lets the layout take in the newly shown switch before the grab.
    QCoreApplication::processEvents();
    const QString folder = TestEnv::root() + "/screenshots";
    QDir().mkpath(folder);
    EXPECT_TRUE(bar->grab().save(folder + "/device_bar.png"));
}

// ---- batch menu and the display list -----------------------------------------

TEST_F(Bar, BatchMenuOffersLaunchAndTerminateOnlyOnceTheListHasThem)
{
    // launch and terminate are the expected leading entries, sync is whether the switch shows, and
    // asksAgain is whether opening the menu once more sends a new display-list request.
    struct Case {
        const char* what;
        json answer; // a JSON body, or null for a failed request
        bool launch, terminate, sync;
        bool asksAgain;
    };
    // Keys match only with exact letter case, as the mixed-case row shows. Only the empty and
    // failed rows expect a new request when the menu opens again.
    const Case cases[] = {
        { "all three keys", json { { "display", { "batch_start_app", "batch_stop_app", "sync_operate" } } }, true,
          true, true, false },
        { "terminate only", json { { "display", { "batch_stop_app" } } }, false, true, false, false },
        { "launch and switch", json { { "display", { "batch_start_app", "sync_operate" } } }, true, false, true,
          false },
        { "letter case differs", json { { "display", { "Batch_Start_App", "SYNC_OPERATE" } } }, false, false, false,
          false },
        { "empty list", json { { "display", json::array() } }, false, false, false, true },
        { "failed request", json(), false, false, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null answer becomes a 500 error reply; any other answer is served as the JSON body of
        // the display list.
        server.reply("GET", kDisplayPath,
                     c.answer.is_null() ? StandIn::Reply::error(500, 500, "busy") : StandIn::Reply::json(c.answer));
        // Cleared so that the counts below cover only this case's bar.
        server.clearRequests();
        makeBar();

        // Opened before the answer: only the entries that are always there.
        QMenu* first = openMenu("batchmgn");
        ASSERT_TRUE(first);
        EXPECT_EQ(texts(first), alwaysBatchEntries());
        first->close();
        // At least two display-list requests must have gone out before the answer is taken as
        // settled: one when the bar was made, one when the menu was opened early.
        ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kDisplayPath).size() >= 2; }, 15000));
        drain();

        EXPECT_EQ(!box("sync")->isHidden(), c.sync);
        // Taken just before the second opening, so asksAgain compares only the requests it causes.
        // A stored non-empty list causes none; an empty or failed one causes a new request.
        const size_t asked = server.requestsTo(kDisplayPath).size();
        QMenu* menu = openMenu("batchmgn");
        ASSERT_TRUE(menu);
        QStringList expected;
        if (c.launch)
            expected << barText("Batch launch App");
        if (c.terminate)
            expected << barText("Batch terminate App");
        expected << alwaysBatchEntries();
        EXPECT_EQ(texts(menu), expected);
        drain();
        EXPECT_EQ(server.requestsTo(kDisplayPath).size() > asked, c.asksAgain);
        menu->close();
        // The bar is destroyed and the deletes flushed, so the next case builds a fresh bar that
        // has no stored list.
        bar.reset();
        ViewTest::flushDeletes();
    }
}

TEST_F(Bar, EntriesEmitTheirSignals)
{
    makeSettledBar();
    QSignalSpy launch(bar.get(), &DeviceMgnBarView::sigBatchLaunchAppTriggered);
    QSignalSpy terminate(bar.get(), &DeviceMgnBarView::sigBatchTerminateAppTriggered);
    QSignalSpy upload(bar.get(), &DeviceMgnBarView::sigRemoteStorageTriggered);
    QSignalSpy uninstall(bar.get(), &DeviceMgnBarView::sigBatchUninstallAppTriggered);
    QSignalSpy reboot(bar.get(), &DeviceMgnBarView::sigBatchRebootPhonesTriggered);
    QSignalSpy restore(bar.get(), &DeviceMgnBarView::sigBatchRestorePhonesTriggered);
    QSignalSpy root(bar.get(), &DeviceMgnBarView::sigBatchRootTriggered);
    QSignalSpy alias(bar.get(), &DeviceMgnBarView::sigBatchModifyAliasTriggered);
    QSignalSpy replace(bar.get(), &DeviceMgnBarView::sigDeviceReplaceTriggered);
    // The position in this array is the index printed when a count goes wrong.
    QSignalSpy* spies[] = { &launch, &terminate, &upload, &uninstall, &reboot, &restore, &root, &alias, &replace };

    const struct {
        const char* menu;
        const char* entry;
        QSignalSpy* spy;
        // Only the two root rows set a bool. The default QVariant is invalid, so the argument
        // check is skipped for the others.
        QVariant argument; // of the root signal
    } entries[] = {
        { "batchmgn", "Batch launch App", &launch, {} },
        { "batchmgn", "Batch terminate App", &terminate, {} },
        { "batchmgn", "Batch upload files", &upload, {} },
        { "batchmgn", "Batch uninstall App", &uninstall, {} },
        { "batchmgn", "Batch reboot phones", &reboot, {} },
        { "batchmgn", "Batch restore phones", &restore, {} },
        { "batchmgn", "Batch open root", &root, true },
        { "batchmgn", "Batch close root", &root, false },
        { "batchmgn", "Batch modify alias", &alias, {} },
        { "devicemgn", "Device replace", &replace, {} },
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.entry);
        // All counts are saved first, so each entry must raise its own spy by exactly one and
        // leave the rest unchanged. Open and close root share one spy and differ only by argument:
        // true, then false.
        std::vector<int> before;
        for (QSignalSpy* s : spies)
            before.push_back(s->count());
        ASSERT_NO_FATAL_FAILURE(choose(e.menu, e.entry));
        for (size_t i = 0; i < std::size(spies); ++i)
            EXPECT_EQ(spies[i]->count(), before[i] + (spies[i] == e.spy ? 1 : 0)) << "signal " << i;
        if (e.argument.isValid()) {
            EXPECT_EQ(e.spy->last().at(0), e.argument);
        }
    }
    EXPECT_EQ(manager->findView(ViewType::DeviceReplacement), nullptr) << "the page opens replacement, not the bar";
    // Every opening of the batch menu is reported; the upload entry has its own event.
    expectReports("bulk_operation_click", 9);
    expectReports("uploading_click", 1);
}

// ---- device menu and the windows ---------------------------------------------

TEST_F(Bar, WindowEntriesOpenTheirWindowOverTheMainWindowOnce)
{
    // The main window is opened first, so each new window can be checked for having it as parent.
    manager->Route(ViewType::Main, {}, nullptr, false);
    QWidget* main = manager->findView(ViewType::Main);
    ASSERT_TRUE(main);
    makeSettledBar();
    // The cached switch lasts for the whole process. When it is off, there is no Device transfer
    // entry to choose, so the test skips instead of failing.
    if (getModel<CustomizeSettingsModel>()->getCachedConfig({ "device_transfer", "switch" }) != "1")
        GTEST_SKIP() << "device transfer switched off earlier in this process";

    const struct {
        const char* what;
        std::function<void()> click;
        int viewType;
        const char* event; // "" : none
    } entries[] = {
        { "IP Agent", [&] { QTest::mouseClick(button("ipAgent"), Qt::LeftButton); }, ViewType::IpAgentOp,
          "ip_agent_click" },
        { "ADB debugging", [&] { QTest::mouseClick(button("adbdebug"), Qt::LeftButton); }, ViewType::Adb, "" },
        { "Device transfer", [&] { choose("devicemgn", "Device transfer"); }, ViewType::DeviceTransfer,
          "device_transfer_click" },
        { "Device accredit", [&] { choose("devicemgn", "Device accredit"); }, ViewType::DeviceAccredit,
          "empower_tab_click" },
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.what);
        e.click();
        // The dynamic_cast proves the window came from the probe factory registered in SetUp.
        auto* window = dynamic_cast<ProbeWindow*>(manager->findView(e.viewType));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->parentWidget(), main);
        EXPECT_EQ(window->windowModality(), Qt::NonModal);
        // The bar opens each of these windows with no parameters.
        EXPECT_TRUE(window->initParams().empty());

        // A second click raises the same window.
        e.click();
        // Counts the registry entries of this type; a second window would make it two.
        int open = 0;
        for (const auto& entry : manager->registry())
            open += entry.first == e.viewType;
        EXPECT_EQ(open, 1);
        // Two clicks, two reports: the second click reports as well, even though it only raises
        // the window.
        if (*e.event)
            expectReports(e.event, 2);
    }
    // No toast appears, because every factory here returned a window.
    EXPECT_TRUE(ViewTest::toastTexts().isEmpty());
}

TEST_F(Bar, WindowEntriesWithoutTheirWindowSaySo)
{
    manager->Route(ViewType::Main, {}, nullptr, false);
    // These factories return null, so opening any of the three yields no window. The bar then
    // shows a toast.
    for (int type : { int(ViewType::IpAgentOp), int(ViewType::Adb), int(ViewType::DeviceAccredit) })
        manager->registerFactory(type, [](const OpenParams&) -> ZorBaseWindow* { return nullptr; });
    makeSettledBar();

    const std::function<void()> clicks[] = {
        [&] { QTest::mouseClick(button("ipAgent"), Qt::LeftButton); },
        [&] { QTest::mouseClick(button("adbdebug"), Qt::LeftButton); },
        [&] { choose("devicemgn", "Device accredit"); },
    };
    for (const auto& click : clicks) {
        // Earlier toasts are closed, so each click must yield exactly one toast with this text and
        // nothing else.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        click();
        EXPECT_EQ(ViewTest::toastTexts(), QStringList { QString::fromUtf8("该功能暂未开放") });
    }
}

TEST(BarViewModel, DeviceTransferSwitchReadsAnInteger)
{
    // Builds a successful result. ModelResult built from a message stands for a failed read.
    auto ok = [] {
        ModelResult r;
        r.success = true;
        return r;
    };
    // calls is the exact sequence of setDeviceTransferEnabled values. After a successful read, a
    // value that is wholly a non-zero integer enables, while 0, text or trailing text disables. An
    // empty value makes no call, and a failed read disables whatever its value.
    const struct {
        const char* what;
        ModelResult result;
        const char* value;
        std::vector<bool> calls;
    } cases[] = {
        { "one", ok(), "1", { true } },
        { "another number", ok(), "2", { true } },
        { "zero", ok(), "0", { false } },
        { "not a number", ok(), "abc", { false } },
        { "number with text", ok(), "1abc", { false } },
        { "empty value", ok(), "", {} },
        { "failed read", ModelResult("get key fail"), "", { false } },
        { "failed read with a value", ModelResult("busy"), "1", { false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh delegate for each case, so its vectors hold only this case's calls.
        RecordingDelegate delegate;
        auto vm = std::make_shared<DeviceMgnBarViewModel>(&delegate);
        vm->onDeviceTransferConfig(c.result, c.value);
        EXPECT_EQ(delegate.transfer, c.calls);
        // The transfer config never touches the sync switch's visibility.
        EXPECT_TRUE(delegate.sync.empty());
    }
}

// Each case reads the switch afresh, so it runs only in a process that has
// not read it yet (ctest starts one process per test).
class BarTransferSwitch : public Bar, public ::testing::WithParamInterface<int> {
};

TEST_P(BarTransferSwitch, DeviceMenuFollowsTheServerSwitch)
{
    // Once the switch is cached, the bar may not ask again, so this case's reply would never be
    // used.
    if (configKnown())
        GTEST_SKIP() << "the switch was read earlier in this process";
    struct Case {
        StandIn::Reply reply;
        bool offered;
    };
    // Only the first reply offers the entry. Zero, a non-numeric value, an error or a missing
    // switch key all leave it out.
    const Case cases[] = {
        { StandIn::Reply::json({ { "device_transfer", { { "switch", "1" } } } }), true },
        { StandIn::Reply::json({ { "device_transfer", { { "switch", "0" } } } }), false },
        { StandIn::Reply::json({ { "device_transfer", { { "switch", "abc" } } } }), false },
        { StandIn::Reply::error(500, 500, "busy"), false },
        { StandIn::Reply::json({ { "device_transfer", { { "introduction", "text" } } } }), false },
    };
    const Case& c = cases[GetParam()];
    // Only a body whose groups are exactly ["device_transfer"] gets the case's reply; other
    // settings requests get an empty object. A body that is not JSON parses to a discarded value,
    // which is not an object.
    server.on("POST", kConfigPath, [reply = c.reply](const StandIn::Request& r) {
        const json req = json::parse(r.plainBody, nullptr, false);
        if (req.is_object() && req.value("groups", json::array()) == json::array({ "device_transfer" }))
            return reply;
        return StandIn::Reply::json(json::object());
    });
    makeBar();
    // Waits for any config request that mentions device_transfer anywhere in its body.
    ASSERT_TRUE(TestEnv::waitFor(
        [&] {
            for (const auto& r : server.requestsTo(kConfigPath))
                if (r.plainBody.find("device_transfer") != std::string::npos)
                    return true;
            return false;
        },
        15000));
    drain();
    QMenu* menu = openMenu("devicemgn");
    ASSERT_TRUE(menu);
    QStringList expected;
    if (c.offered)
        expected << barText("Device transfer");
    // These two are always offered, after Device transfer when it is present.
    expected << barTexts({ "Device replace", "Device accredit" });
    EXPECT_EQ(texts(menu), expected);
}

// Range(0, 5) yields the indices 0 to 4, one per row of cases.
INSTANTIATE_TEST_SUITE_P(Answers, BarTransferSwitch, ::testing::Range(0, 5));

// ---- switches, size and orientation ------------------------------------------

TEST_F(Bar, SelectAllSignalsUserClicksOnly)
{
    makeBar();
    QSignalSpy selectAll(bar.get(), &DeviceMgnBarView::sigSelectAllChecked);
    QCheckBox* all = box("selectall");

    // Two clicks toggle true, then false, with one signal each.
    QTest::mouseClick(all, Qt::LeftButton);
    ASSERT_EQ(selectAll.count(), 1);
    EXPECT_EQ(selectAll.last().at(0).toBool(), true);
    QTest::mouseClick(all, Qt::LeftButton);
    ASSERT_EQ(selectAll.count(), 2);
    EXPECT_EQ(selectAll.last().at(0).toBool(), false);

    // The grid's state sets the box without a signal, in both directions.
    for (bool state : { true, true, false, false }) {
        // Each state is applied twice, so setting a state the box already has is covered too. The
        // count must stay at the two clicks.
        bar->onGroupCheckStateChanged(state);
        EXPECT_EQ(all->isChecked(), state);
    }
    EXPECT_EQ(selectAll.count(), 2);
}

TEST_F(Bar, SizeMenuRenamesItsButtonAndSignalsTheMode)
{
    makeBar();
    QSignalSpy size(bar.get(), &DeviceMgnBarView::sigThumbnailSizeChanged);
    QMenu* menu = openMenu("thumbnailsize");
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(menu), barTexts({ "Mediumsize thumbnail", "Bigsize thumbnail", "Smallsize thumbnail" }));
    menu->close();

    // miniReports is cumulative and rises only when Smallsize is chosen: 0 after Big, 1 and then 2
    // after the two Small choices, and still 2 after each Medium.
    const struct {
        const char* entry;
        int index;
        size_t miniReports; // after the choice
    } choices[] = {
        { "Bigsize thumbnail", 1, 0 },   { "Smallsize thumbnail", 2, 1 }, { "Smallsize thumbnail", 2, 2 },
        { "Mediumsize thumbnail", 0, 2 }, { "Mediumsize thumbnail", 0, 2 },
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.entry);
        const int before = size.count();
        ASSERT_NO_FATAL_FAILURE(choose("thumbnailsize", c.entry));
        ASSERT_EQ(size.count(), before + 1) << "also for the size already shown";
        // The signalled mode is the entry's menu position: Medium 0, Big 1, Small 2.
        EXPECT_EQ(size.last().at(0).toInt(), c.index);
        // The button takes the chosen entry's text, so it starts as Mediumsize and follows each
        // choice.
        EXPECT_EQ(button("thumbnailsize")->text(), barText(c.entry));
        expectReports("mini_screen_click", c.miniReports);
    }
}

TEST_F(Bar, RotateButtonSignals)
{
    makeBar();
    QSignalSpy rotate(bar.get(), &DeviceMgnBarView::sigRotateBtnClicked);
    QTest::mouseClick(button("rotate"), Qt::LeftButton);
    QTest::mouseClick(button("rotate"), Qt::LeftButton);
    // Each click emits once, with no toggle state to filter repeats.
    EXPECT_EQ(rotate.count(), 2);
}

TEST_F(Bar, SyncSwitchShowsWithTheListAndReachesTheConnectionModel)
{
    auto connection = getModel<DeviceConnectionModel>();
    ASSERT_TRUE(connection);
    // Switched on first, so the check after the bar is made shows that the bar turned it off. If
    // the value does not stick, the model has no switch and the test skips.
    connection->setSyncOperationEnabled(true);
    if (!connection->isSyncOperationEnabled())
        GTEST_SKIP() << "this build's connection model keeps no switch yet";

    // A new bar switches synchronous operation off, even when it was on.
    makeSettledBar();
    EXPECT_FALSE(connection->isSyncOperationEnabled());
    QCheckBox* sync = box("sync");
    ASSERT_TRUE(sync->isVisible()) << "the stand-in's list has sync_operate";

    std::vector<bool> modelAtSignal;
    // Sender and context share one thread, so the lambda runs directly inside the emission and
    // records the model's state at the moment the signal fires.
    QObject::connect(bar.get(), &DeviceMgnBarView::sigSyncOperationChecked, bar.get(),
                     [&](bool) { modelAtSignal.push_back(connection->isSyncOperationEnabled()); });
    QSignalSpy checked(bar.get(), &DeviceMgnBarView::sigSyncOperationChecked);
    for (bool state : { true, false }) {
        SCOPED_TRACE(state);
        // QTest clicks a widget's centre by default; here the click lands 7 pixels from the right
        // edge, at half height.
        QTest::mouseClick(sync, Qt::LeftButton, {}, QPoint(sync->width() - 7, sync->height() / 2));
        ASSERT_EQ(checked.last().at(0).toBool(), state);
        EXPECT_EQ(connection->isSyncOperationEnabled(), state);
    }
    // Switching on finds the model still off, and switching off finds it still on. Hence false,
    // then true.
    EXPECT_EQ(modelAtSignal, (std::vector<bool> { false, true })) << "the signal goes out before the model switches";

    // Switched from elsewhere (a group window's stop, another bar), the box
    // shows the model's state without claiming a click of its own.
    for (bool state : { true, false }) {
        SCOPED_TRACE(state);
        const int before = checked.count();
        // Setting the model from outside must update the box without a new
        // sigSyncOperationChecked.
        connection->setSyncOperationEnabled(state);
        EXPECT_EQ(sync->isChecked(), state);
        EXPECT_EQ(checked.count(), before);
    }
}

TEST_F(Bar, SyncSwitchOnShowsNoToastOfItsOwn)
{
    auto selection = getModel<DeviceSelectionModel>();
    ASSERT_TRUE(selection);
    // Starts from no selection, so the first step really has nothing ticked.
    selection->unselectAll();
    makeSettledBar();
    QCheckBox* sync = box("sync");
    ASSERT_TRUE(sync->isVisible());
    // The hints for the switch are the device page's; the bar only switches.
    struct Step {
        const char* what;
        std::vector<std::string> ticked;
    };
    // One step with nothing ticked and one with two device ids, d1 and d2, ticked.
    const Step steps[] = { { "nothing ticked", {} }, { "two ticked", { "d1", "d2" } } };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        selection->unselectAll();
        if (!step.ticked.empty())
            selection->setDeviceSelected(step.ticked, true);
        // Each step clicks on and then off again. The toast count must stay the same in both
        // selection states.
        const int before = ViewTest::toastTexts().size();
        QTest::mouseClick(sync, Qt::LeftButton, {}, QPoint(sync->width() - 7, sync->height() / 2));
        ASSERT_TRUE(sync->isChecked());
        QTest::mouseClick(sync, Qt::LeftButton, {}, QPoint(sync->width() - 7, sync->height() / 2));
        ASSERT_FALSE(sync->isChecked());
        EXPECT_EQ(ViewTest::toastTexts().size(), before);
    }
    // Clears the selection, so later tests in this process don't inherit d1 and d2.
    selection->unselectAll();
}
