/*
 * Turns device records into DeviceInfo rows for the renewal picker and relays device-model changes
 * to the delegate. init calls connectDeviceModels with this, then sends a first full list. A full
 * update sends every own device with the groups except the accredit ones; a tick resends all rows
 * without groups; a one-device update resends only that row while its id is still known. Selection
 * is not held here: the picker's ticks go to DeviceSelectionModel, and sharedSelection reads it
 * back.
 */
#include "PaymentRenewalDeviceListViewModel.h"

#include <utility>

#include "DeviceGroupModel.h"
#include "DeviceMgnModel.h"
#include "DeviceSelectionModel.h"
#include "IpAgentDeviceSignals.h"
#include "ZorApplication.h"
#include "utils.h"

PaymentRenewalDeviceListViewModel::PaymentRenewalDeviceListViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void PaymentRenewalDeviceListViewModel::init(OpenParams)
{
    connectDeviceModels(this);
    onAllDeviceUpdated();
}

PaymentRenewalDeviceListViewModel::DeviceInfo PaymentRenewalDeviceListViewModel::toDeviceInfo(
    const CommonDataType::Device& device)
{
    DeviceInfo info;
    info.id = QString::fromStdString(device.id);
    // An empty colour gives just "#".
    info.color = QString::fromStdString("#" + device.color);
    info.name = QString::fromStdString(device.name);
    // The text is fixed when the row is made; onDeviceTick rebuilds every row, which is what
    // refreshes it.
    info.leftTime = Util::durationText(static_cast<int64_t>(device.expire_time));
    info.mobileType = device.mobile_type;
    info.payRechargeTypeId = device.pay_recharge_type_id;
    info.groupId = device.group_id;
    info.icon = device.icon;
    info.rechargeTypeIcon = device.recharge_type_icon;
    info.ipAgentEnabled = device.ip_agent.enabled;
    info.ipAgentExpireTime = device.ip_agent.expire_time;
    info.ipAgentIp = device.ip_agent.ip;
    info.isAccreditDevice = device.is_accredit_device;
    info.isAccreditedDevice = device.is_accredited_device;
    return info;
}

std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo> PaymentRenewalDeviceListViewModel::toDeviceInfos(
    const std::vector<CommonDataType::Device>& devices)
{
    std::vector<DeviceInfo> out;
    out.reserve(devices.size());
    for (const auto& d : devices)
        out.push_back(toDeviceInfo(d));
    return out;
}

void PaymentRenewalDeviceListViewModel::setDeviceSelected(std::vector<std::string> ids, bool selected)
{
    if (auto selection = getModel<DeviceSelectionModel>())
        selection->setDeviceSelected(std::move(ids), selected);
}

std::vector<std::string> PaymentRenewalDeviceListViewModel::sharedSelection() const
{
    auto selection = getModel<DeviceSelectionModel>();
    return selection ? selection->selectedDeviceIds() : std::vector<std::string> {};
}

void PaymentRenewalDeviceListViewModel::onAllDeviceUpdated()
{
    auto devices = getModel<DeviceMgnModel>();
    auto groups = getModel<DeviceGroupModel>();
    // A missing model gives an empty list for its part only: devices without groups, or groups
    // without devices.
    m_delegate->showDevices(devices ? toDeviceInfos(devices->ownDevices()) : std::vector<DeviceInfo> {},
                            groups ? groups->deviceGroupsExceptAccredit() : std::vector<CommonDataType::DeviceGroup> {});
}

void PaymentRenewalDeviceListViewModel::onOneDeviceUpdated(std::string id)
{
    auto devices = getModel<DeviceMgnModel>();
    const auto device = devices ? devices->deviceById(id) : CommonDataType::Device {};
    // An unknown id, or no device model, yields a record with an empty id and nothing is sent.
    if (!device.id.empty())
        m_delegate->updateDevice(toDeviceInfo(device));
}

void PaymentRenewalDeviceListViewModel::onDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected)
{
    m_delegate->onDeviceSelectionChanged(std::move(deviceIds), selected);
}

void PaymentRenewalDeviceListViewModel::onDeviceTick()
{
    auto devices = getModel<DeviceMgnModel>();
    m_delegate->updateDevices(devices ? toDeviceInfos(devices->ownDevices()) : std::vector<DeviceInfo> {});
}

void PaymentRenewalDeviceListViewModel::onGroupFilterChange(std::string groupId, bool checked)
{
    m_delegate->setGroupFilterChecked(std::move(groupId), checked);
}
