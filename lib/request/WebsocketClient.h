#pragma once
// One websocket as a small self-healing text channel: an authentication frame
// first on every connection, frames through the body cipher unless the user
// is a debug user, and a reconnection some time after every disconnection,
// either without limit or for a counted number of attempts. The client never
// looks inside a frame. GUI thread only.
#include <functional>
#include <string>

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>

class QWebSocket;

class WebsocketClient : public QObject {
    Q_OBJECT
public:
    using AuthMessageBuilder = std::function<std::string()>;

    static constexpr int kDefaultReconnectIntervalMs = 10000;
    static constexpr int kRetryBudget = 10;

    // State values: closed by the owner (or never opened); opening, or
    // waiting to reopen after a disconnection; open.
    enum State { Closed = 0, Connecting = 1, Connected = 2 };

    explicit WebsocketClient(QObject* parent = nullptr);
    ~WebsocketClient() override;

    // Opens the socket on url, unless it is open already. A call made while
    // closed starts a fresh budget of reconnection attempts.
    void connectTo(std::string url);
    // Closes for good: no reconnection follows.
    void closeConnection();
    // Sends one frame (enciphered unless the user is a debug user); dropped
    // while closed.
    void send(std::string text);

    void setAuthMessageBuilder(AuthMessageBuilder builder);
    // True: reconnect without limit; false: kRetryBudget attempts, then
    // sigRetryConnectFailed.
    void setEndlessRetry(bool endless);
    // Delay between a disconnection and the next attempt; the product waits
    // kDefaultReconnectIntervalMs.
    void setReconnectInterval(int ms);
    int reconnectInterval() const { return m_reconnectIntervalMs; }

    // Schedules the next attempt after a disconnection (see setEndlessRetry).
    void tryReconnect();

    // A frame as it may appear in a log: its operation name (when it is a
    // JSON object with a plain "op") and its length, never its content.
    static std::string describeFrame(const std::string& text);

    int state() const { return m_state; }
    int retriesLeft() const { return m_retriesLeft; }
    bool cipherEnabled() const { return m_cipherEnabled; }
    std::string url() const { return m_url; }

Q_SIGNALS:
    // Every received text frame, deciphered when the cipher is on.
    void sigWsReceived(std::string msg);
    // Counted mode only: every attempt failed and the client is closed.
    void sigRetryConnectFailed();

private Q_SLOTS:
    void onConnected();
    void onDisconnected();
    void onTextMessageReceived(QString message);
    void onWsError(QAbstractSocket::SocketError error);
    void onWsSslErrors(QList<QSslError> errors);

private:
    void scheduleReconnect();

    QWebSocket* m_socket = nullptr;
    std::string m_url;
    AuthMessageBuilder m_authMessageBuilder;
    int m_state = Closed;
    int m_retriesLeft = kRetryBudget;
    bool m_cipherEnabled = true;
    bool m_endlessRetry = false;
    int m_reconnectIntervalMs = kDefaultReconnectIntervalMs;
    // Bumped by closeConnection, so a reconnection scheduled before it never
    // runs, even when the owner opens the socket again in the meantime.
    unsigned m_generation = 0;
};
