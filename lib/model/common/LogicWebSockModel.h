#pragma once
// The account's push channel: one websocket to the logic server's push
// endpoint while a user is signed in, authenticated with the session token,
// reconnected without limit, and every received text handed to the push
// service.
#include <string>

#include <QObject>

#include "Model.h"
#include "ModelType.h"
#include "WebsocketClient.h"

class LogicWebSockModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = LogicWebSockModelType;

    explicit LogicWebSockModel(QObject* parent = nullptr);
    ~LogicWebSockModel() override;
    void init() override;
    void uninit() override;

    // The first frame of every connection: {"data":{"platform","token",
    // "user_id"},"id":<milliseconds>,"op":"auth"}, compact; empty when the
    // session's texts cannot be written as JSON.
    static std::string buildAuthMessage();

    // Delay before each reconnection; the product waits 10000 ms.
    void setReconnectInterval(int ms);
    // The channel's state (WebsocketClient::State).
    int connectionState() const;

private Q_SLOTS:
    void onWsMsgReceived(std::string msg);
    void onUserInfoUpdated();
    void onLogout();

private:
    WebsocketClient m_client;
};
