/*
 * Runs an ADB debugging session for the user's own remote devices. A start is a chain of
 * asynchronous steps: check a shared lock through IpProxyRequests, make sure an adb server answers
 * (starting one on the loopback in its own process group when none does), get a scene token, take
 * the lock, then set up. Setup groups the devices by proxy address, opens one private pipe server
 * per address and launches a proxy client on it. That client asks over the pipe for base and auth
 * info, then reports local ports, which are handed to `adb connect`; each device's outcome goes
 * out through sigAdbDeviceResult and on to behavior reporting. m_stopCount is a generation
 * counter: each stop raises it, and callbacks that captured an older value drop their results.
 */
#include "AdbModel.h"

#include <chrono>
#include <set>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "AdbPipe.h"
#include "BehaviorModel.h"
#include "DeviceMgnModel.h"
#include "IpProxyRequests.h"
#include "Log.h"
#include "ProcessGroup.h"
#include "SessionRequests.h"
#include "UserSessionModel.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"

namespace {

// Seconds each posted lock status is asked to last; both the taking post and the release post send
// it.
constexpr int kLockLifetimeSeconds = 60;
// Status text that takes the lock; releasing posts an empty text instead.
constexpr const char kLockTaken[] = "taken";
// Error code posted to the behavior model for each failed device result.
constexpr int kDeviceFailCode = 1287;

ModelResult succeeded()
{
    ModelResult r;
    r.success = true;
    return r;
}

// The weak pointer is to the Model base; every weak pointer passed here comes from this class's
// weak_from_this(), so the downcast holds. The result is null once the model is gone.
std::shared_ptr<AdbModel> lockModel(const std::weak_ptr<Model>& weak)
{
    return std::static_pointer_cast<AdbModel>(weak.lock());
}

// Beside the executable first, as the tools ship with the program; else
// PATH. A tool found nowhere keeps its bare name, so that the failed start
// names it.
QString findTool(const QString& name)
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    const QFileInfo info(beside);
    if (info.isFile() && info.isExecutable())
        return beside;
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty() ? name : onPath;
}

// Where adb clients look for their server, as adb reads it: ADB_SERVER_SOCKET
// ("tcp:HOST:PORT" or "tcp:PORT"), else ANDROID_ADB_SERVER_ADDRESS and
// ANDROID_ADB_SERVER_PORT, else 5037 on this machine. Port 0 when it is not
// a TCP address this side can probe.
std::pair<QString, quint16> adbServerAddress()
{
    QString host = QStringLiteral("127.0.0.1");
    const QString hostSetting = QString::fromLocal8Bit(qgetenv("ANDROID_ADB_SERVER_ADDRESS"));
    // "localhost" is kept as the numeric loopback, so the client spec built later never names
    // localhost.
    if (!hostSetting.isEmpty() && hostSetting != QLatin1String("localhost"))
        host = hostSetting;
    const QString socket = QString::fromLocal8Bit(qgetenv("ADB_SERVER_SOCKET"));
    QString port = QString::fromLocal8Bit(qgetenv("ANDROID_ADB_SERVER_PORT"));
    // The socket setting wins over both other variables, so the host is reset before its own parts
    // are read.
    if (!socket.isEmpty()) {
        host = QStringLiteral("127.0.0.1");
        const QStringList parts = socket.split(QLatin1Char(':'));
        if (parts.first() != QLatin1String("tcp") || parts.size() < 2 || parts.size() > 3)
            return { host, 0 };
        if (parts.size() == 3 && parts[1] != QLatin1String("localhost"))
            host = parts[1];
        port = parts.last();
    }
    if (port.isEmpty())
        return { host, 5037 };
    bool ok = false;
    const uint value = port.toUInt(&ok);
    // A port such as "70000" or "abc" gives 0, the same as an address that cannot be probed.
    return { host, ok && value > 0 && value <= 65535 ? static_cast<quint16>(value) : 0 };
}

// adb's clients start a server of their own (a daemon that leaves its
// parent, and so this client's process group) when none answers at an
// address they count as local: "localhost" or no host. The numeric loopback
// address is not one of those, so a client pointed at it never forks one.
QString clientSocketSpec(const std::pair<QString, quint16>& address)
{
    return QStringLiteral("tcp:%1:%2").arg(address.first).arg(address.second);
}

// The server's own listening address: adb listens only on a host it counts
// as local, and "localhost" binds the loopback interface alone.
QString serverSocketSpec(const std::pair<QString, quint16>& address)
{
    // Only the port is used; the host part is always localhost.
    return QStringLiteral("tcp:localhost:%1").arg(address.second);
}

bool isLoopback(const QString& host)
{
    // Only this literal counts; adbServerAddress already maps "localhost" to it, so both spellings
    // land here.
    return host == QLatin1String("127.0.0.1");
}

// adb with these arguments, addressed to the server at address. A setting
// that is not a TCP address (port 0) is the user's own and is left to adb.
QStringList adbClientArgs(const std::pair<QString, quint16>& address, const QStringList& args)
{
    if (address.second == 0)
        return args;
    // -L goes before the command, since adb reads global options ahead of it.
    return QStringList { QStringLiteral("-L"), clientSocketSpec(address) } + args;
}

