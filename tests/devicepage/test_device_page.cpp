// The device page against the local operator stand-in: the checks every
// batch operation makes on the selection, confirmations, the server-set batch
// size and interval, what reaches the server and the analytics collector,
// the toasts, the windows opened with their parameters, the synchronous
// operation hints, and a device tile's click reaching the window routing.
#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "../view/ViewTestSupport.h"
#include "AnalyticsRecords.h"
#include "BehaviorModel.h"
#include "BidiText.h"
#include "CustomizeSettingsModel.h"
#include "DeviceConnectionModel.h"
#include "DeviceListView.h"
#include "DeviceMgnBarView.h"
#include "DeviceMgtView.h"
#include "DeviceMgtViewModel.h"
#include "DeviceThumbnailView.h"
#include "DeviceOpsService.h"
#include "LoadingWindow.h"
#include "LogCapture.h"
#include "MarqueeModel.h"
#include "MarqueeNewsView.h"
#include "TestEnv.h"
#include "ToastWindow.h"
#include "ViewFactory.h"
#include "ViewTypes.h"
#include "ZorBaseWindow.h"
#include "ZorEventBus.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;
using VM = DeviceMgtViewModel;

namespace {

const char kSettingsPath[] = "/api/v1/group-customize-settings";
const char kBehaviorPath[] = "/logsink/behavior";
// The first string is the group name the settings handler looks for in the request's "groups"
// array; the second is the field it writes inside that group's object in the reply.
const ConfigKey kLimitKey { "limit_of_device_quantity", "batch_management" };
const ConfigKey kIntervalKey { "batch_operation", "limit_time" };
// Skip message for a failed settingsUsable: the model already holds a different value for this
// process, so the wanted one can no longer reach the page.
const char kStaleSetting[] = "a batch setting was read earlier in this process with another value; "
                             "run this test on its own (ctest does)";

using TestEnv::drain;

// Looks the source text up under the view model's translation context, so the expected toast
// matches whatever catalogue is installed; with no translation, Qt returns the source text itself.
QString vmText(const char* text)
{
    return QCoreApplication::translate("DeviceMgtViewModel", text);
}

// The same lookup under the view's context, for the confirmation questions the view writes itself.
QString viewText(const char* text)
{
    return QCoreApplication::translate("DeviceMgtView", text);
}

// Read when used: the catalogues are installed after static set-up.
QString pickTwo() { return vmText("Please select at least two device"); }
QString pickOne() { return vmText("Please select at least one device"); }
QString noDevice() { return vmText("No usable device, please goto purchase page"); }
QString twoUsable() { return vmText("Devices abnormal, please select at least two usable device"); }

// Fills %1 with the seconds; intervalText(10) is the refusal a reboot gets while the default
// ten-second interval runs.
QString intervalText(int seconds)
{
    return vmText("Please wait patiently before performing the operation, ensuring that the interval between batch "
                  "operations is at least %1 seconds")
        .arg(seconds);
}

// A frameless window that holds what it was opened with.
class ProbeWindow : public ZorBaseWindow {
public:
    explicit ProbeWindow(OpenParams params)
        : ZorBaseWindow(std::move(params), false)
    {
    }
};

// The toasts shown since the last take: text and whether in success style.
struct Toast {
    std::string text;
    bool success = false;
    // Compares both text and style, so a plain toast never matches an expected success one.
    bool operator==(const Toast& o) const { return text == o.text && success == o.success; }
};

// Lets gtest print a toast as "success:" or "plain:" before its text when a comparison of Toast
// vectors fails.
void PrintTo(const Toast& t, std::ostream* os)
{
    *os << (t.success ? "success:" : "plain:") << t.text;
}

// Finds toasts by scanning every application widget rather than hooking their creation, and
// remembers each one it reported, so a later take returns only newer ones.
class ToastWatch {
public:
    // Marks the toasts already present as seen, so the first real take reports only those created
    // after construction.
    ToastWatch() { take(); }
    std::vector<Toast> take()
    {
        std::vector<Toast> fresh;
        for (QWidget* w : QApplication::allWidgets()) {
            auto* toast = qobject_cast<ToastWindow*>(w);
            // Skips widgets that are not toasts and toasts already reported.
            if (!toast || std::find(m_seen.begin(), m_seen.end(), toast) != m_seen.end())
                continue;
            m_seen.push_back(toast);
            // The text label and the green icon are found by object name; a toast without the
            // label is reported as "<no label>", so a comparison fails readably instead of
            // crashing.
            auto* label = toast->findChild<QLabel*>("lbl");
            auto* green = toast->findChild<QLabel*>("icongreen");
            // A toast counts as success style only when its green icon exists and is not hidden.
            fresh.push_back({ label ? label->text().toStdString() : "<no label>", green && !green->isHidden() });
        }
        return fresh;
    }

private:
    // Each entry turns null once its toast is deleted, so a new toast that reuses a deleted one's
    // address is not taken for one already seen.
    std::vector<QPointer<ToastWindow>> m_seen;
};

// Takes the vector by value and returns it sorted, so id lists compare no matter what order the
// page or server used.
std::vector<std::string> sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// The ids of a window's "devices" parameter, after checking it is compact
// JSON text of an array of strings.
std::vector<std::string> devicesParam(const OpenParams& params)
{
    // A window opened without the parameter yields "<missing>", which no expected list contains,
    // so the comparison fails with a readable value.
    const auto it = params.find("devices");
    if (it == params.end())
        return { "<missing>" };
    // Any space in the text fails this expectation; the parse below still runs.
    EXPECT_EQ(it->second.find(' '), std::string::npos) << it->second;
    // Parsing with exceptions off: text that is not JSON gives a discarded value, which is not an
    // array, so the result is "<not an array>" instead of a throw.
    const json parsed = json::parse(it->second, nullptr, false);
    if (!parsed.is_array())
        return { "<not an array>" };
    // Sorted so the ids compare as a set with the expected lists.
    return sorted(parsed.get<std::vector<std::string>>());
}

const char* batchOpName(int type)
{
    switch (type) {
    case VM::Reboot:
        return "reboot";
    case VM::Restore:
        return "restore";
    default:
        return "root";
    }
}

// The type is the array index itself, so only the seven values 0 to 6 are valid here.
const char* batchAction(int type)
{
    static const char* const kActions[] = { "bulk_start_click",   "bulk_stop_click",    "bulk_uninstall_click",
                                            "bulk_restart_click", "bulk_reset_click",   "bulk_root_on_click",
                                            "bulk_root_off_click" };
    return kActions[type];
}

class DevicePage : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Installed before any page exists, so even the first batch request reaches the recording
        // service.
        ops.install(server);
        // The batch settings as this test sets them; any other group gets nothing.
        server.on("POST", kSettingsPath, [this](const StandIn::Request& r) {
            // With settingsFail set, every settings read gets a server error, so the page must
            // fall back to its defaults.
            if (settingsFail)
                return StandIn::Reply::error(500, 5000, "internal error", "服务器错误");
            json body = json::object();
            const json req = r.json();
            // A group gets a value only when the test set one: with limit = "3" and groups
            // ["limit_of_device_quantity"], the reply is
            // {"limit_of_device_quantity":{"batch_management":"3"}}. A nullopt member leaves its
            // group out.
            for (const auto& g : req.value("groups", json::array())) {
                if (g == kLimitKey.first && limit)
                    body[kLimitKey.first] = { { kLimitKey.second, *limit } };
                if (g == kIntervalKey.first && interval)
                    body[kIntervalKey.first] = { { kIntervalKey.second, *interval } };
            }
            return StandIn::Reply::json(body);
        });
        for (bool production : { true, false }) {
            AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, production,
                                      server.baseUrl() + kBehaviorPath);
            AnalyticsSettings::setToken(AnalyticsSettings::Outlet::Behavior, production, std::string(128, 'B'));
            AnalyticsSettings::setSecret(production, "Rel3aseSecret16c");
        }
        // The cast assumes the application's manager is the Impl type; registerFactory and
        // closeAllViews are called through it.
        manager = std::static_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        for (int type : kProbedTypes) {
            // The probe returns nullptr for a type removed from built before anything is recorded,
            // so opened holds only the windows that were built.
            manager->registerFactory(type, [this, type](const OpenParams& p) -> ZorBaseWindow* {
                if (!built.count(type))
                    return nullptr;
                opened.push_back({ type, p });
                return new ProbeWindow(p);
            });
        }
        // A long close interval keeps toasts alive between an operation and the next take, so
        // ToastWatch still finds them.
        ToastWindow::setCloseInterval(60000);

        // Six own devices, of which a, b, c and d are running, plus two lent ones: eight in all,
        // the count makePage waits for.
        world.setOwn({ row("a", "running"), row("b", "running"), row("c", "running"), row("d", "running"),
                       row("boot", "rebooting"), row("idl", "idled") });
        world.setLent({ row("lent", "running"), row("lentboot", "rebooting") });
    }

    void TearDown() override
    {
        // Pending work is handled first, while the page and the fixture's objects still exist.
        drain();
        // host may already be null if a test deleted it; deleting a null pointer does nothing.
        delete host.data();
        manager->closeAllViews();
        // Deferred deletions run here, so the closed windows are gone before the probe factories
        // are replaced.
        ViewTest::flushDeletes();
        // The probes capture this fixture: later tests get the real windows.
        for (int type : kProbedTypes)
            manager->registerFactory(type, [type](const OpenParams& p) { return createViewWindow(type, p); });
        DeviceFixture::TearDown();
    }

    // The window types whose factories SetUp replaces with probes and TearDown restores.
    static constexpr int kProbedTypes[] = { int(ViewType::BatchOperateApp), int(ViewType::ModifyDeviceAlias),
                                            int(ViewType::DeviceReplacement), int(ViewType::Upload),
                                            int(ViewType::CloudPhone) };

    // Each device is named "Phone " plus its id; only the id and status matter to the checks.
    static StandIn::DeviceRow row(const std::string& id, const std::string& status)
    {
        StandIn::DeviceRow r;
        r.id = id;
        r.name = "Phone " + id;
        r.status = status;
        return r;
    }

    // A fresh page in a frameless window, with the device list loaded.
    void makePage()
    {
        // Deleting the previous host also deletes the page, its child, so each call starts from a
        // page with no interval or other state left over.
        delete host.data();
        host = new ProbeWindow({});
        page = new DeviceMgtView(host);
        auto* layout = new QVBoxLayout(host);
        layout->addWidget(page);
        host->resize(1000, 640);
        host->show();
        // Building the page starts the list load; eight is the six own devices plus the two lent
        // ones.
        ASSERT_TRUE(TestEnv::waitFor([&] { return devices->allDevices().size() == 8; }, 15000))
            << "the page's reload did not bring the list";
        // Toasts raised while loading are then discarded, so each test sees only its own.
        reload();
        toasts.take();
    }

    // Whether this process can still learn the wanted batch settings.
    bool settingsUsable() const
    {
        auto settings = getModel<CustomizeSettingsModel>();
        auto usable = [&](const ConfigKey& key, const std::optional<std::string>& wanted) {
            const std::string cached = settings->getCachedConfig(key);
            // A key is usable when nothing is cached yet or the cache already equals the wanted
            // value, with an unset value standing for "". Example: "10" cached while the test
            // wants nullopt compares "10" with "", so the test skips.
            return cached.empty() || cached == wanted.value_or("");
        };
        return usable(kLimitKey, limit) && usable(kIntervalKey, interval);
    }

    void select(const std::vector<std::string>& ids)
    {
        // Clears first, so the selection is exactly ids rather than ids added to whatever the last
        // case left.
        selection->unselectAll();
        selection->setDeviceSelected(ids, true);
    }

    std::vector<json> records(const std::string& action) const
    {
        return StandIn::analyticsRecords(server, kBehaviorPath, action);
    }

    std::vector<StandIn::DeviceOpsService::Call> batchCalls() const
    {
        // Keeps only calls of kind "batch", so other requests to the operations service do not
        // count toward the one or two expected.
        std::vector<StandIn::DeviceOpsService::Call> out;
        for (auto& c : ops.calls()) {
            if (c.kind == "batch")
                out.push_back(c);
        }
        return out;
    }

    // Waits for the toast that ends an operation, and hands every new one back.
    std::vector<Toast> toastsAfter(std::function<bool()> done = {})
    {
        std::vector<Toast> out;
        // The wait's own result is ignored: on timeout the toasts gathered so far come back, often
        // none, and the caller's comparison reports the failure.
        TestEnv::waitFor(
            [&] {
                drain();
                for (auto& t : toasts.take())
                    out.push_back(t);
                // Without done, the first poll that yields any toast ends the wait; with done,
                // toasts keep being gathered until it holds.
                return done ? done() : !out.empty();
            },
            15000);
        return out;
    }

    // The toasts until a batch device request of the given operation has
    // been answered (its completion logs "reboot a,b", "open root a,b", ...).
    std::vector<Toast> toastsUntilAnswered(const LogCapture& log, const std::string& opName)
    {
        // The bar and the trailing space tie the match to the operation name: "|reboot " for a
        // reboot, "|open root " for root on.
        return toastsAfter([&] { return log.contains("|" + opName + " "); });
    }

    StandIn::DeviceOpsService ops;
    // The batch-size limit and the interval the settings handler returns; nullopt leaves the group
    // out of the reply. Tests set them before makePage.
    std::optional<std::string> limit;
    std::optional<std::string> interval;
    // Makes every settings read fail with a server error.
    bool settingsFail = false;
    // Types whose windows the probes will build; clearing the set makes every probed open fail.
    std::set<int> built { ViewType::BatchOperateApp, ViewType::ModifyDeviceAlias, ViewType::DeviceReplacement,
                          ViewType::Upload, ViewType::CloudPhone };
    // The type and parameters of every window the probes built, in the order they were opened.
    std::vector<std::pair<int, OpenParams>> opened;
    std::shared_ptr<ZorViewManagerImpl> manager;
    // Tracks the host window so code can tell when it has been deleted, whether by a test or by
    // makePage.
    QPointer<ProbeWindow> host;
    DeviceMgtView* page = nullptr;
    // Constructed with the fixture before SetUp runs, so toasts left from earlier tests already
    // count as seen.
    ToastWatch toasts;
};

}

