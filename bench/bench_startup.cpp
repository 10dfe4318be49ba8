// Start-up time as a user sees it: from process start to the first window
// exposed and painted on a real X server (an Xvfb of this program's own), for
// taldrix against a bare Qt program that shows one window, both measured in
// this run on this machine. Both programs carry the same preloaded reporter
// (first_expose_reporter), so they are timed to the same point.
//
// Figures: the sign-in window (no stored session; the client's requests go to
// a closed local port, as the window needs no server) and, when the local
// operator stand-in is built, the main window with a stored session that the
// stand-in accepts, on a user's path: no TALDRIX_EXTRA_CA_FILE (the client's
// requests then fail verification, after the window is up). Beside them, for
// information, the same main window of a local deployment that names the
// stand-in's CA in that variable, whose merge into Qt's TLS set-up runs
// beside the start-up. Everything stays on 127.0.0.1.
//
// Usage: bench_startup [runs]   (median of runs, 7 by default, after one
// warm-up run of each program that is not counted)
#include <algorithm>
#include <csignal>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <fmt/format.h>

#include <unistd.h>

#include "ClientEnvironment.h"
#include "BenchStats.h"

namespace {

long long monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void stopProcess(QProcess& proc)
{
    if (proc.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(proc.processId()), SIGTERM);
    if (!proc.waitForFinished(20000)) {
        proc.kill();
        proc.waitForFinished(5000);
    }
}

// Waits until the merged output of proc holds a line starting with prefix
// and returns the rest of that line; nullopt when proc ends or time runs out.
std::optional<QByteArray> waitForLine(QProcess& proc, QByteArray& out, const QByteArray& prefix, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        for (const QByteArray& line : out.split('\n')) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        if (timer.elapsed() > ms)
            return std::nullopt;
        if (proc.state() == QProcess::NotRunning && proc.bytesAvailable() == 0)
            return std::nullopt;
        proc.waitForReadyRead(50);
        out += proc.readAll();
    }
}

// An X server of this run's own, on the first free display from :90 up.
class VirtualDisplay {
public:
    ~VirtualDisplay() { stopProcess(m_proc); }

    bool start()
    {
        for (int n = 90; n < 190; ++n) {
            if (QFile::exists(QString("/tmp/.X%1-lock").arg(n)) || QFile::exists(socketOf(n)))
                continue;
            m_proc.setProcessChannelMode(QProcess::MergedChannels);
            m_proc.start("Xvfb", { QString(":%1").arg(n), "-screen", "0", "1280x1024x24", "-nolisten", "tcp" });
            if (!m_proc.waitForStarted(5000))
                return false;
            QElapsedTimer timer;
            timer.start();
            while (timer.elapsed() < 10000 && m_proc.state() == QProcess::Running && !QFile::exists(socketOf(n)))
                m_proc.waitForFinished(20);
            if (m_proc.state() == QProcess::Running && QFile::exists(socketOf(n))) {
                m_display = QString(":%1").arg(n);
                return true;
            }
            // Another server took this display meanwhile: try the next.
            stopProcess(m_proc);
        }
        return false;
    }
    QString display() const { return m_display; }

private:
    static QString socketOf(int n) { return QString("/tmp/.X11-unix/X%1").arg(n); }

    QProcess m_proc;
    QString m_display;
};

// The local operator stand-in, for a stored session the client can resume.
class StandIn {
public:
    ~StandIn() { stopProcess(m_proc); }

    bool start(const QString& program, const QString& dataDir)
    {
        if (!QFileInfo(program).isExecutable())
            return false;
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        m_proc.start(program, { "--host", "127.0.0.1", "--port", "0", "--data-dir", dataDir });
        QByteArray out;
        const auto ca = waitForLine(m_proc, out, "ca: ", 20000);
        const auto domain = waitForLine(m_proc, out, "domain: ", 20000);
        if (!ca || !domain || !waitForLine(m_proc, out, "routes: ", 20000))
            return false;
        m_ca = QString::fromUtf8(ca->trimmed());
        m_domain = QString::fromUtf8(domain->trimmed());
        return true;
    }
    QString caFile() const { return m_ca; }
    QString hostPort() const { return m_domain; }

private:
    QProcess m_proc;
    QString m_ca;
    QString m_domain;
};

// One program under measurement, with a profile of its own that lasts over
// its runs (a user starts with the profile the last start left).
struct Subject {
    Subject(QString name, QString program, QByteArray windowClass,
            std::function<void(const QString&)> prepareProfile = {})
        : name(std::move(name))
        , program(std::move(program))
        , windowClass(std::move(windowClass))
        , prepareProfile(std::move(prepareProfile))
    {
    }
    QString name;
    QString program;
    QByteArray windowClass;  // the window whose first expose counts
    std::function<void(const QString& configDir)> prepareProfile;
    QString caFile;  // TALDRIX_EXTRA_CA_FILE, when set
    QTemporaryDir profile;
    std::vector<double> runs;
    QByteArray earlierWindows;  // windows exposed before the one that counts
};

struct Context {
    QString display;
    QString reporter;
};

