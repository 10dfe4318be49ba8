// The batch app window (launch, terminate or uninstall one app on many
// devices) opened through the view manager against the stand-in's batch app
// service: the texts and app list of each operation, choosing a row, the one
// request for all devices with its body and analytics record, the progress
// page fed by the pushed app states (failed devices count as finished), an
// uninstall sent without a question, and what the user sees when a request
// fails.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "../view/ViewTestSupport.h"
#include "AnalyticsRecords.h"
#include "BatchAppService.h"
#include "BatchOpProgressView.h"
#include "BatchOperateAppWindow.h"
#include "BehaviorModel.h"
#include "ConfirmDialog.h"
#include "LogCapture.h"
#include "LoadingWindow.h"
#include "TestEnv.h"
#include "ToastWindow.h"
#include "ViewTypes.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;
using App = StandIn::BatchAppService::App;

namespace {

// The path on the test server where SetUp points the behavior analytics outlet, and where
// records() later reads the logged events back.
const char kBehaviorPath[] = "/logsink/behavior";
// Every list and job request posts to this endpoint, so tests that replace its reply or count its
// requests use this path.
const std::string kBatchApp = "/api/v2/doruvidivaz/batch/app";

// Expected texts go through the same translator the app uses, so the checks hold whichever
// translation is loaded.
QString tr(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

QString vmText(const char* text)
{
    return tr("BatchOperateAppViewModel", text);
}

// Every test starts with the batch app service installed on the shared server, analytics pointed
// at that server, and three devices with known app lists.
class BatchAppWindowTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        // DeviceFixture must run first because it provides the server that the service installs
        // itself on and that analytics is pointed at.
        DeviceFixture::SetUp();
        service.install(server);
        // The long close interval keeps toasts on screen until toastTexts() reads them; TearDown
        // and the failure test close them by hand.
        ToastWindow::setCloseInterval(60000);
        // Both the production and the non-production settings point at the same local path, so
        // records reach the server whichever set the app picks.
        for (bool production : { true, false }) {
            AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, production,
                                      server.baseUrl() + kBehaviorPath);
            AnalyticsSettings::setToken(AnalyticsSettings::Outlet::Behavior, production, std::string(128, 'B'));
            AnalyticsSettings::setSecret(production, "Rel3aseSecret16c");
        }
        // closeAllViews and findView are only reached through the Impl type, so a manager of any
        // other type stops SetUp here.
        manager = std::dynamic_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        ASSERT_TRUE(manager);
        // Three phones: WeChat on all, Notes (no launch activity) on d1,
        // a running game on d2 only.
        service.setApps("d1", { { "微信", "com.tencent.mm", "com.tencent.mm.ui.LauncherUI" },
                                { "Notes", "org.example.notes", "" } });
        // The fourth field marks an app as running, and terminate lists only running apps, so it
        // shows d2's two apps and nothing for d1 or d3.
        service.setApps("d2", { { "Ace & Spades", "com.game.ace", "com.game.ace.Main", true },
                                { "微信", "com.tencent.mm", "com.tencent.mm.ui.LauncherUI", true } });
        // The lists are merged in first-seen order. For uninstall this gives mm and notes from d1,
        // then ace from d2. Launch skips notes because it has an empty activity, which gives mm
        // then ace.
        service.setApps("d3", { { "微信", "com.tencent.mm", "com.tencent.mm.ui.LauncherUI" } });
    }

    void TearDown() override
    {
        // Views close first, then toasts, then deferred deletes are flushed, so no widget outlives
        // the analytics reset and sign-out that follow.
        manager->closeAllViews();
        for (QWidget* w : QApplication::allWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        AnalyticsSettings::reset();
        // A session is signed out only if a push socket is open, which the progress fixture opens.
        // Other tests keep the session DeviceFixture gave them.
        if (getModel<UserSessionModel>()->isLoggedIn() && server.openSockets(StandIn::SocketKind::Push) > 0)
            signOut();
        DeviceFixture::TearDown();
    }

    // Opens view type 14 as the device page does and waits until the app
    // list has been answered (the window may have closed by then).
    BatchOperateAppWindow* open(const std::string& op, const std::string& devices)
    {
        // The op parameter is left out entirely when it is empty, so the "" case of the
        // unknown-operation test opens with devices only.
        OpenParams params { { "devices", devices } };
        if (!op.empty())
            params["op"] = op;
        manager->Route(ViewType::BatchOperateApp, params, nullptr, false);
        window = qobject_cast<BatchOperateAppWindow*>(manager->findView(ViewType::BatchOperateApp));
        // EXPECT is used instead of ASSERT because an ASSERT cannot return a value from a function
        // that returns a pointer. Callers ASSERT on the result instead.
        EXPECT_TRUE(window) << "no window of view type 14";
        EXPECT_TRUE(TestEnv::waitFor(
            [&] {
                // Deferred deletes have to be sent explicitly. Once a window that closed itself
                // after a failed list is deleted, the QPointer goes null and ends the wait.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                // The loading window stays while the list request is outstanding, so its absence
                // means the answer has been handled.
                return !window || !window->loadingWindow();
            },
            15000))
            << "the app list did not arrive";
        return window;
    }

    std::vector<std::string> rowPackages() const
    {
        std::vector<std::string> out;
        // Rows are read in display order, which is the order the server listed the apps.
        for (BatchOpItem* item : window->items())
            out.push_back(item->packageName().toStdString());
        return out;
    }

    BatchOpItem* row(const std::string& package) const
    {
        for (BatchOpItem* item : window->items()) {
            if (item->packageName().toStdString() == package)
                return item;
        }
        // ADD_FAILURE records the failure but still returns, so each caller has to ASSERT on the
        // pointer before using it.
        ADD_FAILURE() << "no row " << package;
        return nullptr;
    }

    // Picks the row by its package label and confirms.
    void run(const std::string& package)
    {
        BatchOpItem* item = row(package);
        ASSERT_TRUE(item);
        // A click on the package label picks the row, as the row-click test shows, and run()
        // relies on that.
        QTest::mouseClick(item->packageLabel(), Qt::LeftButton);
        // If the click did not leave exactly one row picked, the button is disabled and run()
        // stops before sending anything.
        ASSERT_TRUE(window->actionButton()->isEnabled());
        QTest::mouseClick(window->actionButton(), Qt::LeftButton);
    }

    static ConfirmDialog* openQuestion()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Only visible ConfirmDialog windows count, so a hidden dialog left from earlier does
            // not look like a question being asked.
            if (auto* d = qobject_cast<ConfirmDialog*>(w); d && d->isVisible())
                return d;
        }
        return nullptr;
    }

    // Waits for the batch request's answer to have been handled.
    bool answered()
    {
        // If the window has been destroyed, this waits the full 15 seconds and then returns false.
        return TestEnv::waitFor([&] { return window && !window->loadingWindow(); }, 15000);
    }

    std::vector<StandIn::BatchAppService::Call> calls(const std::string& action) const
    {
        std::vector<StandIn::BatchAppService::Call> out;
        for (const auto& c : service.calls()) {
            // Requests are filtered by the action in their body: "list_by_phones" for lists, and
            // "start", "stop" or "uninstall" for jobs.
            if (c.action == action)
                out.push_back(c);
        }
        return out;
    }

    // Page 0 holds the app list and page 1 the progress view. A destroyed window counts as not
    // being on the progress page.
    bool onProgressPage() const { return window && window->pages()->currentIndex() == 1; }
    // The count reads as finished/total, for example "0/3" before any device has reported.
    QString progressCount() const { return window->progressView()->countLabel()->text(); }

    std::vector<json> records(const std::string& action)
    {
        return StandIn::analyticsRecords(server, kBehaviorPath, action);
    }

    void savePicture(const QString& name)
    {
        const QString folder = TestEnv::root() + "/screenshots";
        QDir().mkpath(folder);
        // The folder is created if it is missing, and grab() renders the window as it is now into
        // the picture.
        window->grab().save(folder + "/" + name + ".png");
    }

    StandIn::BatchAppService service;
    std::shared_ptr<ZorViewManagerImpl> manager;
    // A QPointer goes null when the window is deleted, and the tests use that to check that it
    // closed.
    QPointer<BatchOperateAppWindow> window;
};

}

