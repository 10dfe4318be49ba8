// System state: connectivity changes announced once each from a periodic
// check over a known interface list, the machine identifier over that list,
// and the system's name and version.
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QNetworkInterface>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "PlatformSystem.h"
#include "SystemStateModel.h"
#include "TestEnv.h"

namespace {

using Flags = QNetworkInterface::InterfaceFlags;
using Entries = std::vector<Util::NetInterfaceEntry>;

// A live adapter: up, running and not loopback, which is what counts as a connection.
const Flags kLive = QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::CanBroadcast;
// Loopback is up and running but never counts as a connection.
const Flags kLoopback = QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::IsLoopBack;

const Util::NetInterfaceEntry kLo { kLoopback, "00:00:00:00:00:00" };
const Util::NetInterfaceEntry kEth { kLive, "52:54:00:12:34:56" };
// No flags at all, so this adapter is down; its address still counts toward the machine
// identifier.
const Util::NetInterfaceEntry kDown { Flags(), "52:54:00:00:00:04" };
// Live but with an empty hardware address, which adds an empty line to the identifier's input.
const Util::NetInterfaceEntry kNoAddress { kLive, "" };

// An interface list the test changes while the model runs; counts the reads.
struct Source {
    // Shared with the function given to the model, so changes the test makes later are seen by the
    // model's next check.
    std::shared_ptr<Entries> entries = std::make_shared<Entries>();
    // Counts every call of the source, letting waitForReads tell that the model has checked again.
    std::shared_ptr<int> reads = std::make_shared<int>(0);

    // The lambda holds its own copies of both pointers, so the list and the counter stay alive as
    // long as the model keeps the function; each call counts one read and returns a copy of the
    // current list.
    Platform::InterfaceSource fn() const
    {
        auto e = entries;
        auto r = reads;
        return [e, r] {
            ++*r;
            return *e;
        };
    }
};

struct Watched {
    std::shared_ptr<SystemStateModel> model;
    // Shared with the signal handler so the recorded values outlive the Watched copy that watch
    // returns.
    std::shared_ptr<std::vector<bool>> seen = std::make_shared<std::vector<bool>>();
};

// Builds a model on the source with the given tick and records each connectivity signal; it does
// not call init, which the tests do themselves.
Watched watch(const Source& source, int tickMs)
{
    Watched w;
    w.model = std::make_shared<SystemStateModel>(nullptr, source.fn());
    w.model->setTickInterval(tickMs);
    auto seen = w.seen;
    QObject::connect(w.model.get(), &SystemStateModel::sigNetworkConnectivityChanged,
                     [seen](bool connected) { seen->push_back(connected); });
    return w;
}

// Lets the model check a few more times.
void waitForReads(const Source& source, int more)
{
    // The target is relative to the reads so far, so the helper waits for more further checks, up
    // to 5 s.
    const int target = *source.reads + more;
    ASSERT_TRUE(TestEnv::waitFor([&] { return *source.reads >= target; }, 5000));
}

}

TEST(SystemState, ConnectivityChangesAreAnnouncedOnceEach)
{
    Source source;
    *source.entries = { kLo, kEth };
    LogCapture log;
    Watched w = watch(source, 20);
    w.model->init();

    // The first check on a connected machine learns the state: a start with
    // the network up is no reconnection.
    waitForReads(source, 3);
    // Three checks with the network up raise no signal: the first check learns the state silently.
    EXPECT_TRUE(w.seen->empty()) << "no news, no signal";
    EXPECT_TRUE(w.model->isConnected());
    EXPECT_FALSE(log.contains("NetworkConnectivity changed")) << log.text();

    // Unplugged: loopback and a dead link are not a connection.
    *source.entries = { kLo, kDown };
    ASSERT_TRUE(TestEnv::waitFor([&] { return w.seen->size() == 1; }, 5000));
    EXPECT_EQ(w.seen->back(), false);
    EXPECT_FALSE(w.model->isConnected());
    // Further checks with the same offline state raise no second signal.
    waitForReads(source, 3);
    EXPECT_EQ(w.seen->size(), 1u);

    // Back again.
    *source.entries = { kEth };
    ASSERT_TRUE(TestEnv::waitFor([&] { return w.seen->size() == 2; }, 5000));
    EXPECT_EQ(*w.seen, (std::vector<bool> { false, true }));
    // Log lines read level|function|message, and one is written for each change.
    EXPECT_TRUE(log.contains("debug|checkNetworkConnectivity|NetworkConnectivity changed, false")) << log.text();
    EXPECT_TRUE(log.contains("debug|checkNetworkConnectivity|NetworkConnectivity changed, true")) << log.text();
}

TEST(SystemState, AnOfflineStartIsNotAChangeButComingOnlineIs)
{
    Source source;
    *source.entries = { kLo };
    Watched w = watch(source, 20);
    w.model->init();
    waitForReads(source, 3);
    // Starting offline is not a change either, so nothing is announced until the state differs.
    EXPECT_TRUE(w.seen->empty());
    EXPECT_FALSE(w.model->isConnected());
    *source.entries = { kLo, kEth };
    ASSERT_TRUE(TestEnv::waitFor([&] { return !w.seen->empty(); }, 5000));
    EXPECT_EQ(*w.seen, std::vector<bool> { true });
}