bool adbServerAnswers(const std::pair<QString, quint16>& address)
{
    // On this machine a connection is accepted or refused at once.
    QTcpSocket probe;
    probe.connectToHost(address.first, address.second);
    // Waits at most 200 ms for the connection.
    const bool answers = probe.waitForConnected(200);
    // Drops the connection at once; only whether it connected matters.
    probe.abort();
    return answers;
}

// Together with kAdbServerProbeMs: the server is probed every 100 ms for at most 5000 ms, so at
// most 50 ticks.
constexpr int kAdbServerWaitMs = 5000;
constexpr int kAdbServerProbeMs = 100;

std::string lockTakenText()
{
    return AdbModel::tr("Another device is using ADB debugging, can't debugging at same time.").toStdString();
}

}

AdbModel::AdbModel(QObject* parent)
    : QObject(parent)
{
    // The timer stays stopped until a setup succeeds, and releaseAdbLock stops it again.
    m_lockTimer = new QTimer(this);
    connect(m_lockTimer, &QTimer::timeout, this, &AdbModel::onRefreshAdbLock);
}


// Wires device expiry, the model's own result signal and logout; models missing at this point are
// simply not connected.
void AdbModel::init()
{
    if (auto devices = getModel<DeviceMgnModel>())
        connect(devices.get(), &DeviceMgnModel::sigOneDeviceExpired, this, &AdbModel::onOneDeviceExpired);
    // Looping its own result signal back means every reported device also posts a behavior event.
    connect(this, &AdbModel::sigAdbDeviceResult, this, &AdbModel::onAdbDeviceResult);
    if (auto session = getModel<UserSessionModel>())
        connect(session.get(), &UserSessionModel::sigUserBeforeLogout, this, &AdbModel::onUserBeforeLogout);
}

void AdbModel::uninit()
{
    // Stopping first starts the `adb disconnect` runs in the server's group, which endAdbServer
    // then waits for.
    if (isDebugging())
        stopDebugging();
    endAdbServer();
}

AdbModel::~AdbModel()
{
    endAdbServer();
}

