// The real taldrix binary on the offscreen platform: start-up log, first
// window, single-instance guard across processes, clean shut-down on request.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSharedMemory>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AppSingleton.h"
#include "FileMode.h"
#include "PrivateFiles.h"
#include "RepositoryModel.h"
#include "TestEnv.h"
#include "ZorApplication.h"

namespace {

// The child reads the same settings file: keep its requests on a closed local
// port instead of the operator's real hosts.
void keepRequestsLocal()
{
    getModel<RepositoryModel>()->setDomain(R"({"h5":"127.0.0.1:9","logic":"127.0.0.1:9"})");
}

class Taldrix {
public:
    Taldrix()
    {
        m_proc.setProgram(QStringLiteral(TALDRIX_BIN_DIR "/taldrix"));
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_proc, &QProcess::readyRead, [this] { m_out += m_proc.readAll(); });
    }
    ~Taldrix()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    bool start()
    {
        keepRequestsLocal();
        m_proc.start();
        return m_proc.waitForStarted(10000);
    }
    // Starts and waits for the first window.
    bool startShown()
    {
        return start() && waitForOutput("view 6 shown");
    }
    // Asks for an orderly quit and waits for the exit code.
    int terminate()
    {
        signal(SIGTERM);
        return waitForExit() ? exitCode() : -1;
    }
    bool waitForOutput(const QByteArray& text, int ms = 20000)
    {
        return TestEnv::waitFor([&] { return output().contains(text); }, ms);
    }
    QByteArray output()
    {
        m_out += m_proc.readAll();
        return m_out;
    }
    void signal(int sig) { ::kill(static_cast<pid_t>(m_proc.processId()), sig); }
    bool waitForExit(int ms = 20000)
    {
        return TestEnv::waitFor([&] { return m_proc.state() == QProcess::NotRunning; }, ms);
    }
    int exitCode() const { return m_proc.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_proc.exitStatus(); }
    bool running() const { return m_proc.state() == QProcess::Running; }
    qint64 pid() const { return m_proc.processId(); }

private:
    QProcess m_proc;
    QByteArray m_out;
};

QString mainLogPath()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + "/Korvane/taldrix/logs/qamlog.txt";
}

}

TEST(Startup, FirstWindowAndOrderlyShutdown)
{
    QFile::remove(mainLogPath());
    Taldrix app;
    ASSERT_TRUE(app.startShown()) << app.output().constData();
    const QByteArray out = app.output();
    EXPECT_TRUE(out.contains("Starting as a primary instance."));
    EXPECT_TRUE(out.contains("app startup, [1.6.31.1335], appid=[45], pid=" + QByteArray::number(app.pid())));
    EXPECT_TRUE(out.contains("route to 6, parent 0"));
    EXPECT_FALSE(out.contains("Couldn't load translations."));
    EXPECT_LT(out.indexOf("app startup"), out.indexOf("route to 6"));

    app.signal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    QFile log(mainLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << mainLogPath().toStdString();
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith("] last line")) << lines.last().constData();
    EXPECT_TRUE(lines.last().contains("[info]"));
}

// What the first window does not need waits until it is on screen: the QML
// views module (which brings Qt Quick) and the web views module (which brings
// the web engine) load after the sign-in window has been shown and exposed,
// and they do load, every symbol bound.
TEST(Startup, ViewModulesLoadOnlyAfterTheFirstWindowIsOnScreen)
{
    Taldrix app;
    ASSERT_TRUE(app.startShown()) << app.output().constData();
    ASSERT_TRUE(app.waitForOutput("web views loaded in")) << app.output().constData();
    const QByteArray out = app.output();
    const int shown = out.indexOf("view 6 shown");
    const int deferred = out.indexOf("first window on screen, 1 deferred start-up tasks");
    const int quickLoaded = out.indexOf("quick views loaded in");
    const int loaded = out.indexOf("web views loaded in");
    EXPECT_LT(out.indexOf("app startup"), shown);
    EXPECT_LT(shown, deferred);
    EXPECT_LT(deferred, quickLoaded);
    EXPECT_LT(deferred, loaded);
    EXPECT_FALSE(out.contains("quick views unavailable")) << out.constData();
    EXPECT_FALSE(out.contains("web views unavailable")) << out.constData();
    EXPECT_EQ(app.terminate(), 0);
}

TEST(Startup, SecondInstanceShowsMessageAndLeavesTheFirstRunning)
{
    Taldrix first;
    ASSERT_TRUE(first.startShown()) << first.output().constData();

    Taldrix second;
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitForOutput("Starting as a secondary instance. (Primary PID: " +
                                     QByteArray::number(first.pid()) + ")"))
        << second.output().constData();
    // The second one is now inside its message box; closing the session ends it normally.
    EXPECT_EQ(second.terminate(), 0);
    EXPECT_FALSE(second.output().contains("app startup"));
    EXPECT_TRUE(second.output().contains("last line"));

    EXPECT_TRUE(first.running());
    EXPECT_EQ(first.terminate(), 0);
}

