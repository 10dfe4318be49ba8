/*
 * Only the parent is set. init, uninit, onTrayIconActivated and onUserInfoUpdated do nothing.
 */
#include "AppModel.h"

AppModel::AppModel(QObject* parent)
    : QObject(parent)
{
}

void AppModel::init() { }

void AppModel::uninit() { }

void AppModel::onTrayIconActivated(int reason) { }

void AppModel::onUserInfoUpdated() { }