int64_t AdbModel::nowSeconds()
{
    // Wall-clock seconds, compared with m_tokenExpireAt.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void AdbModel::setToolPaths(const QString& adb, const QString& proxyClient)
{
    m_adbPath = adb;
    m_proxyClientPath = proxyClient;
}

QString AdbModel::adbPath() const
{
    // With no path set, the tool is searched for again on each call.
    return m_adbPath.isEmpty() ? findTool(QStringLiteral("adb")) : m_adbPath;
}

QString AdbModel::proxyClientPath() const
{
    return m_proxyClientPath.isEmpty() ? findTool(QStringLiteral("proxycli")) : m_proxyClientPath;
}

void AdbModel::setLockRefreshInterval(int ms)
{
    // Used the next time setup starts the lock timer.
    m_lockRefreshMs = ms;
}

void AdbModel::setDaemonCheckTimeout(int ms)
{
    // Used for the next `adb devices` check.
    m_daemonCheckMs = ms;
}

bool AdbModel::isDebugging() const
{
    // m_job exists from setupJob until stopDebugging resets it.
    return m_job != nullptr;
}

// Devices still Waiting are skipped; each other device gives a pair (connected, name).
std::vector<std::pair<bool, std::string>> AdbModel::deviceResults() const
{
    std::vector<std::pair<bool, std::string>> out;
    for (const auto& proxy : m_proxies) {
        for (const auto& d : proxy.devices) {
            if (d.state != Adb::Waiting)
                out.emplace_back(d.state == Adb::Connected, d.deviceName);
        }
    }
    return out;
}

// ---- start sequence -------------------------------------------------------

void AdbModel::startDebugging(Adb::StartDebugging::Param, ModelCallback<Adb::StartDebugging::Res> callback)
{
    // Reports a result with an empty response; a null callback is allowed.
    auto answer = [callback](ModelResult r) {
        if (callback)
            callback(std::move(r), {});
    };
    if (isDebugging()) {
        LOG_ERROR("adb is debugging");
        answer(ModelResult(std::string("adb is debugging")));
        return;
    }
    auto devices = getModel<DeviceMgnModel>();
    if (!devices || devices->ownDevices().empty()) {
        LOG_WARN("no device can't adb");
        answer(ModelResult(tr("No usable devices, please buy one first").toStdString()));
        return;
    }
    // Every step goes on only while no stop came in meanwhile; a stop
    // during the server steps ends the start quietly (the stop already told
    // the window), giving back a lock it took.
    const uint64_t stops = m_stopCount;
    const Weak weak = weak_from_this();
    // Gives the model only while it is alive and no stop has happened since this start began.
    auto current = [weak, stops]() -> std::shared_ptr<AdbModel> {
        auto self = lockModel(weak);
        return self && self->m_stopCount == stops ? self : nullptr;
    };
    // The next step, when this start is still current and the step before
    // succeeded; a failure goes to the caller.
    auto then = [answer, current](ModelResult r, auto next) {
        auto self = current();
        if (!self)
            return;
        if (!r.success) {
            answer(std::move(r));
            return;
        }
        next(*self);
    };
    // Order: lock check, adb daemon, token, take the lock, setupDebugging; each step runs only
    // through then.
    checkAdbStatus([answer, current, then](ModelResult r, Adb::CheckAdbStatus::Res) {
        // A refused lock check is reported even when nothing else would be.
        if (!r.success) {
            answer(std::move(r));
            return;
        }
        then(std::move(r), [then](AdbModel& model) {
            model.checkAdbDaemon([then](ModelResult r, Adb::CheckAdbDaemon::Res) {
                // Any daemon failure becomes this one message for the caller.
                if (!r.success)
                    r = ModelResult(tr("ADB daemon not running").toStdString());
                then(std::move(r), [then](AdbModel& model) {
                    // false lets a cached, unexpired token skip the request.
                    model.adbToken(false, [then](ModelResult r, Adb::AdbToken::Res) {
                        then(std::move(r), [then](AdbModel& model) {
                            // false: any status already there counts as another holder and refuses
                            // the start.
                            model.grabAdbStatus(false, [then](ModelResult r, Adb::GrabAdbStatus::Res) {
                                // setupDebugging runs only if every step succeeded and no stop
                                // came in.
                                then(std::move(r), [](AdbModel& model) { model.setupDebugging(); });
                            });
                        });
                    });
                });
            });
        });
    });
}

void AdbModel::checkAdbStatus(ModelCallback<Adb::CheckAdbStatus::Res> callback)
{
    // A failed request passes its own error on; a successful one with any non-empty status means
    // the lock is held elsewhere.
    IpProxyRequests().getAdbStatus([callback](const GetAdbStatusResp& resp) {
        if (!resp.ok) {
            callback(ModelResult(resp), {});
            return;
        }
        if (!resp.status.empty()) {
            callback(ModelResult(lockTakenText()), {});
            return;
        }
        callback(ModelResult(resp), {});
    });
}

void AdbModel::grabAdbStatus(bool refresh, ModelCallback<Adb::GrabAdbStatus::Res> callback)
{
    const Weak weak = weak_from_this();
    const uint64_t stops = m_stopCount;
    // Posts the taken status; the response carries the status that was there before.
    IpProxyRequests().postAdbStatus(kLockTaken, kLockLifetimeSeconds,
        [weak, stops, refresh, callback](const PostAdbStatusResp& resp) {
            auto self = lockModel(weak);
            // Request failures reach the callback even when the model is gone.
            if (!resp.ok) {
                if (callback)
                    callback(ModelResult(resp), {});
                return;
            }
            // A refresh finds this client's own status there.
            if (!resp.last_status.empty() && !refresh) {
                if (callback)
                    callback(ModelResult(lockTakenText()), {});
                return;
            }
            if (self) {
                // Set before the stale check so that releaseAdbLock, which returns early when
                // nothing is held, actually posts the release.
                self->m_lockHeld = true;
                // Taken for a start that was stopped meanwhile: give it back.
                if (self->m_stopCount != stops && !self->isDebugging())
                    self->releaseAdbLock();
            }
            if (callback)
                callback(succeeded(), {});
        });
}

void AdbModel::releaseAdbLock()
{
    // The timer stops even when no lock is held, so no refresh fires after a release.
    m_lockTimer->stop();
    if (!m_lockHeld)
        return;
    m_lockHeld = false;
    // The release response is ignored.
    IpProxyRequests().postAdbStatus("", kLockLifetimeSeconds, [](const PostAdbStatusResp&) { });
}

void AdbModel::onRefreshAdbLock()
{
    // Renews the lock only while held; a refresh finds its own status, so it does not refuse.
    if (m_lockHeld)
        grabAdbStatus(true, nullptr);
}

void AdbModel::adbToken(bool forceRefresh, ModelCallback<Adb::AdbToken::Res> callback)
{
    // Cache hit: a non-empty token whose expiry is still in the future. Example: expire 3600
    // received at second 1000 is reused until second 4600.
    if (!forceRefresh && !m_cachedToken.empty() && nowSeconds() < m_tokenExpireAt) {
        callback(succeeded(), Adb::AdbToken::Res { m_cachedToken });
        return;
    }
    const Weak weak = weak_from_this();
    SessionRequests().sceneToken("adb", "", [weak, callback](const SceneTokenResp& resp) {
        Adb::AdbToken::Res res;
        if (resp.ok) {
            res.token = resp.body.token;
            // The token is cached only if the model still exists; the caller gets it either way.
            if (auto self = lockModel(weak)) {
                self->m_cachedToken = resp.body.token;
                self->m_tokenExpireAt = nowSeconds() + static_cast<int64_t>(resp.body.expire);
            }
        }
        // The result is built from resp, so a failed request carries its error to the caller.
        callback(ModelResult(resp), std::move(res));
    });
}

void AdbModel::checkAdbDaemon(ModelCallback<Adb::CheckAdbDaemon::Res> callback)
{
    const Weak weak = weak_from_this();
    // If the model is gone when the server step finishes, the callback is never called and the
    // start chain ends there.
    ensureAdbServer([weak, callback] {
        if (auto self = lockModel(weak))
            self->runAdbDevices(callback);
    });
}

void AdbModel::ensureAdbServer(std::function<void()> next)
{
    // A server this model started and that still runs needs no check.
    if (m_adbServerProcess && m_adbServerProcess->state() != QProcess::NotRunning) {
        next();
        return;
    }
    // Only a server on this machine's loopback is ours to start; one
    // elsewhere, or one that answers, is someone else's.
    const auto address = adbServerAddress();
    // Port 0, a host other than the loopback, or a server already answering: nothing to start.
    if (address.second == 0 || !isLoopback(address.first) || adbServerAnswers(address)) {
        next();
        return;
    }
    QString error;
    // "nodaemon" keeps the server in the foreground as a child in adbGroup, instead of forking
    // away.
    m_adbServerProcess = adbGroup().start(adbPath(),
        { QStringLiteral("-L"), serverSocketSpec(address), QStringLiteral("nodaemon"), QStringLiteral("server") }, false,
        &error);
    if (!m_adbServerProcess) {
        LOG_ERROR("start adb server fail, {}", error.toStdString());
        // A failed start still goes on; the `adb devices` check then reports the failure.
        next();
        return;
    }
    LOG_INFO("adb server started, pid={}", m_adbServerProcess->processId());
    QPointer<QProcess> server = m_adbServerProcess;
    // The raw pointer is captured because the QPointer is already null when destroyed fires.
    connect(server, &QObject::destroyed, this, [this, raw = server.data()] {
        if (m_adbServerProcess == raw)
            m_adbServerProcess = nullptr;
    });
    // Until it listens; a server that ends at once found one there already.
    auto* wait = new QTimer(this);
    // Shared across ticks so the elapsed time survives between timeouts.
    auto waited = std::make_shared<int>(0);
    wait->setInterval(kAdbServerProbeMs);
    connect(wait, &QTimer::timeout, this, [wait, waited, server, address, next] {
        *waited += kAdbServerProbeMs;
        // A deleted process object counts as ended too.
        const bool ended = !server || server->state() == QProcess::NotRunning;
        // Keeps waiting while the server runs, does not answer and 5000 ms have not passed.
        // Example: listening at 300 ms moves on at the third tick; one that never answers moves on
        // at the 50th.
        if (!ended && !adbServerAnswers(address) && *waited < kAdbServerWaitMs)
            return;
        if (ended)
            LOG_INFO("adb server ended at start, another one serves");
        // Stopping the timer before next() keeps it from running next a second time.
        wait->stop();
        wait->deleteLater();
        next();
    });
    wait->start();
}

void AdbModel::endAdbServer()
{
    // Nothing to do when no group was ever made.
    if (!m_adbServer)
        return;
    // Disconnects still running finish first: they may talk to a server
    // that is not ours and that stays.
    for (QProcess* p : m_adbServer->findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (p != m_adbServerProcess && p->state() != QProcess::NotRunning)
            p->waitForFinished(2000);
    }
    // Resetting the group deletes its child processes, so the server pointer is cleared first.
    m_adbServerProcess = nullptr;
    m_adbServer.reset();
}

void AdbModel::runAdbDevices(ModelCallback<Adb::CheckAdbDaemon::Res> callback)
{
    QString error;
    // Addressed to the server found by adbServerAddress, in the server's group.
    QProcess* process = startAdbTool({ QStringLiteral("devices") }, &error);
    if (!process) {
        LOG_ERROR("RunAppWithCommand fail, {} devices: {}", adbPath().toStdString(), error.toStdString());
        callback(ModelResult(tr("Check ADB daemon fail").toStdString()), {});
        return;
    }
    // Killed at its limit, it ends as a crash and so as a failed check.
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    // The limit is captured by value, so the log shows the limit this run used.
    connect(limit, &QTimer::timeout, process, [process, ms = m_daemonCheckMs] {
        LOG_WARN("adb devices gave no answer in {} ms", ms);
        process->kill();
    });
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
        [callback, limit](int code, QProcess::ExitStatus status) {
            limit->stop();
            ModelResult r;
            // Success only on a normal exit with code 0; a kill at the limit is a crash exit and
            // fails.
            r.success = status == QProcess::NormalExit && code == 0;
            callback(r, {});
        });
    // Started after the connections, so a finish always stops it.
    limit->start(m_daemonCheckMs);
}

