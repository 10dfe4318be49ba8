// CPU of the idle client with a 5,000-device account: the real taldrix on a
// virtual X server (an Xvfb of this program's own), signed in through a
// stored session against the local operator stand-in, which serves 5,000 own
// and 120 lent-in devices and their screen images from this process. Once
// the device list has been asked for and a settling time has passed, the
// client's CPU time (its own and its child processes', from /proc) is read
// over windows of equal length; the share of one core per window, their
// median, and the client's resident size at the start and end of every
// window are printed, with the goal beside the median.
//
// Not one of the bench_* programs scripts/bench runs: a measurement takes
// minutes (three windows of five minutes by default).
//
//   idle_cpu [seconds per window] [windows] [settling seconds]
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <fmt/format.h>
#include <unistd.h>

#include "BenchStats.h"
#include "ClientEnvironment.h"
#include "DeviceWorld.h"
#include "OperatorStandIn.h"
#include "SnapshotService.h"
#include "StandInDefaults.h"

namespace {

constexpr int kOwnDevices = 5000;
constexpr int kLentDevices = 120;
constexpr int kOffset = 23;
const char kToken[] = "idle-bench-session-token";
const char kDevicesPath[] = "/api/v2/doruvidivaz/devices";

// Runs this program's event loop (the stand-in's sockets live on it) for ms.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void stopProcess(QProcess& proc)
{
    if (proc.state() == QProcess::NotRunning)
        return;
    proc.terminate();
    if (!proc.waitForFinished(5000)) {
        proc.kill();
        proc.waitForFinished(5000);
    }
}

struct ProcStat {
    long ppid = 0;
    long long ticks = 0; // user + system
    long long rssPages = 0;
};

// Fields of /proc/<pid>/stat after the command name, which may hold blanks.
bool readStat(long pid, ProcStat& out)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text))
        return false;
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> f;
    for (std::string w; rest >> w;)
        f.push_back(w);
    // f[0] is field 3 (state): ppid 4, utime 14, stime 15, rss 24.
    if (f.size() < 22)
        return false;
    out.ppid = std::atol(f[1].c_str());
    out.ticks = std::atoll(f[11].c_str()) + std::atoll(f[12].c_str());
    out.rssPages = std::atoll(f[21].c_str());
    return true;
}

// CPU ticks of pid and every process below it (a child that ended within a
// window is not counted).
long long treeTicks(long pid)
{
    std::map<long, ProcStat> all;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const long p = name.toLong(&isPid);
        ProcStat s;
        if (isPid && readStat(p, s))
            all[p] = s;
    }
    std::vector<long> tree { pid };
    for (size_t i = 0; i < tree.size(); ++i)
        for (const auto& [p, s] : all)
            if (s.ppid == tree[i])
                tree.push_back(p);
    long long ticks = 0;
    for (long p : tree) {
        const auto it = all.find(p);
        if (it != all.end())
            ticks += it->second.ticks;
    }
    return ticks;
}

double rssMiB(long pid)
{
    ProcStat s;
    return readStat(pid, s) ? s.rssPages * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}

// Xvfb on the first free display, which it names itself (-displayfd).
bool startXvfb(QProcess& xvfb, QString& display)
{
    xvfb.start("Xvfb", { "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp" });
    if (!xvfb.waitForStarted(10000))
        return false;
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (!out.contains('\n') && timer.elapsed() < 20000 && xvfb.state() == QProcess::Running) {
        xvfb.waitForReadyRead(200);
        out += xvfb.readAllStandardOutput();
    }
    bool ok = false;
    const int n = out.trimmed().toInt(&ok);
    if (!ok)
        return false;
    display = QString(":%1").arg(n);
    return true;
}

}

