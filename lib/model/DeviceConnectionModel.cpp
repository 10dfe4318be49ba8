/*
 * Defines the connection and sync-group model. Every mutator and slot has an empty body. Each
 * query returns either one of two stored members or an empty value. As a result, calls such as
 * setSyncOperationEnabled or startSyncOperation do not change what the queries report.
 */
#include "DeviceConnectionModel.h"

DeviceConnectionModel::DeviceConnectionModel(QObject* parent)
    : QObject(parent)
{
}

void DeviceConnectionModel::init() { }
void DeviceConnectionModel::uninit() { }
void DeviceConnectionModel::onCheckSyncDeviceThumbnail() { }
void DeviceConnectionModel::routeToCloudPhone(std::string) { }
void DeviceConnectionModel::deviceConnected(std::string, std::vector<std::string>) { }
void DeviceConnectionModel::deviceDisconnected(std::string, std::vector<std::string>) { }
void DeviceConnectionModel::removeDisconnectedSyncDevices(std::string, std::vector<std::string>) { }
void DeviceConnectionModel::setSyncOperationEnabled(bool) { }
// Returns m_syncEnabled. setSyncOperationEnabled does not write to it, so the answer stays
// whatever the member held at construction.
bool DeviceConnectionModel::isSyncOperationEnabled() const { return m_syncEnabled; }
// Returns m_syncDeviceLimit unchanged. Nothing in this file assigns it.
int DeviceConnectionModel::syncDeviceLimit() const { return m_syncDeviceLimit; }
// The device-list queries return empty vectors, and syncMasterDevice returns an empty string. A
// caller therefore sees no candidates, no group, no master, no slaves and no connected ids.
std::vector<std::string> DeviceConnectionModel::syncCandidateDevices() const { return {}; }
std::vector<std::string> DeviceConnectionModel::syncGroupDevices() const { return {}; }
std::string DeviceConnectionModel::syncMasterDevice() const { return {}; }
std::vector<std::string> DeviceConnectionModel::syncSlaveDevices() const { return {}; }
std::vector<std::string> DeviceConnectionModel::connectedDeviceIds() const { return {}; }
// Returns false for every id, so no device is reported as operating.
bool DeviceConnectionModel::isDeviceInOperating(std::string) const { return false; }
void DeviceConnectionModel::startSyncOperation(std::string, bool) { }
void DeviceConnectionModel::querySyncThumbnails(DeviceMgn::QueryThumbnails::Param,
                                                ModelCallback<DeviceConnection::QuerySyncThumbnails::Res>)
{
}
// Returns no clusters for any master id, device list or pairs of strings.
std::vector<RegionCluster> DeviceConnectionModel::clusterDeviceRegions(std::string, std::vector<std::string>,
                                                                       std::vector<std::pair<std::string, std::string>>)
{
    return {};
}
