#include "WebsocketClient.h"

#include <cctype>
#include <utility>

#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QtWebSockets/QWebSocket>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "JsonParse.h"
#include "Log.h"
#include "TlsTrust.h"
#include "RequestCipher.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "http.h"

namespace {

// Client error code of every socket failure.
constexpr int kSocketErrorCode = 1000;

// Describing a frame parses it, so it is only done when the line is written.
bool debugLogging()
{
    return spdlog::default_logger_raw()->should_log(spdlog::level::debug);
}

// An operation name that can go into a log line as it is.
bool isPlainName(const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '.')
            return false;
    }
    return true;
}

std::string shownUrl(const std::string& url)
{
    return HTTP::maskUrl(url);
}

}

std::string WebsocketClient::describeFrame(const std::string& text)
{
    const nlohmann::json root = JsonRules::parseOrDiscarded(text);
    if (root.is_object()) {
        const auto op = root.find("op");
        if (op != root.end() && op->is_string()) {
            const std::string name = op->get<std::string>();
            return fmt::format("op={} length={}", isPlainName(name) ? name : std::string("?"), text.size());
        }
    }
    return fmt::format("length={}", text.size());
}

WebsocketClient::WebsocketClient(QObject* parent)
    : QObject(parent)
{
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::Version13);
    m_socket->setParent(this);
    connect(m_socket, &QWebSocket::connected, this, &WebsocketClient::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &WebsocketClient::onDisconnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &WebsocketClient::onTextMessageReceived);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WebsocketClient::onWsError);
    connect(m_socket, &QWebSocket::sslErrors, this, &WebsocketClient::onWsSslErrors);
}

WebsocketClient::~WebsocketClient()
{
    // The socket goes with its parent; what it reports while going down is
    // of no interest any more.
    m_state = Closed;
    ++m_generation;
    m_socket->disconnect(this);
}

void WebsocketClient::setAuthMessageBuilder(AuthMessageBuilder builder)
{
    m_authMessageBuilder = std::move(builder);
}

void WebsocketClient::setEndlessRetry(bool endless)
{
    m_endlessRetry = endless;
}

void WebsocketClient::setReconnectInterval(int ms)
{
    m_reconnectIntervalMs = ms < 0 ? 0 : ms;
}

void WebsocketClient::connectTo(std::string url)
{
    if (url.empty()) {
        LOG_ERROR("url empty");
        return;
    }
    if (m_socket->isValid())
        return;
    m_url = std::move(url);
    if (m_state == Closed)
        m_retriesLeft = kRetryBudget;
    m_state = Connecting;
    auto session = getModel<UserSessionModel>();
    m_cipherEnabled = !(session && session->userInfo().debug);
    LOG_DEBUG("ws open {}", shownUrl(m_url));
    // The extra CA reaches Qt's default TLS set-up in the background at
    // start-up; the socket took its copy when it was made, so it takes the
    // merged one now.
    if (!Platform::TlsTrust::extraCaFile().isEmpty() && Platform::TlsTrust::applyToQt())
        m_socket->setSslConfiguration(QSslConfiguration::defaultConfiguration());
    m_socket->open(QUrl(QString::fromStdString(m_url)));
}

void WebsocketClient::onConnected()
{
    if (m_state == Closed) {
        // Closed by the owner while the opening was under way: the channel
        // is not wanted any more, and the authentication frame stays here.
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
        return;
    }
    LOG_INFO("ws connected");
    m_state = Connected;
    const std::string text = m_authMessageBuilder ? m_authMessageBuilder() : std::string();
    // Always plain: the server learns from it whose cipher applies.
    const qint64 sent = m_socket->sendTextMessage(QString::fromStdString(text));
    if (debugLogging())
        LOG_DEBUG("ws auth\nsrv={}\nmsg={}\nbytes send={}", shownUrl(m_url), describeFrame(text), sent);
}

void WebsocketClient::send(std::string text)
{
    if (m_state == Closed) {
        if (debugLogging())
            LOG_DEBUG("ws closed, dropped {}", describeFrame(text));
        return;
    }
    if (debugLogging())
        LOG_DEBUG("ws send\nsrv={}\nmsg={}", shownUrl(m_url), describeFrame(text));
    if (m_cipherEnabled)
        text = RequestCipher::encrypt_encode(std::move(text));
    const qint64 sent = m_socket->sendTextMessage(QString::fromStdString(text));
    LOG_DEBUG("ws bytes send={}", sent);
}

void WebsocketClient::onTextMessageReceived(QString message)
{
    const QByteArray utf8 = message.toUtf8();
    std::string text(utf8.constData(), static_cast<size_t>(utf8.size()));
    if (m_cipherEnabled)
        text = RequestCipher::encrypt_decode(text);
    if (debugLogging())
        LOG_DEBUG("ws received\nsrv={}\nmsg={}", shownUrl(m_url), describeFrame(text));
    Q_EMIT sigWsReceived(std::move(text));
}

void WebsocketClient::onDisconnected()
{
    LOG_INFO("ws disconnected");
    // Not connected any more, whether or not a reconnection follows.
    if (m_state == Connected)
        m_state = Connecting;
    tryReconnect();
}

void WebsocketClient::tryReconnect()
{
    if (m_state == Closed)
        return;
    if (m_endlessRetry) {
        LOG_INFO("tryReconnect");
        scheduleReconnect();
        return;
    }
    if (m_retriesLeft < 1) {
        closeConnection();
        Q_EMIT sigRetryConnectFailed();
        return;
    }
    LOG_INFO("tryReconnect");
    --m_retriesLeft;
    scheduleReconnect();
}

void WebsocketClient::scheduleReconnect()
{
    const unsigned generation = m_generation;
    QTimer::singleShot(m_reconnectIntervalMs, this, [this, generation] {
        if (m_state == Closed || generation != m_generation)
            return;
        if (m_endlessRetry)
            LOG_INFO("reconnecting");
        else
            LOG_INFO("reconnecting, left {}", m_retriesLeft);
        connectTo(m_url);
    });
}

void WebsocketClient::closeConnection()
{
    LOG_DEBUG("ws close {}", shownUrl(m_url));
    m_state = Closed;
    ++m_generation;
    m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void WebsocketClient::onWsError(QAbstractSocket::SocketError error)
{
    const int code = static_cast<int>(error);
    LOG_ERROR("ws error={}", code);
    if (auto behavior = getModel<BehaviorModel>())
        behavior->postErrorCode(kSocketErrorCode, nlohmann::json { { "ws_errorcode", code }, { "url", m_url } });
}

void WebsocketClient::onWsSslErrors(QList<QSslError> errors)
{
    LOG_ERROR("ws ssl error, cnt={}", errors.size());
    for (const QSslError& e : errors)
        LOG_ERROR("ws ssl error, msg={}", e.errorString());
}
