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
#include <QFileInfo>
#include <QProcess>
#include <QSharedMemory>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
    void setWorkingDirectory(const QString& dir) { m_proc.setWorkingDirectory(dir); }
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

// The folder the real client keeps its key in: its data folder under this
// test's XDG_DATA_HOME.
QString clientKeyFolder()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + "/Korvane/taldrix";
}

QString clientLockPath()
{
    return clientKeyFolder() + '/' + clientKey() + ".lock";
}

// The System V key a shared-memory guard on the client's key would use:
// Qt's key file in the key folder, ftok'd. Its file is made here.
key_t sharedMemoryKey()
{
    const QByteArray old = qgetenv("TMPDIR");
    QDir().mkpath(clientKeyFolder());
    qputenv("TMPDIR", QFile::encodeName(clientKeyFolder()));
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
    ASSERT_TRUE(QDir().mkpath(clientKeyFolder()));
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

namespace {

// Runs make as another account ("nobody", 65534) in a child process, as a
// user of the same machine would. True when it returned true.
bool asAnotherUser(const std::function<bool()>& make)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
            || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(1);
        ::umask(0);
        ::_exit(make() ? 0 : 2);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A socket file left at path, as a listening program leaves one.
bool makeSocketFile(const QByteArray& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (fd < 0 || static_cast<size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Removes whatever is at path, a folder with everything in it included.
void removeEntry(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        ::chmod(QFile::encodeName(path).constData(), 0700);
        QDir(path).removeRecursively();
    } else {
        ::unlink(QFile::encodeName(path).constData());
    }
}

// The name the guard fell back to without XDG_RUNTIME_DIR. Whatever is there
// is kept aside while a test makes its own, and put back afterwards.
class OldFallbackName {
public:
    OldFallbackName()
        : path(QStringLiteral("/tmp/taldrix-%1").arg(::getuid()))
        , m_aside(path + QStringLiteral(".aside-%1").arg(::getpid()))
    {
        m_kept = ::rename(QFile::encodeName(path).constData(), QFile::encodeName(m_aside).constData()) == 0;
    }
    ~OldFallbackName()
    {
        removeEntry(path);
        if (m_kept)
            ::rename(QFile::encodeName(m_aside).constData(), QFile::encodeName(path).constData());
    }
    OldFallbackName(const OldFallbackName&) = delete;
    OldFallbackName& operator=(const OldFallbackName&) = delete;

    const QString path;

private:
    const QString m_aside;
    bool m_kept = false;
};

// Sets XDG_RUNTIME_DIR (or unsets it, for a null value) while it lives.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const QString& value)
        : m_old(qgetenv("XDG_RUNTIME_DIR"))
    {
        if (value.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(value));
    }
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", m_old); }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    QByteArray m_old;
};

// Starts the client with XDG_RUNTIME_DIR as given (null: unset).
bool startWithRuntime(Taldrix& app, const QString& runtime)
{
    RuntimeFolder env(runtime);
    return app.start();
}

// The first start of a row and the second, in the other environment: the
// first is guarded, the second meets it.
void expectGuardedAndMet(const QString& firstRuntime, const QString& secondRuntime)
{
    Taldrix first;
    ASSERT_TRUE(startWithRuntime(first, firstRuntime));
    ASSERT_TRUE(first.waitForOutput("view 6 shown")) << first.output().constData();
    EXPECT_TRUE(first.output().contains("Starting as a primary instance.")) << first.output().constData();
    EXPECT_FALSE(first.output().contains("without the single-instance guard")) << first.output().constData();
    Taldrix second;
    ASSERT_TRUE(startWithRuntime(second, secondRuntime));
    EXPECT_TRUE(second.waitForOutput("Starting as a secondary instance. (Primary PID: " +
                                     QByteArray::number(first.pid()) + ")"))
        << second.output().constData();
    EXPECT_FALSE(second.output().contains("Starting as a primary instance.")) << second.output().constData();
    EXPECT_EQ(second.terminate(), 0);
    EXPECT_EQ(first.terminate(), 0);
}

}

// Another account makes the name the guard once fell back to (without
// XDG_RUNTIME_DIR) before the client starts: whatever it is, a start without
// XDG_RUNTIME_DIR is still guarded, and a start with it meets that one.
TEST(Startup, WhatAnotherUserMakesAtTheOldFallbackNameLeavesTheGuardInForce)
{
    ASSERT_EQ(::geteuid(), 0u) << "needs root to act as another user";
    OldFallbackName old;
    const QByteArray at = QFile::encodeName(old.path);
    const QByteArray theirs = QFile::encodeName(TestEnv::root() + "/theirs");
    struct Case {
        const char* name;
        std::function<bool()> make; // run as the other user
    };
    const Case cases[] = {
        { "nothing there", [] { return true; } },
        { "their folder open to all (0777)", [&] { return ::mkdir(at.constData(), 0777) == 0; } },
        { "their folder closed to all (0000)", [&] { return ::mkdir(at.constData(), 0) == 0; } },
        { "a link to a folder all may write to", [&] { return ::symlink("/tmp", at.constData()) == 0; } },
        { "a dangling link", [&] { return ::symlink(theirs.constData(), at.constData()) == 0; } },
        { "a file", [&] {
              const int fd = ::open(at.constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
              return fd >= 0 && ::close(fd) == 0;
          } },
        { "a fifo", [&] { return ::mkfifo(at.constData(), 0666) == 0; } },
        { "a socket", [&] { return makeSocketFile(at); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        removeEntry(old.path);
        ASSERT_TRUE(asAnotherUser(c.make));
        if (std::string(c.name) != "nothing there") {
            struct stat info {};
            ASSERT_EQ(::lstat(at.constData(), &info), 0);
            EXPECT_EQ(info.st_uid, 65534u) << "made by the other user";
        }
        // Without XDG_RUNTIME_DIR first, then with this test's own.
        expectGuardedAndMet(QString(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    }
}

// XDG_RUNTIME_DIR names a folder of another account that everyone may write
// to: the client does not keep its key there, so that account can neither
// take the guard nor switch it off, and starts with and without the variable
// meet, in either order.
TEST(Startup, ARuntimeFolderOfAnotherUserLeavesTheGuardInForce)
{
    ASSERT_EQ(::geteuid(), 0u) << "needs root to act as another user";
    const QString own = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString shared = TestEnv::root() + "/shared-runtime";
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    // What that account leaves there under the name the lock once had (made
    // here and handed over: that account cannot reach into this test's folder).
    const QByteArray squat = QFile::encodeName(shared + '/' + clientKey() + ".lock");
    ASSERT_EQ(::symlink("/nowhere", squat.constData()), 0);
    ASSERT_EQ(::lchown(squat.constData(), 65534, 65534), 0);

    struct Case {
        const char* name;
        QString first;
        QString second;
    };
    const Case cases[] = {
        { "theirs, then none", shared, QString() },
        { "none, then theirs", QString(), shared },
        { "own, then none", own, QString() },
        { "none, then own", QString(), own },
        { "theirs, then own", shared, own },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectGuardedAndMet(c.first, c.second);
    }
    struct stat info {};
    ASSERT_EQ(::lstat(squat.constData(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "nothing of theirs was touched";
}

// The key folder is the client's data folder whatever the runtime and
// temporary folders are, and it is made user-only.
TEST(Startup, TheKeyFolderIsTheDataFolderForEveryStart)
{
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    for (const QString& runtime : { QString(), QString(""), TestEnv::root() + "/runtime", QString("/tmp") }) {
        RuntimeFolder env(runtime);
        EXPECT_EQ(singletonKeyFolder(), expected) << runtime.toStdString();
    }
    EXPECT_EQ(singletonLockPath(), expected + '/' + singletonKey() + ".lock");

    Taldrix app;
    ASSERT_TRUE(app.startShown()) << app.output().constData();
    EXPECT_TRUE(app.output().contains("Starting as a primary instance.")) << app.output().constData();
    EXPECT_EQ(modeOf(clientKeyFolder()), "700");
    EXPECT_EQ(modeOf(clientLockPath()), "600");
    EXPECT_EQ(app.terminate(), 0);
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

// The key folder is taken only when it is this user's: one of someone else,
// or a link or a file in its place, is refused untouched; a missing one is
// made with its missing parents, each user-only, and a parent that is there
// is left as it is.
TEST(Startup, OwnPrivateFolderRefusesWhatIsNotThisUsers)
{
    UsualUmask umask;
    const QString base = TestEnv::root() + "/ownfolders";
    QDir().mkpath(base);
    ::chmod(QFile::encodeName(base).constData(), 0755);
    const QString target = folderWithMode(base + "/target", 0755);
    QFile::link(target, base + "/link");
    QFile file(base + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_EQ(::mkfifo(QFile::encodeName(base + "/fifo").constData(), 0644), 0);

    struct Case {
        const char* name;
        QString path;
        int error; // 0: opened
        std::string mode; // afterwards
    };
    std::vector<Case> cases {
        { "missing", base + "/fresh", 0, "700" },
        { "missing, with missing parents", base + "/new/parents/key", 0, "700" },
        { "own and loose", folderWithMode(base + "/loose", 0777), 0, "700" },
        { "own and private", folderWithMode(base + "/private", 0700), 0, "700" },
        { "a link to a folder", base + "/link", ELOOP, "777" },
        { "a file", file.fileName(), ENOTDIR, "644" },
        { "a fifo", base + "/fifo", ENOTDIR, "644" },
        { "below a file", file.fileName() + "/key", ENOTDIR, "missing" },
        { "empty", "", ENOENT, "missing" },
    };
    const QString theirs = folderWithMode(base + "/theirs", 0777, 65534);
    if (!theirs.isEmpty()) {
        cases.push_back({ "another user's", theirs, EPERM, "777" });
        cases.push_back({ "another user's, closed", folderWithMode(base + "/closed", 0, 65534), EPERM, "0" });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        const int fd = Platform::openOwnPrivateFolder(c.path);
        const int error = fd < 0 ? errno : 0;
        if (fd >= 0)
            ::close(fd);
        // A link is refused as not a folder, or as a link, by kernel version.
        if (c.error == ELOOP)
            EXPECT_TRUE(error == ELOOP || error == ENOTDIR) << std::strerror(error);
        else
            EXPECT_EQ(error, c.error) << std::strerror(error);
        if (!c.path.isEmpty()) {
            EXPECT_EQ(modeOf(c.path), c.mode);
        }
    }
    EXPECT_EQ(modeOf(target), "755") << "nothing followed the link";
    EXPECT_EQ(modeOf(base + "/new"), "700");
    EXPECT_EQ(modeOf(base + "/new/parents"), "700");
    EXPECT_EQ(modeOf(base), "755") << "a parent that was there is left alone";
}

namespace {

// Sets environment variables (a null value unsets one) while it lives.
class Environment {
public:
    explicit Environment(const QList<QPair<QByteArray, QString>>& vars)
    {
        for (const auto& [name, value] : vars) {
            m_old.append({ name, qgetenv(name.constData()), qEnvironmentVariableIsSet(name.constData()) });
            if (value.isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), QFile::encodeName(value));
        }
    }
    ~Environment()
    {
        for (const Old& old : m_old) {
            if (old.set)
                qputenv(old.name.constData(), old.value);
            else
                qunsetenv(old.name.constData());
        }
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    struct Old {
        QByteArray name;
        QByteArray value;
        bool set;
    };
    QList<Old> m_old;
};

// How one start is made: its environment and working folder.
struct Start {
    QList<QPair<QByteArray, QString>> env;
    QString cwd;
};

bool startAs(Taldrix& app, const Start& how)
{
    Environment env(how.env);
    if (!how.cwd.isEmpty())
        app.setWorkingDirectory(how.cwd);
    return app.start();
}

// The start does not go ahead: it says that the lock in folder cannot be
// taken and why (one of errors), and never that an instance is running.
void expectRefused(Taldrix& app, const QString& folder, const QStringList& errors)
{
    const QByteArray said = "Cannot take the single-instance lock in " + QFile::encodeName(folder) + ": ";
    ASSERT_TRUE(app.waitForOutput(said)) << app.output().constData();
    const QByteArray out = app.output();
    const int at = out.indexOf(said) + said.size();
    const QByteArray why = out.mid(at, out.indexOf('\n', at) - at);
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const QString& e) { return why.startsWith(e.toUtf8()); }))
        << why.constData();
    EXPECT_TRUE(why.endsWith("; not starting")) << why.constData();
    // Inside its message box now; closing the session ends it normally.
    EXPECT_EQ(app.terminate(), 0);
    EXPECT_FALSE(app.output().contains("app startup")) << app.output().constData();
    EXPECT_FALSE(app.output().contains("Starting as a primary instance.")) << app.output().constData();
    EXPECT_FALSE(app.output().contains("secondary instance")) << app.output().constData();
}

// Hands the folder to another account (65534) with the given mode.
bool theirs(const QString& folder, mode_t mode)
{
    const QByteArray path = QFile::encodeName(folder);
    return QDir().mkpath(folder) && ::chown(path.constData(), 65534, 65534) == 0 && ::chmod(path.constData(), mode) == 0;
}

bool withMode(const QString& folder, mode_t mode)
{
    return QDir().mkpath(folder) && ::chmod(QFile::encodeName(folder).constData(), mode) == 0;
}

}

// Whatever keeps the guard from being taken, short of a live instance, keeps
// the client from starting too: it says which folder and why. A guard in a
// folder another account could move away would not hold, so one below a
// folder of another account, or one that others may write to, counts as one
// that cannot be taken.
TEST(Startup, AGuardThatCannotBeTakenKeepsTheClientAwayAndSaysWhy)
{
    ASSERT_EQ(::geteuid(), 0u) << "needs root to hand folders to another user";
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString folder = clientKeyFolder();
    const QString elsewhere = TestEnv::root() + "/elsewhere";
    const QString outside = TestEnv::root() + "/outside";
    struct Case {
        const char* name;
        std::function<bool()> make;
        QString dataHome; // null: this test's
        QString folder;   // named in the message
        QStringList errors;
    };
    const Case cases[] = {
        { "the data folder is a link to a folder of this user",
          [&] { return QDir().mkpath(elsewhere) && QDir().mkpath(data + "/Korvane") && QFile::link(elsewhere, folder); },
          QString(), folder,
          { "Too many levels of symbolic links", "Not a directory" } },
        { "a file stands where the data folder should be",
          [&] { return QDir().mkpath(data + "/Korvane") && writeFile(folder, "not a folder"); }, QString(), folder,
          { "Not a directory" } },
        { "a file stands where its parent should be",
          [&] { return writeFile(data + "/Korvane", "not a folder"); }, QString(), folder, { "Not a directory" } },
        { "the lock file is a folder",
          [&] { return QDir().mkpath(clientLockPath()); }, QString(), folder, { "Is a directory" } },
        { "XDG_DATA_HOME names another account's folder",
          [&] { return theirs(outside + "/theirs", 0755); }, outside + "/theirs",
          outside + "/theirs/Korvane/taldrix",
          { outside + "/theirs belongs to another account or others may write to it" } },
        { "XDG_DATA_HOME names a folder another account may write to",
          [&] { return withMode(outside + "/open", 0777); }, outside + "/open", outside + "/open/Korvane/taldrix",
          { outside + "/open belongs to another account or others may write to it" } },
        { "a folder above the data folder belongs to another account",
          [&] { return theirs(outside + "/above", 0755) && withMode(outside + "/above/mine", 0700); },
          outside + "/above/mine", outside + "/above/mine/Korvane/taldrix",
          { outside + "/above belongs to another account or others may write to it" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        removeEntry(data + "/Korvane");
        removeEntry(elsewhere);
        removeEntry(outside);
        ASSERT_TRUE(withMode(outside, 0755));
        ASSERT_TRUE(c.make());
        Taldrix app;
        ASSERT_TRUE(startAs(app, { { { "XDG_DATA_HOME", c.dataHome.isNull() ? data : c.dataHome } } }));
        expectRefused(app, c.folder, c.errors);
    }
    removeEntry(data + "/Korvane");
    removeEntry(elsewhere);
    removeEntry(outside);
    ASSERT_TRUE(QDir().mkpath(folder));
}

// A home this user cannot write to: the data folder cannot be made, and the
// client stays away saying so. Run as another account, since root may write
// anywhere.
TEST(Startup, AReadOnlyHomeKeepsTheClientAwayAndSaysWhy)
{
    ASSERT_EQ(::geteuid(), 0u) << "needs root to act as another user";
    char base[] = "/tmp/taldrix-readonly-home-XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    const QString home = QString::fromLocal8Bit(base) + "/home";
    ASSERT_EQ(::chmod(base, 0755), 0);
    ASSERT_TRUE(theirs(home, 0500));
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const bool ran = asAnotherUser([&] {
        ::close(channel[0]);
        Environment env({ { "HOME", home }, { "XDG_DATA_HOME", QString() } });
        const QString app = QCoreApplication::applicationName(), org = QCoreApplication::organizationName();
        QCoreApplication::setApplicationName("taldrix");
        QCoreApplication::setOrganizationName("Korvane");
        ApplicationSingleton guard;
        const QByteArray said = (guard.isSecondary() ? "secondary\n" : "primary\n") + guard.failure().toUtf8() + "\n" +
            QFile::encodeName(singletonKeyFolder());
        return ::write(channel[1], said.constData(), static_cast<size_t>(said.size())) == said.size();
    });
    ::close(channel[1]);
    QByteArray said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<int>(n));
    ::close(channel[0]);
    ::chmod(QFile::encodeName(home).constData(), 0700);
    QDir(QString::fromLocal8Bit(base)).removeRecursively();
    ASSERT_TRUE(ran) << said.constData();
    const QList<QByteArray> lines = said.split('\n');
    ASSERT_EQ(lines.size(), 3) << said.constData();
    EXPECT_EQ(lines[0], "secondary");
    EXPECT_EQ(lines[2], QFile::encodeName(home + "/.local/share/Korvane/taldrix"));
    EXPECT_EQ(QString::fromUtf8(lines[1]), QObject::tr("The single-instance lock in %1 cannot be taken: %2")
                                               .arg(QString::fromUtf8(lines[2]), "Permission denied"));
}

// Two starts of one user meet however the home and the data folder are
// spelt: a home through a link, or a relative XDG_DATA_HOME (which counts
// for nothing) from two working folders.
TEST(Startup, EverySpellingOfOneHomeMeetsTheFirstInstance)
{
    const QString home = qEnvironmentVariable("HOME");
    const QString link = TestEnv::root() + "/home-link";
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(home, link));
    const QString one = TestEnv::root() + "/cwd-one", two = TestEnv::root() + "/cwd-two";
    ASSERT_TRUE(QDir().mkpath(one) && QDir().mkpath(two));
    struct Case {
        const char* name;
        Start first;
        Start second;
    };
    const Case cases[] = {
        { "the home, then the home through a link", {}, { { { "HOME", link } } } },
        { "the home through a link, then the home", { { { "HOME", link } } }, {} },
        { "the home through a link with a trailing slash, then the home", { { { "HOME", link + "/" } } }, {} },
        { "a relative XDG_DATA_HOME from two working folders", { { { "XDG_DATA_HOME", "data" } }, one },
          { { { "XDG_DATA_HOME", "data" } }, two } },
        { "a relative XDG_DATA_HOME, then none", { { { "XDG_DATA_HOME", "data" } }, one },
          { { { "XDG_DATA_HOME", QString() } }, two } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Taldrix first;
        ASSERT_TRUE(startAs(first, c.first));
        ASSERT_TRUE(first.waitForOutput("view 6 shown")) << first.output().constData();
        EXPECT_TRUE(first.output().contains("Starting as a primary instance.")) << first.output().constData();
        Taldrix second;
        ASSERT_TRUE(startAs(second, c.second));
        EXPECT_TRUE(second.waitForOutput("Starting as a secondary instance. (Primary PID: " +
                                         QByteArray::number(first.pid()) + ")"))
            << second.output().constData();
        EXPECT_EQ(second.terminate(), 0);
        EXPECT_EQ(first.terminate(), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(home + "/.local/share/Korvane/taldrix/" + clientKey() + ".lock"))
        << "a relative XDG_DATA_HOME keeps the lock below the home";
    QFile::remove(link);
}

// The folders above a private one: only this user's or root's, and none
// that another account may write to, unless it is sticky.
TEST(Startup, FoldersAboveAPrivateOneAreThisUsersOrRoots)
{
    ASSERT_EQ(::geteuid(), 0u) << "needs root to hand folders to another user";
    UsualUmask umask;
    const QString base = TestEnv::root() + "/above";
    removeEntry(base);
    ASSERT_TRUE(withMode(base, 0755));
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make; // the folder above the private one
        bool safe;
    };
    const gid_t otherGroup = 65534;
    const Case cases[] = {
        { "this user's", [](const QString& f) { return withMode(f, 0755); }, true },
        { "this user's, closed to others", [](const QString& f) { return withMode(f, 0700); }, true },
        { "writable by this user's own group",
          [](const QString& f) {
              return withMode(f, 0775) && ::chown(QFile::encodeName(f).constData(), ::geteuid(), ::getegid()) == 0;
          },
          true },
        { "writable by all but sticky, as /tmp", [](const QString& f) { return withMode(f, 01777); }, true },
        { "another account's", [](const QString& f) { return theirs(f, 0755); }, false },
        { "another account's, sticky", [](const QString& f) { return theirs(f, 01777); }, false },
        { "writable by all", [](const QString& f) { return withMode(f, 0777); }, false },
        { "writable by another group",
          [&](const QString& f) {
              return withMode(f, 0775) && ::chown(QFile::encodeName(f).constData(), ::geteuid(), otherGroup) == 0;
          },
          false },
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString above = base + "/" + QString::number(++serial);
        ASSERT_TRUE(c.make(above));
        const int fd = Platform::openOwnPrivateFolder(above + "/private");
        ASSERT_GE(fd, 0) << std::strerror(errno);
        QString offending;
        const int error = Platform::checkFoldersAbove(fd, &offending);
        ::close(fd);
        if (c.safe) {
            EXPECT_EQ(error, 0) << std::strerror(error) << " " << offending.toStdString();
        } else {
            EXPECT_EQ(error, EPERM);
            EXPECT_EQ(offending, above);
        }
    }
    removeEntry(base);
}