// ---- the checks before any batch operation ---------------------------------

TEST_F(DevicePage, EveryBatchTypeRefusesAnUnusableSelection)
{
    makePage();
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        QString toast;
    };
    // All five selections are refused before any interval check, so one page can try every type in
    // a row without a reboot starting an interval. In "one of three running", only a runs: boot is
    // rebooting and idl is idled.
    const std::vector<Case> cases {
        { "nothing selected", {}, pickTwo() },
        { "one running device", { "a" }, pickTwo() },
        { "one stopped device", { "boot" }, pickTwo() },
        { "one of three running", { "a", "boot", "idl" }, twoUsable() },
        { "two lent-in, one of them not running", { "lent", "lentboot" }, twoUsable() },
    };
    for (const auto& c : cases) {
        // Types LaunchApp to RootOff cover both the window-opening and the request-sending
        // operations.
        for (int type = VM::LaunchApp; type <= VM::RootOff; ++type) {
            SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
            select(c.selected);
            page->batchOp(type);
            EXPECT_EQ(toastsAfter(), (std::vector<Toast> { { c.toast.toStdString(), false } }));
        }
    }
    // An account without devices: the same answer whatever is selected.
    world.setOwn({});
    world.setLent({});
    reload();
    for (int type = VM::LaunchApp; type <= VM::RootOff; ++type) {
        SCOPED_TRACE("no devices, type " + std::to_string(type));
        // Selects ids that no longer exist, without clearing, to show the answer does not depend
        // on the selection.
        selection->setDeviceSelected({ "a", "b" }, true);
        page->batchOp(type);
        EXPECT_EQ(toastsAfter(), (std::vector<Toast> { { noDevice().toStdString(), false } }));
    }
    drain();
    // No refused case sent a request, opened a window or made an analytics record.
    EXPECT_TRUE(batchCalls().empty());
    EXPECT_TRUE(opened.empty());
    for (int type = VM::LaunchApp; type <= VM::RootOff; ++type)
        EXPECT_TRUE(records(batchAction(type)).empty()) << batchAction(type);
    // An unknown type is logged and does nothing.
    LogCapture log;
    select({ "a", "b" });
    page->batchOp(7);
    drain();
    EXPECT_NE(log.text().find("unknown type 7"), std::string::npos);
    EXPECT_TRUE(toasts.take().empty());
}

