/*
 * Lists the devices that can be renewed by code and checks the user's choice. loadDeviceTypes
 * fills the type picker from the "repay" recharge list. deviceSearchConditionsChanged filters the
 * device model's devices through renewalDeviceMatches and sends rows with the time left. nextStep
 * passes on a selection of one to kMaxDevices ids. Each update of all devices asks the page to run
 * its search again.
 */
#include "RedeemCenterRenewalSelectDeviceViewModel.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "DeviceGroupModel.h"
#include "DeviceMgnModel.h"
#include "DeviceRecords.h"
#include "DialogRequest.h"
#include "Log.h"
#include "PurchaseModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"
#include "utils.h"

namespace {

// The record's expiry is unsigned; anything past the signed range is far away.
int64_t expiryOf(const CommonDataType::Device& device)
{
    // Clamping keeps a huge unsigned value such as UINT64_MAX at the int64 maximum instead of
    // wrapping to a negative time that would look long expired.
    return static_cast<int64_t>(std::min<uint64_t>(device.expire_time, std::numeric_limits<int64_t>::max()));
}

}

bool renewalDeviceMatches(const CommonDataType::Device& device, const RenewalDeviceFilter& filter, int64_t now)
{
    using VM = RedeemCenterRenewalSelectDeviceViewModel;
    // Accredited devices are never offered for renewal.
    if (device.is_accredited_device)
        return false;
    if (device.pay_recharge_type_id != filter.typeId)
        return false;
    // A specific group must match exactly; kAllDevicesGroup and kNoGroup pass this test.
    if (filter.groupId != VM::kAllDevicesGroup && filter.groupId != VM::kNoGroup && device.group_id != filter.groupId)
        return false;
    // kNoGroup keeps only devices whose group id is not among the known groups.
    if (filter.groupId == VM::kNoGroup) {
        const bool inKnownGroup = std::any_of(filter.groups.begin(), filter.groups.end(),
                                              [&device](const auto& group) { return group.id == device.group_id; });
        if (inKnownGroup)
            return false;
    }
    // A days value of 0 turns this test off. Otherwise a device stays only while its time left is
    // below days: with days 7, a value of 3 stays and 7 is dropped.
    if (filter.days != 0 && Util::timeLeft(expiryOf(device), 0, now) >= filter.days)
        return false;
    return true;
}

RedeemCenterRenewalSelectDeviceViewModel::RedeemCenterRenewalSelectDeviceViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void RedeemCenterRenewalSelectDeviceViewModel::init(OpenParams)
{
    if (auto devices = getModel<DeviceMgnModel>())
        connect(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated, this,
                &RedeemCenterRenewalSelectDeviceViewModel::onDeviceUpdated);
}

void RedeemCenterRenewalSelectDeviceViewModel::loadDeviceTypes()
{
    auto purchases = getModel<PurchaseModel>();
    if (!purchases)
        return;
    m_delegate->showLoading(true);
    // The overlay comes down on success and on failure; a failure shows the server's message.
    purchases->getRechargesList(
        "repay", weakCallback(shared_from_this(), [this](ModelResult result, Purchase::GetRechargesList::Res res) {
            m_delegate->showLoading(false);
            if (!result.success) {
                DialogRequest::toast(result.message, false);
                return;
            }
            std::vector<RenewalTypeRow> rows;
            for (const auto& type : res.recharge_types)
                rows.push_back({ type.name, type.mobile_type, type.pay_recharge_type_id });
            m_delegate->setDeviceTypes(std::move(rows));
        }));
}

void RedeemCenterRenewalSelectDeviceViewModel::deviceSearchConditionsChanged(std::string typeId, std::string groupId,
                                                                             int days, int limit)
{
    LOG_DEBUG("deviceTypeChanged {}", typeId);
    RenewalDeviceFilter filter;
    // Groups are read fresh on each search for the kNoGroup test.
    if (auto groups = getModel<DeviceGroupModel>())
        filter.groups = groups->deviceGroups();
    filter.typeId = std::move(typeId);
    filter.groupId = std::move(groupId);
    filter.days = days;
    std::vector<CommonDataType::Device> devices;
    if (auto model = getModel<DeviceMgnModel>())
        devices = model->allDevices();

    // Read once so every device is measured against the same moment.
    const int64_t now = Util::currentSecs();
    std::vector<RenewalDeviceRow> rows;
    for (const auto& device : devices) {
        // A limit below 1 means no limit; limit 50 stops after 50 matching rows.
        if (limit >= 1 && static_cast<int>(rows.size()) >= limit)
            break;
        if (!renewalDeviceMatches(device, filter, now))
            continue;
        rows.push_back({ device.name, Util::durationText(expiryOf(device), now).toStdString(), device.id });
    }
    m_delegate->setDevices(std::move(rows));
}

void RedeemCenterRenewalSelectDeviceViewModel::nextStep(std::string typeName, std::string mobileType,
                                                        std::vector<std::string> ids)
{
    if (ids.empty()) {
        DialogRequest::toast(tr("Please select the device first").toStdString(), false);
        return;
    }
    // More than kMaxDevices is refused with a toast, and the selection is not passed on.
    if (ids.size() > static_cast<size_t>(kMaxDevices)) {
        DialogRequest::toast(tr("Up to %1 devices can be selected").arg(kMaxDevices).toStdString(), false);
        return;
    }
    m_delegate->finishSelection(std::move(typeName), std::move(mobileType), std::move(ids));
}

void RedeemCenterRenewalSelectDeviceViewModel::onDeviceUpdated()
{
    // The page reruns the search with its current conditions, so the rows reflect the updated
    // devices.
    m_delegate->refreshSearch();
}
