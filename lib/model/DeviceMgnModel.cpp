/*
 * Defines the construction and push-handling part of DeviceMgnModel. The device operations and the
 * thumbnail work are defined in their own source files. Here the constructor sets only the QObject
 * parent. init, uninit, onCheckDevice and every push, logout and connectivity slot have empty
 * bodies, so these events leave the model as it was.
 */
#include "DeviceMgnModel.h"

DeviceMgnModel::DeviceMgnModel(QObject* parent)
    : QObject(parent)
{
}

void DeviceMgnModel::init() { }

void DeviceMgnModel::uninit() { }

void DeviceMgnModel::onCheckDevice() { }

void DeviceMgnModel::onPushOrderPaid() { }

void DeviceMgnModel::onPushDeviceStatus(PushDataType::DeviceStatus st) { }

void DeviceMgnModel::onPushNewDevices(PushDataType::NewDevices devices) { }

void DeviceMgnModel::onPushDeviceExpired(PushDataType::DeviceExpired devices) { }

void DeviceMgnModel::onPushDeviceExpiring(PushDataType::DeviceExpiring) { }

void DeviceMgnModel::onPushDeviceTransfer(PushDataType::DeviceTransfer) { }

void DeviceMgnModel::onPushDeviceInfoChanged(PushDataType::DeviceInfoChanged dinfo) { }

void DeviceMgnModel::onPushAccreditDevices(std::vector<PushDataType::DeviceInfoChanged> devices) { }

void DeviceMgnModel::onUserDidLogout() { }

void DeviceMgnModel::onNetworkConnectivityChanged(bool connected) { }
