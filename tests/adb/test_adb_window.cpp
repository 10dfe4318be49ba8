// The ADB debugging window and the expiry notice as real widgets against the
// stand-in, driven by the signals of the registered ADB model: idle and
// debugging states, the result list (successes, failures, expiries, lent
// devices, names that look like markup), start errors, starts the model
// refuses, stopping, and the notice that collects expired devices.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../devices/DeviceFixture.h"
#include "AdbExpiredNotifyWindow.h"
#include "AnalyticsRecords.h"
#include "BehaviorModel.h"
#include "CustomizeSettingsModel.h"
#include "test_adb_window_support.h"

// Lets gtest print a QString in a failed assertion as its UTF-8 text between double quotes, so a
// mismatch in EXPECT_EQ on window texts can be read directly.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using namespace AdbWindowTexts;

// Each test starts with two owned devices, none lent, a successful reload and the registered
// AdbModel; the tests then emit that model's signals themselves to drive the real window, so no
// debugging session runs.
class AdbWindowTest : public AdbWindowHarness<DeviceFixture> {
protected:
    void SetUp() override
    {
        AdbWindowHarness::SetUp();
        // The devices are set before the reload so that the reload picks them up; tests that
        // change the lent devices reload again for the same reason.
        world.setOwn({ { "own1", "Phone 1" }, { "own2", "Phone 2" } });
        world.setLent({});
        ASSERT_TRUE(reload().result.success);
        model = getModel<AdbModel>();
        ASSERT_TRUE(model);
    }

    // The idle content is only checked to differ from the debugging text, because the server's
    // intro text may still be on its way when this runs.
    void expectIdle()
    {
        EXPECT_EQ(window()->state(), 0);
        EXPECT_EQ(button()->text(), win("Start Debugging"));
        EXPECT_TRUE(button()->isEnabled());
        EXPECT_NE(content(), win("ADB now start, click stop button to disconnect."));
        EXPECT_TRUE(results().isEmpty());
        EXPECT_FALSE(loading());
    }

    // Button enablement and the result list are left out on purpose: callers also use this while a
    // stop is pending and the button is disabled.
    void expectDebugging()
    {
        EXPECT_EQ(window()->state(), 1);
        EXPECT_EQ(button()->text(), win("Stop Debugging"));
        EXPECT_EQ(content(), win("ADB now start, click stop button to disconnect."));
    }

    // Shared with the registry that getModel reads; emitting its signals reaches the window just
    // as the model's own emissions would.
    std::shared_ptr<AdbModel> model;
};

TEST_F(AdbWindowTest, OpensIdleWithTheServersIntroText)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(window()->findChild<QLabel*>("title")->text(), win("ADB debugging"));
    EXPECT_EQ(window()->size(), QSize(462, 308));
    expectIdle();
    // The window's texts come from the Chinese catalogue.
    EXPECT_EQ(button()->text(), QString::fromUtf8("开始调试"));
    auto settings = getModel<CustomizeSettingsModel>();
    // The cached config is awaited first so that served is read only once it is non-empty; the
    // label is then given its own wait, since it may update after the cache does.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !settings->getCachedConfig({ "adb", "text" }).empty(); }, 15000));
    const QString served = QString::fromStdString(settings->getCachedConfig({ "adb", "text" }));
    EXPECT_TRUE(TestEnv::waitFor([&] { return content() == served; }, 15000)) << content().toStdString();
}

// Points the behaviour collector at the stand-in while alive, then back at
// the test environment's collector, which answers nothing.
struct BehaviorCollector {
    // The 128-character token is a placeholder of plausible length; the destructor clears it again
    // along with the URL.
    explicit BehaviorCollector(const std::string& url) { point(url, std::string(128, 'B')); }
    ~BehaviorCollector() { point("https://127.0.0.1:9", ""); }
    static void point(const std::string& url, const std::string& token)
    {
        for (bool production : { true, false }) {
            AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, production, url);
            AnalyticsSettings::setToken(AnalyticsSettings::Outlet::Behavior, production, token);
        }
    }
};

TEST_F(AdbWindowTest, OpeningIsReported)
{
    const char kBehaviorPath[] = "/logsink/behavior";
    BehaviorCollector collector(server.baseUrl() + kBehaviorPath);
    ASSERT_TRUE(open());
    // Pending events are processed before waiting; exactly one adb_click record is expected, so a
    // single open must report once and no more.
    TestEnv::drain();
    EXPECT_TRUE(TestEnv::waitFor(
        [&] { return StandIn::analyticsRecords(server, kBehaviorPath, "adb_click").size() == 1; }, 15000));
}

