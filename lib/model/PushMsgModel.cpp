#include "PushMsgModel.h"

PushMsgModel::PushMsgModel(QObject* parent)
    : QObject(parent)
{
}

void PushMsgModel::init() { }

void PushMsgModel::uninit() { }
