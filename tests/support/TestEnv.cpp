/*
 * Prepares a test process once and offers helpers for waiting on it. prepareProcess sets display
 * and media defaults and points GStreamer at a registry shared by all test processes. It also
 * makes a private 0700 root with home, config, data, cache and runtime folders, points HOME and
 * the XDG variables at them, and gives D-Bus an address that leads nowhere. root() and
 * noSessionBus() build on the path it stores, so it must run first; cleanup() deletes that root
 * unless TALDRIX_TEST_KEEP is set. waitFor and drain pump the Qt event loop until a condition
 * holds or pending work is done.
 */
#include "TestEnv.h"

#include <cstdlib>
#include <string>

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string g_root;

void setDefault(const char* name, const char* value)
{
    // Only when unset, so a value the caller exported wins; an empty value counts as set.
    if (!std::getenv(name))
        ::setenv(name, value, 1);
}
}

namespace TestEnv {

QString prepareProcess()
{
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("QT_QUICK_BACKEND", "software");
    setDefault("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // One plugin registry for all test processes: with the private cache
    // folder below, GStreamer would scan every plugin again in each process
    // that uses media (seconds on a busy machine).
    if (!std::getenv("GST_REGISTRY")) {
        // Read before HOME and XDG_CACHE_HOME are redirected below, so the registry lands in the
        // user's real cache and is shared. After the redirect it would be per-process.
        const char* cache = std::getenv("XDG_CACHE_HOME");
        const char* home = std::getenv("HOME");
        // Example: XDG_CACHE_HOME empty and HOME=/h gives /h/.cache/taldrix-tests. With neither
        // set, the temp folder plus the uid keeps users apart.
        const QString dir = (cache && *cache) ? QString::fromLocal8Bit(cache) + "/taldrix-tests"
            : (home && *home)                 ? QString::fromLocal8Bit(home) + "/.cache/taldrix-tests"
                                              : QDir::tempPath() + "/taldrix-tests-" + QString::number(::getuid());
        if (QDir().mkpath(dir))
            ::setenv("GST_REGISTRY", QFile::encodeName(dir + "/gstreamer-registry.bin").constData(), 1);
    }

    // Only the first call makes the root; later calls keep the same folder and variables.
    if (g_root.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/taldrix-test-XXXXXX";
        // mkdtemp swaps the six X's for a unique name and creates the folder; without it nothing
        // below has a place to live, hence the abort.
        char* made = ::mkdtemp(templ.data());
        if (!made)
            std::abort();
        g_root = made;
        ::chmod(g_root.c_str(), 0700);
        for (const char* sub : { "/home", "/config", "/data", "/cache", "/runtime" }) {
            const std::string p = g_root + sub;
            ::mkdir(p.c_str(), 0700);
        }
        ::setenv("HOME", (g_root + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (g_root + "/cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (g_root + "/runtime").c_str(), 1);
    }
    // Never reach the developer's real keyring or session services, and
    // never have libdbus start a bus of its own: without an address it forks
    // from its thread to launch one, which under the address sanitizer can
    // hang the child for good.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", noSessionBus().toLocal8Bit().constData(), 1);
    return QString::fromStdString(g_root);
}

QString noSessionBus()
{
    // A socket path inside the root that this code never creates, so a client given it fails to
    // connect instead of finding or launching a bus.
    return QStringLiteral("unix:path=") + QString::fromStdString(g_root) + QStringLiteral("/no-session-bus");
}

QString root()
{
    return QString::fromStdString(g_root);
}

void cleanup()
{
    if (!g_root.empty() && !std::getenv("TALDRIX_TEST_KEEP"))
        QDir(QString::fromStdString(g_root)).removeRecursively();
}

namespace {
// Empty until setBusyCheck; drain then skips the busy wait.
std::function<bool()> g_busy;
}

void setBusyCheck(std::function<bool()> busy)
{
    g_busy = std::move(busy);
}

void drain()
{
    QDeadlineTimer deadline(30000);
    // Three rounds, because finishing pool tasks can post events that start more pool work, and
    // the other way round. One 30 s deadline covers only the busy waits of all rounds; waitForDone
    // itself has no limit.
    for (int i = 0; i < 3; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        while (g_busy && g_busy() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool waitFor(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so with timeoutMs 0 it is still tried once:
    // true returns true, false returns false at once.
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The 2 ms sleep keeps the loop from spinning when no events are pending.
        QThread::msleep(2);
    }
    return true;
}


int exitCodeOf(const std::function<void()>& action, int stillRunningMs)
{
    QTimer stillRunning;
    stillRunning.setSingleShot(true);
    stillRunning.setInterval(stillRunningMs);
    QObject::connect(&stillRunning, &QTimer::timeout, [] { QCoreApplication::exit(42); });
    QTimer start;
    start.setSingleShot(true);
    start.setInterval(0);
    // The action runs from inside exec(), so anything it calls that quits the application ends
    // this exec. If the application is still running stillRunningMs after the action returned,
    // exec returns 42.
    QObject::connect(&start, &QTimer::timeout, [&] {
        action();
        stillRunning.start();
    });
    start.start();
    return QCoreApplication::exec();
}


QByteArray encodedImage(QSize size, const QColor& colour, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // format is a Qt image format name such as "PNG"; the bytes are the encoded file, not raw
    // pixels.
    image.save(&buffer, format);
    return out;
}

QList<int> processIds()
{
    QList<int> ids;
    // Numeric entries of /proc are process ids. The list is a snapshot, and any of them may have
    // ended by the time it is used.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (number)
            ids.append(pid);
    }
    return ids;
}
}
