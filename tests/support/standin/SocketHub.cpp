#include "SocketHub.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <set>

#include <QTcpSocket>
#include <QUrl>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>
#include <nlohmann/json.hpp>

#include "RequestCipher.h"

namespace StandIn {

namespace {

using Json = nlohmann::json;

// The push path must match exactly. A gateway path needs at least one character after the prefix.
const char kPushPath[] = "/push/ws";
const char kGatewayPrefix[] = "/gateway/";
constexpr int kPlatform = 8;
// A push "id" is the sender's clock in milliseconds; one this far off is a
// wrong unit or a stale frame.
constexpr long long kClockSlackMs = 10LL * 60 * 1000;
// The WebSocket close code sent when authentication fails.
constexpr int kAuthRefusedCode = 4001;

// A JSON object's keys are unique, so equal sizes plus every name present means exactly these
// names. Example: keys {a, b} against names {a, c} gives false.
bool hasExactly(const Json& object, std::initializer_list<const char*> names)
{
    if (object.size() != names.size())
        return false;
    return std::all_of(names.begin(), names.end(), [&](const char* n) { return object.contains(n); });
}

bool isDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Exact length, with digits and a-f only; upper-case hex is refused.
bool isLowerHex(const std::string& s, size_t length)
{
    return s.size() == length &&
        std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Anything other than a string gives false instead of throwing.
bool isNonEmptyString(const Json& v)
{
    return v.is_string() && !v.get_ref<const std::string&>().empty();
}

// The checks shared by both kinds: a compact object {"data","id","op"} with
// its members in alphabetical order and "op" "auth".
std::string checkEnvelope(const std::string& text, Json& frame)
{
    // Parsing without exceptions: invalid text becomes a discarded value, which is caught below.
    frame = Json::parse(text, nullptr, false);
    if (frame.is_discarded() || !frame.is_object())
        return "not a JSON object";
    // nlohmann's default object keeps its keys sorted and dump() writes no spaces. Re-serialising
    // and comparing therefore refuses {"id":..,"op":..,"data":..} ordering, added whitespace, or
    // an unsorted nested "data".
    if (frame.dump() != text)
        return "not written compactly with its members in alphabetical order";
    if (!hasExactly(frame, { "data", "id", "op" }))
        return "members must be exactly data, id, op";
    if (frame["op"] != Json("auth"))
        return "op must be \"auth\"";
    if (!frame["id"].is_string())
        return "id must be a string";
    if (!frame["data"].is_object())
        return "data must be an object";
    return {};
}

// Gives "" for a non-object, a missing member or a non-string member without throwing, so it is
// safe on frames that failed the checks.
std::string stringMember(const Json& object, const char* name)
{
    if (object.is_object() && object.contains(name) && object[name].is_string())
        return object[name].get<std::string>();
    return {};
}

}

SocketHub::SocketHub(SessionLookup lookup)
    : m_lookup(std::move(lookup))
{
}

SocketHub::~SocketHub() = default;

// "/gateway/" alone is not a socket path; "/gateway/x" is.
bool SocketHub::isSocketPath(const std::string& path)
{
    return path == kPushPath ||
        (path.size() > sizeof(kGatewayPrefix) - 1 && path.compare(0, sizeof(kGatewayPrefix) - 1, kGatewayPrefix) == 0);
}

// Everything except the push path counts as Gateway, so this is meant for paths that isSocketPath
// accepts.
SocketKind SocketHub::kindOf(const std::string& path)
{
    return path == kPushPath ? SocketKind::Push : SocketKind::Gateway;
}

// Returns "" when the frame passes, or else the first reason it fails.
std::string SocketHub::checkPushAuth(const std::string& text)
{
    Json frame;
    std::string why = checkEnvelope(text, frame);
    if (!why.empty())
        return why;
    const std::string id = frame["id"].get<std::string>();
    // At most 18 digits keeps atoll inside long long.
    if (!isDigits(id) || id.size() > 18)
        return "id must be decimal digits";
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // The id must lie within 600000 ms of now. An id written in seconds is a thousand times too
    // small and falls far outside the slack.
    if (std::llabs(std::atoll(id.c_str()) - now) > kClockSlackMs)
        return "id must be the current time in milliseconds";
    const Json& data = frame["data"];
    if (!hasExactly(data, { "platform", "token", "user_id" }))
        return "data members must be exactly platform, token, user_id";
    // It must be an integer equal to kPlatform; a float such as 8.0 fails is_number_integer.
    if (!data["platform"].is_number_integer() || data["platform"].get<long long>() != kPlatform)
        return "platform must be the integer 8";
    if (!isNonEmptyString(data["token"]))
        return "token must be a non-empty string";
    if (!isNonEmptyString(data["user_id"]))
        return "user_id must be a non-empty string";
    return {};
}

std::string SocketHub::checkGatewayAuth(const std::string& text)
{
    Json frame;
    std::string why = checkEnvelope(text, frame);
    if (!why.empty())
        return why;
    if (!isLowerHex(frame["id"].get<std::string>(), 32))
        return "id must be 32 lower-case hexadecimal digits";
    const Json& data = frame["data"];
    static const std::set<std::string> required { "user_id", "token", "game_code", "device_id", "w", "h",
                                                  "quality", "codecs", "fps", "platform" };
    static const std::set<std::string> optional { "live_ticket", "only_gamepad", "remote_idx", "sync_devices",
                                                  "ticket" };
    // std::set iterates in sorted order, so the first missing name is reported alphabetically:
    // lacking both "fps" and "w" gives "data lacks fps".
    for (const std::string& name : required) {
        if (!data.contains(name))
            return "data lacks " + name;
    }
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (!required.count(it.key()) && !optional.count(it.key()))
            return "data has an unknown member " + it.key();
    }
    // These three may be empty strings, unlike token and device_id below.
    for (const char* name : { "user_id", "game_code", "quality" }) {
        if (!data[name].is_string())
            return std::string(name) + " must be a string";
    }
    if (!isNonEmptyString(data["token"]))
        return "token must be a non-empty string";
    if (!isNonEmptyString(data["device_id"]))
        return "device_id must be a non-empty string";
    for (const char* name : { "w", "h", "platform" }) {
        if (!data[name].is_number_integer())
            return std::string(name) + " must be an integer";
    }
    // It must be an array holding exactly one "h264".
    if (data["codecs"] != Json::array({ "h264" }))
        return "codecs must be [\"h264\"]";
    // "60" passes; the number 60 and "6.0" are refused.
    if (!data["fps"].is_string() || !isDigits(data["fps"].get<std::string>()))
        return "fps must be decimal digits in a string";
    if (data.contains("live_ticket") && !isNonEmptyString(data["live_ticket"]))
        return "live_ticket is written only as a non-empty string";
    if (data.contains("ticket") && !isNonEmptyString(data["ticket"]))
        return "ticket is written only as a non-empty string";
    // When present, only_gamepad must be true; false is refused.
    if (data.contains("only_gamepad") && data["only_gamepad"] != Json(true))
        return "only_gamepad is written only as true";
    if (data.contains("remote_idx") &&
        (!data["remote_idx"].is_number_integer() || data["remote_idx"].get<long long>() == 0))
        return "remote_idx is written only as a non-zero integer";
    if (data.contains("sync_devices")) {
        const Json& list = data["sync_devices"];
        if (!list.is_array() || list.empty() ||
            !std::all_of(list.begin(), list.end(), [](const Json& v) { return v.is_string(); }))
            return "sync_devices is written only as a non-empty array of strings";
    }
    return {};
}

// Calling it again does nothing. The server never listens itself; connections reach it only
// through take().
void SocketHub::open()
{
    if (m_server)
        return;
    m_server = new QWebSocketServer(QStringLiteral("operator-standin"), QWebSocketServer::NonSecureMode);
    QObject::connect(m_server, &QWebSocketServer::newConnection, m_server, [this] { onNewConnections(); });
}

// The live list is swapped out first. disconnect() removes the signal connections, so onClosed()
// does not run while each socket is aborted and deleted. TCP sockets already adopted are children
// of their WebSocket and go with it. QPointer skips handed sockets that are already gone.
void SocketHub::close()
{
    std::vector<Live> sockets;
    sockets.swap(m_live);
    for (Live& l : sockets) {
        l.socket->disconnect();
        l.socket->abort();
        delete l.socket;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (SocketRecord& r : m_records)
            r.open = false;
    }
    delete m_server;
    m_server = nullptr;
    // Connections whose upgrade never completed.
    for (const QPointer<QTcpSocket>& tcp : m_handed) {
        if (tcp) {
            tcp->abort();
            delete tcp.data();
        }
    }
    m_handed.clear();
}

// Without an open server the connection is aborted. Otherwise it waits in m_handed until
// adoptConnection() matches it.
void SocketHub::take(QTcpSocket* socket)
{
    if (!m_server) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    m_handed.push_back(socket);
    m_server->handleConnection(socket);
}

// All pending connections are drained in one call.
void SocketHub::onNewConnections()
{
    while (m_server && m_server->hasPendingConnections()) {
        QWebSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        // The socket is detached from the server, so deleting m_server in close() leaves it alone.
        // close() and onClosed() delete it instead.
        socket->setParent(nullptr);
        adoptConnection(socket);
        const std::string path = socket->requestUrl().path().toStdString();
        size_t index = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            SocketRecord r;
            r.kind = kindOf(path);
            r.path = path;
            // Numbers count up from 1 in arrival order. This file only appends records, so a Live
            // entry's index stays valid.
            r.number = static_cast<int>(m_records.size()) + 1;
            m_records.push_back(r);
            index = m_records.size() - 1;
        }
        // firstSeen is false, so the next text frame is taken as the authentication frame.
        m_live.push_back({ socket, index, false });
        // The socket is the context object, so these connections end when it is deleted.
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                         [this, socket](const QString& message) { onText(socket, message); });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] { onClosed(socket); });
    }
}

