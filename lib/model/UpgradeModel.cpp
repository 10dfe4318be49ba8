/*
 * Defines the constructor and empty lifecycle and login slots; checkDisplayUpgrade only writes a
 * debug log line.
 */
#include "UpgradeModel.h"

#include "Log.h"

UpgradeModel::UpgradeModel(QObject* parent)
    : QObject(parent)
{
}

void UpgradeModel::init() { }

void UpgradeModel::uninit() { }

void UpgradeModel::checkDisplayUpgrade()
{
    LOG_DEBUG("checkDisplayUpgrade");
}

void UpgradeModel::onUserDidLogin() { }
