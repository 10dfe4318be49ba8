/*
 * Sets the QObject parent and nothing more. init, uninit and every slot have empty bodies, so
 * signals connected to them change nothing.
 */
#include "AdbModel.h"

AdbModel::AdbModel(QObject* parent)
    : QObject(parent)
{
}

void AdbModel::init() { }

void AdbModel::uninit() { }

void AdbModel::onNewConnection() { }

void AdbModel::onReadPipe() { }

void AdbModel::onRefreshAdbLock() { }

void AdbModel::onOneDeviceExpired(QString id) { }

void AdbModel::onAdbDeviceResult(bool, std::string, std::string, std::string, std::string) { }

void AdbModel::onUserBeforeLogout() { }
