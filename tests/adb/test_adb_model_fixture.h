#pragma once
// The ADB model against the stand-in: two own devices whose ADB endpoints
// the stand-in plays, the real adb with a server of the test's own, and the
// stand-in proxy client, whose pipe transcript the test reads.
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "AdbModel.h"
#include "AdbPipe.h"
#include "AdbService.h"
#include "LogCapture.h"
#include "Ports.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"

// One pipe line the proxy client sent ('>') or received ('<').
struct PipeLine {
    char direction = 0;
    nlohmann::json message;
    std::string op() const { return message.value("op", ""); }
};

struct AdbRun {
    int exitCode = -1;
    std::string output;
};

class AdbModelFixture : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ASSERT_TRUE(scratch.isValid());
        world.setOwn({ row("d1", "Phone A"), row("d2", "Phone B") });
        world.setLent({ row("lent1", "Lent 1") });
        ASSERT_TRUE(adb.start());
        adb.install(server);
        ASSERT_TRUE(reload().result.success);

        // A private adb server for this test, and the proxy client's transcript.
        const quint16 adbPort = StandIn::unusedPort();
        ASSERT_NE(adbPort, 0);
        adbServerSocket = "tcp:localhost:" + QByteArray::number(adbPort);
        qputenv("ADB_SERVER_SOCKET", adbServerSocket);
        transcriptPath = scratch.filePath("transcript.txt");
        qputenv("TALDRIX_PROXYCLI_TRANSCRIPT", QFile::encodeName(transcriptPath));

        model = getModel<AdbModel>();
        ASSERT_TRUE(model);
        useRealTools();
        ASSERT_FALSE(model->adbPath().isEmpty()) << "adb is not installed";
        // Each test starts with no token cached, as after a sign-in.
        model->onUserBeforeLogout();
        record();
    }

    void TearDown() override
    {
        if (model) {
            model->stopDebugging();
            model->setToolPaths({}, {});
            model->setDaemonCheckTimeout(AdbModel::kDaemonCheckMs);
            // The lock's release reaches the stand-in before it stops.
            TestEnv::drain();
        }
        for (auto& c : modelConnections)
            QObject::disconnect(c);
        // An expiry opens the model's notice window; the next test of this
        // process must not find it still collecting names.
        if (auto views = ZorApplication::instance()->viewManager())
            views->closeAllViews();
        runAdb({ "kill-server" });
        qunsetenv("ADB_SERVER_SOCKET");
        qunsetenv("TALDRIX_PROXYCLI_TRANSCRIPT");
        qunsetenv("TALDRIX_PROXYCLI_DIE");
        qunsetenv("TALDRIX_PROXYCLI_LOCAL_PORT");
        adb.stop();
        DeviceFixture::TearDown();
    }

    static StandIn::DeviceRow row(const std::string& id, const std::string& name)
    {
        StandIn::DeviceRow r;
        r.id = id;
        r.name = name;
        return r;
    }

    void useRealTools()
    {
        model->setToolPaths(QStandardPaths::findExecutable("adb"), QString(TALDRIX_BIN_DIR) + "/proxycli");
    }

    // Every signal of the model, as text, in order.
    void record()
    {
        modelConnections.push_back(QObject::connect(model.get(), &AdbModel::sigAdbStateChanged,
            [this](bool on) { events.push_back(on ? "state on" : "state off"); }));
        modelConnections.push_back(QObject::connect(model.get(), &AdbModel::sigAdbStartError,
            [this](std::string msg) { events.push_back("error " + msg); }));
        modelConnections.push_back(QObject::connect(model.get(), &AdbModel::sigAdbDeviceResult,
            [this](bool ok, std::string name, std::string id, std::string, std::string) {
                events.push_back(std::string(ok ? "connected " : "failed ") + name + " " + id);
            }));
        modelConnections.push_back(QObject::connect(model.get(), &AdbModel::sigAdbDeviceExpired,
            [this](std::string name) { events.push_back("expired " + name); }));
    }

    bool sawEvent(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }

    // Starts debugging; the returned flag is set if the start callback runs.
    std::shared_ptr<std::optional<ModelResult>> start()
    {
        auto refused = std::make_shared<std::optional<ModelResult>>();
        model->startDebugging({}, [refused](ModelResult r, Adb::StartDebugging::Res) { *refused = r; });
        return refused;
    }

    // Waits until both devices have an outcome.
    bool waitForOutcomes(size_t n = 2, int timeoutMs = 60000)
    {
        return TestEnv::waitFor([&] { return model->deviceResults().size() >= n; }, timeoutMs);
    }

    AdbRun runAdb(const QStringList& args, int timeoutMs = 30000)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStandardPaths::findExecutable("adb"), args);
        AdbRun run;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished(5000);
            return run;
        }
        run.exitCode = p.exitCode();
        run.output = p.readAll().toStdString();
        return run;
    }

    std::vector<PipeLine> transcript() const
    {
        std::vector<PipeLine> out;
        QFile f(transcriptPath);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            if (raw.size() < 3)
                continue;
            PipeLine line;
            line.direction = raw[0];
            line.message = nlohmann::json::parse(raw.mid(2).toStdString(), nullptr, false);
            out.push_back(line);
        }
        return out;
    }

    // The local ports the proxy client reported, by destination.
    std::map<std::string, std::string> reportedPorts() const
    {
        std::map<std::string, std::string> ports;
        for (const auto& l : transcript()) {
            if (l.direction != '>' || l.op() != "ConnectNotify")
                continue;
            for (const auto& info : l.message["data"]["connect_infos"])
                if (info.value("code", -1) == 0)
                    ports[info.value("destination_addr", "")] = info.value("local_port", "");
        }
        return ports;
    }

    // The live adb processes of this test, whoever their parent is now: they
    // carry the test's server address in their environment. pid → command
    // line.
    std::map<qint64, std::string> adbProcesses() const
    {
        std::map<qint64, std::string> found;
        const QByteArray needle = "ADB_SERVER_SOCKET=" + adbServerSocket + '\0';
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number || procStat(pid).state == 'Z')
                continue;
            QFile comm("/proc/" + entry + "/comm");
            QFile env("/proc/" + entry + "/environ");
            if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "adb")
                continue;
            if (env.open(QIODevice::ReadOnly) && env.readAll().contains(needle))
                found[pid] = procCommandLine(pid);
        }
        return found;
    }

    // The adb servers this process started itself.
    std::vector<qint64> adbServersOfThisProcess() const
    {
        std::vector<qint64> servers;
        for (const auto& [pid, line] : adbProcesses())
            if (procStat(pid).parent == QCoreApplication::applicationPid() && line.find(" server") != std::string::npos)
                servers.push_back(pid);
        return servers;
    }

    struct ProcStat {
        char state = 0;
        qint64 parent = 0;
    };
    static ProcStat procStat(qint64 pid)
    {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return {};
        // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 2 || rest[0].isEmpty())
            return {};
        return { rest[0][0], rest[1].toLongLong() };
    }

    // The inodes of the sockets listening on port, from the kernel's tables.
    static std::set<std::string> listenersOn(int port)
    {
        std::set<std::string> inodes;
        for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
            std::ifstream in(table);
            std::string line;
            std::getline(in, line); // the heading
            while (std::getline(in, line)) {
                std::istringstream fields(line);
                std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
                fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
                const size_t colon = local.rfind(':');
                if (state == "0A" && colon != std::string::npos && std::stoi(local.substr(colon + 1), nullptr, 16) == port)
                    inodes.insert(inode);
            }
        }
        return inodes;
    }

    // Whether a process this test started, or one they started, still
    // listens on a tunnel's port. Asked of the kernel rather than by
    // connecting: once the tunnel is gone, a test running alongside may be
    // given the same port.
    static bool tunnelLeft(const std::string& port)
    {
        const std::set<std::string> listeners = listenersOn(std::stoi(port));
        if (listeners.empty())
            return false;
        const qint64 self = QCoreApplication::applicationPid();
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            qint64 up = number ? procStat(pid).parent : 0;
            while (up > 1 && up != self)
                up = procStat(up).parent;
            if (up != self)
                continue;
            std::error_code error;
            for (const auto& fd : std::filesystem::directory_iterator("/proc/" + entry.toStdString() + "/fd", error)) {
                const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
                for (const std::string& inode : listeners) {
                    if (target == "socket:[" + inode + "]")
                        return true;
                }
            }
        }
        return false;
    }

    static std::string procCommandLine(qint64 pid)
    {
        QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            return {};
        QByteArray text = cmdline.readAll();
        text.replace('\0', ' ');
        return text.trimmed().toStdString();
    }

    std::string destinationOf(const std::string& deviceId) const
    {
        return "127.0.0.1:" + std::to_string(adb.devicePort(deviceId));
    }

    QTemporaryDir scratch;
    StandIn::AdbService adb;
    std::shared_ptr<AdbModel> model;
    QByteArray adbServerSocket;
    QString transcriptPath;
    std::vector<std::string> events;
    std::vector<QMetaObject::Connection> modelConnections;
};
