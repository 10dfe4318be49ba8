#pragma once
// The IP-proxy views follow the same device-model signals: the whole list
// (devices or groups), one device, the device page's group filter, the
// periodic tick and the client-wide selection.
#include "DeviceGroupModel.h"
#include "DeviceMgnModel.h"
#include "DeviceSelectionModel.h"
#include "ZorApplication.h"

// Connects those signals to the receiver's slots of the same purpose, in the
// order the views rely on (the list first).
template <class Receiver>
void connectDeviceModels(Receiver* receiver)
{
    auto devices = getModel<DeviceMgnModel>();
    auto groups = getModel<DeviceGroupModel>();
    auto selection = getModel<DeviceSelectionModel>();
    if (devices)
        QObject::connect(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated, receiver, &Receiver::onAllDeviceUpdated);
    if (groups)
        QObject::connect(groups.get(), &DeviceGroupModel::sigDeviceGroupsUpdated, receiver,
                         &Receiver::onAllDeviceUpdated);
    if (devices)
        QObject::connect(devices.get(), &DeviceMgnModel::sigOneDeviceUpdated, receiver, &Receiver::onOneDeviceUpdated);
    if (groups)
        QObject::connect(groups.get(), &DeviceGroupModel::sigGroupFilterChange, receiver,
                         &Receiver::onGroupFilterChange);
    if (devices)
        QObject::connect(devices.get(), &DeviceMgnModel::sigDeviceExpireCountdownTick, receiver,
                         &Receiver::onDeviceTick);
    if (selection)
        QObject::connect(selection.get(), &DeviceSelectionModel::sigDeviceSelectedStateChange, receiver,
                         &Receiver::onDeviceSelectedStateChange);
}
