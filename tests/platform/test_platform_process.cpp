// Process facts and the terminate-signal handling, with real processes and
// real signals.
#include <csignal>
#include <limits>

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include "PlatformProcess.h"

TEST(PlatformProcess, CurrentPid)
{
    EXPECT_EQ(Platform::currentPid(), QCoreApplication::applicationPid());
    EXPECT_TRUE(Platform::isProcessAlive(Platform::currentPid()));
}

TEST(PlatformProcess, IdsThatNameNoSingleProcess)
{
    for (qint64 pid : { qint64(0), qint64(-1), qint64(-Platform::currentPid()),
                        std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                        qint64(std::numeric_limits<int>::max()) + 2 })
        EXPECT_FALSE(Platform::isProcessAlive(pid)) << pid;
}

TEST(PlatformProcess, ChildAliveUntilReaped)
{
    QProcess child;
    child.start("/bin/sleep", { "60" });
    ASSERT_TRUE(child.waitForStarted());
    const qint64 pid = child.processId();
    EXPECT_TRUE(Platform::isProcessAlive(pid));
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_FALSE(Platform::isProcessAlive(pid));
}

TEST(PlatformProcess, ProcessOfAnotherUserCountsAsAlive)
{
    // pid 1 always exists; unprivileged callers get EPERM for it.
    EXPECT_TRUE(Platform::isProcessAlive(1));
}

namespace {
// Runs the event loop until quit() (0) or a safety timeout (99).
int runLoop(int timeoutMs = 5000)
{
    QTimer::singleShot(timeoutMs, [] { QCoreApplication::exit(99); });
    return QCoreApplication::exec();
}
}

TEST(PlatformQuitOnTerminate, EachSignalQuitsTheLoop)
{
    ASSERT_TRUE(Platform::installQuitOnTerminate());
    for (int signo : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signo);
        QTimer::singleShot(0, [signo] { ::raise(signo); });
        EXPECT_EQ(runLoop(), 0);
    }
}

TEST(PlatformQuitOnTerminate, SignalBeforeTheLoopIsKept)
{
    ASSERT_TRUE(Platform::installQuitOnTerminate());
    ::raise(SIGTERM);
    EXPECT_EQ(runLoop(), 0);
}

TEST(PlatformQuitOnTerminate, IdempotentAndNoStaleQuit)
{
    ASSERT_TRUE(Platform::installQuitOnTerminate());
    ASSERT_TRUE(Platform::installQuitOnTerminate());
    // Two signals in a row: one quit; nothing left over for the next loop.
    QTimer::singleShot(0, [] {
        ::raise(SIGTERM);
        ::raise(SIGHUP);
    });
    EXPECT_EQ(runLoop(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(runLoop(200), 99);
}
