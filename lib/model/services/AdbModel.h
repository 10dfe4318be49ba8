#pragma once
// ADB debugging of every cloud phone the user owns. Starting takes the
// account's ADB lock on the server, checks the local adb tool, fetches an ADB
// token, starts one proxy client per ADB proxy address (each served over its
// own local pipe) and has adb connect to every tunnel the proxy clients
// open. Proxy clients and connect commands run in one process group that
// ends with the session. When no adb server runs, the model starts one in
// the foreground as its own child; it ends with the model, or with the
// client when that one dies. Every adb command names that server by its
// numeric loopback address, so that none ever starts a daemon of its own
// (one that leaves its parent and would outlive the client), not even when
// the server has gone. Everything runs on the GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

#include "AdbPipe.h"
#include "DeviceRecords.h"
#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"

class QTimer;
class QTemporaryDir;
class QProcess;
class QLocalSocket;

namespace Platform {
class ProcessGroup;
}

namespace Adb {

namespace StartDebugging {
struct Param { };
struct Res { };
}
namespace CheckAdbStatus {
struct Res { };
}
namespace CheckAdbDaemon {
struct Res { };
}
namespace AdbToken {
struct Res {
    std::string token;
};
}
namespace GrabAdbStatus {
struct Res { };
}

enum DeviceState { Waiting = 0, Connected = 1, Failed = 2, Expired = 3 };

// One device served through a proxy address.
struct AdbDeviceEntry {
    std::string deviceId;
    std::string deviceName;
    std::string containerId;
    std::string region;
    std::string destinationAddr; // the device's agent, ":", its port
    std::string localPort;       // "" until the proxy client reports the tunnel
    int state = Waiting;
};

// One proxy address with its pipe, its proxy client and its devices.
struct AdbProxyEntry {
    std::string proxyAddr;
    AdbPipe::PipeServer* server = nullptr;
    // The proxy client's accepted connection; it belongs to server.
    QLocalSocket* socket = nullptr;
    // What arrived after the last line feed.
    AdbPipe::LineReader readBuffer;
    qint64 clientPid = 0; // the proxy client, the only peer its pipe accepts
    std::vector<AdbDeviceEntry> devices;
};

}

class AdbModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = AdbModelType;

    // The server lock is refreshed this often while debugging.
    static constexpr int kLockRefreshMs = 55000;
    // How long "adb devices" may take to answer: something at the server's
    // address that accepts and never answers would hold the start forever.
    static constexpr int kDaemonCheckMs = 15000;

    explicit AdbModel(QObject* parent = nullptr);
    ~AdbModel() override;
    void init() override;
    void uninit() override;

    // Starts debugging. The callback runs only when the start is refused or
    // a server step fails (success false, a text fit to show); otherwise the
    // outcome arrives through sigAdbStateChanged and sigAdbStartError.
    void startDebugging(Adb::StartDebugging::Param param, ModelCallback<Adb::StartDebugging::Res> callback);
    // Ends debugging, or a start still waiting for the server; always ends
    // with sigAdbStateChanged(false).
    void stopDebugging();
    bool isDebugging() const;
    // (connected, device name) per device with an outcome, in session order.
    std::vector<std::pair<bool, std::string>> deviceResults() const;
    // The own devices taken when debugging was set up; empty when stopped.
    const std::vector<CommonDataType::Device>& debugDevices() const { return m_debugDevices; }

    // The tools; by default found beside the executable, else on PATH.
    void setToolPaths(const QString& adb, const QString& proxyClient);
    QString adbPath() const;
    QString proxyClientPath() const;
    void setLockRefreshInterval(int ms);
    void setDaemonCheckTimeout(int ms);

Q_SIGNALS:
    void sigAdbStateChanged(bool enabled);
    void sigAdbStartError(std::string msg);
    void sigAdbDeviceResult(bool success, std::string deviceName, std::string id, std::string container, std::string region);
    void sigAdbDeviceExpired(std::string deviceName);