TEST(Startup, KilledPrimaryIsTakenOver)
{
    {
        Taldrix crashed;
        ASSERT_TRUE(crashed.startShown()) << crashed.output().constData();
        crashed.signal(SIGKILL);
        ASSERT_TRUE(crashed.waitForExit());
    }
    Taldrix next;
    ASSERT_TRUE(next.startShown()) << next.output().constData();
    EXPECT_TRUE(next.output().contains("Starting as a primary instance."));
    EXPECT_EQ(next.terminate(), 0);
}

TEST(Startup, DifferentTmpdirStillMeetsTheFirstInstance)
{
    Taldrix first;
    ASSERT_TRUE(first.startShown()) << first.output().constData();

    const QString otherTmp = TestEnv::root() + "/othertmp";
    QDir().mkpath(otherTmp);
    qputenv("TMPDIR", QFile::encodeName(otherTmp));
    Taldrix second;
    const bool started = second.start();
    qunsetenv("TMPDIR");
    ASSERT_TRUE(started);
    ASSERT_TRUE(second.waitForOutput("Starting as a secondary instance.")) << second.output().constData();
    second.signal(SIGTERM);
    ASSERT_TRUE(second.waitForExit());

    first.signal(SIGTERM);
    ASSERT_TRUE(first.waitForExit());
}

namespace {

// The key the real client computes, for its names and this test's home.
QString clientKey()
{
    const QString app = QCoreApplication::applicationName();
    const QString org = QCoreApplication::organizationName();
    const QString domain = QCoreApplication::organizationDomain();
    QCoreApplication::setApplicationName("taldrix");
    QCoreApplication::setOrganizationName("Korvane");
    QCoreApplication::setOrganizationDomain(QString());
    const QString key = singletonKey();
    QCoreApplication::setApplicationName(app);
    QCoreApplication::setOrganizationName(org);
    QCoreApplication::setOrganizationDomain(domain);
    return key;
}

QString clientLockPath()
{
    return singletonKeyFolder() + '/' + clientKey() + ".lock";
}

// The System V key a shared-memory guard on the client's key would use:
// Qt's key file in the key folder, ftok'd. Its file is made here.
key_t sharedMemoryKey()
{
    const QByteArray old = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(singletonKeyFolder()));
    QSharedMemory memory;
    memory.setKey(clientKey());
    const QString keyFile = memory.nativeKey();
    qputenv("TMPDIR", old);
    if (old.isEmpty())
        qunsetenv("TMPDIR");
    QFile file(keyFile);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.close();
    return ::ftok(QFile::encodeName(keyFile).constData(), 'Q');
}

// What another account can do on a shared machine: segments of its own,
// readable by all, under the key, naming a process that always lives
// (pid 1). Made by a child that becomes "nobody" first; removed again by
// the test (root may). Returns the segment's id, or -1.
int squatSharedMemory(key_t key)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
            || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(1);
        const int id = ::shmget(key, 8, IPC_CREAT | IPC_EXCL | 0644);
        void* data = id < 0 ? reinterpret_cast<void*>(-1) : ::shmat(id, nullptr, 0);
        if (data == reinterpret_cast<void*>(-1))
            ::_exit(2);
        const qint64 pid = 1;
        memcpy(data, &pid, sizeof pid);
        ::shmdt(data);
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return ::shmget(key, 0, 0);
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

}

// Whatever sits where the guard is kept, only a running instance of this
// user keeps the client from starting; nothing another account can make, and
// nothing a crashed instance left, is "an instance running".
TEST(Startup, WhatNoLiveInstanceOfThisUserHoldsIsNoReasonToStayAway)
{
    const QString lock = clientLockPath();
    const QString elsewhere = TestEnv::root() + "/not-the-lock";
    struct Case {
        const char* name;
        std::function<bool()> make;
        bool needsRoot = false;
    };
    int squatted = -1;
    const std::vector<Case> cases {
        { "segments of another user under the shared-memory key, naming process 1", [&] {
              squatted = squatSharedMemory(sharedMemoryKey());
              return squatted >= 0;
          }, true },
        { "the lock file a killed instance left", [&] { return writeFile(lock, "12345\n"); } },
        { "a dangling link for the lock file", [&] { return QFile::link(TestEnv::root() + "/nowhere", lock); } },
        { "a link to a file elsewhere for the lock file", [&] {
              return writeFile(elsewhere, "kept") && QFile::link(elsewhere, lock);
          } },
        { "a fifo for the lock file", [&] { return ::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0; } },
        { "a lock file of another user", [&] {
              return writeFile(lock, "") && ::chown(QFile::encodeName(lock).constData(), 65534, 65534) == 0
                  && ::chmod(QFile::encodeName(lock).constData(), 0644) == 0;
          }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            ADD_FAILURE() << "needs root to act as another user";
            continue;
        }
        QFile::remove(lock);
        ASSERT_TRUE(c.make());

        Taldrix app;
        ASSERT_TRUE(app.startShown()) << app.output().constData();
        EXPECT_TRUE(app.output().contains("app startup")) << app.output().constData();
        EXPECT_TRUE(app.output().contains("Starting as a primary instance.")) << app.output().constData();
        // The guard is in force again: a second start meets this one.
        Taldrix second;
        ASSERT_TRUE(second.start());
        EXPECT_TRUE(second.waitForOutput("Starting as a secondary instance. (Primary PID: " +
                                         QByteArray::number(app.pid()) + ")"))
            << second.output().constData();
        EXPECT_EQ(second.terminate(), 0);
        EXPECT_EQ(app.terminate(), 0);
        if (squatted >= 0)
            ::shmctl(squatted, IPC_RMID, nullptr);
        squatted = -1;
    }
    QFile kept(elsewhere);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "kept") << "a link in the lock's place is not followed";
    QFile::remove(lock);
}

