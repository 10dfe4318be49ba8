/*
 * Keeps one websocket client per device id and turns gateway frames into per-device signals.
 * connectToServer creates the client on first use and gives it an authentication builder that
 * captures the connect parameters. Each received frame, and each failure to reconnect, is traced
 * back to its device by looking up which client sent the signal in m_clients. Frames are parsed
 * once and sent on by their "op". Any missing or mistyped field is logged, and no signal goes out
 * for that frame.
 */
#include "GatewayWebSockModel.h"

#include <exception>
#include <utility>

#include <QUuid>
#include <nlohmann/json.hpp>

#include "JsonParse.h"
#include "JsonRules.h"
#include "Log.h"

namespace {

using Json = nlohmann::json;

// The parser's message quotes the text around a syntax error ("; last read:
// '...'"), which is part of a frame; the rest of the message is kept.
std::string withoutQuotedInput(std::string message)
{
    // For example, "syntax error ... invalid literal; last read: 'abc'" keeps only the part before
    // "; last read:". A message without that marker is returned whole.
    const auto pos = message.find("; last read:");
    if (pos != std::string::npos)
        message.erase(pos);
    return message;
}

std::string shownFrame(const std::string& text)
{
    return WebsocketClient::describeFrame(text);
}

}

GatewayWebSockModel::GatewayWebSockModel(QObject* parent)
    : QObject(parent)
{
}

GatewayWebSockModel::~GatewayWebSockModel() = default;

void GatewayWebSockModel::init() { }

void GatewayWebSockModel::uninit() { }

// Parameters are copied field by field. The optional ones are left out when they are empty, false
// or zero, so a remote_idx of 0 never appears in the frame.
std::string GatewayWebSockModel::buildAuthMessage(const GatewayConnectParams& params)
{
    try {
        Json data;
        data["user_id"] = params.user_id;
        data["token"] = params.token;
        data["game_code"] = params.game_code;
        data["device_id"] = params.device_id;
        data["w"] = params.w;
        data["h"] = params.h;
        data["quality"] = params.quality;
        data["codecs"] = Json::array({ "h264" });
        // fps is sent as a decimal string, not a number; 30 becomes "30".
        data["fps"] = std::to_string(params.fps);
        data["platform"] = params.platform;
        if (!params.live_ticket.empty())
            data["live_ticket"] = params.live_ticket;
        if (params.only_gamepad)
            data["only_gamepad"] = true;
        if (params.remote_idx != 0)
            data["remote_idx"] = params.remote_idx;
        if (!params.sync_devices.empty())
            data["sync_devices"] = params.sync_devices;
        if (!params.ticket.empty())
            data["ticket"] = params.ticket;

        Json frame;
        // The id is new on every call, so each reconnection sends a frame with a different id.
        frame["id"] = QUuid::createUuid().toString(QUuid::Id128).toStdString();
        frame["op"] = "auth";
        frame["data"] = std::move(data);
        return frame.dump();
    } catch (const std::exception& e) {
        LOG_ERROR("{}", e.what());
        return {};
    }
}

// Calling this for a device that already has a client does nothing and returns true, so the
// reconnect interval and signal connections are set up only once per client.
bool GatewayWebSockModel::checkCreateWsClient(std::string deviceId)
{
    if (m_clients.find(deviceId) != m_clients.end())
        return true;
    LOG_DEBUG("create websocketclient for {}", deviceId);
    auto* client = new WebsocketClient(this);
    if (!client) {
        LOG_ERROR("WebsocketClient nullptr");
        return false;
    }
    // The current interval is applied here, so a client created after setReconnectInterval still
    // uses the value set there.
    client->setReconnectInterval(m_reconnectIntervalMs);
    m_clients.emplace(deviceId, client);
    connect(client, &WebsocketClient::sigWsReceived, this, &GatewayWebSockModel::onWsMsgReceived);
    connect(client, &WebsocketClient::sigRetryConnectFailed, this, &GatewayWebSockModel::onWsRetryConnectFailed);
    return true;
}

bool GatewayWebSockModel::connectToServer(std::string deviceId, GatewayConnectParams params)
{
    if (!checkCreateWsClient(deviceId))
        return false;
    // at() cannot throw here: checkCreateWsClient has just made sure the entry exists.
    WebsocketClient* client = m_clients.at(deviceId);
    // From the closed state, so the attempt budget starts afresh.
    client->closeConnection();
    // The URL is copied before params is moved into the builder, because params is empty after the
    // move.
    std::string url = params.url;
    // The builder owns its copy of params, so every reconnection builds a fresh authentication
    // frame from the same values.
    client->setAuthMessageBuilder([params = std::move(params)]() { return buildAuthMessage(params); });
    LOG_INFO("connectToServer {}", deviceId);
    client->connectTo(std::move(url));
    return true;
}