// Dead QPointers are dropped first, then the handed socket with the same peer address and port is
// matched. With no match, nothing changes.
void SocketHub::adoptConnection(QWebSocket* socket)
{
    // The upgraded socket keeps using the connection without owning it: the
    // connection becomes its child, as a client socket's connection is.
    m_handed.erase(std::remove_if(m_handed.begin(), m_handed.end(), [](const QPointer<QTcpSocket>& t) { return !t; }),
                   m_handed.end());
    for (auto it = m_handed.begin(); it != m_handed.end(); ++it) {
        QTcpSocket* tcp = *it;
        if (tcp->peerPort() == socket->peerPort() && tcp->peerAddress() == socket->peerAddress()) {
            tcp->setParent(socket);
            m_handed.erase(it);
            return;
        }
    }
}

// Linear search. It returns null for sockets already removed by onClosed() or close(), and
// onText() then ignores the frame.
SocketHub::Live* SocketHub::live(QWebSocket* socket)
{
    for (Live& l : m_live) {
        if (l.socket == socket)
            return &l;
    }
    return nullptr;
}

void SocketHub::onText(QWebSocket* socket, const QString& message)
{
    Live* l = live(socket);
    if (!l)
        return;
    const QByteArray utf8 = message.toUtf8();
    const std::string text(utf8.constData(), static_cast<size_t>(utf8.size()));

    if (!l->firstSeen) {
        l->firstSeen = true;
        SocketKind kind;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            kind = m_records[l->index].kind;
        }
        // The session lookup runs only when the checks pass. A missing lookup function or an
        // unknown token both give "unknown token".
        std::string why = kind == SocketKind::Push ? checkPushAuth(text) : checkGatewayAuth(text);
        // The frame is parsed again leniently, so the user id, token and device id are recorded
        // even for a refused frame.
        const Json frame = Json::parse(text, nullptr, false);
        const Json data = frame.is_object() && frame.contains("data") ? frame["data"] : Json();
        const std::string token = stringMember(data, "token");
        std::optional<Session> session;
        if (why.empty()) {
            session = m_lookup ? m_lookup(token) : std::nullopt;
            if (!session)
                why = "unknown token";
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            SocketRecord& r = m_records[l->index];
            r.userId = stringMember(data, "user_id");
            r.token = token;
            r.deviceId = stringMember(data, "device_id");
            r.authenticated = why.empty();
            r.authFailure = why;
            // offset and debug come only from a session. A refused socket keeps the record's
            // defaults.
            if (session) {
                r.offset = session->offset;
                r.debug = session->debug;
            }
            // The authentication frame is stored with plain equal to text and is never passed to
            // the frame listener.
            SocketFrame f;
            f.kind = r.kind;
            f.path = r.path;
            f.connection = r.number;
            f.deviceId = r.deviceId;
            f.auth = true;
            f.text = text;
            f.plain = text;
            m_frames.push_back(std::move(f));
        }
        // The frame is recorded before the close, and the function returns in both cases.
        if (!why.empty())
            socket->close(static_cast<QWebSocketProtocol::CloseCode>(kAuthRefusedCode),
                          QStringLiteral("authentication failed"));
        return;
    }

    SocketFrame f;
    bool decipher = false;
    int offset = -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const SocketRecord& r = m_records[l->index];
        f.kind = r.kind;
        f.path = r.path;
        f.connection = r.number;
        f.deviceId = r.deviceId;
        // Deciphering happens only for an authenticated, non-debug session with an offset of 0 or
        // more. Anything else is stored verbatim.
        decipher = r.authenticated && !r.debug && r.offset >= 0;
        offset = r.offset;
    }
    f.text = text;
    f.plain = decipher ? RequestCipher::decodeWithOffset(text, offset) : text;
    // The listener is copied under the mutex and called outside it. m_mutex is not recursive, so a
    // listener that calls records() or frames() would otherwise deadlock.
    std::function<void(const SocketFrame&)> listener;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(f);
        listener = m_listener;
    }
    if (listener)
        listener(f);
}

