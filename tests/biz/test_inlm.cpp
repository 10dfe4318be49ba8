#include <stdexcept>
#include <string>
#include <vector>

#include <QNetworkInterface>
#include <gtest/gtest.h>

#include "INLM.h"
#include "LogCapture.h"
#include "PlatformNetwork.h"

namespace {

using Flags = QNetworkInterface::InterfaceFlags;
using Entries = std::vector<Util::NetInterfaceEntry>;

const Flags kUp = QNetworkInterface::IsUp;
const Flags kRunning = QNetworkInterface::IsRunning;
const Flags kLive = kUp | kRunning | QNetworkInterface::CanBroadcast | QNetworkInterface::CanMulticast;
const Flags kLoopback = kUp | kRunning | QNetworkInterface::IsLoopBack;

const Util::NetInterfaceEntry kLo { kLoopback, "00:00:00:00:00:00" };
const Util::NetInterfaceEntry kEth { kLive, "52:54:00:12:34:56" };
const Util::NetInterfaceEntry kUpNotRunning { kUp | QNetworkInterface::CanBroadcast, "52:54:00:00:00:02" };
const Util::NetInterfaceEntry kRunningNotUp { kRunning, "52:54:00:00:00:03" };
const Util::NetInterfaceEntry kDown { Flags(), "52:54:00:00:00:04" };

const char kCreateFail[] = "CLSID_NetworkListManager create fail, hr=";

}

TEST(Inlm, AnswersFromTheInterfaceList)
{
    struct Case {
        const char* name;
        Entries interfaces;
        bool connected;
    };
    const std::vector<Case> cases {
        { "empty", {}, false },
        { "loopback only", { kLo }, false },
        { "up, not running", { kUpNotRunning }, false },
        { "running, not up", { kRunningNotUp }, false },
        { "down", { kDown }, false },
        { "up-and-running ethernet", { kEth }, true },
        { "ethernet after loopback and dead links", { kLo, kDown, kUpNotRunning, kEth }, true },
    };
    for (const Case& c : cases) {
        LogCapture log;
        INLM probe([interfaces = c.interfaces] { return interfaces; });
        EXPECT_EQ(probe.IsConnectedToInternet(), c.connected) << c.name;
        EXPECT_FALSE(log.contains("error|")) << c.name << "\n" << log.text();
    }
}

TEST(Inlm, ReadsTheListAfreshOnEveryQuery)
{
    // The owner asks on a timer and reports changes, so an answer must not stick.
    Entries current { kEth };
    INLM probe([&current] { return current; });
    EXPECT_TRUE(probe.IsConnectedToInternet());
    current = { kLo, kUpNotRunning }; // cable pulled
    EXPECT_FALSE(probe.IsConnectedToInternet());
    current = { kLo, kEth };
    EXPECT_TRUE(probe.IsConnectedToInternet());
}

TEST(Inlm, WithoutASourceLogsOnceAtCreationAndAnswersConnected)
{
    LogCapture log;
    INLM probe { Platform::InterfaceSource() };
    EXPECT_EQ(log.count(kCreateFail), 1u) << log.text();
    // "class not registered", as a signed decimal number.
    EXPECT_TRUE(log.contains("error|")) << log.text();
    EXPECT_TRUE(log.contains(std::string(kCreateFail) + "-2147221164")) << log.text();

    log.clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(probe.IsConnectedToInternet());
    EXPECT_EQ(log.text(), "");
}

TEST(Inlm, AFailingQueryLogsEveryTimeAndAnswersConnected)
{
    LogCapture log;
    INLM probe([]() -> Entries { throw std::runtime_error("interface list unreadable"); });
    EXPECT_FALSE(log.contains(kCreateFail));
    EXPECT_TRUE(probe.IsConnectedToInternet());
    EXPECT_TRUE(probe.IsConnectedToInternet());
    EXPECT_EQ(log.count("interface list unreadable"), 2u) << log.text();
    EXPECT_EQ(log.count("error|"), 2u) << log.text();
}

TEST(Inlm, DefaultProbeAsksTheMachine)
{
    LogCapture log;
    INLM probe;
    EXPECT_FALSE(log.contains(kCreateFail)) << log.text();
    EXPECT_EQ(probe.IsConnectedToInternet(), Platform::anyInterfaceOnline(Platform::systemInterfaces()));
}

#include <QMetaMethod>

#include "UserOperationCmder.h"

TEST(UserOperationCmder, DeclaresItsPrivateWheelSlotOnly)
{
    const QMetaObject& mo = UserOperationCmder::staticMetaObject;
    ASSERT_EQ(mo.methodCount() - mo.methodOffset(), 1);
    const QMetaMethod m = mo.method(mo.methodOffset());
    EXPECT_EQ(m.methodSignature(), QByteArray("onWheelTimer()"));
    EXPECT_EQ(m.methodType(), QMetaMethod::Slot);
    EXPECT_EQ(m.access(), QMetaMethod::Private);
    UserOperationCmder cmder;
    EXPECT_EQ(cmder.qt_metacast("Model"), nullptr);
}
