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
    // Each connected device is shown with the address adb reaches it at.
    const QString addressA = QString::fromStdString("127.0.0.1:" + reportedPorts()[destinationOf("d1")]);
    ASSERT_TRUE(TestEnv::waitFor([&] { return results().contains(connectedAt("Phone A", addressA))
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
    EXPECT_TRUE(results().contains(connectedAt("Phone A", addressA)));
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
    ASSERT_TRUE(running.contains(connectedAt("Phone A", QString::fromStdString("127.0.0.1:" + reportedPorts()[destinationOf("d1")]))))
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

// A device whose tunnel comes up while it reboots or initialises is not
// reported connected: the window names its state and the address adb will
// reach it at once it runs.
TEST_F(AdbWindowSession, ADeviceThatIsNotRunningIsNotReportedConnected)
{
    StandIn::DeviceRow rebooting = row("d1", "Phone A");
    rebooting.status = "rebooting";
    StandIn::DeviceRow initialising = row("d2", "Phone B");
    initialising.status = "init";
    world.setOwn({ rebooting, initialising });
    ASSERT_TRUE(reload().result.success);
    ASSERT_TRUE(open());
    QTest::mouseClick(button(), Qt::LeftButton);
    ASSERT_TRUE(waitForOutcomes());
    const auto ports = reportedPorts();
    const QString addressA = QString::fromStdString("127.0.0.1:" + ports.at(destinationOf("d1")));
    const QString addressB = QString::fromStdString("127.0.0.1:" + ports.at(destinationOf("d2")));
    const QString rebootingText = QCoreApplication::translate("DeviceMgnModel", "Device is rebooting");
    const QString initText = QCoreApplication::translate("DeviceMgnModel", "Device is initializing");
    ASSERT_TRUE(TestEnv::waitFor([&] { return results().contains(notReady("Phone A", rebootingText, addressA))
                                              && results().contains(notReady("Phone B", initText, addressB)); },
                                 60000))
        << results().toStdString();
    EXPECT_FALSE(results().contains(connectedAt("Phone A", addressA)));
    EXPECT_FALSE(results().contains(connectedAt("Phone B", addressB)));
}

}
