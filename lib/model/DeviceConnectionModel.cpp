#include "DeviceConnectionModel.h"

DeviceConnectionModel::DeviceConnectionModel(QObject* parent)
    : QObject(parent)
{
}

void DeviceConnectionModel::init() { }

void DeviceConnectionModel::uninit() { }

void DeviceConnectionModel::onCheckSyncDeviceThumbnail() { }
