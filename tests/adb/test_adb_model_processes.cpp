// The process group the ADB tools run in: a kill ends every member, also
// the ones a child started, and the group can start again afterwards.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include "PlatformProcess.h"
#include "ProcessGroup.h"
#include "TestEnv.h"

namespace {

// Starts a shell in the group that leaves a long-running grandchild behind
// and prints its pid.
qint64 startWithGrandchild(Platform::ProcessGroup& group, QProcess** shell)
{
    QString error;
    *shell = group.start("/bin/sh", { "-c", "sleep 600 & echo $!; wait" }, true, &error);
    if (!*shell)
        return 0;
    if (!TestEnv::waitFor([&] { return (*shell)->canReadLine(); }, 10000))
        return 0;
    return (*shell)->readLine().trimmed().toLongLong();
}

}

TEST(AdbModelProcessGroup, KillEndsChildrenAndTheirChildren)
{
    Platform::ProcessGroup group;
    QProcess* first = nullptr;
    QProcess* second = nullptr;
    const qint64 grandchild1 = startWithGrandchild(group, &first);
    const qint64 grandchild2 = startWithGrandchild(group, &second);
    ASSERT_GT(grandchild1, 0);
    ASSERT_GT(grandchild2, 0);
    EXPECT_EQ(group.groupId(), first->processId());
    EXPECT_TRUE(Platform::isProcessAlive(grandchild1));

    bool firstEnded = false;
    QObject::connect(first, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), [&] { firstEnded = true; });
    group.kill();
    EXPECT_TRUE(TestEnv::waitFor([&] { return firstEnded; }, 10000));
    // The grandchildren were reparented away from us; only the group reached them.
    EXPECT_TRUE(TestEnv::waitFor([&] {
        return !Platform::isProcessAlive(grandchild1) && !Platform::isProcessAlive(grandchild2);
    }, 10000));

    // A fresh group after the kill.
    QProcess* third = nullptr;
    const qint64 grandchild3 = startWithGrandchild(group, &third);
    ASSERT_GT(grandchild3, 0);
    EXPECT_EQ(group.groupId(), third->processId());
}

TEST(AdbModelProcessGroup, DestroyingTheGroupEndsItAndAMissingToolSaysWhy)
{
    qint64 grandchild = 0;
    {
        Platform::ProcessGroup group;
        QProcess* shell = nullptr;
        grandchild = startWithGrandchild(group, &shell);
        ASSERT_GT(grandchild, 0);
        QString error;
        EXPECT_EQ(group.start("/nonexistent/proxycli", {}, false, &error), nullptr);
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(TestEnv::waitFor([&] { return !Platform::isProcessAlive(grandchild); }, 10000));
}

// Run in a child copy of this binary: starts a member, tells its pid, and
// dies without any clean-up.
TEST(AdbModelProcessGroup, ParentPart)
{
    if (qgetenv("TALDRIX_TEST_GROUP_PARENT") != "1")
        GTEST_SKIP() << "only run as the parent of the next test";
    Platform::ProcessGroup group;
    QString error;
    QProcess* member = group.start("/bin/sh", { "-c", "exec sleep 600" }, false, &error);
    ASSERT_TRUE(member);
    std::printf("member %lld\n", static_cast<long long>(member->processId()));
    std::fflush(stdout);
    std::abort();
}

TEST(AdbModelProcessGroup, MembersDoNotOutliveACrashedClient)
{
    QProcess parent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TALDRIX_TEST_GROUP_PARENT", "1");
    parent.setProcessEnvironment(env);
    parent.start(QCoreApplication::applicationFilePath(), { "--gtest_filter=AdbModelProcessGroup.ParentPart" });
    ASSERT_TRUE(parent.waitForFinished(60000));
    EXPECT_EQ(parent.exitStatus(), QProcess::CrashExit);
    qint64 member = 0;
    for (const QByteArray& line : parent.readAllStandardOutput().split('\n'))
        if (line.startsWith("member "))
            member = line.mid(7).toLongLong();
    ASSERT_GT(member, 0);
    EXPECT_TRUE(TestEnv::waitFor([&] { return !Platform::isProcessAlive(member); }, 10000));
}

// A member keeps none of this process's descriptors beyond its standard
// ones, even those opened without close-on-exec (as the web engine's are):
// one that outlives us would hold them open.
TEST(AdbModelProcessGroup, MembersInheritNoDescriptors)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0); // no O_CLOEXEC
    Platform::ProcessGroup group;
    QString error;
    QProcess* shell = group.start("/bin/sh", { "-c", "ls /proc/$$/fd" }, true, &error);
    ASSERT_TRUE(shell) << error.toStdString();
    ASSERT_TRUE(shell->waitForFinished(10000));
    const QStringList held = QString::fromUtf8(shell->readAll()).split('\n', Qt::SkipEmptyParts);
    ::close(fds[0]);
    ::close(fds[1]);
    // The shell itself may hold one more for its own use; ours are not there.
    EXPECT_FALSE(held.contains(QString::number(fds[0]))) << held.join(' ').toStdString();
    EXPECT_FALSE(held.contains(QString::number(fds[1]))) << held.join(' ').toStdString();
}
