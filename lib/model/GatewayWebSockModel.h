/*
 * Declares the gateway socket model. sigWsMessage passes raw text on. The other signals are split
 * per device id (dId): an RTC offer, input, a close with code and reason, game info, an error with
 * code, message and extra, and the alive ids of a group control list.
 */
#pragma once
#include <string>
#include <vector>

#include <QObject>

#include "Model.h"
#include "ModelType.h"

// Created by the registry; its features arrive with their own work.
class GatewayWebSockModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = GatewayWebSockModelType;

    explicit GatewayWebSockModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    void sigWsMessage(std::string msg);
    void sigGatewayRetryConnectFailed(std::string dId);
    void sigRecvRtcOffer(std::string dId, std::string offer);
    void sigRecvInput(std::string dId, std::string cmd);
    void sigRecvClose(std::string dId, int code, std::string reason);
    void sigRecvInfo(std::string dId, std::string gameInfo);
    void sigRecvError(std::string dId, int errcode, std::string errmsg, std::string extra);
    void sigRecvGroupControlList(std::string dId, std::vector<std::string> alive);

private Q_SLOTS:
    // These slots are private, so code outside the class cannot name them in a pointer-to-member
    // connect.
    void onWsMsgReceived(std::string msg);
    void onWsRetryConnectFailed();
};