Platform::ProcessGroup& AdbModel::adbGroup()
{
    // Made on first use; the server and all client runs share it.
    if (!m_adbServer)
        m_adbServer = std::make_unique<Platform::ProcessGroup>();
    return *m_adbServer;
}

QProcess* AdbModel::startAdbTool(const QStringList& args, QString* error)
{
    return adbGroup().start(adbPath(), adbClientArgs(adbServerAddress(), args), false, error);
}

// ---- setting up and stopping ------------------------------------------------

void AdbModel::setupDebugging()
{
    auto devicesModel = getModel<DeviceMgnModel>();
    // Snapshot of the owned devices at setup time; later changes to the device list are not seen.
    m_debugDevices = devicesModel ? devicesModel->ownDevices() : std::vector<CommonDataType::Device> {};
    std::set<std::string> addrs;
    // The set removes duplicate proxy addresses and keeps them ordered.
    for (const auto& d : m_debugDevices)
        addrs.insert(d.adb_proxy);

    bool ok = false;
    if (addrs.empty()) {
        LOG_ERROR("device regions empty");
        Q_EMIT sigAdbStartError(tr("No usable devices").toStdString());
    } else {
        LOG_INFO("adb region count={}", addrs.size());
        ok = setupJob();
    }
    // On failure the window is told debugging is off and the lock is given back.
    if (!ok) {
        Q_EMIT sigAdbStateChanged(false);
        releaseAdbLock();
        return;
    }
    m_proxies.clear();
    // One entry per distinct address, holding the devices on it. Example: devices on A, A and B
    // give two entries, A with two devices and B with one.
    for (const auto& addr : addrs) {
        Adb::AdbProxyEntry entry;
        entry.proxyAddr = addr;
        for (const auto& d : m_debugDevices) {
            if (d.adb_proxy != addr)
                continue;
            Adb::AdbDeviceEntry dev;
            dev.deviceId = d.id;
            dev.deviceName = d.name;
            dev.containerId = d.container;
            dev.region = d.region;
            dev.destinationAddr = d.agent + ":" + std::to_string(d.port);
            entry.devices.push_back(std::move(dev));
        }
        m_proxies.push_back(std::move(entry));
    }
    // A failed setupProxy stops the whole session unless a stop already ran meanwhile.
    const uint64_t stops = m_stopCount;
    for (size_t i = 0; i < m_proxies.size(); ++i) {
        if (!setupProxy(m_proxies[i])) {
            if (m_stopCount == stops)
                stopDebugging();
            return;
        }
    }
    // The lock refresh starts only once every proxy is set up.
    m_lockTimer->start(m_lockRefreshMs);
    Q_EMIT sigAdbStateChanged(true);
}

