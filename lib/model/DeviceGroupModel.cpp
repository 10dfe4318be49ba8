/*
 * Sets the parent only. Pushed group changes reach onPushDeviceGroupChanged and are dropped.
 */
#include "DeviceGroupModel.h"

DeviceGroupModel::DeviceGroupModel(QObject* parent)
    : QObject(parent)
{
}

void DeviceGroupModel::init() { }

void DeviceGroupModel::uninit() { }

void DeviceGroupModel::onPushDeviceGroupChanged(PushDataType::DeviceGroupChanged) { }
