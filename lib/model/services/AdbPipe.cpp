/*
 * Implements the pipe framing, the message helpers and the single-client pipe server. Bytes from
 * the proxy client are split into lines by LineReader, a ConnectNotify's data is read by
 * parseConnectInfos into ProxyConnectInfo records, and the model's replies are built by
 * baseInfoResp or authInfoResp and sent with writeLine. PipeServer listens on a path such as one
 * from makePipeName, accepts one connection only after setExpectedPeer has named its pid, then
 * stops listening until close drops the client.
 */
#include "AdbPipe.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <nlohmann/json.hpp>

#include "JsonRules.h"
#include "LocalPeer.h"
#include "Log.h"
#include "PrivateFolder.h"

namespace AdbPipe {

LineReader::LineReader(int maxLineBytes)
    : m_max(maxLineBytes)
{
}

std::vector<QByteArray> LineReader::feed(const QByteArray& bytes)
{
    // The cap counts the whole line, including bytes already pending from earlier calls, so a line
    // split over several feeds is measured as one. With a cap of 4, feeding "ab\ncdefgh\nx"
    // returns "ab"; "cdefgh" is 6 bytes, so it is dropped and counted; "x" waits for a later line
    // feed. Two line feeds in a row yield an empty line.
    std::vector<QByteArray> lines;
    int from = 0;
    while (from < bytes.size()) {
        const int lf = bytes.indexOf('\n', from);
        const int end = lf < 0 ? bytes.size() : lf;
        const int piece = end - from;
        if (!m_discarding && m_pending.size() + piece > m_max) {
            m_discarding = true;
            m_pending.clear();
            ++m_dropped;
            LOG_ERROR("pipe line longer than {} bytes dropped", m_max);
        }
        if (!m_discarding)
            m_pending.append(bytes.constData() + from, piece);
        // No line feed is left, so the tail stays pending, and a discard in progress carries into
        // the next call until a line feed arrives.
        if (lf < 0)
            break;
        if (!m_discarding)
            lines.push_back(m_pending);
        m_pending.clear();
        m_discarding = false;
        from = lf + 1;
    }
    return lines;
}

bool parseLocalPort(const std::string& text, quint16* port)
{
    // Five digits at most keep value below 100000, so the sum cannot overflow. Leading zeros pass
    // ("00080" gives 80), while "0", "65536", signs and spaces are refused.
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    if (port)
        *port = static_cast<quint16>(value);
    return true;
}

namespace {

int readConnectCode(const nlohmann::json& element)
{
    // A missing or null code reads as 0, the open code, with a log line.
    const auto it = element.find("code");
    if (it == element.end() || it->is_null()) {
        JsonRules::detail::logMissing("code", "ProxyConnectInfo::from_json");
        return 0;
    }
    if (it->is_boolean())
        return it->get<bool>() ? 1 : 0;
    if (it->is_number_float()) {
        // Truncated toward zero. The cast is undefined for a value whose
        // truncation is no int (and for NaN), so those are refused first.
        const double value = it->get<double>();
        // For example, -2147483648.9 truncates to INT_MIN and passes, while 2147483648.0 and NaN
        // fail a comparison and give kOutOfRangeCode.
        return value > -2147483649.0 && value < 2147483648.0 ? static_cast<int>(value) : kOutOfRangeCode;
    }
    if (!it->is_number())
        JsonRules::detail::throwTypeError(*it, "number");
    // Unsigned values are read before the signed path, so a value above the int64 range is not
    // read back as negative; 3000000000 gives kOutOfRangeCode.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ? static_cast<int>(value)
                                                                                   : kOutOfRangeCode;
    }
    const auto value = it->get<std::int64_t>();
    return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()
        ? static_cast<int>(value)
        : kOutOfRangeCode;
}

}

void from_json(const nlohmann::json& j, ProxyConnectInfo& info)
{
    if (!j.is_object())
        throw std::runtime_error("a connect info is not an object");
    // Resetting first keeps any field that is not read at its zero value, even when info is
    // reused.
    info = ProxyConnectInfo();
    info.code = readConnectCode(j);
    JsonRules::read(j, "desc", info.desc, "ProxyConnectInfo::from_json");
    JsonRules::read(j, "destination_addr", info.destination_addr, "ProxyConnectInfo::from_json");
    JsonRules::read(j, "local_port", info.local_port, "ProxyConnectInfo::from_json");
}