// ---- the batch device requests ---------------------------------------------

TEST_F(DevicePage, BatchRequestsSendTheRunningSelectionAndTellTheOutcomeAfterTheAnswer)
{
    struct Case {
        int type;
        json body; // besides "device_ids"
        std::string logged; // the operation's name in the completion's log line
        QString success; // empty: an accepted request shows no toast
    };
    const std::vector<Case> cases {
        { VM::Reboot, json::object(), "reboot", {} },
        { VM::Restore, json::object(), "restore", {} },
        { VM::RootOn, { { "operation", "open" } }, "open root",
          vmText("Batch opening root function operation, please wait patiently for 30 seconds to complete the "
                 "operation") },
        { VM::RootOff, { { "operation", "close" } }, "close root",
          vmText("Batch closing root function operation, please wait patiently for 30 seconds to complete the "
                 "operation") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(batchAction(c.type));
        makePage(); // a fresh page: no interval left from the case before
        ops.clearCalls();
        ops.succeed();
        // The delay keeps the request unanswered long enough to check that no toast comes before
        // the answer.
        ops.setDelay(300);
        LogCapture log;
        // Only a and b are running, so boot and idl must be missing from both the request and the
        // report.
        select({ "a", "boot", "b", "idl" });
        page->batchOp(c.type);
        ASSERT_TRUE(TestEnv::waitFor([&] { return batchCalls().size() == 1; }, 15000));
        // The request is on its way, the answer is not: nothing is claimed yet.
        EXPECT_TRUE(toasts.take().empty());
        // Root operations confirm with a success-style toast once answered; reboot and restore
        // stay silent.
        const auto toastSeen = toastsUntilAnswered(log, c.logged);
        if (c.success.isEmpty())
            EXPECT_TRUE(toastSeen.empty());
        else
            EXPECT_EQ(toastSeen, (std::vector<Toast> { { c.success.toStdString(), true } }));

        const auto call = batchCalls().front();
        EXPECT_EQ(call.target, batchOpName(c.type));
        // device_ids is checked as a sorted list and then removed, so the rest of the body must
        // equal the case's extra fields exactly: {"operation":"open"} for root on, {} for reboot.
        json body = call.body;
        ASSERT_TRUE(body.is_object());
        EXPECT_EQ(sorted(body["device_ids"].get<std::vector<std::string>>()), (std::vector<std::string> { "a", "b" }));
        body.erase("device_ids");
        EXPECT_EQ(body, c.body);

        // The analytics report travels separately, so it is waited for rather than read at once.
        ASSERT_TRUE(TestEnv::waitFor([&] { return records(batchAction(c.type)).size() == 1; }, 15000));
        const json extra = records(batchAction(c.type)).front();
        // The dumped record is searched as text: number is the count of usable devices, 2, and
        // only running ids appear in it.
        EXPECT_NE(extra.dump().find("\"number\":2"), std::string::npos) << extra.dump();
        EXPECT_NE(extra.dump().find("\"a\""), std::string::npos) << extra.dump();
        EXPECT_EQ(extra.dump().find("\"boot\""), std::string::npos) << extra.dump();
        // Reboot and restore started the interval at their passing check.
        EXPECT_EQ(page->viewModel()->batchIntervalActive(), c.type == VM::Reboot || c.type == VM::Restore);
    }
}

TEST_F(DevicePage, AFailedBatchRequestShowsTheServersMessage)
{
    struct Case {
        const char* name;
        int type;
        std::string errmsg;
        std::string errmsgcn;
        std::string shown;
    };
    // In every case the toast shows errmsgcn, not errmsg.
    const std::vector<Case> cases {
        { "reboot, Chinese message", VM::Reboot, "device busy", "设备繁忙", "设备繁忙" },
        { "restore", VM::Restore, "restore failed", "恢复失败", "恢复失败" },
        { "root on, Chinese message", VM::RootOn, "no root", "不支持", "不支持" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makePage();
        ops.clearCalls();
        ops.fail(400, 4001, c.errmsg, c.errmsgcn);
        select({ "a", "b" });
        page->batchOp(c.type);
        EXPECT_EQ(toastsAfter(), (std::vector<Toast> { { c.shown, false } }));
        // Each failing operation sends exactly one request.
        EXPECT_EQ(batchCalls().size(), 1u);
    }
}

TEST_F(DevicePage, ABatchRequestEndsAfterThePageHasGone)
{
    makePage();
    ops.fail(400, 4001, "device busy", "设备繁忙");
    // The delay leaves time to delete the page while its request is in flight.
    ops.setDelay(300);
    select({ "a", "b" });
    page->batchOp(VM::RootOff);
    ASSERT_TRUE(TestEnv::waitFor([&] { return batchCalls().size() == 1; }, 15000));
    // Deleting the host deletes the page with it, before the failure answer arrives.
    delete host.data();
    // The user still learns how it ended.
    EXPECT_EQ(toastsAfter(), (std::vector<Toast> { { "设备繁忙", false } }));
}

// ---- confirmations ---------------------------------------------------------

TEST_F(DevicePage, RebootAndRestoreAskFirstAndReadTheSelectionOnlyOnceConfirmed)
{
    struct Case {
        const char* name;
        // Holds a member-function pointer, called with the page as its object.
        std::function<void(DeviceMgtView*)> trigger;
        const char* question;
        const char* op;
        bool accept;
    };
    const std::vector<Case> cases {
        { "reboot accepted", &DeviceMgtView::onBatchRebootPhonesTriggered,
          "Reboot will kill all processes in phone, are you sure?", "reboot", true },
        { "reboot cancelled", &DeviceMgtView::onBatchRebootPhonesTriggered,
          "Reboot will kill all processes in phone, are you sure?", "reboot", false },
        { "restore accepted", &DeviceMgtView::onBatchRestorePhonesTriggered,
          "Restore will clean all data in phone, are you sure?", "restore", true },
        { "restore cancelled", &DeviceMgtView::onBatchRestorePhonesTriggered,
          "Restore will clean all data in phone, are you sure?", "restore", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makePage();
        ops.clearCalls();
        LogCapture log;
        select({}); // nothing yet: no check runs before the answer
        c.trigger(page);
        ASSERT_TRUE(TestEnv::waitFor([] { return ViewTest::visibleConfirmDialog() != nullptr; }, 15000));
        ConfirmDialog* dialog = ViewTest::visibleConfirmDialog();
        auto* content = dialog->findChild<QLabel*>("content");
        ASSERT_TRUE(content);
        EXPECT_EQ(content->text(), viewText(c.question));
        // No toast at question time shows that no selection check has run yet; the empty selection
        // would otherwise have been refused.
        EXPECT_TRUE(toasts.take().empty());
        // The selection changes while the dialog is open, and the request must carry these ids, so
        // the selection is read only after the answer.
        select({ "c", "d" });
        dialog->findChild<QPushButton*>(c.accept ? "ok" : "cancel")->click();
        if (c.accept) {
            ASSERT_TRUE(TestEnv::waitFor([&] { return batchCalls().size() == 1; }, 15000));
            EXPECT_EQ(batchCalls().front().target, c.op);
            EXPECT_EQ(sorted(batchCalls().front().body["device_ids"].get<std::vector<std::string>>()),
                      (std::vector<std::string> { "c", "d" }));
        } else {
            drain();
            EXPECT_TRUE(batchCalls().empty());
            // A cancelled reboot or restore starts no interval, since the interval starts only at
            // a passing check.
            EXPECT_FALSE(page->viewModel()->batchIntervalActive());
            EXPECT_TRUE(toasts.take().empty());
        }
        if (c.accept) {
            EXPECT_TRUE(toastsUntilAnswered(log, c.op).empty()); // accepted without a toast
        }
    }
    drain();
    // One record each, from the two accepted cases; the cancelled ones reported nothing.
    EXPECT_EQ(records("bulk_restart_click").size(), 1u);
    EXPECT_EQ(records("bulk_reset_click").size(), 1u);
}

// ---- the interval between batch reboots and restores -------------------------

TEST_F(DevicePage, APassedRebootHoldsOffRebootAndRestoreButNotRoot)
{
    if (!settingsUsable())
        GTEST_SKIP() << kStaleSetting;
    makePage();
    LogCapture log;
    select({ "a", "b" });
    page->batchOp(VM::Reboot);
    // The interval runs from the passing check, before anything is sent.
    EXPECT_TRUE(page->viewModel()->batchIntervalActive());
    EXPECT_TRUE(toastsUntilAnswered(log, "reboot").empty());
    ASSERT_EQ(batchCalls().size(), 1u);

    struct Case {
        int type;
        bool refused;
    };
    // All cases run on the same page inside the default ten-second interval; root is outside the
    // interval, so it is sent.
    for (const Case c : { Case { VM::Reboot, true }, Case { VM::Restore, true }, Case { VM::RootOn, false } }) {
        SCOPED_TRACE(batchAction(c.type));
        const size_t before = batchCalls().size();
        page->batchOp(c.type);
        const auto shown = toastsAfter();
        ASSERT_EQ(shown.size(), 1u);
        if (c.refused) {
            // 10 seconds is the interval when the server sets none.
            EXPECT_EQ(shown.front(), (Toast { intervalText(10).toStdString(), false }));
            EXPECT_EQ(batchCalls().size(), before);
        } else {
            EXPECT_TRUE(shown.front().success);
            EXPECT_EQ(batchCalls().size(), before + 1);
        }
    }
    // Refused ones are still reported.
    ASSERT_TRUE(TestEnv::waitFor([&] { return records("bulk_restart_click").size() == 2; }, 15000));
    ASSERT_TRUE(TestEnv::waitFor([&] { return records("bulk_reset_click").size() == 1; }, 15000));
}

TEST_F(DevicePage, TheIntervalComesFromTheServerAndEnds)
{
    // Set before settingsUsable and makePage, so the handler answers "1".
    interval = "1";
    if (!settingsUsable())
        GTEST_SKIP() << kStaleSetting;
    makePage();
    // The interval reaches the page after it is built, so the test waits for the value instead of
    // racing the reply.
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->viewModel()->batchIntervalSeconds() == 1; }, 15000));
    LogCapture log;
    select({ "a", "b" });
    page->batchOp(VM::Restore);
    EXPECT_TRUE(toastsUntilAnswered(log, "restore").empty());
    page->batchOp(VM::Reboot);
    EXPECT_EQ(toastsAfter(), (std::vector<Toast> { { intervalText(1).toStdString(), false } }));
    // The one-second interval must end within five seconds.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !page->viewModel()->batchIntervalActive(); }, 5000));
    page->batchOp(VM::Reboot);
    EXPECT_TRUE(toastsUntilAnswered(log, "reboot").empty());
    // Two calls, the restore and the last reboot; the refused reboot sent nothing.
    EXPECT_EQ(batchCalls().size(), 2u);
}

