#include "DeviceMgnModel.h"

DeviceMgnModel::DeviceMgnModel(QObject* parent)
    : QObject(parent)
{
}

void DeviceMgnModel::init() { }

void DeviceMgnModel::uninit() { }
