#include "PlatformProcess.h"

#include <cerrno>
#include <csignal>
#include <limits>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Log.h"

namespace Platform {

qint64 currentPid()
{
    return static_cast<qint64>(::getpid());
}

bool isProcessAlive(qint64 pid)
{
    // kill(0) and kill(-n) address process groups, so they say nothing about
    // a single process.
    if (pid <= 0 || pid > static_cast<qint64>(std::numeric_limits<pid_t>::max()))
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return true;
    return errno != ESRCH;
}

void closeInheritedOnExec()
{
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // Kernels before 5.11: one by one, up to a bound far above what we open.
    for (int fd = 3; fd < 65536; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

bool startDetached(const QString& program, const QStringList& args, const QString& workingDir)
{
    // Looked up here: after the fork, only async-signal-safe calls.
    const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return false;
    std::vector<QByteArray> words { QFile::encodeName(path) };
    for (const QString& a : args)
        words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(workingDir);
    // Tells the parent why exec failed; closes unread when exec succeeds.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;

    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (middle == 0) {
        ::close(report[0]);
        ::setsid();
        // The grandchild is no child of ours: nothing waits for it here.
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 1 : 0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (null > 2)
                ::close(null);
        }
        closeInheritedOnExec();
        int error = 0;
        if (!dir.isEmpty() && ::chdir(dir.constData()) != 0)
            error = errno;
        else {
            ::execv(argv[0], argv.data());
            error = errno;
        }
        ssize_t written = ::write(report[1], &error, sizeof error);
        (void)written;
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    while ((n = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    if (n > 0) {
        LOG_ERROR("startDetached {} failed errno {}", program.toStdString(), error);
        return false;
    }
    return true;
}

namespace {

// [0] is written by the signal handler, [1] is read on the GUI thread.
int g_quitFds[2] = { -1, -1 };
bool g_handlersInstalled = false;
QPointer<QSocketNotifier> g_quitNotifier;
// Whether a notifier is there to read the socket; without one (before the
// first install, after the application object is gone) a signal keeps its
// default effect instead of being swallowed.
volatile sig_atomic_t g_notifierAlive = 0;

void onTerminateSignal(int signo)
{
    // Only async-signal-safe calls here.
    const int savedErrno = errno;
    if (!g_notifierAlive) {
        ::signal(signo, SIG_DFL);
        ::raise(signo);
        errno = savedErrno;
        return;
    }
    const char byte = static_cast<char>(signo);
    ssize_t written = ::write(g_quitFds[0], &byte, 1);
    (void)written; // a full socket already holds a pending quit
    errno = savedErrno;
}

bool makeSocketPair()
{
    if (g_quitFds[0] >= 0)
        return true;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    // The handler must never block, and the reader drains until empty.
    for (int fd : fds)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    g_quitFds[0] = fds[0];
    g_quitFds[1] = fds[1];
    return true;
}

bool installHandlers()
{
    if (g_handlersInstalled)
        return true;
    struct sigaction sa = {};
    sa.sa_handler = onTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int signo : { SIGTERM, SIGINT, SIGHUP }) {
        if (::sigaction(signo, &sa, nullptr) != 0)
            return false;
    }
    g_handlersInstalled = true;
    return true;
}

}

bool installQuitOnTerminate()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    if (g_quitNotifier)
        return true;
    if (!makeSocketPair()) {
        LOG_ERROR("installQuitOnTerminate socketpair failed errno {}", errno);
        return false;
    }
    // A quit meant for an earlier application object is not this one's.
    char stale[64];
    while (::read(g_quitFds[1], stale, sizeof stale) > 0) {
    }
    // Parented to the application so it goes away with it; a later call with
    // a new application object attaches a new one to the same sockets.
    auto* notifier = new QSocketNotifier(g_quitFds[1], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[16];
        int signo = 0;
        ssize_t n;
        while ((n = ::read(g_quitFds[1], buf, sizeof buf)) > 0)
            signo = buf[n - 1];
        LOG_INFO("signal {} received, quitting", signo);
        QCoreApplication::quit();
    });
    QObject::connect(notifier, &QObject::destroyed, [] { g_notifierAlive = 0; });
    g_quitNotifier = notifier;
    g_notifierAlive = 1;
    if (!installHandlers()) {
        LOG_ERROR("installQuitOnTerminate sigaction failed errno {}", errno);
        delete notifier;
        return false;
    }
    return true;
}

}
