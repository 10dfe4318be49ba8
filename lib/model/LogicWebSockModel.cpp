/*
 * Defines the constructor, which passes the parent on to QObject; init, uninit and all three slots
 * have empty bodies.
 */
#include "LogicWebSockModel.h"

LogicWebSockModel::LogicWebSockModel(QObject* parent)
    : QObject(parent)
{
}

void LogicWebSockModel::init() { }

void LogicWebSockModel::uninit() { }

void LogicWebSockModel::onWsMsgReceived(std::string msg) { }

void LogicWebSockModel::onUserInfoUpdated() { }

void LogicWebSockModel::onLogout() { }
