// Process facts and the terminate-signal handling, with real processes and
// real signals.
#include <csignal>
#include <limits>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "PlatformProcess.h"
#include "TestEnv.h"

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

// A detached start: a session of its own, not our child, none of our
// descriptors (one that outlives us would hold them open, and with them the
// web engine's helpers); a program that cannot run says so.
TEST(PlatformDetached, OwnSessionNoInheritedDescriptors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0); // no O_CLOEXEC
    const QString out = dir.filePath("seen");
    // Written whole, then renamed: the test reads it only once complete.
    ASSERT_TRUE(Platform::startDetached(
        "sh", { "-c", "{ echo ppid $PPID; echo sid $(ps -o sid= -p $$); echo cwd $(pwd); ls /proc/$$/fd; } > seen.tmp && mv seen.tmp seen" },
        dir.path()));
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_TRUE(TestEnv::waitFor([&] { return QFile::exists(out); }, 10000));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_NE(lines[0], "ppid " + QString::number(Platform::currentPid()));
    EXPECT_NE(lines[1].mid(4).trimmed().toLongLong(), static_cast<qint64>(::getsid(0)));
    EXPECT_EQ(lines[2], "cwd " + QDir(dir.path()).canonicalPath());
    const QStringList fdsHeld = lines.mid(3);
    EXPECT_FALSE(fdsHeld.contains(QString::number(fds[0]))) << fdsHeld.join(' ').toStdString();
    EXPECT_FALSE(fdsHeld.contains(QString::number(fds[1]))) << fdsHeld.join(' ').toStdString();

    EXPECT_FALSE(Platform::startDetached(dir.filePath("no-such-program"), {}));
    EXPECT_FALSE(Platform::startDetached("no-such-program-anywhere", {}));
    EXPECT_FALSE(Platform::startDetached("sh", { "-c", "true" }, dir.filePath("no-such-folder")));
}