// ---- the list page -----------------------------------------------------------

TEST_F(BatchAppWindowTest, EachOperationShowsItsTextsAndListsWhatItCanActOn)
{
    struct Case {
        const char* op;
        // This is the value that the list request sends as its "next" field for the operation.
        const char* next;
        const char* title;
        const char* hint; // "" : none
        const char* button;
        std::vector<std::string> packages;
    };
    const std::vector<Case> cases = {
        { "launch", "start", "Batch Launch App", "Launch is applicable only for devices in which target App installed",
          "Launch", { "com.tencent.mm", "com.game.ace" } },
        { "terminate", "stop", "Batch Terminate App", "", "Terminate", { "com.game.ace", "com.tencent.mm" } },
        { "uninstall", "uninstall", "Batch Uninstall App", "", "Uninstall",
          { "com.tencent.mm", "org.example.notes", "com.game.ace" } },
    };
    // Each pass closes the window and flushes deletes, so the next open builds a new window
    // instead of raising the old one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        service.clearCalls();
        ASSERT_TRUE(open(c.op, R"(["d1","d2","d3"])"));
        EXPECT_EQ(window->size(), QSize(462, 308));
        EXPECT_EQ(window->titleLabel()->text(), vmText(c.title));
        // Checking the first character tells an empty hint apart, which must leave the label empty
        // rather than translating "".
        EXPECT_EQ(window->hintLabel()->text(), *c.hint ? vmText(c.hint) : QString());
        EXPECT_EQ(window->actionButton()->text(), vmText(c.button));
        EXPECT_EQ(window->pages()->currentIndex(), 0);

        const auto lists = calls("list_by_phones");
        ASSERT_EQ(lists.size(), 1u);
        // The list request carries the devices in the order given, plus the job that the list is
        // meant for.
        EXPECT_EQ(lists[0].body,
                  json({ { "device_ids", { "d1", "d2", "d3" } }, { "action", "list_by_phones" }, { "next", c.next } }));
        // Server order, each app once, nothing chosen yet.
        EXPECT_EQ(rowPackages(), c.packages);
        EXPECT_FALSE(window->actionButton()->isEnabled());
        if (std::string(c.op) == "uninstall")
            savePicture("batch_app_window_list");
        window->close();
        ViewTest::flushDeletes();
    }
}

