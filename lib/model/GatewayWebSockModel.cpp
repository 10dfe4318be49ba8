/*
 * Sets the parent only. Received messages and failed reconnects reach the two private slots and
 * are dropped.
 */
#include "GatewayWebSockModel.h"

GatewayWebSockModel::GatewayWebSockModel(QObject* parent)
    : QObject(parent)
{
}

void GatewayWebSockModel::init() { }

void GatewayWebSockModel::uninit() { }

void GatewayWebSockModel::onWsMsgReceived(std::string msg) { }

void GatewayWebSockModel::onWsRetryConnectFailed() { }