bool AdbModel::setupJob()
{
    // An existing group is dropped before the new one is made.
    if (m_job) {
        LOG_WARN("a debugging session is running, close it");
        m_job.reset();
    }
    m_job = std::make_unique<Platform::ProcessGroup>();
    return true;
}

QProcess* AdbModel::createProcess(const QString& tool, const QStringList& args, bool keepOutput)
{
    LOG_DEBUG("createProcess {} {}", tool.toStdString(), args.join(QLatin1Char(' ')).toStdString());
    QString error;
    // Without a job no process starts and the error says so.
    QProcess* process = m_job ? m_job->start(tool, args, keepOutput, &error) : nullptr;
    if (process)
        return process;
    if (!m_job)
        error = QStringLiteral("no debugging session");
    // Only the tool's file name goes into the message shown to the user.
    const std::string msg = fmt::format("start {} fail, {}", QFileInfo(tool).fileName().toStdString(),
                                        error.toStdString());
    LOG_ERROR("{}", msg);
    Q_EMIT sigAdbStartError(msg);
    return nullptr;
}

bool AdbModel::setupProxy(Adb::AdbProxyEntry& entry)
{
    // A private runtime folder is preferred; otherwise a temporary one is made once and kept in
    // m_pipeDir until stop.
    QString dir = AdbPipe::privateRuntimeDir();
    if (dir.isEmpty()) {
        if (!m_pipeDir)
            m_pipeDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/taldrix-adb-XXXXXX"));
        if (m_pipeDir->isValid())
            dir = m_pipeDir->path();
    }
    const QString name = AdbPipe::makePipeName(dir);
    LOG_INFO("start local server, {}", entry.proxyAddr);
    LOG_DEBUG("listen on {}", name.toStdString());
    auto* server = new AdbPipe::PipeServer(this);
    // No folder or a failed listen fails this proxy; the server object is deleted here.
    if (dir.isEmpty() || !server->listen(name)) {
        const std::string msg = fmt::format("listen fail, {}",
            dir.isEmpty() ? std::string("no private folder for the pipe") : server->errorString().toStdString());
        LOG_ERROR("{}", msg);
        delete server;
        Q_EMIT sigAdbStartError(msg);
        return false;
    }
    // Stored before the client starts, so a failure below still leaves the server for
    // stopDebugging to close.
    entry.server = server;
    connect(server, &AdbPipe::PipeServer::clientConnected, this, &AdbModel::onNewConnection);

    // Copied because the callback outlives any reference into m_proxies.
    const std::string proxyAddr = entry.proxyAddr;
    QProcess* process = createProcess(proxyClientPath(), { QStringLiteral("-npipe_path"), name }, false);
    if (!process)
        return false;
    const qint64 pid = process->processId();
    // The entry may move when m_proxies is changed; find it again by address.
    entry.clientPid = pid;
    // The server is told which process id to expect as its client.
    server->setExpectedPeer(pid);
    const uint64_t stops = m_stopCount;
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
        [this, proxyAddr, pid, stops](int code, QProcess::ExitStatus status) {
            LOG_INFO("proxy {} exit {}", proxyAddr, code);
            // Only a process of the current session reports its end.
            if (m_stopCount == stops)
                onProxyTerminated(proxyAddr, pid, status == QProcess::CrashExit);
        });
    return true;
}

