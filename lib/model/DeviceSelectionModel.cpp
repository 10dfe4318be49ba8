/*
 * Sets the parent only. onLogout, init and uninit leave the model unchanged.
 */
#include "DeviceSelectionModel.h"

DeviceSelectionModel::DeviceSelectionModel(QObject* parent)
    : QObject(parent)
{
}

void DeviceSelectionModel::init() { }

void DeviceSelectionModel::uninit() { }

void DeviceSelectionModel::onLogout() { }