TEST_F(BatchAppWindowTest, RowsShowTheServerTextsAsWritten)
{
    // A device whose name and package both hold markup and an ampersand.
    service.setApps("d9", { { "<b>Bold</b> & Co", "pkg.<i>odd</i>", "" } });
    ASSERT_TRUE(open("uninstall", R"(["d9"])"));
    ASSERT_EQ(window->items().size(), 1u);
    BatchOpItem* item = window->items()[0];
    EXPECT_EQ(item->size(), QSize(420, 35));
    // "&" is no shortcut marker, and markup is not rendered.
    EXPECT_EQ(item->radioButton()->text(), "<b>Bold</b> && Co");
    // With plain text format the tags are shown as characters instead of formatting the label.
    EXPECT_EQ(item->packageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(item->packageLabel()->text(), "pkg.<i>odd</i>");
}

TEST_F(BatchAppWindowTest, TheButtonWaitsForAChoiceMadeAnywhereOnARow)
{
    ASSERT_TRUE(open("uninstall", R"(["d1","d2"])"));
    ASSERT_EQ(window->items().size(), 3u);
    QPushButton* button = window->actionButton();

    struct Case {
        const char* what;
        const char* package;
        // Captureless lambdas convert to these function pointers, so each case picks which widget
        // to click and where on it.
        QWidget* (*target)(BatchOpItem*);
        QPoint (*at)(QWidget*);
        Qt::MouseButton mouse;
        bool picks;
    };
    auto self = [](BatchOpItem* i) -> QWidget* { return i; };
    auto label = [](BatchOpItem* i) -> QWidget* { return i->packageLabel(); };
    auto radio = [](BatchOpItem* i) -> QWidget* { return i->radioButton(); };
    auto centre = [](QWidget* w) { return w->rect().center(); };
    // This clicks 8 pixels in at mid-height, where the radio button's indicator sits, rather than
    // at the button's centre.
    auto radioIndicator = [](QWidget* w) { return QPoint(8, w->height() / 2); };
    // The cases run in order and build on each other. The right click picks nothing, notes is
    // picked and then replaced by ace, and the last case clicks mm, which the previous case
    // picked.
    const std::vector<Case> cases = {
        { "right button on the row", "com.game.ace", self, centre, Qt::RightButton, false },
        { "the package label", "org.example.notes", label, centre, Qt::LeftButton, true },
        { "the gap in the middle of the row", "com.game.ace", self, centre, Qt::LeftButton, true },
        { "the radio button itself", "com.tencent.mm", radio, radioIndicator, Qt::LeftButton, true },
        // Picked rows stay picked: a second click is no way to pick nothing.
        { "the picked row again", "com.tencent.mm", self, centre, Qt::LeftButton, true },
    };
    EXPECT_FALSE(button->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BatchOpItem* item = row(c.package);
        ASSERT_TRUE(item);
        // The earlier state is kept so that a click that picks nothing still expects the row to
        // stay as it was.
        const bool before = item->radioButton()->isChecked();
        QWidget* target = c.target(item);
        QTest::mouseClick(target, c.mouse, {}, c.at(target));
        EXPECT_EQ(item->radioButton()->isChecked(), c.picks || before);
        int picked = 0;
        for (BatchOpItem* other : window->items())
            picked += other->radioButton()->isChecked();
        // At most one row is ever checked. Picking ace after notes leaves only ace, so the total
        // is 1 whenever this row is checked.
        EXPECT_EQ(picked, c.picks || before ? 1 : 0);
        EXPECT_EQ(button->isEnabled(), picked == 1);
    }
}

TEST_F(BatchAppWindowTest, AnEmptyListLeavesNothingToRun)
{
    // Terminate lists only running apps, and neither d1 nor d3 has any.
    ASSERT_TRUE(open("terminate", R"(["d1","d3"])")); // nothing runs there
    EXPECT_TRUE(window->items().empty());
    EXPECT_FALSE(window->actionButton()->isEnabled());
    // Qt ignores click() on a disabled button. The check below makes sure no stop job gets out
    // anyway.
    window->actionButton()->click(); // even if it were clicked
    EXPECT_TRUE(calls("stop").empty());
    EXPECT_EQ(window->pages()->currentIndex(), 0);
}

TEST_F(BatchAppWindowTest, UnreadableDevicesAreLoggedAndTheListIsAskedForAllTheSame)
{
    // The inputs are not JSON, an object instead of an array, and an array that holds a
    // non-string.
    for (const char* devices : { "not json", R"({"d1":1})", R"(["d1",2])" }) {
        SCOPED_TRACE(devices);
        service.clearCalls();
        LogCapture log;
        ASSERT_TRUE(open("uninstall", devices));
        EXPECT_TRUE(log.contains("error|")) << log.text();
        const auto lists = calls("list_by_phones");
        ASSERT_EQ(lists.size(), 1u);
        // Each unreadable input ends in an empty id array instead of a skipped request.
        EXPECT_EQ(lists[0].body["device_ids"], json::array());
        EXPECT_TRUE(window->items().empty());
        window->close();
        ViewTest::flushDeletes();
    }
}

TEST_F(BatchAppWindowTest, AFailedListClosesTheWindowWithTheServerMessage)
{
    StandIn::Reply dropped = StandIn::Reply::json({ { "package_list", json::array() } });
    // The body is valid, but the connection drops, so the client sees a network failure instead of
    // an answer.
    dropped.dropConnection = true;
    struct Case {
        const char* what;
        StandIn::Reply reply;
        QString shown; // empty: any text
    };
    // A Chinese message is shown as sent. With only the English text, a fixed Chinese text is
    // shown. With both texts empty, the view model's own translated text is shown.
    const std::vector<Case> cases = {
        { "Chinese message", StandIn::Reply::error(409, 40900, "device busy", "设备正忙"), QString::fromUtf8("设备正忙") },
        { "English only", StandIn::Reply::error(500, 1, "internal"), QString::fromUtf8("请求失败") },
        { "empty texts", StandIn::Reply::json({ { "errcode", 1 }, { "errmsg", "" }, { "errmsgcn", "" } }, 500),
          vmText("Failed to get the app list") },
        { "connection lost", dropped, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This reply replaces the service's answer for the endpoint. The result of open is not
        // asserted because the window is expected to close.
        server.reply("POST", kBatchApp, c.reply);
        open("launch", R"(["d1"])");
        ViewTest::flushDeletes();
        EXPECT_FALSE(window) << "the window stayed open";
        EXPECT_FALSE(manager->findView(ViewType::BatchOperateApp));
        const QStringList toasts = ViewTest::toastTexts();
        ASSERT_EQ(toasts.size(), 1) << toasts.join("|").toStdString();
        if (c.shown.isEmpty())
            EXPECT_FALSE(toasts[0].trimmed().isEmpty());
        else
            EXPECT_EQ(toasts[0], c.shown);
        // The toasts are closed so that the next case's count of exactly one toast starts from
        // none.
        for (QWidget* w : QApplication::allWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
    }
}

TEST_F(BatchAppWindowTest, AnUnknownOperationShowsNoTextsAndRunsNothing)
{
    // A server that lists apps whatever the job: the window still runs none.
    server.reply("POST", kBatchApp,
                 StandIn::Reply::json({ { "package_list",
                                          { { { "app_name", "A" }, { "package_name", "pkg.a" },
                                              { "launch_activity", "pkg.a.Main" } } } } }));
    // "reboot" is an op the window does not know, and "" opens with no op parameter at all.
    for (const char* op : { "reboot", "" }) {
        SCOPED_TRACE(op);
        server.clearRequests();
        LogCapture log;
        ASSERT_TRUE(open(op, R"(["d1","d2"])"));
        // For "" the log line is "unknown op " with nothing after it.
        EXPECT_TRUE(log.contains(std::string("unknown op ") + op));
        EXPECT_TRUE(log.contains("batchType not set"));
        EXPECT_TRUE(window->titleLabel()->text().isEmpty());
        EXPECT_TRUE(window->actionButton()->text().isEmpty());
        auto lists = server.requestsTo(kBatchApp);
        ASSERT_EQ(lists.size(), 1u);
        // With no operation set, the list request still goes out, with an empty "next".
        EXPECT_EQ(lists[0].json()["next"], "");

        // Picking a row still enables the button, but the click sends nothing, so the request
        // count stays at the single list request.
        run("pkg.a");
        EXPECT_TRUE(log.contains("unknown type 0"));
        EXPECT_EQ(server.requestsTo(kBatchApp).size(), 1u);
        EXPECT_FALSE(window->loadingWindow());
        EXPECT_EQ(window->pages()->currentIndex(), 0);
        window->close();
        ViewTest::flushDeletes();
    }
    // None of the three click events may be recorded for an operation the window did not know.
    for (const char* event : { "bulk_start_list_click", "bulk_stop_list_click", "bulk_uninstall_list_click" })
        EXPECT_TRUE(records(event).empty()) << event;
}

// ---- running the operation -------------------------------------------------------

TEST_F(BatchAppWindowTest, OneRequestForAllDevicesWithItsBodyAndAnalytics)
{
    // With reporting off, the service pushes no progress itself, so the count can be checked at
    // "0/3" right after the answer.
    service.setReportAtOnce(false);
    struct Case {
        const char* op;
        const char* package;
        json body;
        const char* event;
        const char* activity;
    };
    const json ids = { "d1", "d2", "d3" };
    // Only launch sends the activity. Terminate and uninstall send package and action only, yet
    // analytics still gets the row's activity: ace's for terminate, and the empty one for notes.
    const std::vector<Case> cases = {
        { "launch", "com.tencent.mm",
          { { "device_ids", ids }, { "package_name", "com.tencent.mm" },
            { "launch_activity", "com.tencent.mm.ui.LauncherUI" }, { "action", "start" } },
          "bulk_start_list_click", "com.tencent.mm.ui.LauncherUI" },
        { "terminate", "com.game.ace", { { "device_ids", ids }, { "package_name", "com.game.ace" }, { "action", "stop" } },
          "bulk_stop_list_click", "com.game.ace.Main" },
        { "uninstall", "org.example.notes",
          { { "device_ids", ids }, { "package_name", "org.example.notes" }, { "action", "uninstall" } },
          "bulk_uninstall_list_click", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        service.clearCalls();
        ASSERT_TRUE(open(c.op, R"(["d1","d2","d3"])"));
        run(c.package);
        ASSERT_TRUE(answered());
        const auto sent = service.calls();
        // Exactly two calls proves that the job went once for all devices instead of once per
        // device.
        ASSERT_EQ(sent.size(), 2u); // the list, then one job for all devices
        EXPECT_EQ(sent[1].body, c.body);
        EXPECT_TRUE(onProgressPage());
        EXPECT_EQ(window->progressView()->hintLabel()->text(),
                  tr("BatchOpProgressViewModel", std::string(c.op) == "launch" ? "Launch operation submitted, current progress:"
                                                  : std::string(c.op) == "terminate"
                                                      ? "Terminate operation submitted, current progress:"
                                                      : "Uninstall operation submitted, current progress:"));
        EXPECT_EQ(progressCount(), "0/3");

        // Analytics are delivered asynchronously, so this waits until exactly one record for the
        // event has reached the server.
        ASSERT_TRUE(TestEnv::waitFor([&] { return records(c.event).size() == 1; }, 15000)) << c.event;
        // The analytics record names the app with its row's activity, even
        // where the request does not carry it.
        const json extra = records(c.event)[0]["extra_data"];
        EXPECT_EQ(extra["app"], c.package);
        EXPECT_EQ(extra["activity"], c.activity);
        // "number" is the count of devices the job went to, three here.
        EXPECT_EQ(extra["number"], 3);
        EXPECT_EQ(extra["devices"], ids);
        window->close();
        ViewTest::flushDeletes();
    }
}

TEST_F(BatchAppWindowTest, UninstallGoesWithoutAQuestion)
{
    ASSERT_TRUE(open("uninstall", R"(["d1","d2","d3"])"));
    run("com.tencent.mm");
    // The check comes right after the click: an uninstall must not show a visible ConfirmDialog
    // before the request.
    EXPECT_EQ(openQuestion(), nullptr);
    ASSERT_TRUE(answered());
    EXPECT_EQ(calls("uninstall").size(), 1u);
    EXPECT_TRUE(onProgressPage());
}

TEST_F(BatchAppWindowTest, AFailedRequestKeepsTheListAndTheChoiceForAnotherTry)
{
    ASSERT_TRUE(open("launch", R"(["d1","d3"])"));
    // The service fails the next jobs with this status, code and both messages until succeed() is
    // called.
    service.fail(409, 40911, "device busy", "设备正忙");
    run("com.tencent.mm");
    ASSERT_TRUE(answered());
    EXPECT_TRUE(ViewTest::toastTexts().contains(QString::fromUtf8("设备正忙")));
    EXPECT_EQ(window->pages()->currentIndex(), 0);
    // The failed job leaves the list page, the picked row and the enabled button in place, so the
    // same choice can be sent again.
    EXPECT_TRUE(row("com.tencent.mm")->radioButton()->isChecked());
    EXPECT_TRUE(window->actionButton()->isEnabled());

    // A failure without any text still says something.
    server.reply("POST", kBatchApp,
                 StandIn::Reply::json({ { "errcode", 1 }, { "errmsg", "" }, { "errmsgcn", "" } }, 502));
    QTest::mouseClick(window->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(answered());
    EXPECT_TRUE(ViewTest::toastTexts().contains(vmText("Operation failed, please try again")));
    EXPECT_EQ(window->pages()->currentIndex(), 0);

    service.succeed();
    // The service is installed again so that it, rather than the fixed error reply, answers the
    // third click.
    service.install(server);
    QTest::mouseClick(window->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(answered());
    EXPECT_TRUE(onProgressPage());
    EXPECT_EQ(calls("start").size(), 2u);
    // Every click counts as one in the analytics.
    ASSERT_TRUE(TestEnv::waitFor([&] { return records("bulk_start_list_click").size() == 3; }, 15000));
}

// ---- progress from the devices ----------------------------------------------------

class BatchAppProgressTest : public BatchAppWindowTest {
protected:
    void SetUp() override
    {
        BatchAppWindowTest::SetUp();
        // A fresh session, so that fetching the user record opens the push socket.
        if (!getModel<UserSessionModel>()->userInfo().user_id.empty()) {
            signOut();
            signIn(kOffset);
        }
        // Progress only arrives as pushed app states, so the channel must be open before the job
        // is sent.
        openPushChannel();
    }
};

TEST_F(BatchAppProgressTest, FinishedDevicesCountFailuresIncluded)
{
    // d2 refuses every job; d3 lacks the app.
    service.setApps("d3", {});
    service.setFailingDevice("d2");
    service.setReportAtOnce(false);
    ASSERT_TRUE(open("launch", R"(["d1","d2","d3"])"));
    run("com.tencent.mm");
    ASSERT_TRUE(answered());
    ASSERT_TRUE(onProgressPage());
    EXPECT_EQ(progressCount(), "0/3");

    const auto jobs = calls("start");
    ASSERT_EQ(jobs.size(), 1u);
    // All three devices report a final state. Reaching "3/3" shows that d2's refusal and d3's
    // missing app count as finished.
    EXPECT_EQ(service.pushReports(server, jobs[0]), 4); // the running states, then one per device
    ASSERT_TRUE(TestEnv::waitFor([&] { return progressCount() == "3/3"; }, 15000)) << progressCount().toStdString();
    BatchOpProgressView* page = window->progressView();
    // 3 of 3 finished puts the bar at its maximum of 100.
    EXPECT_EQ(page->progressBar()->value(), 100);
    savePicture("batch_app_window_progress");

    // The page's OK closes the window.
    QTest::mouseClick(page->okButton(), Qt::LeftButton);
    // Flushing deletes lets the QPointer turn null if the OK click closed the window.
    ViewTest::flushDeletes();
    EXPECT_FALSE(window);
}

TEST_F(BatchAppProgressTest, ReportsSentBeforeTheAnswerStillCount)
{
    // The server reports in its handler, before it answers: the page counts
    // from the moment the request leaves.
    service.setFailingDevice("d1");
    ASSERT_TRUE(open("uninstall", R"(["d1","d2"])"));
    run("com.tencent.mm");
    ASSERT_TRUE(answered());
    ASSERT_TRUE(onProgressPage());
    // "2/2" includes d1, whose uninstall failed.
    ASSERT_TRUE(TestEnv::waitFor([&] { return progressCount() == "2/2"; }, 15000)) << progressCount().toStdString();
    // The server kept the app where the uninstall failed.
    EXPECT_EQ(service.apps("d1").size(), 2u);
    EXPECT_EQ(service.apps("d2").size(), 1u);
}

// ---- closing --------------------------------------------------------------------

TEST_F(BatchAppWindowTest, AnAnswerAfterTheWindowClosedOnlyLogs)
{
    struct Case {
        const char* what;
        bool duringJob;
    };
    // The window is closed once while the list is outstanding and once while a job is outstanding.
    for (const Case c : { Case { "list", false }, Case { "job", true } }) {
        SCOPED_TRACE(c.what);
        service.clearCalls();
        if (c.duringJob) {
            ASSERT_TRUE(open("launch", R"(["d1"])"));
            // A 300 ms delay on answers makes sure the close happens before the answer arrives.
            service.setDelay(300);
            run("com.tencent.mm");
        } else {
            // Here Route is called directly, because open() would wait for the list answer that
            // this case wants to outlive.
            service.setDelay(300);
            manager->Route(ViewType::BatchOperateApp, { { "op", "launch" }, { "devices", R"(["d1"])" } }, nullptr,
                           false);
            window = qobject_cast<BatchOperateAppWindow*>(manager->findView(ViewType::BatchOperateApp));
            ASSERT_TRUE(window);
        }
        LogCapture log;
        window->closeButton()->click();
        ViewTest::flushDeletes();
        EXPECT_FALSE(window);
        // The late answer only logs once it finds the window gone. It must show no toast and
        // reopen nothing.
        ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("self destroyed"); }, 15000));
        EXPECT_TRUE(ViewTest::toastTexts().isEmpty());
        EXPECT_FALSE(manager->findView(ViewType::BatchOperateApp));
        // The delay is reset so the next case's open gets its list answer at once.
        service.setDelay(0);
    }
}

TEST_F(BatchAppWindowTest, ASecondOpeningRaisesTheOpenWindowWithItsOperation)
{
    ASSERT_TRUE(open("terminate", R"(["d2"])"));
    BatchOperateAppWindow* first = window;
    // A second Route with another op and other devices finds the window already open.
    manager->Route(ViewType::BatchOperateApp, { { "op", "launch" }, { "devices", R"(["d1"])" } }, nullptr, false);
    EXPECT_EQ(manager->findView(ViewType::BatchOperateApp), first);
    EXPECT_EQ(first->titleLabel()->text(), vmText("Batch Terminate App"));
    // The raised window keeps its terminate texts, and no second list request is sent.
    EXPECT_EQ(calls("list_by_phones").size(), 1u);
}