TEST_F(DevicePage, AnUnreadableIntervalKeepsTenSeconds)
{
    // An empty wanted value matches an empty cache in settingsUsable, and the failing read makes
    // the page keep its default.
    interval = "";
    settingsFail = true;
    if (!settingsUsable())
        GTEST_SKIP() << kStaleSetting;
    makePage();
    drain();
    EXPECT_EQ(page->viewModel()->batchIntervalSeconds(), 10);
}

// Intervals from the server that a timer cannot take as they are: a negative
// one holds nothing off, and one whose milliseconds pass an int holds the next
// batch off for the longest wait a timer takes (before, a negative interval
// held batches off for the rest of the session, and 4294968 s wrapped to 704 ms).
struct IntervalCase {
    const char* value;
    // Whether a second batch right after the first must still be refused.
    bool held;
};

void PrintTo(const IntervalCase& c, std::ostream* os)
{
    *os << c.value;
}

class DevicePageInterval : public DevicePage, public ::testing::WithParamInterface<IntervalCase> {
};

TEST_P(DevicePageInterval, AnOutOfRangeIntervalIsBounded)
{
    const IntervalCase& c = GetParam();
    interval = c.value;
    if (!settingsUsable())
        GTEST_SKIP() << kStaleSetting;
    makePage();
    // stoi gives -5 for the negative case, and each large value still fits an int as seconds.
    const int seconds = std::stoi(c.value);
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->viewModel()->batchIntervalSeconds() == seconds; }, 15000));
    LogCapture log;
    select({ "a", "b" });
    page->batchOp(VM::Restore);
    EXPECT_TRUE(toastsUntilAnswered(log, "restore").empty());
    ASSERT_EQ(batchCalls().size(), 1u);
    // A negative interval must leave nothing active, so a reboot right after the restore goes
    // through.
    if (!c.held) {
        ASSERT_TRUE(TestEnv::waitFor([&] { return !page->viewModel()->batchIntervalActive(); }, 5000));
        page->batchOp(VM::Reboot);
        EXPECT_TRUE(toastsUntilAnswered(log, "reboot").empty());
        EXPECT_EQ(batchCalls().size(), 2u);
        return;
    }
    EXPECT_TRUE(page->viewModel()->batchIntervalActive());
    // The wait is bounded near the int maximum of milliseconds: 2147484 seconds would be
    // 2,147,484,000 ms, just past 2,147,483,647, so the remaining time must be within 60000 ms of
    // that maximum.
    EXPECT_GT(page->viewModel()->batchIntervalRemainingMs(), std::numeric_limits<int>::max() - 60000);
    page->batchOp(VM::Reboot);
    // The refusal names the server's seconds as given, not the bounded wait.
    EXPECT_EQ(toastsAfter(), (std::vector<Toast> { { intervalText(seconds).toStdString(), false } }));
    EXPECT_EQ(batchCalls().size(), 1u);
}

