#include "IPProxyModel.h"

IPProxyModel::IPProxyModel(QObject* parent)
    : QObject(parent)
{
}

void IPProxyModel::init() { }

void IPProxyModel::uninit() { }

void IPProxyModel::onPushDeviceInfoChanged(PushDataType::DeviceInfoChanged dinfo) { }