// Without a runtime folder the key lives in a folder of this user's own,
// named by user id, and two starts still meet there.
TEST(Startup, WithoutARuntimeFolderTheKeyFolderIsThisUsersOwn)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString folder = singletonKeyFolder();
    EXPECT_EQ(folder, QStringLiteral("/tmp/taldrix-%1").arg(::getuid()));
    EXPECT_EQ(modeOf(folder), "700");

    Taldrix first;
    Taldrix second;
    const bool started = first.startShown() && second.start();
    qputenv("XDG_RUNTIME_DIR", runtime);
    ASSERT_TRUE(started) << first.output().constData();
    EXPECT_TRUE(second.waitForOutput("Starting as a secondary instance. (Primary PID: " +
                                     QByteArray::number(first.pid()) + ")"))
        << second.output().constData();
    EXPECT_EQ(second.terminate(), 0);
    EXPECT_EQ(first.terminate(), 0);
}

namespace {

// A folder made afresh with the given mode (and owner, when root may set it).
QString folderWithMode(const QString& path, mode_t mode, uid_t owner = ::getuid())
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
    if (owner != ::getuid() && ::chown(QFile::encodeName(path).constData(), owner, owner) != 0)
        return QString(); // only root can hand a folder to another user
    return path;
}

}

// A runtime folder others may enter, or not this user's, is not used.
TEST(Startup, KeyFolderIsNeverOneOthersCanReach)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QString base = TestEnv::root() + "/keyfolders";
    QDir().mkpath(base);
    const QString fallback = QStringLiteral("/tmp/taldrix-%1").arg(::getuid());
    const QString own = folderWithMode(base + "/own", 0700);
    QFile::link(own, base + "/link");
    QFile file(base + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ::chmod(QFile::encodeName(file.fileName()).constData(), 0700);

    struct Case {
        const char* name;
        QString dir;
        bool used;
    };
    std::vector<Case> cases {
        { "private", own, true },
        { "open to all", folderWithMode(base + "/open", 0777), false },
        { "group readable", folderWithMode(base + "/group", 0750), false },
        { "others may enter", folderWithMode(base + "/enter", 0701), false },
        { "a link to a private folder", base + "/link", false },
        { "a file", file.fileName(), false },
        { "relative", "runtime", false },
        { "missing", base + "/missing", false },
        { "empty", "", false },
    };
    const QString theirs = folderWithMode(base + "/theirs", 0700, 65534);
    if (!theirs.isEmpty())
        cases.push_back({ "another user's", theirs, false });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(c.dir));
        EXPECT_EQ(singletonKeyFolder(), c.used ? c.dir : fallback);
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
}

// The fallback folder is taken only when it is this user's: one made first
// by someone else, or a link or a file in its place, is refused untouched.
TEST(Startup, OwnPrivateFolderRefusesWhatIsNotThisUsers)
{
    UsualUmask umask;
    const QString base = TestEnv::root() + "/ownfolders";
    QDir().mkpath(base);
    const QString target = folderWithMode(base + "/target", 0755);
    QFile::link(target, base + "/link");
    QFile file(base + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case {
        const char* name;
        QString path;
        int error; // -1: any failure
        std::string mode; // afterwards
    };
    std::vector<Case> cases {
        { "missing", base + "/fresh", 0, "700" },
        { "own and loose", folderWithMode(base + "/loose", 0777), 0, "700" },
        { "own and private", folderWithMode(base + "/private", 0700), 0, "700" },
        { "a link", base + "/link", -1, "777" },
        { "a file", file.fileName(), ENOTDIR, "644" },
        { "no parent", base + "/no/parent", ENOENT, "missing" },
    };
    const QString theirs = folderWithMode(base + "/theirs", 0777, 65534);
    if (!theirs.isEmpty())
        cases.push_back({ "another user's", theirs, EPERM, "777" });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int error = Platform::makeOwnPrivateFolder(c.path);
        if (c.error == -1)
            EXPECT_NE(error, 0);
        else
            EXPECT_EQ(error, c.error);
        EXPECT_EQ(modeOf(c.path), c.mode);
    }
    EXPECT_EQ(modeOf(target), "755") << "nothing followed the link";
}