void AdbModel::stopDebugging()
{
    // Raised first, so every callback captured before this stop sees it as stale.
    ++m_stopCount;
    for (auto& proxy : m_proxies) {
        // Only signals to this model are cut; the socket itself belongs to its server.
        if (proxy.socket)
            proxy.socket->disconnect(this);
        proxy.socket = nullptr;
        if (proxy.server) {
            proxy.server->close();
            proxy.server->deleteLater();
            proxy.server = nullptr;
        }
    }
    // Runs `adb disconnect` for each device that got a local port, whatever its state.
    for (const auto& proxy : m_proxies) {
        for (const auto& d : proxy.devices) {
            if (!d.localPort.empty())
                removeAdbDevice(d.localPort);
        }
    }
    m_debugDevices.clear();
    m_proxies.clear();
    if (m_job) {
        LOG_INFO("stop adb debugging");
        // Dropping the job group leaves no group for new proxy or connect processes.
        m_job.reset();
    }
    // Removes the temporary pipe folder, if one was made.
    m_pipeDir.reset();
    releaseAdbLock();
    // Emitted even when nothing was running.
    Q_EMIT sigAdbStateChanged(false);
}

void AdbModel::onUserBeforeLogout()
{
    if (isDebugging())
        stopDebugging();
    // Clearing the cache makes the next user fetch a token of their own.
    m_cachedToken.clear();
    m_tokenExpireAt = 0;
}

// ---- tools ----------------------------------------------------------------

bool AdbModel::setupAdbConnection(const std::string& deviceId)
{
    Adb::AdbDeviceEntry* dev = deviceById(deviceId);
    if (!dev) {
        LOG_ERROR("unknown device {}", deviceId);
        return false;
    }
    // Only a Waiting device is connected; later reports for it are ignored here.
    if (dev->state != Adb::Waiting) {
        LOG_WARN("device connection finished {}", deviceId);
        return false;
    }
    LOG_DEBUG("setupAdbConnection {}", dev->localPort);
    // keepOutput is true so the finish handler can read adb's words.
    QProcess* process = createProcess(adbPath(),
        adbClientArgs(adbServerAddress(),
                      { QStringLiteral("connect"), QStringLiteral("127.0.0.1:") + QString::fromStdString(dev->localPort) }),
        true);
    if (!process) {
        // The tools are gone: a session that can connect nothing more stops
        // whole rather than leaving its lock and tunnels behind.
        stopDebugging();
        return false;
    }
    const uint64_t stops = m_stopCount;
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
        [this, process, deviceId, stops](int, QProcess::ExitStatus status) {
            // adb's exit code tells nothing here; its words do.
            const QByteArray out = process->readAll();
            const bool connected = status == QProcess::NormalExit && out.contains("connected to");
            LOG_INFO("adb connect device {} result {}", deviceId, connected ? "true" : "false");
            // A connect from a stopped session is dropped.
            if (m_stopCount != stops) {
                LOG_ERROR("unknown device {}", deviceId);
                return;
            }
            onConnectFinished(deviceId, connected);
        });
    return true;
}

void AdbModel::onConnectFinished(const std::string& deviceId, bool connected)
{
    Adb::AdbDeviceEntry* dev = deviceById(deviceId);
    if (!dev) {
        LOG_ERROR("unknown device {}", deviceId);
        return;
    }
    // Expired while connecting: the connection is undone and no second result is reported.
    if (dev->state == Adb::Expired) {
        removeAdbDevice(dev->localPort);
        return;
    }
    dev->state = connected ? Adb::Connected : Adb::Failed;
    reportDevice(*dev, connected);
}

void AdbModel::removeAdbDevice(const std::string& localPort)
{
    LOG_INFO("removeAdbDevice 127.0.0.1:{}", localPort);
    const QString adb = adbPath();
    const QStringList args { QStringLiteral("disconnect"), QStringLiteral("127.0.0.1:") + QString::fromStdString(localPort) };
    // Addressed so that it never starts a server of its own, and in the
    // adb server's group, which it ends with.
    QString error;
    // A failed start is only logged.
    if (!startAdbTool(args, &error))
        LOG_ERROR("RunAppWithCommand fail, {} {}: {}", adb.toStdString(), args.join(QLatin1Char(' ')).toStdString(),
                  error.toStdString());
}

void AdbModel::onProxyTerminated(const std::string& proxyAddr, qint64 pid, bool crashed)
{
    LOG_DEBUG("onProxyTerminated {}", proxyAddr);
    Adb::AdbProxyEntry* entry = entryByAddr(proxyAddr);
    // The pid check ignores a process from an entry that has since been replaced.
    if (!entry || entry->clientPid != pid)
        return;
    if (crashed)
        LOG_WARN("proxy {} crashed", proxyAddr);
    // Nothing will report these devices any more.
    std::vector<Adb::AdbDeviceEntry> failed;
    for (auto& d : entry->devices) {
        // Only devices without a local port fail; those with one already went to adb connect.
        if (d.state == Adb::Waiting && d.localPort.empty()) {
            d.state = Adb::Failed;
            failed.push_back(d);
        }
    }
    for (const auto& d : failed)
        reportDevice(d, false);
}

// ---- pipe -----------------------------------------------------------------

