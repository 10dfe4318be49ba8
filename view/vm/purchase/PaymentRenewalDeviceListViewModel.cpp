#include "PaymentRenewalDeviceListViewModel.h"

#include <utility>

#include "DeviceGroupModel.h"
#include "DeviceMgnModel.h"
#include "DeviceSelectionModel.h"
#include "IpAgentDeviceSignals.h"
#include "ZorApplication.h"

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
    static_cast<IpAgentDeviceInfo&>(info) = IpAgentDeviceListViewModel::deviceInfo(device);
    info.color = QString::fromStdString("#" + device.color);
    info.mobileType = device.mobile_type;
    info.payRechargeTypeId = device.pay_recharge_type_id;
    info.isAccreditDevice = device.is_accredit_device;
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
    m_delegate->showDevices(devices ? toDeviceInfos(devices->ownDevices()) : std::vector<DeviceInfo> {},
                            groups ? groups->deviceGroupsExceptAccredit() : std::vector<CommonDataType::DeviceGroup> {});
}

void PaymentRenewalDeviceListViewModel::onOneDeviceUpdated(std::string id)
{
    auto devices = getModel<DeviceMgnModel>();
    const auto device = devices ? devices->deviceById(id) : CommonDataType::Device {};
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