// Every case is emitted in turn, and expected grows by "<br>" plus that case's line, so each step
// checks the whole list. For example, after two cases it is header() + "<br>" + connected("Phone
// 1") + "<br>" + failed("Phone 2").
TEST_F(AdbWindowTest, ListsEachDevicesOutcomeUnderOneHeader)
{
    // What the model reports for a device: its tunnel or connect outcome, or
    // a false result when it expired.
    const struct {
        const char* what;
        bool success;
        std::string name;
        QString line;
    } cases[] = {
        { "connected", true, "Phone 1", connected("Phone 1") },
        { "tunnel or connect failed", false, "Phone 2", failed("Phone 2") },
        { "expired after connecting", false, "Phone 1", failed("Phone 1") },
        { "no name", true, "", win("%1 connect success.").arg(win("unknown device")) },
        { "name that looks like markup", false, "<b>Mine</b> & co", failed("&lt;b&gt;Mine&lt;/b&gt; &amp; co") },
        { "name with a local image", true, "<img src=\"file:///etc/hostname\">",
          connected("&lt;img src=&quot;file:///etc/hostname&quot;&gt;") },
        { "name with a remote image", false, "<img src=https://127.0.0.1:9/x.png>",
          failed("&lt;img src=https://127.0.0.1:9/x.png&gt;") },
        { "right-to-left override", true, "\u202Eevil", connected(QString::fromUtf8("\u202Eevil")) },
    };
    ASSERT_TRUE(open());
    // The header appears only with the first result; right after the state change the list is
    // still empty.
    Q_EMIT model->sigAdbStateChanged(true);
    expectDebugging();
    EXPECT_TRUE(results().isEmpty());
    QString expected = header();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the success flag and the name shape the line; the id, container and region are
        // fixed placeholders.
        Q_EMIT model->sigAdbDeviceResult(c.success, c.name, "id", "container", "region");
        expected += "<br>" + c.line;
        EXPECT_EQ(results(), expected);
    }
    // Stopping clears the list and returns to idle.
    Q_EMIT model->sigAdbStateChanged(false);
    expectIdle();
}

// Names the server chose never become markup on screen: the label's own
// rendering of each line holds the name as typed, and a right-to-left
// override ends with the name.
TEST_F(AdbWindowTest, HostileNamesAreShownAsTypedAndKeptApart)
{
    const std::string names[] = {
        "<img src=\"file:///etc/hostname\">",
        "<a href=\"https://evil.example/\">click</a>",
        "\u202Eevil\u202D",
        "x</font><font color=red>",
    };
    ASSERT_TRUE(open());
    Q_EMIT model->sigAdbStateChanged(true);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Q_EMIT model->sigAdbDeviceResult(true, name, "id", "c", "r");
    }
    // A QTextDocument renders the HTML the way the label would, so the check runs on what the user
    // sees rather than on the markup.
    QTextDocument doc;
    doc.setHtml(results());
    const QString shown = doc.toPlainText();
    for (const std::string& name : names) {
        const QString typed = QString::fromStdString(name);
        // Each name must sit between U+2068 (first strong isolate) and U+2069 (pop directional
        // isolate), so an override inside a name ends with it and cannot reorder the lines after
        // it.
        EXPECT_TRUE(shown.contains(QChar(0x2068) + typed + QChar(0x2069))) << shown.toStdString();
    }
    // No image or link was made of a name.
    EXPECT_FALSE(results().contains("<img"));
    EXPECT_FALSE(results().contains("<a "));
}

// The idle text is the server's and is shown as plain text.
TEST_F(AdbWindowTest, TheIdleTextIsPlainText)
{
    ASSERT_TRUE(open());
    auto* label = window()->findChild<QLabel*>("content");
    // Because the label is plain text, setIntroText passes markup through unchanged and content()
    // returns it exactly as it was set.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    window()->setIntroText("<img src=\"file:///etc/hostname\"><b>bold</b>");
    EXPECT_EQ(content(), "<img src=\"file:///etc/hostname\"><b>bold</b>");
}

TEST_F(AdbWindowTest, LentDevicesAreNamedAsNotDebuggedBeforeTheHeader)
{
    // Lent names are escaped like the others, so "Borrowed <1>" becomes "Borrowed &lt;1&gt;".
    // Their notices come first, one per device and joined by "<br>", ahead of the header.
    world.setLent({ { "lent1", "Borrowed <1>" }, { "lent2", "Borrowed 2" } });
    ASSERT_TRUE(reload().result.success);
    ASSERT_TRUE(open());
    Q_EMIT model->sigAdbStateChanged(true);
    Q_EMIT model->sigAdbDeviceResult(true, "Phone 1", "own1", "c", "r");
    EXPECT_EQ(results(),
              lentNotice("Borrowed &lt;1&gt;") + "<br>" + lentNotice("Borrowed 2") + "<br>" + header() + "<br>"
                  + connected("Phone 1"));
}

