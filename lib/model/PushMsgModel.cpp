/*
 * Defines the constructor; init, uninit and the user-info, message and read-message slots have
 * empty bodies.
 */
#include "PushMsgModel.h"

PushMsgModel::PushMsgModel(QObject* parent)
    : QObject(parent)
{
}

void PushMsgModel::init() { }

void PushMsgModel::uninit() { }

void PushMsgModel::onUserInfoUpdated() { }

void PushMsgModel::onPushMessage(PushDataType::Message msg) { }

void PushMsgModel::onPushReadMsgs(PushDataType::ReadMsgs readMsg) { }