void AdbModel::onNewConnection()
{
    LOG_DEBUG("local server onConnection");
    // Only a pipe server with a waiting client is taken.
    auto* server = qobject_cast<AdbPipe::PipeServer*>(sender());
    if (!server || !server->client())
        return;
    for (auto& proxy : m_proxies) {
        if (proxy.server != server)
            continue;
        proxy.socket = server->client();
        connect(proxy.socket, &QLocalSocket::readyRead, this, &AdbModel::onReadPipe);
        // The proxy client may ask at once: what it sent before its
        // connection was taken is its first request, not noise.
        if (proxy.socket->bytesAvailable() > 0)
            readPipe(proxy);
        return;
    }
    LOG_ERROR("unknown localserver");
}

void AdbModel::onReadPipe()
{
    LOG_DEBUG("onReadPipe");
    auto* socket = qobject_cast<QLocalSocket*>(sender());
    if (!socket)
        return;
    for (auto& proxy : m_proxies) {
        if (proxy.socket == socket) {
            readPipe(proxy);
            return;
        }
    }
    LOG_ERROR("unknown socket");
}

void AdbModel::readPipe(Adb::AdbProxyEntry& entry)
{
    // Lines come back only when complete; a partial line stays in readBuffer for the next read.
    const QByteArray bytes = entry.socket->readAll();
    LOG_DEBUG("{} read {} bytes", entry.server->fullServerName().toStdString(), bytes.size());
    const std::vector<QByteArray> lines = entry.readBuffer.feed(bytes);
    // A line may stop debugging, which takes the entry away.
    const std::string proxyAddr = entry.proxyAddr;
    const uint64_t stops = m_stopCount;
    for (const QByteArray& line : lines) {
        if (m_stopCount != stops)
            return;
        onPipeMessage(line, proxyAddr);
    }
}

void AdbModel::onPipeMessage(const QByteArray& line, const std::string& proxyAddr)
{
    LOG_DEBUG("onPipeMessage {}", line.toStdString());
    try {
        // Parse errors and a missing "op" are caught below and only logged; unknown ops are
        // ignored.
        const auto msg = nlohmann::json::parse(line.begin(), line.end());
        const std::string op = msg.at("op").get<std::string>();
        if (op == "GetProxyBaseInfoReq") {
            onSktGetProxyBaseInfoReq(proxyAddr);
        } else if (op == "ConnectNotify") {
            const nlohmann::json& data = msg.at("data");
            onSktConnectedNotify(proxyAddr, data);
        } else if (op == "GetAuthInfoReq") {
            onSktGetAuthInfoReq(proxyAddr);
        } else if (op == "log") {
            LOG_INFO("[Proxy]{}{}", proxyAddr, line.toStdString());
        }
    } catch (const std::exception& e) {
        LOG_ERROR("{}", e.what());
    }
}

namespace {

// Sends one answer; its text carries a credential, so only its size is logged.
void sendLine(const Adb::AdbProxyEntry& entry, const char* op, const std::function<std::string()>& build)
{
    std::string text;
    try {
        // Built inside the try, so a build that throws sends nothing.
        text = build();
    } catch (const std::exception& e) {
        LOG_ERROR("{}", e.what());
        return;
    }
    LOG_DEBUG("{} write {} ({} bytes)", entry.server->fullServerName().toStdString(), op, text.size());
    AdbPipe::writeLine(entry.socket, text);
}

}

void AdbModel::onSktGetProxyBaseInfoReq(const std::string& proxyAddr)
{
    LOG_INFO("proxy request base info");
    // Answers only while the entry's server and socket both exist.
    Adb::AdbProxyEntry* entry = answerableEntry(proxyAddr);
    if (!entry)
        return;
    std::vector<std::string> addrs;
    for (const auto& d : entry->devices)
        addrs.push_back(d.destinationAddr);
    // The token sent is whatever is cached at this moment.
    const std::string token = m_cachedToken;
    sendLine(*entry, "GetProxyBaseInfoResp",
             [&] { return AdbPipe::baseInfoResp(token, addrs, proxyAddr); });
}

void AdbModel::onSktGetAuthInfoReq(const std::string& proxyAddr)
{
    LOG_INFO("proxy request auth info");
    const Weak weak = weak_from_this();
    // true forces a new token for each auth request.
    adbToken(true, [weak, proxyAddr](ModelResult r, Adb::AdbToken::Res res) {
        if (auto self = lockModel(weak))
            self->sendProxyAuthInfo(proxyAddr, r.success, res.token);
    });
}

void AdbModel::sendProxyAuthInfo(const std::string& proxyAddr, bool success, const std::string& token)
{
    LOG_INFO("send proxy auth info {}", success ? "true" : "false");
    Adb::AdbProxyEntry* entry = answerableEntry(proxyAddr);
    if (!entry)
        return;
    sendLine(*entry, "GetAuthInfoResp", [&] { return AdbPipe::authInfoResp(success, token); });
}

