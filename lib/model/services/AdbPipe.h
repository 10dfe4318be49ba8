#pragma once
// The local pipe between the ADB model and one proxy client: line framing,
// the messages, and a server that takes exactly one connection, from the
// proxy client the model started.
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <nlohmann/json_fwd.hpp>

class QLocalServer;
class QLocalSocket;

namespace AdbPipe {

// A longer line is dropped whole, with a log line; the stream picks up after
// its line feed. The longest line is a "ConnectNotify" for all devices of one
// proxy address, and an account holds up to 5,000 devices. One element at
// its longest,
//   {"code":-2147483648,"desc":"D","destination_addr":"H:65535","local_port":"65535"},
// is 80 bytes around a host name H of at most 253 bytes and the proxy
// client's description D, allowed 512: 845 bytes. 5,000 of them take under
// 5 MiB; 8 MiB leaves room for more devices or longer texts.
constexpr int kMaxLineBytes = 8 * 1024 * 1024;
// The user name the proxy server knows the client by.
inline constexpr const char kProxyUserName[] = "sphfuja_tjyq";

// Splits a byte stream into lines ended by a line feed.
class LineReader {
public:
    explicit LineReader(int maxLineBytes = kMaxLineBytes);
    // The lines completed by bytes, in order, without their line feed. A
    // line over the cap is logged once and never returned.
    std::vector<QByteArray> feed(const QByteArray& bytes);
    // Lines dropped for their length so far.
    int droppedLines() const { return m_dropped; }

private:
    int m_max;
    QByteArray m_pending;
    bool m_discarding = false;
    int m_dropped = 0;
};

// A local TCP port as the proxy client reports it: decimal digits only,
// 1..65535.
bool parseLocalPort(const std::string& text, quint16* port = nullptr);

// The code of a tunnel whose report carries a number beyond int's range:
// a failure, since no int could stand for it.
constexpr int kOutOfRangeCode = -1;

// One tunnel outcome of a "ConnectNotify"; every field starts zeroed.
struct ProxyConnectInfo {
    int code = 0; // 0: open
    std::string desc;
    std::string destination_addr;
    std::string local_port;
};
// One element of "connect_infos". Throws std::exception when it is not an
// object or a field has the wrong type; a missing or null field stays zeroed
// (code 0, texts empty). A boolean code reads as 1 or 0 and a fractional one
// is truncated toward zero; a number beyond int's range reads as
// kOutOfRangeCode.
void from_json(const nlohmann::json& j, ProxyConnectInfo& info);
// "connect_infos" of a "ConnectNotify"'s data, each element read by
// from_json. Throws std::exception when data is not an object, the key is
// missing or not an array, or an element cannot be read.
std::vector<ProxyConnectInfo> parseConnectInfos(const nlohmann::json& data);

// The model's answers, as compact JSON text with sorted keys. Throw when a
// value is not valid UTF-8.
std::string baseInfoResp(const std::string& token, const std::vector<std::string>& destinationAddrs,
                         const std::string& proxyAddr);
std::string authInfoResp(bool success, const std::string& token);

// $XDG_RUNTIME_DIR when it is a folder only this user can enter; "" else.
QString privateRuntimeDir();
// A fresh socket path in dir whose name comes from the system's secure
// random source.
QString makePipeName(const QString& dir);

// Writes text, then a line feed in a second write, then flushes; false when
// socket is null or not connected.
bool writeLine(QLocalSocket* socket, const std::string& text);

// Serves one pipe: user-only socket, one accepted connection whose peer must
// be the expected process of this user; any other connection is closed. The
// accepted connection belongs to the server; its owner reads and writes it.
class PipeServer : public QObject {
    Q_OBJECT
public:
    explicit PipeServer(QObject* parent = nullptr);
    ~PipeServer() override;

    bool listen(const QString& path);
    QString errorString() const;
    QString fullServerName() const;
    // Only this process may connect. Set before the event loop runs again
    // after the process was started.
    void setExpectedPeer(qint64 pid) { m_expectedPid = pid; }
    bool hasClient() const { return m_client != nullptr; }
    // The accepted connection; null before one was accepted and after close.
    QLocalSocket* client() const { return m_client; }
    // Stops listening and drops the client.
    void close();

Q_SIGNALS:
    // A client was accepted; what it sent before may wait unread in it.
    void clientConnected();
    void clientRefused(qint64 pid);
    void clientGone();

private:
    void onPending();

    QLocalServer* m_server;
    QLocalSocket* m_client = nullptr;
    qint64 m_expectedPid = 0;
};

}