// A negative value, values just past and well past what fits in int milliseconds, and the int
// maximum itself.
INSTANTIATE_TEST_SUITE_P(Intervals, DevicePageInterval,
                         ::testing::Values(IntervalCase { "-5", false }, IntervalCase { "2147484", true },
                                           IntervalCase { "4294968", true }, IntervalCase { "2147483647", true }));

// ---- the batch-size limit ----------------------------------------------------

struct LimitCase {
    const char* name;
    std::optional<std::string> value; // none: the setting is absent
    bool readFails;
    int limit; // 0: no limit applies
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class DevicePageLimit : public DevicePage, public ::testing::WithParamInterface<LimitCase> {
};

TEST_P(DevicePageLimit, BatchesAboveTheLimitAreRefusedAfterTheirReport)
{
    const LimitCase& c = GetParam();
    // nullopt omits the group from the reply; readFails makes the whole read fail.
    limit = c.value;
    settingsFail = c.readFails;
    if (!settingsUsable())
        GTEST_SKIP() << kStaleSetting;
    makePage();
    LogCapture log;
    // Four of the five selected are running, which exceeds a limit of three and is the count sent
    // when no limit applies.
    select({ "a", "b", "c", "d", "boot" });
    page->batchOp(VM::Reboot);
    // The overlay is up while the limit is read (the bar may have had the
    // settings fetched already, and then the answer comes at once), and down
    // once it is known.
    if (host->loadingWindow()) {
        EXPECT_TRUE(host->loadingWindow()->isVisible());
    }
    // Used only when a limit applies; with limit 3 it ends in "maximum device count is 3".
    const QString over = vmText("Selected devices exceed number limit, maximum device count is %1").arg(c.limit);
    // Without a limit, the reboot is sent and answered silently, so the wait follows the log; with
    // a limit, the refusal toast ends it.
    const auto shown = c.limit == 0
        ? toastsUntilAnswered(log, "reboot")
        : toastsAfter();
    EXPECT_FALSE(host->loadingWindow());
    // The report is made before the limit check, so one restart record exists whether or not the
    // reboot was refused.
    ASSERT_TRUE(TestEnv::waitFor([&] { return records("bulk_restart_click").size() == 1; }, 15000));
    if (c.limit == 0) {
        EXPECT_TRUE(shown.empty());
        ASSERT_EQ(batchCalls().size(), 1u);
        // The four running ids out of the five selected.
        EXPECT_EQ(batchCalls().front().body["device_ids"].size(), 4u);
        return;
    }
    EXPECT_EQ(shown, (std::vector<Toast> { { over.toStdString(), false } }));
    EXPECT_TRUE(batchCalls().empty());
    // The refused reboot had passed its interval check: the interval runs,
    // and a restore now is held off before the limit is read again.
    EXPECT_TRUE(page->viewModel()->batchIntervalActive());
    page->batchOp(VM::Restore);
    EXPECT_EQ(toastsAfter(), (std::vector<Toast> { { intervalText(10).toStdString(), false } }));
    EXPECT_FALSE(host->loadingWindow());

    // The same limit for the windows: four devices to the app window are refused.
    page->batchOp(VM::UninstallApp);
    EXPECT_EQ(toastsAfter(), (std::vector<Toast> { { over.toStdString(), false } }));
    EXPECT_TRUE(opened.empty());

    // Exactly the limit passes (root: no interval).
    select({ "a", "b", "c" });
    page->batchOp(VM::RootOn);
    const auto passed = toastsUntilAnswered(log, "open root");
    // Root on is answered with its success toast.
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_TRUE(passed.front().success);
    // The earlier refusals sent nothing, so this is the only batch call.
    ASSERT_EQ(batchCalls().size(), 1u);
    EXPECT_EQ(batchCalls().front().body["device_ids"].size(), 3u);
}

// Zero, empty and non-numeric values all mean no limit, like an absent setting or a failed read;
// the last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Limits, DevicePageLimit,
                         ::testing::Values(LimitCase { "three", std::string("3"), false, 3 },
                                           LimitCase { "zero", std::string("0"), false, 0 },
                                           LimitCase { "empty", std::string(""), false, 0 },
                                           LimitCase { "notANumber", std::string("many"), false, 0 },
                                           LimitCase { "absent", std::nullopt, false, 0 },
                                           LimitCase { "readFails", std::nullopt, true, 0 }),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the windows the page opens ----------------------------------------------

TEST_F(DevicePage, WindowsOpenWithTheDevicesTheyMayWorkOn)
{
    makePage();
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        std::function<void()> trigger;
        int viewType; // 0: none opens
        std::vector<std::string> devices;
        std::string op; // the "op" parameter, when the window takes one
        QString toast;
        const char* action; // the analytics event, when there is one
    };
    // Launch and upload drop devices that are not running, alias and replacement accept any
    // status, a lent device blocks replacement, a stopped lent one blocks upload, and a running
    // lent one is kept for uninstall.
    const std::vector<Case> cases {
        { "launch", { "a", "b", "boot" }, [&] { page->onBatchLaunchAppTriggered(); }, ViewType::BatchOperateApp,
          { "a", "b" }, "launch", {}, "bulk_start_click" },
        { "terminate", { "a", "c" }, [&] { page->onBatchTerminateAppTriggered(); }, ViewType::BatchOperateApp,
          { "a", "c" }, "terminate", {}, "bulk_stop_click" },
        { "uninstall", { "lent", "d" }, [&] { page->onBatchUninstallAppTriggered(); }, ViewType::BatchOperateApp,
          { "d", "lent" }, "uninstall", {}, "bulk_uninstall_click" },
        { "alias, one stopped device", { "boot" }, [&] { page->onBatchModifyAliasTriggered(); },
          ViewType::ModifyDeviceAlias, { "boot" }, "", {}, nullptr },
        { "alias, none", {}, [&] { page->onBatchModifyAliasTriggered(); }, 0, {}, "", pickOne(), nullptr },
        { "replace, none", {}, [&] { page->onBatchReplacePhonesTriggered(); }, 0, {}, "", pickOne(), nullptr },
        { "replace, a lent device among them", { "a", "lent" }, [&] { page->onBatchReplacePhonesTriggered(); }, 0,
          {}, "", vmText("Sorry, the accredited device does not currently support the device replacement"), nullptr },
        { "replace, own devices of any status", { "a", "idl" }, [&] { page->onBatchReplacePhonesTriggered(); },
          ViewType::DeviceReplacement, { "a", "idl" }, "", {}, "device_change_tab_click" },
        { "upload, none", {}, [&] { page->onRemoteStorageTriggered(); }, 0, {}, "", pickOne(), nullptr },
        { "upload, none running", { "boot", "idl" }, [&] { page->onRemoteStorageTriggered(); }, 0, {}, "",
          vmText("Devices abnormal, please select at least one usable device"), nullptr },
        { "upload, a stopped lent device", { "a", "lentboot" }, [&] { page->onRemoteStorageTriggered(); }, 0, {}, "",
          vmText("Sorry, the accredited device does not currently support file uploading functionality"), nullptr },
        { "upload, the running ones", { "a", "b", "boot" }, [&] { page->onRemoteStorageTriggered(); },
          ViewType::Upload, { "a", "b" }, "", {}, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        // Record counts build up over the loop, so each case compares against its own starting
        // count.
        const size_t reportsBefore = c.action ? records(c.action).size() : 0;
        select(c.selected);
        c.trigger();
        if (c.viewType == 0) {
            EXPECT_EQ(toastsAfter(), (std::vector<Toast> { { c.toast.toStdString(), false } }));
            EXPECT_TRUE(opened.empty());
        } else {
            ASSERT_TRUE(TestEnv::waitFor([&] { return !opened.empty(); }, 15000));
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened.front().first, c.viewType);
            const OpenParams& params = opened.front().second;
            EXPECT_EQ(devicesParam(params), c.devices);
            // A missing op parameter compares as empty, matching the windows that take none.
            EXPECT_EQ(params.count("op") ? params.at("op") : "", c.op);
            EXPECT_TRUE(toasts.take().empty());
        }
        if (c.action) {
            EXPECT_TRUE(TestEnv::waitFor([&] { return records(c.action).size() == reportsBefore + 1; }, 15000));
        }
        // Windows are closed and deleted between cases, so each case starts with none open.
        manager->closeAllViews();
        ViewTest::flushDeletes();
    }
    drain();
    EXPECT_TRUE(batchCalls().empty());
    // Only the replacement that opened reported device_change_tab_click; the refused replace cases
    // sent nothing.
    EXPECT_TRUE(records("device_change_tab_click").size() == 1u);
}

