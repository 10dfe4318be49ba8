/*
 * Turns the device, group and selection models' signals into delegate calls for the grouped device
 * list, and passes the panel's commands on to those models or to group requests. Each method
 * fetches the models afresh and skips its work, or answers empty or false, when one is
 * unavailable. Group requests report through a weakly held callback that toasts a failure and, for
 * deletions and moves, asks the device model to query the devices again. The only state kept is
 * the per-row tick record, which lets the countdown send only rows whose minute count changed.
 * That record is cleared whenever the rows are rebuilt, searched or reset.
 */
#include "DeviceListViewModel.h"

#include <set>
#include <utility>

#include <QApplication>
#include <QClipboard>

#include "DeviceGroupModel.h"
#include "DeviceMgnModel.h"
#include "DeviceSelectionModel.h"
#include "GroupRequests.h"
#include "Log.h"
#include "ModelResult.h"
#include "UINotificationModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"
#include "utils.h"

namespace {

// Keeps the model's order, with one item per record.
std::vector<DeviceItemInfo> toItemInfos(const std::vector<CommonDataType::Device>& devices)
{
    std::vector<DeviceItemInfo> out;
    out.reserve(devices.size());
    for (const auto& d : devices)
        out.push_back(DeviceListViewModel::toItemInfo(d));
    return out;
}

// A failed group request is told by the server's message; a success by
// nothing, or by a reload of the list when the groups or members changed.
template <class Resp>
auto groupRequestDone(bool reloadOnSuccess)
{
    // The callback captures only the flag, so running it after the view model is gone could do no
    // harm, but weakCallback skips it anyway.
    return [reloadOnSuccess](const Resp& resp) {
        // The failure toast carries the server's message in the failure style.
        if (!resp.ok) {
            if (const auto notifications = getModel<UINotificationModel>())
                notifications->showToast(ModelResult(resp).message, false);
            return;
        }
        if (!reloadOnSuccess)
            return;
        // The query's own result is ignored here; only the request is made.
        if (const auto devices = getModel<DeviceMgnModel>())
            devices->queryDevices([](ModelResult, DeviceMgn::GetDevices::Res) {});
    };
}

}

DeviceListViewModel::DeviceListViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

DeviceListViewModel::~DeviceListViewModel() = default;

DeviceItemInfo DeviceListViewModel::toItemInfo(const CommonDataType::Device& device)
{
    DeviceItemInfo info;
    info.id = QString::fromStdString(device.id);
    // The colour gets a leading "#", so "ff0000" gives "#ff0000".
    info.color = QStringLiteral("#") + QString::fromStdString(device.color);
    info.name = QString::fromStdString(device.name);
    // expire_time is cast to signed before being worded as the time left.
    info.remainingTime = Util::durationText(static_cast<int64_t>(device.expire_time));
    info.groupId = device.group_id;
    info.icon = device.icon;
    info.rechargeTypeIcon = device.recharge_type_icon;
    info.isAccreditedDevice = device.is_accredited_device;
    info.isAccreditDevice = device.is_accredit_device;
    return info;
}

void DeviceListViewModel::init(OpenParams params)
{
    (void)params;
    if (const auto devices = getModel<DeviceMgnModel>()) {
        connect(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated, this, &DeviceListViewModel::onAllDeviceUpdated);
        connect(devices.get(), &DeviceMgnModel::sigOneDeviceUpdated, this, &DeviceListViewModel::onOneDeviceUpdated);
        connect(devices.get(), &DeviceMgnModel::sigDeviceExpireCountdownTick, this,
                &DeviceListViewModel::onDeviceTick);
        connect(devices.get(), &DeviceMgnModel::sigAccreditedDeviceExpired, this,
                &DeviceListViewModel::onAccreditedDeviceExpired);
    }
    if (const auto groups = getModel<DeviceGroupModel>()) {
        // A group change rebuilds the whole list through the same slot as a device change, because
        // setDeviceList also takes the groups.
        connect(groups.get(), &DeviceGroupModel::sigDeviceGroupsUpdated, this,
                &DeviceListViewModel::onAllDeviceUpdated);
        connect(groups.get(), &DeviceGroupModel::sigGroupFilterChange, this,
                &DeviceListViewModel::onGroupFilterChange);
    }
    if (const auto selection = getModel<DeviceSelectionModel>())
        connect(selection.get(), &DeviceSelectionModel::sigDeviceSelectedStateChange, this,
                &DeviceListViewModel::onDeviceSelectedStateChange);
}

