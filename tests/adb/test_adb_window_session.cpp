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

#include "../view/ViewTestSupport.h"
#include "AdbExpiredNotifyWindow.h"
#include "AdbWindow.h"
#include "LoadingWindow.h"
#include "ToastWindow.h"
#include "ViewTypes.h"
#include "ZorViewManagerImpl.h"
#include "test_adb_model_fixture.h"

namespace {

QString winText(const char* source)
{
    return QCoreApplication::translate("AdbWindow", source);
}

class AdbWindowSession : public AdbModelFixture {
protected:
    void SetUp() override
    {
        AdbModelFixture::SetUp();
        ToastWindow::setCloseInterval(60000);
        manager = std::static_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        ASSERT_TRUE(manager);
    }

    void TearDown() override
    {
        manager->closeAllViews();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        ViewTest::flushDeletes();
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        AdbModelFixture::TearDown();
    }

    AdbWindow* open()
    {
        manager->Route(ViewType::Adb, OpenParams(), 0, false);
        return qobject_cast<AdbWindow*>(manager->findView(ViewType::Adb));
    }

    AdbWindow* window() const { return qobject_cast<AdbWindow*>(manager->findView(ViewType::Adb)); }
    QString results() const { return window()->findChild<QLabel*>("partyerrorlbl")->text(); }
    QPushButton* button() const { return window()->findChild<QPushButton*>("btn"); }

    static QString connected(const char* name) { return winText("%1 connect success.").arg(name); }
    static QString failed(const char* name)
    {
        return winText("<font color=\"red\">%1 connect fail.</font>").arg(name);
    }

    std::shared_ptr<ZorViewManagerImpl> manager;
};

TEST_F(AdbWindowSession, StartFromTheWindowConnectsTheDevices)
{
    adb.refuseDevice("d2");
    ASSERT_TRUE(open());
    QTest::mouseClick(button(), Qt::LeftButton);
    EXPECT_FALSE(button()->isEnabled());
    ASSERT_TRUE(TestEnv::waitFor([&] { return button()->text() == winText("Stop Debugging"); }, 30000))
        << "debugging did not start";
    ASSERT_TRUE(TestEnv::waitFor([&] { return results().contains(connected("Phone A"))
                                              && results().contains(failed("Phone B")); },
                                 60000))
        << results().toStdString();
    EXPECT_FALSE(window()->loadingWindow());
    EXPECT_TRUE(ViewTest::toastTexts().isEmpty()) << ViewTest::toastTexts().join("|").toStdString();
    // The device lent to the user is named as not debugged.
    EXPECT_TRUE(results().startsWith(
        QCoreApplication::translate("AdbViewModel", "%1 is an authorized device and does not currently support ADB")
            .arg("Lent 1")));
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
    EXPECT_EQ(button()->text(), winText("Stop Debugging"));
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
    ASSERT_TRUE(TestEnv::waitFor([&] { return button()->text() == winText("Start Debugging"); }, 15000));
    EXPECT_FALSE(model->isDebugging());
    EXPECT_TRUE(results().isEmpty());
    EXPECT_FALSE(window()->loadingWindow());
    EXPECT_TRUE(button()->isEnabled());
}

}
