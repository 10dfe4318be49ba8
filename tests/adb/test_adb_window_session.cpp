// The ADB window driving a real debugging session: the stand-in's devices
// and proxy server, the stand-in proxy client and the real adb. Started from
// the window's button, shown per device, rebuilt on reopening, an expiry
// reaching the notice, and stopped from the window.
#include <string>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "AdbExpiredNotifyWindow.h"
#include "test_adb_model_fixture.h"
#include "test_adb_window_support.h"

namespace {

using namespace AdbWindowTexts;

using AdbWindowSession = AdbWindowHarness<AdbModelFixture>;

TEST_F(AdbWindowSession, StartFromTheWindowConnectsTheDevices)
{
    adb.refuseDevice("d2");
    ASSERT_TRUE(open());
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_FALSE(button()->isEnabled());
    ASSERT_TRUE(TestEnv::waitFor([&] { return button()->text() == win("Stop Debugging"); }, 30000))
        << "debugging did not start";
    ASSERT_TRUE(waitForOutcomes());
    ASSERT_TRUE(TestEnv::waitFor([&] { return results().contains(connected("Phone A"))
                                              && results().contains(failed("Phone B")); },
                                 60000))
        << results().toStdString();
    EXPECT_FALSE(window()->loadingWindow());
    EXPECT_TRUE(ViewTest::toastTexts().isEmpty()) << ViewTest::toastTexts().join("|").toStdString();
    // The device lent to the user is named as not debugged.
    EXPECT_TRUE(results().startsWith(
lentNotice("Lent 1")));
    // The connection the window reports is the real one.
    const std::string port = reportedPorts()[destinationOf("d1")];
    ASSERT_FALSE(port.empty());
    const AdbRun echo = runAdb({ "-s", QString::fromStdString("127.0.0.1:" + port), "shell", "echo", "ok" });
    EXPECT_EQ(echo.output, "ok\n");

    // Closing leaves debugging on; reopening rebuilds the list.
    window()->close();
    ViewTest::flushDeletes();
    ASSERT_TRUE(model->isDebugging());
    ASSERT_TRUE(open());
    EXPECT_EQ(button()->text(), win("Stop Debugging"));
    EXPECT_EQ(window()->state(), 1);
    EXPECT_TRUE(results().contains(connected("Phone A")));
    EXPECT_TRUE(results().contains(failed("Phone B")));

    // The connected device expires: the notice names it, the window shows it
    // as no longer connected.
    Q_EMIT devices->sigOneDeviceExpired("d1");
    auto* notice = qobject_cast<AdbExpiredNotifyWindow*>(manager->findView(ViewType::AdbExpiredNotify));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->findChild<QLabel*>("content")->text().endsWith("\nPhone A"));
    EXPECT_TRUE(results().endsWith("<br>" + failed("Phone A")));

    // Stop from the window.
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(TestEnv::waitFor([&] { return button()->text() == win("Start Debugging"); }, 15000));
    EXPECT_FALSE(model->isDebugging());
    EXPECT_TRUE(results().isEmpty());
    EXPECT_FALSE(window()->loadingWindow());
    EXPECT_TRUE(button()->isEnabled());
}

TEST_F(AdbWindowSession, AStartRefusedWhileDebuggingShowsTheRunningSession)
{
    start();
    ASSERT_TRUE(waitForOutcomes());
    ASSERT_TRUE(open());
    const QString running = results();
    ASSERT_TRUE(running.contains(connected("Phone A")))
        << running.toStdString();
    // The window was told debugging stopped while the model still runs it.
    window()->onDebuggingStopped();
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_EQ(ViewTest::toastTexts(), QStringList { "adb is debugging" });
    EXPECT_EQ(button()->text(), win("Stop Debugging"));
    EXPECT_EQ(results(), running);
    EXPECT_FALSE(window()->loadingWindow());
    EXPECT_TRUE(button()->isEnabled());
}

}