// Milliseconds from starting the program to its window's first expose; -1
// when that window did not appear.
double measureOnce(Subject& s, const Context& ctx)
{
    const QString home = s.profile.path();
    for (const char* d : { "/home", "/config/Korvane", "/data", "/cache", "/runtime" })
        QDir().mkpath(home + d);
    QFile::setPermissions(home + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (s.prepareProfile)
        s.prepareProfile(home + "/config");

    QProcessEnvironment env = BenchClient::clientEnvironment(ctx.display, home);
    env.insert("LD_PRELOAD", ctx.reporter);
    if (!s.caFile.isEmpty())
        env.insert("TALDRIX_EXTRA_CA_FILE", s.caFile);

    QProcess proc;
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.setWorkingDirectory(QFileInfo(s.program).absolutePath());
    QByteArray out;
    const long long started = monotonicNs();
    proc.start(s.program, QStringList());
    double ms = -1;
    QElapsedTimer timer;
    timer.start();
    int scanned = 0;
    while (ms < 0 && timer.elapsed() < 30000) {
        proc.waitForReadyRead(50);
        out += proc.readAll();
        const int end = out.lastIndexOf('\n');
        for (const QByteArray& line : out.mid(scanned, end + 1 - scanned).split('\n')) {
            if (!line.startsWith("first-expose "))
                continue;
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3)
                continue;
            if (parts[1] == s.windowClass)
                ms = (parts[2].toLongLong() - started) / 1e6;
            else if (!s.earlierWindows.contains(parts[1]))
                s.earlierWindows += " " + parts[1];
        }
        scanned = end + 1;
        if (proc.state() == QProcess::NotRunning && proc.bytesAvailable() == 0)
            break;
    }
    stopProcess(proc);
    if (ms < 0)
        fmt::print("startup: {} showed no {} window; its output:\n{}\n", s.name.toStdString(), s.windowClass.constData(),
                   out.right(4000).constData());
    return ms;
}

void writeDomain(const QString& configDir, const QString& hostPort)
{
    QSettings settings(configDir + "/Korvane/taldrix.conf", QSettings::IniFormat);
    settings.setValue("setting/domain", QString(R"({"h5":"%1","logic":"%1"})").arg(hostPort));
    settings.setValue("setting/analytics/release/behaviorUrl", "https://" + hostPort);
    settings.setValue("setting/analytics/release/networkUrl", "https://" + hostPort);
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString bin = QDir::cleanPath(dir + "/../bin");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    Context ctx;
    ctx.reporter = dir + "/libfirst_expose_reporter.so";
    if (!QFile::exists(ctx.reporter)) {
        fmt::print("startup: {} is missing\n", ctx.reporter.toStdString());
        return 1;
    }
    VirtualDisplay xvfb;
    if (!xvfb.start()) {
        fmt::print("startup: could not start Xvfb\n");
        return 1;
    }
    ctx.display = xvfb.display();

    QTemporaryDir standinData;
    StandIn standin;
    const bool haveStandin = standin.start(bin + "/operator-standin", standinData.path());

    std::vector<Subject*> subjects;
    Subject bare("bare window", dir + "/bare_window", "QWidget");
    // Requests to a closed local port, never to the operator's hosts.
    Subject login("taldrix (sign-in window)", bin + "/taldrix", "LoginWindow",
                  [&](const QString& config) { writeDomain(config, QStringLiteral("127.0.0.1:9")); });
    // The stand-in's sign-in token, stored as the client stores a kept session.
    Subject main("taldrix (main window, stored session)", bin + "/taldrix", "MainWindow",
                   [&](const QString& config) {
                       writeDomain(config, standin.hostPort());
                       QSettings settings(config + "/Korvane/taldrix.conf", QSettings::IniFormat);
                       settings.setValue("setting/autoLogin", true);
                       settings.setValue("data/token", QByteArray(R"({"offset":23,"token":"demo-session-token-u10001"})")
                                                           .toBase64());
                 });
    Subject mainCa("taldrix (main window, stored session, extra CA)", bin + "/taldrix", "MainWindow",
                   main.prepareProfile);
    mainCa.caFile = standin.caFile();
    subjects = { &bare, &login };
    if (haveStandin) {
        subjects.push_back(&main);
        subjects.push_back(&mainCa);
    }

    // Interleaved, so a slow spell of the machine falls on every program alike.
    for (int i = 0; i <= runs; ++i) {
        for (Subject* s : subjects) {
            const double ms = measureOnce(*s, ctx);
            if (ms < 0)
                return 1;
            if (i > 0)
                s->runs.push_back(ms);
        }
    }

    // fmt, not printf: Qt has set the C library's locale from the environment.
    using BenchStats::median;
    const double mb = median(bare.runs);
    const double ml = median(login.runs);
    fmt::print("startup_display: Xvfb {}, to the first exposed window, median of {} runs\n",
               ctx.display.toStdString(), runs);
    for (Subject* s : subjects) {
        if (!s->earlierWindows.isEmpty())
            fmt::print("startup_note: {} exposed{} before its {}\n", s->name.toStdString(),
                       s->earlierWindows.constData(), s->windowClass.constData());
    }
    fmt::print("startup_bare_window_ms: {:.1f}\n", mb);
    fmt::print("startup_taldrix_ms: {:.1f}\n", ml);
    fmt::print("startup_vs_bare_window_ratio: {:.2f} (goal <= 1.50)\n", ml / mb);
    if (haveStandin) {
        const double mm = median(main.runs);
        fmt::print("startup_taldrix_main_window_ms: {:.1f}\n", mm);
        fmt::print("startup_main_window_vs_bare_window_ratio: {:.2f} (goal <= 2.00)\n", mm / mb);
        const double mc = median(mainCa.runs);
        fmt::print("startup_taldrix_main_window_extra_ca_ms: {:.1f}\n", mc);
        fmt::print("startup_main_window_extra_ca_vs_bare_window_ratio: {:.2f} (local deployment, no goal)\n", mc / mb);
    } else {
        fmt::print("startup_main_window: not measured (operator-standin is not built)\n");
    }
    return 0;
}
