#pragma once
// One websocket per opened cloud phone, keyed by the device id: the cloud-phone
// window authenticates with the device's gateway through it, receives the
// gateway's messages as signals tagged with the device id, and sends its own
// frames. Each socket makes ten reconnection attempts, then the device is
// reported as lost.
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>

#include "Model.h"
#include "ModelType.h"
#include "WebsocketClient.h"

// What the cloud-phone window asks for when it connects a device; copied into
// the authentication frame of every (re)connection.
struct GatewayConnectParams {
    std::string user_id;
    std::string token;
    std::string game_code;
    std::string url; // the gateway's websocket address
    std::string device_id;
    std::vector<std::string> sync_devices;
    int w = 0;
    int h = 0;
    std::string quality;
    int fps = 0;
    bool only_gamepad = false;
    int remote_idx = 0;
    std::string live_ticket;
    std::string ticket;
    int platform = 0;
};

// Operation names of the gateway's frames.
namespace GatewayOps {
inline const std::string kAnswer = "answer";
inline const std::string kClose = "close";
inline const std::string kError = "error";
inline const std::string kEvent = "event";
inline const std::string kInfo = "info";
inline const std::string kInput = "input";
inline const std::string kOffer = "offer";
inline const std::string kResult = "result";
inline const std::string kUpdateGroupControlList = "UPDATE_GROUP_CONTROL_LIST";
}

class GatewayWebSockModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = GatewayWebSockModelType;

    explicit GatewayWebSockModel(QObject* parent = nullptr);
    ~GatewayWebSockModel() override;
    void init() override;
    void uninit() override;

    // (Re)connects the device's socket from scratch, with a fresh budget of
    // attempts and an authentication frame made from params.
    bool connectToServer(std::string deviceId, GatewayConnectParams params);
    // Closes the device's socket for good and forgets it.
    void closeConnection(std::string deviceId);
    // Sends one frame on the device's socket; dropped when it has none.
    void sendMessageToServer(std::string deviceId, std::string message);
    // The device's client, or null (with a warning unless quiet).
    WebsocketClient* wsClient(std::string deviceId, bool quiet = false);
    // Makes sure the device has a client.
    bool checkCreateWsClient(std::string deviceId);

    // The authentication frame for params, compact; a new random "id" on
    // every call. Empty when params hold text that cannot be written as JSON.
    static std::string buildAuthMessage(const GatewayConnectParams& params);

    // Delay before each reconnection, for the sockets that exist and those
    // made later; the product waits 10000 ms.
    void setReconnectInterval(int ms);

Q_SIGNALS:
    void sigWsMessage(std::string msg);
    void sigGatewayRetryConnectFailed(std::string dId);
    void sigRecvRtcOffer(std::string dId, std::string offer);
    // The device's answer to an offer of the client's own media module (a
    // renegotiation), as the whole frame text.
    void sigRecvRtcAnswer(std::string dId, std::string answer);
    void sigRecvInput(std::string dId, std::string cmd);
    void sigRecvClose(std::string dId, int code, std::string reason);
    void sigRecvInfo(std::string dId, std::string gameInfo);
    void sigRecvError(std::string dId, int errcode, std::string errmsg, std::string extra);
    void sigRecvGroupControlList(std::string dId, std::vector<std::string> alive);

private Q_SLOTS:
    void onWsMsgReceived(std::string msg);
    void onWsRetryConnectFailed();

private:
    // The device id whose client sent the current signal; false when none.
    bool senderDeviceId(std::string& deviceId) const;

    // The clients are Qt children of the model; the map does not own them.
    std::unordered_map<std::string, WebsocketClient*> m_clients;
    int m_reconnectIntervalMs = WebsocketClient::kDefaultReconnectIntervalMs;
};