TEST_F(AdbWindowTest, AResultWhileIdleIsNotShown)
{
    ASSERT_TRUE(open());
    // No state change came before this result, so the window drops it and stays idle.
    Q_EMIT model->sigAdbDeviceResult(true, "Phone 1", "own1", "c", "r");
    expectIdle();
}

TEST_F(AdbWindowTest, StartErrorIsToldAndTheWindowReturnsToIdle)
{
    ASSERT_TRUE(open());
    // As after a click: the loading box is up (and active) when the error
    // comes, and goes with the state change; the toast must outlive it.
    window()->showLoadingWindow(win("Loading"));
    // The loading box is made the active window, as it would be after a real click.
    QApplication::setActiveWindow(window()->loadingWindow());
    Q_EMIT model->sigAdbStartError("listen fail, no room");
    Q_EMIT model->sigAdbStateChanged(false);
    // Deferred deletes are run so that the loading box is really gone before the toasts are read.
    // The toast joins the fixed prefix and the model's message with no separator.
    ViewTest::flushDeletes();
    EXPECT_EQ(ViewTest::toastTexts(), QStringList { vm("start Adb fail.") + "listen fail, no room" });
    expectIdle();
}

TEST_F(AdbWindowTest, TheOverlayStaysFromStartUntilTheFirstResult)
{
    ASSERT_TRUE(open());
    // The overlay is raised before the start, just as a click would do, and must survive the state
    // change; any first result, even a failure, then takes it down.
    window()->showLoadingWindow(win("Loading"));
    Q_EMIT model->sigAdbStateChanged(true);
    expectDebugging();
    EXPECT_TRUE(loading()) << "debugging is on, but no device has answered yet";
    Q_EMIT model->sigAdbDeviceResult(false, "Phone 2", "own2", "c", "r");
    EXPECT_FALSE(loading());
}

TEST_F(AdbWindowTest, StopWaitsForTheModelAndCannotBePressedTwice)
{
    ASSERT_TRUE(open());
    Q_EMIT model->sigAdbStateChanged(true);
    Q_EMIT model->sigAdbDeviceResult(true, "Phone 1", "own1", "c", "r");
    // The model answers a stop with its state signal; hold it back to see
    // the window wait for it.
    {
        // While hold is in scope, every signal the model emits is dropped, including any state
        // change it sends in answer to the click. The window is therefore left waiting: loading
        // shown, button disabled, still in the debugging view.
        QSignalBlocker hold(model.get());
        QTest::mouseClick(button(), Qt::LeftButton);
    }
    EXPECT_TRUE(loading());
    EXPECT_FALSE(button()->isEnabled());
    expectDebugging();
    Q_EMIT model->sigAdbStateChanged(false);
    expectIdle();
}

TEST_F(AdbWindowTest, IntroTextArrivingWhileDebuggingShowsAfterStopping)
{
    ASSERT_TRUE(open());
    Q_EMIT model->sigAdbStateChanged(true);
    // While debugging, the new text is only stored: the content keeps the debugging message until
    // the stop.
    window()->setIntroText("Fresh text from the server");
    EXPECT_EQ(window()->introText(), "Fresh text from the server");
    expectDebugging();
    Q_EMIT model->sigAdbStateChanged(false);
    EXPECT_EQ(content(), "Fresh text from the server");
}

TEST_F(AdbWindowTest, ClosingLeavesDebuggingToTheModel)
{
    ASSERT_TRUE(open());
    // A QPointer becomes null once the window is deleted, which flushDeletes brings about. The
    // emissions that follow only need to run without touching the deleted window.
    QPointer<AdbWindow> w = window();
    QTest::mouseClick(w->findChild<QPushButton*>("closebtn"), Qt::LeftButton);
    ViewTest::flushDeletes();
    EXPECT_FALSE(w);
    EXPECT_FALSE(manager->findView(ViewType::Adb));
    // Signals after closing reach nobody.
    Q_EMIT model->sigAdbStateChanged(true);
    Q_EMIT model->sigAdbDeviceResult(true, "Phone 1", "own1", "c", "r");
}