void SocketHub::setFrameListener(std::function<void(const SocketFrame&)> listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listener = std::move(listener);
}

void SocketHub::setCloseListener(std::function<void(const SocketRecord&)> listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closeListener = std::move(listener);
}

// The record is marked closed and copied under the mutex. The listener gets that copy outside the
// lock. The socket is deleted later because this runs inside its own signal.
void SocketHub::onClosed(QWebSocket* socket)
{
    const auto it = std::find_if(m_live.begin(), m_live.end(), [&](const Live& l) { return l.socket == socket; });
    if (it == m_live.end())
        return;
    SocketRecord closed;
    std::function<void(const SocketRecord&)> listener;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records[it->index].open = false;
        closed = m_records[it->index];
        listener = m_closeListener;
    }
    m_live.erase(it);
    socket->deleteLater();
    if (listener)
        listener(closed);
}

// An empty deviceId reaches every open, authenticated socket of the kind. Encipher always ciphers
// and Auto ciphers unless the session is debug; any other value sends the text as given. A
// negative offset is clamped to 0. Returns the number of sockets written to.
int SocketHub::send(SocketKind kind, const std::string& deviceId, const std::string& text, FrameCipher cipher)
{
    int sent = 0;
    for (Live& l : m_live) {
        SocketRecord r;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            r = m_records[l.index];
        }
        if (r.kind != kind || !r.open || !r.authenticated || (!deviceId.empty() && r.deviceId != deviceId))
            continue;
        const bool encipher = cipher == FrameCipher::Encipher || (cipher == FrameCipher::Auto && !r.debug);
        const std::string out = encipher ? RequestCipher::encodeWithOffset(text, std::max(r.offset, 0)) : text;
        l.socket->sendTextMessage(QString::fromUtf8(out.data(), static_cast<int>(out.size())));
        ++sent;
    }
    return sent;
}

// Unlike send(), this does not require authentication. Targets are gathered first so that m_live
// is not being iterated while a close changes it. Returns how many sockets were closed or aborted.
int SocketHub::drop(SocketKind kind, const std::string& deviceId, bool abrupt)
{
    std::vector<QWebSocket*> targets;
    for (Live& l : m_live) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const SocketRecord& r = m_records[l.index];
        if (r.kind == kind && r.open && (deviceId.empty() || r.deviceId == deviceId))
            targets.push_back(l.socket);
    }
    for (QWebSocket* socket : targets) {
        if (abrupt)
            socket->abort();
        else
            socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("closed by the server"));
    }
    return static_cast<int>(targets.size());
}

std::vector<SocketRecord> SocketHub::records() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

// A filtered copy taken under the mutex, in arrival order.
std::vector<SocketFrame> SocketHub::frames(SocketKind kind) const
{
    std::vector<SocketFrame> out;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::copy_if(m_frames.begin(), m_frames.end(), std::back_inserter(out),
                 [&](const SocketFrame& f) { return f.kind == kind; });
    return out;
}

void SocketHub::clearFrames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
}

}