TEST_F(DevicePage, AWindowNotInThisBuildIsReportedToTheUser)
{
    // With no type built, every probe returns nullptr.
    built = {};
    makePage();
    const QString unavailable = QCoreApplication::translate("QObject", "This function is not available yet");
    const std::vector<std::function<void()>> triggers {
        [&] { page->onBatchLaunchAppTriggered(); },
        [&] { page->onBatchModifyAliasTriggered(); },
        [&] { page->onBatchReplacePhonesTriggered(); },
        [&] { page->onRemoteStorageTriggered(); },
    };
    // a and b are usable for all four triggers, so the only thing left to refuse them is the
    // missing window.
    select({ "a", "b" });
    for (size_t i = 0; i < triggers.size(); ++i) {
        SCOPED_TRACE(i);
        triggers[i]();
        EXPECT_EQ(toastsAfter(), (std::vector<Toast> { { unavailable.toStdString(), false } }));
    }
}

// ---- synchronous operation hints -------------------------------------------

TEST_F(DevicePage, SwitchingSyncOperationOnAdvises)
{
    makePage();
    // The limit is read once per process, when the model is made: an earlier
    // test of the same process may have read the stand-in's.
    if (getModel<DeviceConnectionModel>()->syncDeviceLimit() != 0)
        GTEST_SKIP() << "these cases assume no limit is set; this process already read one";
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        bool on;
        QString toast; // empty: none
        int reported;  // usable devices in the event; -1: no event
    };
    // %1 is filled with an empty string, the form used when no sync limit is set.
    const QString twoOrMore = vmText("After selecting two or more available devices%1, click on the window of any one "
                                     "of the selected devices to start the synchronization operation")
                                  .arg(QString());
    const QString clickHint = vmText("Click on the window of any selected device to start the synchronization operation");
    // The click hint appears only the first time three usable devices are switched on. An event
    // with the usable count is sent each time the switch goes on, and none when it goes off.
    const std::vector<Case> cases {
        { "off", { "a", "b", "c" }, false, {}, -1 },
        { "one usable of two", { "a", "boot" }, true, twoOrMore, 1 },
        { "three usable, first time", { "a", "b", "c" }, true, clickHint, 3 },
        { "three usable, again", { "a", "b", "c" }, true, {}, 3 },
    };
    // The running number of events expected so far.
    size_t events = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        select(c.selected);
        page->onSyncOperationChecked(c.on);
        drain();
        if (c.toast.isEmpty())
            EXPECT_TRUE(toasts.take().empty());
        else
            EXPECT_EQ(toastsAfter(), (std::vector<Toast> { { c.toast.toStdString(), false } }));
        if (c.reported >= 0) {
            ++events;
            ASSERT_TRUE(TestEnv::waitFor(
                [&] { return records("synchronized_operation_button_checked").size() == events; }, 15000));
            const std::string dump = records("synchronized_operation_button_checked").back().dump();
            // The usable count is matched as text in the newest record's dump.
            EXPECT_NE(dump.find("\"number\":" + std::to_string(c.reported)), std::string::npos) << dump;
        }
    }
    EXPECT_EQ(records("synchronized_operation_button_checked").size(), events);
}

