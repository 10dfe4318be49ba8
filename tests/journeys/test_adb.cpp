// ADB debugging as the README walks it: "ADB调试" in the device page's bar,
// "开始调试": the window says once that ADB is on and shows each device's
// outcome, and adb reaches the devices; "停止调试": the stand-in hears the
// session end and the window is back to its start. Quitting the client then
// leaves no process of it behind: no adb server, no web engine helper.
#include <csignal>

#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>

#include "Journey.h"
#include "Ports.h"
#include "PrivateAdbServer.h"
#include "TestEnv.h"

using namespace Journeys;

namespace {

// adb as a person runs it in a terminal; its output, empty when it failed.
// -s adb talks to the client's server; a command that finds none must not
// start one of its own, so only commands that never start one are run.
QString adb(const QStringList& args)
{
    QProcess p;
    p.start("adb", args);
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(2000);
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool listening(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(1000);
}

std::optional<Seen> adbButton(const Screen& s, const QString& text)
{
    auto b = s.find("QAbstractButton", "btn", "AdbWindow");
    return b && b->enabled && b->text == text ? b : std::nullopt;
}

QString results(const Screen& s)
{
    auto r = s.find("QLabel", "partyerrorlbl", "AdbWindow");
    return r ? r->text : QString();
}

// The devices adb lists at the local end of a tunnel ("127.0.0.1:PORT").
QStringList tunnelDevices()
{
    static const QRegularExpression serial(QStringLiteral("^(127\\.0\\.0\\.1:\\d+)\\s+device$"),
                                           QRegularExpression::MultilineOption);
    QStringList out;
    auto it = serial.globalMatch(adb({ "devices" }));
    while (it.hasNext())
        out.append(it.next().captured(1));
    return out;
}

int countOnScreen(const Screen& s, const QString& text)
{
    int n = 0;
    for (const Seen& item : s.items()) {
        if (item.onScreen)
            n += item.text.count(text);
    }
    return n;
}

}

TEST_F(Journey, AdbStartAndStop)
{
    if (QStandardPaths::findExecutable("adb").isEmpty())
        GTEST_SKIP() << "adb is not installed";
    PrivateAdbServer adbPort;
    ASSERT_NE(adbPort.port, 0);
    Client& c = startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000022")));

    auto open = waitSettled("the ADB button in the bar",
                            [](const Screen& s) { return s.find("QAbstractButton", "adbdebug", "MainWindow"); });
    ASSERT_TRUE(open);
    clickOn(*open);
    auto start = waitSettled("开始调试", [](const Screen& s) { return adbButton(s, QStringLiteral("开始调试")); });
    ASSERT_TRUE(start);
    step("adb window");

    int mark = standin().mark();
    clickOn(*start);
    ASSERT_TRUE(waitPrinted("adb lock taken", mark));
    // Other journeys share the stand-in's devices and may rename, reboot or
    // add some; Game-01 stays.
    QString told;
    const bool connected = waitScreen("Game-01 connected", [&](const Screen& s) {
        told = results(s);
        // The name may be held in a direction isolate.
        told.remove(QChar(0x2068)).remove(QChar(0x2069));
        return told.contains(QStringLiteral("Game-01 连接成功。")) && adbButton(s, QStringLiteral("停止调试"));
    }, 60000);
    step("adb on");
    ASSERT_TRUE(connected) << told.toStdString();
    // Said once, in the window's text; not again in a message.
    EXPECT_EQ(countOnScreen(m_last, QStringLiteral("ADB 已开启")), 1);

    // adb lists the connected devices at the local ends of their tunnels, and
    // a running one answers there.
    const QStringList devices = tunnelDevices();
    ASSERT_FALSE(devices.isEmpty()) << adb({ "devices" }).toStdString();
    QString device;
    for (const QString& d : devices) {
        if (adb({ "-s", d, "shell", "echo", "ok" }).trimmed() == "ok") {
            device = d;
            break;
        }
    }
    EXPECT_FALSE(device.isEmpty()) << "no device answers: " << devices.join(", ").toStdString();

    // Stopped: the stand-in hears it, the window is back at its start, adb
    // no longer lists the device.
    auto stop = waitSeen("停止调试", [](const Screen& s) { return adbButton(s, QStringLiteral("停止调试")); });
    ASSERT_TRUE(stop);
    mark = standin().mark();
    clickOn(*stop);
    EXPECT_TRUE(waitPrinted("adb lock released", mark));
    EXPECT_TRUE(waitScreen("the window back at its start", [](const Screen& s) {
        auto content = s.find("QLabel", "content", "AdbWindow");
        return adbButton(s, QStringLiteral("开始调试")) && content && !content->text.contains("ADB 已开启") &&
            results(s).isEmpty();
    }));
    step("adb off");
    EXPECT_TRUE(TestEnv::waitFor([&] { return tunnelDevices().isEmpty(); }, 20000))
        << "adb still lists " << tunnelDevices().join(", ").toStdString();

    // Quitting ends the adb server the session needed, and everything else.
    // The ADB window goes first, out of the way of the main window's close
    // button.
    if (auto close = m_last.find("QAbstractButton", "closebtn", "AdbWindow")) {
        clickOn(*close);
        ASSERT_TRUE(waitScreen("the ADB window closed", [](const Screen& s) { return !s.topLevel("AdbWindow"); }));
    }
    ASSERT_NO_FATAL_FAILURE(quitThroughCloseDialog());

    QMap<int, QString> left;
    TestEnv::waitFor([&] { return (left = processesOfProfile(c.profile())).isEmpty(); }, 15000);
    EXPECT_TRUE(left.isEmpty()) << "still running after the client quit: "
                                << QStringList(left.values()).join(", ").toStdString();
    EXPECT_FALSE(listening(adbPort.port)) << "an adb server still serves on the client's port";
    for (auto it = left.begin(); it != left.end(); ++it)
        ::kill(it.key(), SIGKILL);
}