int main(int argc, char** argv)
{
    const int windowSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int windows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int settleSeconds = argc > 3 ? std::max(0, std::atoi(argv[3])) : 60;

    // The stand-in draws its images here; it needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString bin = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../bin");
    const QString program = bin + "/taldrix";
    if (!QFileInfo(program).isExecutable()) {
        fmt::print("idle_cpu: {} is not built\n", program.toStdString());
        return 1;
    }

    StandIn::OperatorStandIn server;
    if (!server.start()) {
        fmt::print("idle_cpu: the stand-in did not start\n");
        return 1;
    }
    StandIn::installDefaults(server);
    StandIn::SnapshotService snapshots;
    snapshots.install(server);
    server.addSession(kToken, kOffset);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const StandIn::DeviceWorld world = StandIn::DeviceWorld::generated(kOwnDevices, kLentDevices, now);
    world.install(server);
    std::mutex listedMutex;
    int listed = 0;
    server.on("GET", kDevicesPath, [&](const StandIn::Request& r) {
        {
            std::lock_guard<std::mutex> lock(listedMutex);
            ++listed;
        }
        return world.devicesReply(r);
    });

    QProcess xvfb;
    QString display;
    if (!startXvfb(xvfb, display)) {
        fmt::print("idle_cpu: could not start Xvfb\n");
        stopProcess(xvfb);
        return 1;
    }

    // A profile of its own, holding a stored session on the stand-in.
    QTemporaryDir profile;
    const QString home = profile.path();
    for (const char* d : { "/home", "/config/Korvane", "/data", "/cache", "/runtime" })
        QDir().mkpath(home + d);
    QFile::setPermissions(home + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        const QString hostPort = QString::fromStdString(server.hostPort());
        QSettings settings(home + "/config/Korvane/taldrix.conf", QSettings::IniFormat);
        settings.setValue("setting/domain", QString(R"({"h5":"%1","logic":"%1"})").arg(hostPort));
        settings.setValue("setting/analytics/release/behaviorUrl", "https://" + hostPort);
        settings.setValue("setting/analytics/release/networkUrl", "https://" + hostPort);
        settings.setValue("setting/autoLogin", true);
        settings.setValue("data/token",
                          QByteArray(fmt::format(R"({{"offset":{},"token":"{}"}})", kOffset, kToken).c_str()).toBase64());
    }
    QProcessEnvironment env = BenchClient::clientEnvironment(display, home);
    env.insert("TALDRIX_EXTRA_CA_FILE", QString::fromStdString(server.caFile()));

    QProcess client;
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setWorkingDirectory(bin);
    client.start(program, QStringList());
    auto fail = [&](const std::string& why) {
        fmt::print("idle_cpu: {}\n", why);
        stopProcess(client);
        stopProcess(xvfb);
        server.stop();
        return 1;
    };
    if (!client.waitForStarted(10000))
        return fail("taldrix did not start");
    const long pid = static_cast<long>(client.processId());

    // Signed in and on the device page: both device lists asked for.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(listedMutex);
            if (listed >= 2)
                break;
        }
        if (client.state() != QProcess::Running)
            return fail("taldrix ended before it asked for the device list");
        if (waited.elapsed() > 60000)
            return fail("taldrix did not ask for the device list within a minute");
        spin(100);
    }
    spin(settleSeconds * 1000);

    const long hz = sysconf(_SC_CLK_TCK);
    std::vector<double> shares;
    fmt::print("idle_cpu: {} own and {} lent-in devices, Xvfb {}, {} window(s) of {} s after {} s settling\n",
               kOwnDevices, kLentDevices, display.toStdString(), windows, windowSeconds, settleSeconds);
    for (int w = 0; w < windows; ++w) {
        const double rssBefore = rssMiB(pid);
        const long long ticksBefore = treeTicks(pid);
        const auto start = std::chrono::steady_clock::now();
        spin(windowSeconds * 1000);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long long ticks = treeTicks(pid) - ticksBefore;
        if (client.state() != QProcess::Running)
            return fail("taldrix ended during the measurement");
        const double share = 100.0 * ticks / hz / wall;
        shares.push_back(share);
        fmt::print("idle_cpu_window_{}: {:.2f} % of a core ({:.2f} CPU s in {:.0f} s), rss {:.1f} -> {:.1f} MiB\n", w + 1,
                   share, double(ticks) / hz, wall, rssBefore, rssMiB(pid));
    }
    fmt::print("idle_cpu_percent_of_a_core: {:.2f} (median of {} windows; goal < 3.00)\n", BenchStats::median(shares),
               windows);

    stopProcess(client);
    stopProcess(xvfb);
    server.stop();
    return 0;
}