public Q_SLOTS:
    void onNewConnection();
    void onReadPipe();
    void onRefreshAdbLock();
    void onOneDeviceExpired(QString id);
    void onAdbDeviceResult(bool, std::string, std::string, std::string, std::string);
    void onUserBeforeLogout();

private:
    using Weak = std::weak_ptr<Model>;

    void checkAdbStatus(ModelCallback<Adb::CheckAdbStatus::Res> callback);
    void checkAdbDaemon(ModelCallback<Adb::CheckAdbDaemon::Res> callback);
    // Runs next once an adb server answers: one already there, or one
    // started here (given up on after a few seconds; adb then says why).
    void ensureAdbServer(std::function<void()> next);
    // Ends the adb server started here, after the disconnects still running.
    void endAdbServer();
    void runAdbDevices(ModelCallback<Adb::CheckAdbDaemon::Res> callback);
    // The group of the adb server started here and of the adb commands
    // outside a session.
    Platform::ProcessGroup& adbGroup();
    // adb with these arguments, addressed to the adb server, in that group;
    // null (error set) when it cannot run.
    QProcess* startAdbTool(const QStringList& args, QString* error);
    void adbToken(bool forceRefresh, ModelCallback<Adb::AdbToken::Res> callback);
    void grabAdbStatus(bool refresh, ModelCallback<Adb::GrabAdbStatus::Res> callback);
    void releaseAdbLock();

    void setupDebugging();
    bool setupJob();
    bool setupProxy(Adb::AdbProxyEntry& entry);
    QProcess* createProcess(const QString& tool, const QStringList& args, bool keepOutput);
    bool setupAdbConnection(const std::string& deviceId);
    void onConnectFinished(const std::string& deviceId, bool connected);
    void removeAdbDevice(const std::string& localPort);
    void onProxyTerminated(const std::string& proxyAddr, qint64 pid, bool crashed);

    // Reads what the entry's connection holds and handles every line it
    // completes.
    void readPipe(Adb::AdbProxyEntry& entry);
    void onPipeMessage(const QByteArray& line, const std::string& proxyAddr);
    void onSktGetProxyBaseInfoReq(const std::string& proxyAddr);
    void onSktGetAuthInfoReq(const std::string& proxyAddr);
    void onSktConnectedNotify(const std::string& proxyAddr, const nlohmann::json& data);
    void sendProxyAuthInfo(const std::string& proxyAddr, bool success, const std::string& token);

    Adb::AdbProxyEntry* entryByAddr(const std::string& proxyAddr);
    // The entry, when its proxy client is connected to answer to.
    Adb::AdbProxyEntry* answerableEntry(const std::string& proxyAddr);
    Adb::AdbDeviceEntry* deviceById(const std::string& deviceId);
    void reportDevice(const Adb::AdbDeviceEntry& device, bool success);
    static int64_t nowSeconds();

    QString m_adbPath;
    QString m_proxyClientPath;
    int m_lockRefreshMs = kLockRefreshMs;
    int m_daemonCheckMs = kDaemonCheckMs;

    std::vector<CommonDataType::Device> m_debugDevices;
    std::string m_cachedToken;
    int64_t m_tokenExpireAt = 0;
    std::unique_ptr<Platform::ProcessGroup> m_job;
    // The adb server started here and the other adb commands outside a
    // session (daemon check, disconnects): they outlive a session, not the
    // model.
    std::unique_ptr<Platform::ProcessGroup> m_adbServer;
    QProcess* m_adbServerProcess = nullptr;
    bool m_lockHeld = false;
    QTimer* m_lockTimer = nullptr;
    std::vector<Adb::AdbProxyEntry> m_proxies;
    std::unique_ptr<QTemporaryDir> m_pipeDir;
    // Counts stops: a start whose server steps outlive a stop is dropped.
    uint64_t m_stopCount = 0;
};
