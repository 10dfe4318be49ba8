#include "LogicWebSockModel.h"

LogicWebSockModel::LogicWebSockModel(QObject* parent)
    : QObject(parent)
{
}

void LogicWebSockModel::init() { }

void LogicWebSockModel::uninit() { }
