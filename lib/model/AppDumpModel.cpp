/*
 * Sets the QObject parent. init, uninit and onUserInfoUpdated have empty bodies.
 */
#include "AppDumpModel.h"

AppDumpModel::AppDumpModel(QObject* parent)
    : QObject(parent)
{
}

void AppDumpModel::init() { }

void AppDumpModel::uninit() { }

void AppDumpModel::onUserInfoUpdated() { }