// ---- opening a device --------------------------------------------------------

TEST_F(DevicePage, ATileClickReachesTheDeviceWindowRouting)
{
    auto connection = getModel<DeviceConnectionModel>();
    // Switching the feature on and reading it back shows whether this build has it; it is then
    // switched off so the page starts in its usual state.
    connection->setSyncOperationEnabled(true);
    const bool routingBuilt = connection->isSyncOperationEnabled();
    connection->setSyncOperationEnabled(false);
    if (!routingBuilt)
        GTEST_SKIP() << "the device window routing is not part of this build yet";
    makePage();
    LogCapture log;
    auto* bus = ZorApplication::instance()->eventBus().get();
    // A stopped device is refused by the routing with its status...
    Q_EMIT bus->sigOnZorEvent(ZorEventDataType::DeviceItemRouteToCloudPhone { "boot" });
    drain();
    EXPECT_NE(log.text().find("refuse routeToCloudPhone id=boot"), std::string::npos) << log.text();
    // ... a running one gets its window.
    Q_EMIT bus->sigOnZorEvent(ZorEventDataType::DeviceItemRouteToCloudPhone { "a" });
    ASSERT_TRUE(TestEnv::waitFor([&] { return !opened.empty(); }, 15000));
    EXPECT_EQ(opened.front().first, ViewType::CloudPhone);
    EXPECT_EQ(opened.front().second.at("id"), "a");
}

