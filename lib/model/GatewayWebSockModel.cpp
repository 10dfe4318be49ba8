#include "GatewayWebSockModel.h"

GatewayWebSockModel::GatewayWebSockModel(QObject* parent)
    : QObject(parent)
{
}

void GatewayWebSockModel::init() { }

void GatewayWebSockModel::uninit() { }
