#pragma once
// The stand-in's websocket side: takes over the upgrade requests that the TLS
// front recognises, checks each socket's authentication frame, records every
// frame the client sends, and sends, enciphers and drops on request. Sockets
// and the websocket server live on the front thread; the records may be read
// from any thread.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include "OperatorStandIn.h"

class QWebSocket;
class QWebSocketServer;

namespace StandIn {

class SocketHub {
public:
    struct Session {
        int offset = -1;
        bool debug = false;
    };
    // The session of a token, when the stand-in knows it (any thread).
    using SessionLookup = std::function<std::optional<Session>(const std::string& token)>;

    explicit SocketHub(SessionLookup lookup);
    ~SocketHub();
    SocketHub(const SocketHub&) = delete;
    SocketHub& operator=(const SocketHub&) = delete;

    static bool isSocketPath(const std::string& path);
    static SocketKind kindOf(const std::string& path);

    // The first-frame checks; "" when the text is a valid authentication
    // frame, else why not.
    static std::string checkPushAuth(const std::string& text);
    static std::string checkGatewayAuth(const std::string& text);

    // Front thread.
    void open();
    void close();
    void take(QTcpSocket* socket);
    int send(SocketKind kind, const std::string& deviceId, const std::string& text, FrameCipher cipher);
    int drop(SocketKind kind, const std::string& deviceId, bool abrupt);

    // Any thread.
    std::vector<SocketRecord> records() const;
    std::vector<SocketFrame> frames(SocketKind kind) const;
    void clearFrames();
    // Called on the front thread with every frame a client sends after its
    // authentication frame, once it is recorded.
    void setFrameListener(std::function<void(const SocketFrame&)> listener);
    // Called on the front thread with the record of every socket that closed.
    void setCloseListener(std::function<void(const SocketRecord&)> listener);

private:
    struct Live {
        QWebSocket* socket = nullptr;
        size_t index = 0;      // into m_records
        bool firstSeen = false;
    };

    void onNewConnections();
    void onText(QWebSocket* socket, const QString& message);
    void onClosed(QWebSocket* socket);
    Live* live(QWebSocket* socket);
    void adoptConnection(QWebSocket* socket);

    SessionLookup m_lookup;
    QWebSocketServer* m_server = nullptr; // front thread
    std::vector<Live> m_live;              // front thread
    std::vector<QPointer<QTcpSocket>> m_handed; // front thread: upgrades under way

    mutable std::mutex m_mutex;
    std::vector<SocketRecord> m_records;
    std::vector<SocketFrame> m_frames;
    std::function<void(const SocketFrame&)> m_listener; // guarded by m_mutex
    std::function<void(const SocketRecord&)> m_closeListener; // guarded by m_mutex
};

}
