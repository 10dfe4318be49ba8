/*
 * Defines the constructor; init, uninit, the three file-status slots and the logout slot have
 * empty bodies and emit nothing.
 */
#include "RemoteStorageModel.h"

RemoteStorageModel::RemoteStorageModel(QObject* parent)
    : QObject(parent)
{
}

void RemoteStorageModel::init() { }

void RemoteStorageModel::uninit() { }

void RemoteStorageModel::onPushFileDownloadStatus(PushDataType::FileDownloadStatus) { }

void RemoteStorageModel::onPushFileInstallStatus(PushDataType::FileInstallStatus) { }

void RemoteStorageModel::onPushFilePushStatus(PushDataType::FilePushStatus) { }

void RemoteStorageModel::onUserDidLogout() { }
