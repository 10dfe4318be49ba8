/*
 * Tests the connectivity probe INLM, built over a function that lists network interfaces. The
 * cases expect connected for an entry that is up and running and not loopback, and not connected
 * for loopback, half-up or down links. The probe reads the list again on every query. When it has
 * no source, or the list cannot be read, it logs an error and answers connected. A guard that uses
 * up every free file descriptor forces the machine's own list to fail, to check that the system's
 * reason reaches the log.
 */
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <QNetworkInterface>
#include <gtest/gtest.h>

#include "INLM.h"
#include "Log.h"
#include "LogCapture.h"
#include "PlatformNetwork.h"

namespace {

using Flags = QNetworkInterface::InterfaceFlags;
using Entries = std::vector<Util::NetInterfaceEntry>;

const Flags kUp = QNetworkInterface::IsUp;
const Flags kRunning = QNetworkInterface::IsRunning;
// A working link is up and running and has the broadcast and multicast flags.
const Flags kLive = kUp | kRunning | QNetworkInterface::CanBroadcast | QNetworkInterface::CanMulticast;
const Flags kLoopback = kUp | kRunning | QNetworkInterface::IsLoopBack;

const Util::NetInterfaceEntry kLo { kLoopback, "00:00:00:00:00:00" };
const Util::NetInterfaceEntry kEth { kLive, "52:54:00:12:34:56" };
const Util::NetInterfaceEntry kUpNotRunning { kUp | QNetworkInterface::CanBroadcast, "52:54:00:00:00:02" };
// Each half-dead entry lacks one of the two flags, so between them the cases show that both up and
// running are required.
const Util::NetInterfaceEntry kRunningNotUp { kRunning, "52:54:00:00:00:03" };
const Util::NetInterfaceEntry kDown { Flags(), "52:54:00:00:00:04" };

// The prefix of the creation error line; tests match it alone and also followed by its reason.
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
        // The lambda copies the case's list, so the probe's source stays valid after this
        // iteration ends.
        INLM probe([interfaces = c.interfaces] { return interfaces; });
        EXPECT_EQ(probe.IsConnectedToInternet(), c.connected) << c.name;
        EXPECT_FALSE(log.contains("error|")) << c.name << "\n" << log.text();
    }
}

TEST(Inlm, ReadsTheListAfreshOnEveryQuery)
{
    // The owner asks on a timer and reports changes, so an answer must not stick.
    Entries current { kEth };
    // The list is captured by reference, so each assignment below changes what the next query
    // reads.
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
    // A default-constructed source is expected to log the creation failure once, with the reason
    // "no interface source"; later queries log nothing and answer connected.
    INLM probe { Platform::InterfaceSource() };
    EXPECT_EQ(log.count(kCreateFail), 1u) << log.text();
    EXPECT_TRUE(log.contains("error|")) << log.text();
    EXPECT_TRUE(log.contains(std::string(kCreateFail) + "no interface source")) << log.text();

    log.clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(probe.IsConnectedToInternet());
    EXPECT_EQ(log.text(), "");
}

TEST(Inlm, AFailingQueryLogsEveryTimeAndAnswersConnected)
{
    LogCapture log;
    // A throwing source is not a creation failure: its error is logged on every query instead, so
    // two queries give two lines.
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
    EXPECT_FALSE(log.contains("error|")) << log.text();
}

namespace {
// No new file descriptor can be made while it lives: the descriptor limit is
// lowered to the lowest free number.
class NoFreeDescriptors {
public:
    NoFreeDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_old);
        // dup returns the lowest free descriptor, and closing it frees that number again. Lowering
        // the soft limit to it then makes every further open fail with EMFILE; for example, with 0
        // to 5 open, dup gives 6 and the limit becomes 6.
        const int lowest = ::dup(0);
        ::close(lowest);
        rlimit low = m_old;
        low.rlim_cur = static_cast<rlim_t>(lowest);
        // A failed dup gives -1, and a lowest free number of 0 would allow no limit at all; either
        // leaves the guard inactive, which the test asserts against.
        m_active = lowest > 0 && ::setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    // The saved limit is restored whether or not it was lowered.
    ~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &m_old); }
    bool active() const { return m_active; }

private:
    rlimit m_old {};
    bool m_active = false;
};

// The undefined-behaviour sanitizer checks a virtual call's object type
// through a pipe the first time it meets that type, and reports the call
// when it has no descriptor for the pipe. The types the failing probe and
// the log meet are met once here, while descriptors are free.
void meetTheFailureTypes()
{
    try {
        throw std::system_error(EMFILE, std::generic_category(), "interface list unreadable");
    } catch (const std::exception& e) {
        LOG_ERROR("{}", e.what());
    }
    try {
        throw std::system_error(EMFILE, std::generic_category(), "interface list unreadable");
    } catch (const std::system_error& e) {
        LOG_ERROR("{} {}", e.what(), e.code().value());
    }
}
}

TEST(Inlm, AnUnreadableMachineListIsLoggedWithTheSystemsReason)
{
    LogCapture log;
    INLM probe;
    bool answer = false;
    std::string thrown;
    int code = 0;
    // Runs before the limit drops and before the log is cleared, so its own lines are not counted.
    meetTheFailureTypes();
    log.clear();
    {
        NoFreeDescriptors none;
        ASSERT_TRUE(none.active());
        // Both calls run while descriptors are exhausted: the probe's answer, and a direct call
        // whose exception text and code are compared with the log.
        answer = probe.IsConnectedToInternet();
        try {
            Platform::systemInterfaces();
        } catch (const std::system_error& e) {
            thrown = e.what();
            code = e.code().value();
        }
    }
    // Cannot tell, so "connected"; the log says why, in the system's words.
    EXPECT_TRUE(answer);
    EXPECT_EQ(code, EMFILE) << thrown;
    const std::string reason = std::strerror(EMFILE);
    EXPECT_NE(thrown.find(reason), std::string::npos) << thrown;
    EXPECT_TRUE(log.contains("error|"));
    // The log line is expected to join the probe's message and strerror's text for EMFILE with a
    // colon.
    EXPECT_TRUE(log.contains("interface list unreadable: " + reason)) << log.text();
    EXPECT_FALSE(log.contains(kCreateFail)) << log.text();

    // Descriptors back: the machine's real answer again, nothing logged.
    log.clear();
    // Once the guard's scope has ended the limit is back, so the probe must agree with the machine
    // again and log nothing.
    EXPECT_EQ(probe.IsConnectedToInternet(), Platform::anyInterfaceOnline(Platform::systemInterfaces()));
    EXPECT_EQ(log.text(), "");
}

#include <QMetaMethod>

#include "UserOperationCmder.h"

TEST(UserOperationCmder, DeclaresItsPrivateWheelSlotOnly)
{
    const QMetaObject& mo = UserOperationCmder::staticMetaObject;
    // Counts only the methods this class declares itself, past those inherited from its bases;
    // exactly one is allowed.
    ASSERT_EQ(mo.methodCount() - mo.methodOffset(), 1);
    const QMetaMethod m = mo.method(mo.methodOffset());
    EXPECT_EQ(m.methodSignature(), QByteArray("onWheelTimer()"));
    EXPECT_EQ(m.methodType(), QMetaMethod::Slot);
    EXPECT_EQ(m.access(), QMetaMethod::Private);
    UserOperationCmder cmder;
    // qt_metacast gives null for a class name the object does not derive from, so this checks that
    // the builder is not a Model.
    EXPECT_EQ(cmder.qt_metacast("Model"), nullptr);
}