// ---- refreshing the list ------------------------------------------------------

TEST_F(DevicePage, AFailedRefreshIsToldAndTheListStays)
{
    makePage();
    // The refresh button is found by object name inside the list view.
    auto* refresh = page->findChild<DeviceListView*>()->findChild<QPushButton*>("refresh");
    ASSERT_TRUE(refresh);
    const QString told = vmText("The device list could not be refreshed (%1). It shows what was loaded before.");
    // The expected text is split around %1: the toast must start with the part before and end with
    // the part after, whatever the server said in between.
    const QString before = told.left(told.indexOf("%1"));
    const QString after = told.mid(told.indexOf("%1") + 2);
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string serverText; // in the toast when the server gave one
    };
    const std::vector<Case> cases {
        { "the server refuses", [&] {
              // Replacing the list route makes every later list request fail with this error.
              server.on("GET", "/api/v2/doruvidivaz/devices", [](const StandIn::Request&) {
                  return StandIn::Reply::error(500, 50010, "list service down", "列表服务暂停");
              });
          },
          "列表服务暂停" },
        { "the server is gone", [&] { server.stop(); }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fail();
        QTest::mouseClick(refresh, Qt::LeftButton);
        const std::vector<Toast> shown = toastsAfter();
        ASSERT_EQ(shown.size(), 1u);
        const QString text = QString::fromStdString(shown.front().text);
        EXPECT_TRUE(text.startsWith(before) && text.endsWith(after)) << shown.front().text;
        EXPECT_FALSE(shown.front().success);
        // The server's words are isolated: their direction cannot reorder
        // the sentence around them.
        if (!c.serverText.empty()) {
            EXPECT_NE(text.indexOf(Util::bidiIsolated(QString::fromStdString(c.serverText))), -1) << shown.front().text;
        }
        // Both failures keep the eight devices that makePage loaded.
        EXPECT_EQ(devices->allDevices().size(), 8u) << "the loaded list was dropped";
    }
}

// ---- the page itself -----------------------------------------------------------

TEST_F(DevicePage, ThePageLaysOutItsSlotsAndFollowsTheNews)
{
    select({ "a", "b" });
    makePage();
    // Building the page reloads the list with nothing selected.
    EXPECT_TRUE(selection->selectedDeviceIds().empty());

    MarqueeNewsView* banner = page->marqueeView();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isHidden());
    auto marquee = getModel<MarqueeModel>();
    Q_EMIT marquee->sigShowMarquee("news");
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->height(), 24);
    Q_EMIT marquee->sigHideMarquee();
    EXPECT_TRUE(banner->isHidden());

    auto* list = page->findChild<DeviceListView*>();
    auto* bar = page->findChild<DeviceMgnBarView*>();
    auto* grid = page->findChild<DeviceThumbnailView*>();
    ASSERT_TRUE(list && bar && grid);
    // Pending layout events run before any geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(list->width(), 230);
    EXPECT_EQ(bar->height(), 45);
    // The bar begins right after the list's last pixel column.
    EXPECT_EQ(list->geometry().right() + 1, bar->geometry().left());
    EXPECT_LE(bar->geometry().bottom(), grid->geometry().top());
    EXPECT_GT(grid->height(), 400);
    EXPECT_EQ(grid, page->thumbnailView());
    EXPECT_EQ(grid->geometry().left(), bar->geometry().left());
    EXPECT_EQ(grid->tiles().size(), 4u + 2u) << "the account's own devices";

    Q_EMIT marquee->sigShowMarquee("news");
    QCoreApplication::processEvents();
    // In the test's own folder (kept with TALDRIX_TEST_KEEP).
    const QString dir = TestEnv::root() + "/screenshots";
    QDir().mkpath(dir);
    // grab renders the host window, so the screenshot includes the banner shown just above.
    EXPECT_TRUE(host->grab().save(dir + "/device_page.png"));
}
