// Start-up time of taldrix to its first shown window, as a ratio to a bare Qt
// program that shows one window, both measured in this run on this machine.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <fmt/format.h>

namespace {

double timeToMarker(const QString& program, const QByteArray& marker, const QString& home, bool terminate)
{
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home + "/home");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("XDG_RUNTIME_DIR", home + "/runtime");
    for (const char* d : { "/home", "/config", "/data", "/cache", "/runtime" })
        QDir().mkpath(home + d);
    QFile::setPermissions(home + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Keep the client's requests on a closed local port, never the real hosts.
    {
        QSettings settings(home + "/config/Korvane/taldrix.conf", QSettings::IniFormat);
        settings.setValue("setting/domain", R"({"h5":"127.0.0.1:9","logic":"127.0.0.1:9"})");
        settings.setValue("setting/analytics/release/behaviorUrl", "https://127.0.0.1:9");
        settings.setValue("setting/analytics/release/networkUrl", "https://127.0.0.1:9");
    }
    proc.setProcessEnvironment(env);
    proc.setProcessChannelMode(QProcess::MergedChannels);

    QElapsedTimer timer;
    timer.start();
    proc.start(program, QStringList());
    QByteArray out;
    double ms = -1;
    while (timer.elapsed() < 30000) {
        proc.waitForReadyRead(50);
        out += proc.readAll();
        if (out.contains(marker)) {
            ms = timer.nsecsElapsed() / 1e6;
            break;
        }
        if (proc.state() == QProcess::NotRunning && !out.contains(marker) && proc.bytesAvailable() == 0)
            break;
    }
    if (terminate && proc.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(proc.processId()), SIGTERM);
    if (!proc.waitForFinished(20000))
        proc.kill();
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString bare = dir + "/bare_window";
    const QString taldrix = dir + "/../bin/taldrix";
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    std::vector<double> base, client;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir a, b;
        base.push_back(timeToMarker(bare, "window shown", a.path(), false));
        client.push_back(timeToMarker(taldrix, "view 6 shown", b.path(), true));
    }
    if (std::count(client.begin(), client.end(), -1.0) || std::count(base.begin(), base.end(), -1.0)) {
        fmt::print("startup: a run did not reach its first window\n");
        return 1;
    }
    const double mb = median(base), mc = median(client);
    // fmt, not printf: Qt has set the C library's locale from the environment.
    fmt::print("startup_bare_window_ms: {:.1f}\n", mb);
    fmt::print("startup_taldrix_ms: {:.1f}\n", mc);
    fmt::print("startup_vs_bare_window_ratio: {:.2f}\n", mc / mb);
    return 0;
}
