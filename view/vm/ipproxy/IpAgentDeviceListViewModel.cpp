/*
 * Feeds the IP-proxy device picker. init connects the device, group and selection signals and then
 * pushes a first full list at once. Records come from the device model's own devices. A full
 * update sends them with every group except the accredited one, a single update sends only a
 * device the model knows, and each tick resends all records so remaining times move. Selection
 * goes into and comes out of the shared selection model.
 */
#include "IpAgentDeviceListViewModel.h"

#include <utility>

#include "DeviceGroupModel.h"
#include "DeviceMgnModel.h"
#include "DeviceSelectionModel.h"
#include "IpAgentDeviceSignals.h"
#include "ZorApplication.h"
#include "utils.h"

IpAgentDeviceListViewModel::IpAgentDeviceListViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void IpAgentDeviceListViewModel::init(OpenParams)
{
    connectDeviceModels(this);
    onAllDeviceUpdated();
}

IpAgentDeviceInfo IpAgentDeviceListViewModel::deviceInfo(const CommonDataType::Device& d)
{
    IpAgentDeviceInfo info;
    info.id = QString::fromStdString(d.id);
    info.name = QString::fromStdString(d.name);
    // The remaining time is formatted here from expire_time, so it only moves when records are
    // rebuilt, as on each tick.
    info.remainingTime = Util::durationText(static_cast<int64_t>(d.expire_time));
    info.groupId = d.group_id;
    info.icon = d.icon;
    info.rechargeTypeIcon = d.recharge_type_icon;
    info.ipAgent = d.ip_agent;
    info.isAccreditedDevice = d.is_accredited_device;
    return info;
}

std::vector<IpAgentDeviceInfo> IpAgentDeviceListViewModel::ownDeviceInfos() const
{
    std::vector<IpAgentDeviceInfo> out;
    if (auto devices = getModel<DeviceMgnModel>())
        for (const auto& d : devices->ownDevices())
            out.push_back(deviceInfo(d));
    return out;
}

void IpAgentDeviceListViewModel::setDeviceSelected(std::vector<std::string> deviceIds, bool selected)
{
    if (auto selection = getModel<DeviceSelectionModel>())
        selection->setDeviceSelected(std::move(deviceIds), selected);
}

std::vector<std::string> IpAgentDeviceListViewModel::sharedSelection() const
{
    auto selection = getModel<DeviceSelectionModel>();
    // Without the selection model nothing counts as selected.
    return selection ? selection->selectedDeviceIds() : std::vector<std::string> {};
}

void IpAgentDeviceListViewModel::onAllDeviceUpdated()
{
    auto groups = getModel<DeviceGroupModel>();
    m_delegate->refreshAllDevices(ownDeviceInfos(), groups ? groups->deviceGroupsExceptAccredit()
                                                           : std::vector<CommonDataType::DeviceGroup> {});
}

void IpAgentDeviceListViewModel::onOneDeviceUpdated(std::string id)
{
    auto devices = getModel<DeviceMgnModel>();
    const auto d = devices ? devices->deviceById(id) : CommonDataType::Device {};
    // An empty id, as with no device model, gives nothing to show, so that row is left as it was.
    if (!d.id.empty())
        m_delegate->refreshOneDevice(deviceInfo(d));
}

void IpAgentDeviceListViewModel::onDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected)
{
    m_delegate->refreshDeviceSelectedState(std::move(deviceIds), selected);
}

void IpAgentDeviceListViewModel::onDeviceTick()
{
    m_delegate->refreshDeviceTick(ownDeviceInfos());
}

void IpAgentDeviceListViewModel::onGroupFilterChange(std::string groupId, bool checked)
{
    m_delegate->refreshGroupFilter(std::move(groupId), checked);
}