void DeviceListViewModel::setGroupFilter(std::string groupId, bool checked)
{
    if (const auto groups = getModel<DeviceGroupModel>())
        groups->setGroupFilter(groupId, checked);
}

bool DeviceListViewModel::isGroupFilterChecked(const std::string& groupId) const
{
    const auto groups = getModel<DeviceGroupModel>();
    return groups && groups->isGroupFilterChecked(groupId);
}

void DeviceListViewModel::setGroupRank(std::string groupId, int rank)
{
    // The panel counts from 0 and the server from 1, so panel rank 2 is sent as 3; no reload
    // follows success.
    GroupRequests().setDeviceGroupRank(std::move(groupId), rank + 1,
                                       weakCallback(shared_from_this(), groupRequestDone<SetGroupRankResp>(false)));
}

void DeviceListViewModel::deleteDeviceGroup(std::string groupId)
{
    // Deleting a group reloads the device list on success, because the set of groups changed.
    GroupRequests().deleteDeviceGroup(std::move(groupId),
                                      weakCallback(shared_from_this(), groupRequestDone<DeleteDeviceGroupResp>(true)));
}

void DeviceListViewModel::setDevicesBelongToGroup(std::vector<std::string> deviceIds, std::string groupId)
{
    if (deviceIds.empty() || groupId.empty())
        return;
    GroupRequests().setDevicesBelongToGroup(
        std::move(deviceIds), std::move(groupId),
        weakCallback(shared_from_this(), groupRequestDone<SetDevicesBelongToGroupResp>(true)));
}

std::vector<DeviceGroupInfo> DeviceListViewModel::groupsToMoveTo(std::vector<std::string> deviceIds)
{
    std::vector<DeviceGroupInfo> out;
    if (const auto groups = getModel<DeviceGroupModel>()) {
        for (const auto& g : groups->deviceGroups()) {
            // The loan group and the no-group bucket are never offered as targets.
            if (g.id == DeviceGroupModel::kAccreditGroupId || g.id == DeviceGroupModel::kNoGroupId)
                continue;
            out.push_back({ QString::fromStdString(g.name), g.id });
        }
    }
    // Collects the distinct groups of the given devices that the model knows; unknown ids, which
    // come back with an empty id, add nothing.
    std::set<std::string> common;
    if (const auto devices = getModel<DeviceMgnModel>()) {
        for (const auto& id : deviceIds) {
            const auto device = devices->deviceById(id);
            if (!device.id.empty())
                common.insert(device.group_id);
        }
    }
    // The current group is dropped only when every known device shares it: devices in groups A and
    // B still see both A and B offered.
    if (common.size() == 1) {
        const std::string& only = *common.begin();
        out.erase(std::remove_if(out.begin(), out.end(), [&](const DeviceGroupInfo& g) { return g.id == only; }),
                  out.end());
    }
    if (out.empty())
        out.push_back({ tr("(Empty)"), std::string() });
    return out;
}

void DeviceListViewModel::copyToClipboard(std::vector<std::string> deviceIds)
{
    // Joins the ids with commas, so a and b give "a,b"; an empty id adds no separator before the
    // next, so "" and "b" give "b".
    std::string joined;
    for (const auto& id : deviceIds) {
        if (!joined.empty())
            joined += ',';
        joined += id;
    }
    // An empty list, or one of empty ids only, copies nothing and shows no toast.
    if (joined.empty())
        return;
    QApplication::clipboard()->setText(QString::fromStdString(joined));
    if (const auto notifications = getModel<UINotificationModel>())
        notifications->showToast(tr("Copy to clipboard succeed").toStdString(), false);
}

bool DeviceListViewModel::isAccreditedDevice(std::string deviceId) const
{
    const auto devices = getModel<DeviceMgnModel>();
    return devices && devices->isAccreditedDevice(std::move(deviceId));
}

void DeviceListViewModel::setDeviceSelected(std::vector<std::string> deviceIds, bool selected)
{
    if (const auto selection = getModel<DeviceSelectionModel>())
        selection->setDeviceSelected(std::move(deviceIds), selected);
}

std::vector<std::string> DeviceListViewModel::selectedDeviceIds() const
{
    const auto selection = getModel<DeviceSelectionModel>();
    return selection ? selection->selectedDeviceIds() : std::vector<std::string>();
}