TEST(SystemState, ChecksOnlyOnTheTimerAfterInit)
{
    Source source;
    *source.entries = { kEth };
    auto model = std::make_shared<SystemStateModel>(nullptr, source.fn());
    // Without setTickInterval the check runs every 10000 ms.
    EXPECT_EQ(model->tickInterval(), 10000) << "the product's period";

    // Nothing runs before init, and init itself checks nothing.
    model->init();
    // Lets any queued work run; the source is still unread, so init only starts the timer.
    QCoreApplication::processEvents();
    EXPECT_EQ(*source.reads, 0);
    // Before the first check the model reports not connected.
    EXPECT_FALSE(model->isConnected());

    // A shorter period applies to the running timer.
    model->setTickInterval(10);
    waitForReads(source, 1);
    EXPECT_TRUE(model->isConnected());
}

TEST(SystemState, WithoutAnInterfaceSourceConnectivityReadsTrue)
{
    LogCapture log;
    bool seenFalse = false;
    int changes = 0;
    // An empty source function; construction already logs the failure line checked below.
    auto model = std::make_shared<SystemStateModel>(nullptr, Platform::InterfaceSource {});
    QObject::connect(model.get(), &SystemStateModel::sigNetworkConnectivityChanged, [&](bool connected) {
        ++changes;
        seenFalse |= !connected;
    });
    EXPECT_TRUE(log.contains("CLSID_NetworkListManager create fail, hr=")) << log.text();
    // Ticks are driven directly, without a timer, five times.
    for (int i = 0; i < 5; ++i)
        model->onTick();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(model->isConnected());
    EXPECT_FALSE(seenFalse) << "a machine that cannot be asked never shows offline";
}

// Each identifier is the upper-case MD5 of the non-loopback addresses joined by newlines, so
// loopback-only matches the empty list while down and address-less adapters still count.
TEST(SystemState, MachineIdentifierFromTheHardwareAddresses)
{
    struct Case {
        const char* name;
        Entries interfaces;
        std::string udid; // md5 of the joined addresses, upper case
    };
    const std::vector<Case> cases {
        // "" : no interface besides loopback.
        { "none", {}, "D41D8CD98F00B204E9800998ECF8427E" },
        { "loopback only", { kLo }, "D41D8CD98F00B204E9800998ECF8427E" },
        // "52:54:00:12:34:56"
        { "one adapter", { kLo, kEth }, "DB2D59C4412C32AFBB0E6536BC221196" },
        // Down adapters count; an adapter without an address adds an empty
        // line: "52:54:00:12:34:56\n52:54:00:00:00:04\n".
        { "down and address-less adapters", { kEth, kLo, kDown, kNoAddress }, "0E814E1CD9C9C574BA25265004D9673B" },
        // The list's order is kept: "52:54:00:00:00:04\n52:54:00:12:34:56".
        { "other order", { kDown, kEth }, "52AB653B33D29378BB2192BE050C85DF" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source source;
        *source.entries = c.interfaces;
        // A fresh model per case, so each identifier is computed from that case's list alone.
        SystemStateModel model(nullptr, source.fn());
        EXPECT_EQ(model.udid(), c.udid);
    }
}

TEST(SystemState, MachineIdentifierIsReadOncePerProcess)
{
    Source source;
    *source.entries = { kEth };
    LogCapture log;
    SystemStateModel model(nullptr, source.fn());
    const std::string first = model.udid();
    // 32 upper-case hexadecimal digits, the form of an MD5 digest.
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9A-F]{32}"))) << first;

    // An adapter plugged in later does not change it.
    source.entries->push_back(kDown);
    // The identifier is computed on the first call and answered from memory afterwards, so the
    // added adapter is ignored.
    EXPECT_EQ(model.udid(), first);
    // A single "generate UDID" line confirms it was computed once.
    EXPECT_EQ(log.count("generate UDID " + first), 1u) << log.text();
}

TEST(SystemState, UnreadableInterfaceListGivesTheEmptyListsIdentifier)
{
    LogCapture log;
    // A throwing source is caught: the identifier falls back to the empty list's value and the
    // exception text is logged at error level.
    SystemStateModel model(nullptr, []() -> Entries { throw std::runtime_error("interface list unreadable"); });
    EXPECT_EQ(model.udid(), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_TRUE(log.contains("error|")) << log.text();
    EXPECT_TRUE(log.contains("interface list unreadable")) << log.text();
}

TEST(SystemState, SystemNameAndVersion)
{
    LogCapture log;
    SystemStateModel model(nullptr, Platform::InterfaceSource {});
    const std::string name = model.osName();
    const std::string version = model.osVersion();

    EXPECT_EQ(name, Platform::osPrettyName().toStdString());
    EXPECT_FALSE(name.empty());
    const Platform::KernelVersion k = Platform::kernelVersion();
    // The version is the kernel's major.minor.patch joined by dots.
    EXPECT_EQ(version, std::to_string(k.major) + "." + std::to_string(k.minor) + "." + std::to_string(k.patch));

    // Computed once, then answered from memory.
    EXPECT_EQ(model.osName(), name);
    EXPECT_EQ(model.osVersion(), version);
    // One log line for each value confirms the repeated calls were served from memory.
    EXPECT_EQ(log.count("get osName " + name), 1u) << log.text();
    EXPECT_EQ(log.count("get osVersion " + version), 1u) << log.text();
}