TEST_F(AdbWindowTest, ARefusedStartShowsTheModelsMessage)
{
    const char kStatusPath[] = "/api/v2/doruvidivaz/adb_status";
    const QString lockTaken
        = QCoreApplication::translate("AdbModel", "Another device is using ADB debugging, can't debugging at same time.");
    const struct {
        const char* what;
        std::vector<StandIn::DeviceRow> own;
        StandIn::Reply status;
        QString toast;
        bool waitsForServer;
    } cases[] = {
        { "only devices lent to the user", {}, StandIn::Reply::json({ { "status", "" } }),
          QCoreApplication::translate("AdbModel", "No usable devices, please buy one first"), false },
        { "another client holds the lock", { { "own1", "Phone 1" } }, StandIn::Reply::json({ { "status", "taken" } }),
          lockTaken, true },
        { "the lock query fails", { { "own1", "Phone 1" } }, StandIn::Reply::error(400, 4000, "lock service down", "锁服务不可用"),
          QString::fromUtf8("锁服务不可用"), true },
    };
    // Each case reconfigures devices and reply, reloads, opens and clicks. Loading and a disabled
    // button are only checked when the model has to wait for the server.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world.setOwn(c.own);
        world.setLent({ { "lent1", "Borrowed" } });
        ASSERT_TRUE(reload().result.success);
        server.reply("GET", kStatusPath, c.status);
        ASSERT_TRUE(open());
        QTest::mouseClick(button(), Qt::LeftButton);
        if (c.waitsForServer) {
            EXPECT_TRUE(loading());
            EXPECT_FALSE(button()->isEnabled()) << "a second start while the first is under way";
        }
        // When the toast arrives, the window is expected back to idle and the model not debugging,
        // whichever way the start was refused.
        ASSERT_TRUE(TestEnv::waitFor([&] { return !ViewTest::toastTexts().isEmpty(); }, 15000));
        EXPECT_EQ(ViewTest::toastTexts(), QStringList { c.toast });
        expectIdle();
        EXPECT_FALSE(model->isDebugging());
        if (!c.waitsForServer) {
            EXPECT_TRUE(server.requestsTo(kStatusPath).empty()) << "refused before asking the server";
        }
        // Windows and recorded requests are cleared, so the next case opens a fresh window and
        // requestsTo counts only that case's requests.
        closeWindows();
        server.clearRequests();
    }
}

// Adds helpers that raise the expiry notice the way the model does and read it back through the
// manager.
class AdbExpiredTest : public AdbWindowTest {
protected:
    // What the model does when a connected device expires.
    void expire(const std::string& name)
    {
        // The notice view is routed before the signal is emitted, so that a notice exists to
        // receive the name.
        manager->Route(ViewType::AdbExpiredNotify, OpenParams(), 0, false);
        Q_EMIT model->sigAdbDeviceExpired(name);
    }

    AdbExpiredNotifyWindow* notice() const
    {
        // This is null when no expiry notice view is open.
        return qobject_cast<AdbExpiredNotifyWindow*>(manager->findView(ViewType::AdbExpiredNotify));
    }

    QString noticeText() const { return notice()->findChild<QLabel*>("content")->text(); }

    static QString heading()
    {
        return QCoreApplication::translate("AdbExpiredNotifyViewModel",
                                           "ADB debugging disconnected since device expired");
    }
};

// The notice is a top-level 300×200 window. Its text is the heading followed by one "\n"-separated
// line per name, so after A and B it reads heading + "\nA\nB". Pressing OK deletes it, and the
// next expiry starts a new notice holding only "C".
TEST_F(AdbExpiredTest, CollectsExpiriesWhileOpenAndStartsAfreshAfterOk)
{
    expire("A");
    ASSERT_TRUE(notice());
    EXPECT_EQ(notice()->size(), QSize(300, 200));
    EXPECT_EQ(notice()->parentWidget(), nullptr);
    EXPECT_EQ(notice()->findChild<QLabel*>("titlebar")->text(),
              QCoreApplication::translate("AdbExpiredNotifyWindow", "Tips"));
    EXPECT_EQ(noticeText(), heading() + "\nA");

    QPointer<AdbExpiredNotifyWindow> first = notice();
    expire("B");
    EXPECT_EQ(notice(), first.data()) << "one notice at a time";
    EXPECT_EQ(noticeText(), heading() + "\nA\nB");

    QTest::mouseClick(notice()->findChild<QPushButton*>("ok"), Qt::LeftButton);
    ViewTest::flushDeletes();
    EXPECT_FALSE(first);
    expire("C");
    ASSERT_TRUE(notice());
    EXPECT_EQ(noticeText(), heading() + "\nC");
}

TEST_F(AdbExpiredTest, NamesAreShownAsTyped)
{
    expire("<b>x</b>");
    auto* label = notice()->findChild<QLabel*>("content");
    // With a plain-text label, the markup-like name stays verbatim after the heading.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), heading() + "\n<b>x</b>");
}

}