std::vector<ProxyConnectInfo> parseConnectInfos(const nlohmann::json& data)
{
    const nlohmann::json& list = data.at("connect_infos");
    if (!list.is_array())
        throw std::runtime_error("connect_infos is not an array");
    std::vector<ProxyConnectInfo> infos;
    // One element that throws aborts the whole list, so no partial result is returned.
    for (const auto& element : list)
        infos.push_back(element.get<ProxyConnectInfo>());
    return infos;
}

std::string baseInfoResp(const std::string& token, const std::vector<std::string>& destinationAddrs,
                         const std::string& proxyAddr)
{
    // The token travels as the password under the fixed proxy user name. destination_addrs becomes
    // a JSON array in the order given.
    nlohmann::json msg = {
        { "op", "GetProxyBaseInfoResp" },
        { "data",
          { { "authInfo", { { "password", token }, { "user_name", kProxyUserName } } },
            { "destination_addrs", destinationAddrs },
            { "proxy_addr", proxyAddr } } },
    };
    return msg.dump();
}

std::string authInfoResp(bool success, const std::string& token)
{
    // On failure the password is sent empty, so a refused request never carries the token.
    nlohmann::json msg = {
        { "op", "GetAuthInfoResp" },
        { "data",
          { { "auth_info", { { "password", success ? token : std::string() }, { "user_name", kProxyUserName } } },
            { "success", success } } },
    };
    return msg.dump();
}

QString privateRuntimeDir()
{
    // cleanPath drops a trailing slash, so makePipeName joins dir and name with a single
    // separator.
    const QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    return Util::isPrivateFolder(dir) ? QDir::cleanPath(dir) : QString();
}

QString makePipeName(const QString& dir)
{
    // Four 32-bit words, each printed as eight zero-padded hex digits, give a fixed 32-digit
    // suffix holding 128 random bits.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString name = QStringLiteral("taldrix-adb-");
    for (quint32 w : words)
        name += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return dir + QLatin1Char('/') + name;
}

PipeServer::PipeServer(QObject* parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    // UserAccessOption limits the socket to this user. The pending limit caps how many connections
    // queue before onPending handles them.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(4);
    connect(m_server, &QLocalServer::newConnection, this, &PipeServer::onPending);
}

PipeServer::~PipeServer() = default;

bool PipeServer::listen(const QString& path)
{
    return m_server->listen(path);
}

QString PipeServer::errorString() const
{
    return m_server->errorString();
}

QString PipeServer::fullServerName() const
{
    return m_server->fullServerName();
}

void PipeServer::onPending()
{
    // Drains every queued connection. While no pid has been set (0), every peer is refused. Once a
    // client is accepted, any later connection is refused too, including ones already queued
    // behind it.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        Platform::PeerCredentials peer;
        const bool known = Platform::peerCredentials(socket->socketDescriptor(), &peer);
        const bool accepted = !m_client && known && m_expectedPid > 0 && peer.pid == m_expectedPid
            && peer.uid == Platform::currentUid();
        if (!accepted) {
            LOG_WARN("pipe refused a client, pid={} expected={}", peer.pid, m_expectedPid);
            socket->abort();
            socket->deleteLater();
            Q_EMIT clientRefused(peer.pid);
            continue;
        }
        m_client = socket;
        // One client per pipe: nobody else gets to connect.
        m_server->close();
        // The guard keeps a socket that is no longer current from reporting clientGone.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (m_client == socket)
                Q_EMIT clientGone();
        });
        Q_EMIT clientConnected();
    }
}

bool writeLine(QLocalSocket* socket, const std::string& text)
{
    // True says only that the socket was connected; the results of the writes are not checked.
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return false;
    socket->write(text.data(), static_cast<qint64>(text.size()));
    socket->write("\n", 1);
    socket->flush();
    return true;
}

void PipeServer::close()
{
    m_server->close();
    if (m_client) {
        // Signal connections to this object are cut before abort, so the resulting disconnect does
        // not emit clientGone. deleteLater defers deletion to the event loop.
        m_client->disconnect(this);
        m_client->abort();
        m_client->deleteLater();
        m_client = nullptr;
    }
}

}