void AdbModel::onSktConnectedNotify(const std::string& proxyAddr, const nlohmann::json& data)
{
    LOG_INFO("proxy connected notify");
    Adb::AdbProxyEntry* entry = entryByAddr(proxyAddr);
    if (!entry) {
        LOG_ERROR("unknown proxy {}", proxyAddr);
        return;
    }
    std::vector<AdbPipe::ProxyConnectInfo> infos;
    try {
        infos = AdbPipe::parseConnectInfos(data);
    } catch (const std::exception& e) {
        LOG_ERROR("{}", e.what());
        return;
    }
    std::vector<Adb::AdbDeviceEntry> failed;
    // Reports are matched by destinationAddr; every device with that address takes the report.
    for (const auto& info : infos) {
        bool known = false;
        for (auto& d : entry->devices) {
            if (d.destinationAddr != info.destination_addr)
                continue;
            known = true;
            // A non-zero code fails the device whatever state it is in.
            if (info.code != 0) {
                LOG_WARN("proxy connect fail, {}", info.destination_addr);
                d.state = Adb::Failed;
                failed.push_back(d);
            } else if (!info.local_port.empty() && !AdbPipe::parseLocalPort(info.local_port)) {
                // Never handed to adb: a port must be plain digits in range.
                LOG_ERROR("proxy gave a bad local port for {}", info.destination_addr);
                if (d.state == Adb::Waiting) {
                    d.state = Adb::Failed;
                    failed.push_back(d);
                }
            } else {
                // A code-0 report with an empty local port clears localPort, so the device is not
                // connected.
                d.localPort = info.local_port;
            }
        }
        if (!known)
            LOG_ERROR("unknown device {}", info.destination_addr);
    }
    // Collected before reporting, since a report may stop debugging and take the entry away.
    std::vector<std::string> toConnect;
    for (const auto& d : entry->devices) {
        if (!d.localPort.empty() && d.state == Adb::Waiting)
            toConnect.push_back(d.deviceId);
    }
    const uint64_t stops = m_stopCount;
    for (const auto& d : failed) {
        reportDevice(d, false);
        if (m_stopCount != stops)
            return;
    }
    for (const auto& id : toConnect) {
        if (m_stopCount != stops)
            return;
        // One `adb connect` per Waiting device with a port; connected or failed ones are not
        // retried.
        setupAdbConnection(id);
    }
}

// ---- devices ----------------------------------------------------------------

void AdbModel::onOneDeviceExpired(QString id)
{
    // Expiries outside a session are ignored.
    if (!isDebugging())
        return;
    const std::string deviceId = id.toStdString();
    Adb::AdbDeviceEntry* dev = deviceById(deviceId);
    if (!dev) {
        LOG_ERROR("unknown device {}", deviceId);
        return;
    }
    if (dev->state == Adb::Expired)
        return;
    // Copied before the change so the report and notice carry the earlier state.
    const Adb::AdbDeviceEntry before = *dev;
    dev->state = Adb::Expired;
    // Only a device that was connected opens the expiry view and the expiry signal.
    if (before.state == Adb::Connected) {
        ZorApplication* app = ZorApplication::instance();
        if (auto views = app ? app->viewManager() : nullptr)
            views->Route(ViewType::AdbExpiredNotify, OpenParams {}, 0, false);
        Q_EMIT sigAdbDeviceExpired(before.deviceName);
    }
    if (!before.localPort.empty()) {
        LOG_INFO("adb expired {}", deviceId);
        removeAdbDevice(before.localPort);
    }
    // An expired device is always reported as failed.
    reportDevice(before, false);
}

void AdbModel::onAdbDeviceResult(bool success, std::string deviceName, std::string id, std::string container,
                                 std::string region)
{
    auto behavior = getModel<BehaviorModel>();
    if (!behavior)
        return;
    nlohmann::json extra = {
        { "device_name", deviceName },
        { "device_id", id },
        { "container_id", container },
        { "region", region },
    };
    // A failure posts the error code, then the click event with status 0.
    if (!success)
        behavior->postErrorCode(kDeviceFailCode, extra);
    extra["status"] = success ? 1 : 0;
    behavior->OnBehavior("adb_connect_click", extra);
}

void AdbModel::reportDevice(const Adb::AdbDeviceEntry& device, bool success)
{
    // Emission runs onAdbDeviceResult through the connection made in init.
    Q_EMIT sigAdbDeviceResult(success, device.deviceName, device.deviceId, device.containerId, device.region);
}

Adb::AdbProxyEntry* AdbModel::answerableEntry(const std::string& proxyAddr)
{
    Adb::AdbProxyEntry* entry = entryByAddr(proxyAddr);
    if (!entry) {
        LOG_ERROR("unknown proxy {}", proxyAddr);
        return nullptr;
    }
    // Null while the proxy client has not connected or after the server was closed.
    return entry->server && entry->socket ? entry : nullptr;
}

Adb::AdbProxyEntry* AdbModel::entryByAddr(const std::string& proxyAddr)
{
    // Addresses are unique, since setup builds entries from a set.
    for (auto& proxy : m_proxies) {
        if (proxy.proxyAddr == proxyAddr)
            return &proxy;
    }
    return nullptr;
}

Adb::AdbDeviceEntry* AdbModel::deviceById(const std::string& deviceId)
{
    for (auto& proxy : m_proxies) {
        for (auto& d : proxy.devices) {
            if (d.deviceId == deviceId)
                return &d;
        }
    }
    return nullptr;
}