void GatewayWebSockModel::closeConnection(std::string deviceId)
{
    WebsocketClient* client = wsClient(deviceId);
    if (!client)
        return;
    LOG_INFO("closeConnection {}", deviceId);
    client->closeConnection();
    // deleteLater defers deletion to the event loop, so a call made from inside one of this
    // client's own signals does not destroy it while that signal is still running.
    client->deleteLater();
    m_clients.erase(deviceId);
}

void GatewayWebSockModel::sendMessageToServer(std::string deviceId, std::string message)
{
    // Describing a frame parses it: only when the line is kept (input frames
    // go out per touch move).
    if (spdlog::default_logger_raw()->should_log(spdlog::level::debug))
        LOG_DEBUG("sendMessageToServer id={}, message={}", deviceId, shownFrame(message));
    WebsocketClient* client = wsClient(deviceId);
    if (!client) {
        LOG_WARN("non-exist ws for id={}", deviceId);
        return;
    }
    client->send(std::move(message));
}

WebsocketClient* GatewayWebSockModel::wsClient(std::string deviceId, bool quiet)
{
    const auto it = m_clients.find(deviceId);
    if (it != m_clients.end())
        return it->second;
    if (!quiet)
        LOG_WARN("{} ws don't exist", deviceId);
    return nullptr;
}

void GatewayWebSockModel::setReconnectInterval(int ms)
{
    m_reconnectIntervalMs = ms;
    // Clients that already exist get the new value; the stored member covers clients created
    // later.
    for (auto& entry : m_clients)
        entry.second->setReconnectInterval(ms);
}

bool GatewayWebSockModel::senderDeviceId(std::string& deviceId) const
{
    // sender() is null when the slot is called directly rather than through a signal, and then no
    // entry matches. The lookup is a linear scan over every client.
    const QObject* from = sender();
    for (const auto& entry : m_clients) {
        if (entry.second == from) {
            deviceId = entry.first;
            return true;
        }
    }
    return false;
}

void GatewayWebSockModel::onWsMsgReceived(std::string msg)
{
    std::string id;
    if (!senderDeviceId(id)) {
        LOG_WARN("unknown sender, msg={}", shownFrame(msg));
        return;
    }
    LOG_DEBUG("recvMessageFromServer id={},msg={}", id, shownFrame(msg));

    try {
        const Json root = JsonRules::parse(msg);
        const std::string op = root.at("op").get<std::string>();

        // A close is handled before "data" is required, so a close frame with no or malformed data
        // still emits code 0 and an empty reason.
        if (op == GatewayOps::kClose) {
            // Whatever can be read goes out; a close always reaches the window.
            int code = 0;
            std::string reason;
            try {
                const Json& data = root.at("data");
                code = JsonRules::as<int>(data.at("code"));
                reason = data.at("reason").get<std::string>();
            } catch (const std::exception&) {
            }
            Q_EMIT sigRecvClose(id, code, reason);
            return;
        }
        // Result frames are acknowledgements and produce no signal.
        if (op == GatewayOps::kResult)
            return;

        // Every op below needs "data"; at() throws when it is missing, and the catch at the end
        // logs it.
        const Json& data = root.at("data");
        if (op == GatewayOps::kOffer) {
            // Offers and answers pass on the whole frame text, not just the data object.
            Q_EMIT sigRecvRtcOffer(id, msg);
        } else if (op == GatewayOps::kAnswer) {
            Q_EMIT sigRecvRtcAnswer(id, msg);
        } else if (op == GatewayOps::kInput) {
            Q_EMIT sigRecvInput(id, data.at("cmd").get<std::string>());
        } else if (op == GatewayOps::kInfo) {
            // game_info is passed on re-serialized as compact JSON text.
            Q_EMIT sigRecvInfo(id, data.at("game_info").dump());
        } else if (op == GatewayOps::kError) {
            // "params" is optional; "errmsg" and "errcode" are required, and if either is missing
            // no error signal is emitted.
            std::string extra;
            if (data.is_object() && data.contains("params"))
                extra = data.at("params").dump();
            std::string errmsg = data.at("errmsg").get<std::string>();
            const int errcode = JsonRules::as<int>(data.at("errcode"));
            Q_EMIT sigRecvError(id, errcode, std::move(errmsg), std::move(extra));
        } else if (op == GatewayOps::kEvent) {
            // Events other than the group-control list update, and ops not listed here, are
            // dropped without a log line.
            if (data.is_object() && data.contains("event") &&
                data.at("event") == Json(GatewayOps::kUpdateGroupControlList)) {
                auto alive = data.at("alive").get<std::vector<std::string>>();
                Q_EMIT sigRecvGroupControlList(id, std::move(alive));
            }
        }
    } catch (const std::exception& e) {
        LOG_ERROR("{}", withoutQuotedInput(e.what()));
    }
}

void GatewayWebSockModel::onWsRetryConnectFailed()
{
    std::string id;
    if (!senderDeviceId(id)) {
        LOG_WARN("unknown ws disconnected");
        return;
    }
    LOG_INFO("onWsDisconnected id={}", id);
    Q_EMIT sigGatewayRetryConnectFailed(id);
}
