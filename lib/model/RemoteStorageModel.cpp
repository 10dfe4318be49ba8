#include "RemoteStorageModel.h"

RemoteStorageModel::RemoteStorageModel(QObject* parent)
    : QObject(parent)
{
}

void RemoteStorageModel::init() { }

void RemoteStorageModel::uninit() { }