void DeviceListViewModel::sortByName(bool ascending)
{
    const auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    // Clearing kSortExpiryFirst switches to name order; the expiry-direction bit is left as it
    // was.
    int method = devices->devicesSortMethod() & ~DeviceMgnModel::kSortExpiryFirst;
    if (ascending)
        method |= DeviceMgnModel::kSortNameAscending;
    else
        method &= ~DeviceMgnModel::kSortNameAscending;
    devices->setDevicesSortMethod(method);
}

void DeviceListViewModel::sortByTime(bool ascending)
{
    const auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    // Setting kSortExpiryFirst switches to expiry order; the name-direction bit is left as it was.
    int method = devices->devicesSortMethod() | DeviceMgnModel::kSortExpiryFirst;
    if (ascending)
        method |= DeviceMgnModel::kSortExpiryAscending;
    else
        method &= ~DeviceMgnModel::kSortExpiryAscending;
    devices->setDevicesSortMethod(method);
}

std::vector<DeviceItemInfo> DeviceListViewModel::searchDevices(const QString& text)
{
    const auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return {};
    auto found = devices->searchDevices(text);
    // The rows now show the search result, so the tick record no longer matches their places and
    // is dropped.
    m_ticked.clear();
    // The result also goes on the event bus as a DeviceSearch event, but only when the application
    // instance exists.
    if (const auto bus = ZorApplication::instance() ? ZorApplication::instance()->eventBus() : nullptr)
        Q_EMIT bus->sigOnZorEvent(ZorEventDataType::DeviceSearch { found });
    return toItemInfos(found);
}

void DeviceListViewModel::resetSearch()
{
    // The rows go back to the full list, so the tick record is dropped before the device model's
    // reset signal is emitted.
    m_ticked.clear();
    if (const auto devices = getModel<DeviceMgnModel>())
        Q_EMIT devices->sigDeviceReset();
}

void DeviceListViewModel::onAllDeviceUpdated()
{
    const auto devices = getModel<DeviceMgnModel>();
    const auto groups = getModel<DeviceGroupModel>();
    // The rows are rebuilt from scratch, so the next tick sends every row once more.
    m_ticked.clear();
    m_delegate->setDeviceList(devices ? toItemInfos(devices->allDevices()) : std::vector<DeviceItemInfo>(),
                              groups ? groups->deviceGroups() : std::vector<CommonDataType::DeviceGroup>());
}

void DeviceListViewModel::onOneDeviceUpdated(std::string id)
{
    const auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    const auto device = devices->deviceById(std::move(id));
    // An empty id means the model no longer knows the device, so no row is updated.
    if (device.id.empty())
        return;
    m_delegate->updateDeviceItem(toItemInfo(device));
}

void DeviceListViewModel::onDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected)
{
    m_delegate->setDevicesSelected(std::move(deviceIds), selected);
}

void DeviceListViewModel::onDeviceTick()
{
    const auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    // Only the remaining times move with the clock, and most of them show
    // the same text from one tick to the next.
    const int64_t now = Util::currentSecs();
    std::vector<DeviceItemInfo> changed;
    size_t at = 0;
    devices->forEachDevice([&](const CommonDataType::Device& d) {
        const auto deadline = static_cast<int64_t>(d.expire_time);
        // Whole minutes left, with -1 for any expired device: 150 s left gives 2, and 59 s gives
        // 0.
        const int64_t minutes = deadline <= now ? -1 : (deadline - now) / 60;
        // The record grows as the list grows; a new slot's defaults never match a device, since
        // expiry 0 gives -1 minutes, so the row is always sent.
        if (at == m_ticked.size())
            m_ticked.emplace_back();
        Ticked& ticked = m_ticked[at++];
        // Compared by place, id and expiry as well as minutes, so a reordered list or a renewed
        // expiry also resends the row.
        if (ticked.minutesLeft == minutes && ticked.expireTime == d.expire_time && ticked.id == d.id)
            return;
        ticked = { d.id, d.expire_time, minutes };
        changed.push_back(toItemInfo(d));
    });
    // Drops the slots past the list's end when devices went away.
    m_ticked.resize(at);
    if (!changed.empty())
        m_delegate->updateDeviceItems(std::move(changed));
}

void DeviceListViewModel::onGroupFilterChange(std::string groupId, bool checked)
{
    m_delegate->setGroupFilterChecked(std::move(groupId), checked);
}

void DeviceListViewModel::onAccreditedDeviceExpired(std::string id)
{
    m_delegate->removeAccreditedDevice(std::move(id));
}
