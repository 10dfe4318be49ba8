/*
 * Caches the account's device groups and keeps the device-list filter over them. A successful
 * CommonRequest answer replaces the cache with simplified names, signals the update and rechecks
 * the filter; a push event about group changes triggers the same query. The filter set holds
 * either one special id alone (all devices, no group, accredited) or ordinary group ids, possibly
 * none. setGroupFilter keeps that rule and emits one signal per id added or removed, and
 * filterDevices turns the current set into a device predicate.
 */
#include "DeviceGroupModel.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QCoreApplication>

#include "CommonRequest.h"
#include "Log.h"
#include "ModelAsync.h"
#include "PushSrv.h"
#include "ZorApplication.h"
#include "utils.h"

const char* const DeviceGroupModel::kAllDevicesGroupId = "group_id_all_devices";
const char* const DeviceGroupModel::kNoGroupId = "no_group";
const char* const DeviceGroupModel::kAccreditGroupId = "accredit_group";

DeviceGroupModel::DeviceGroupModel(QObject* parent)
    : QObject(parent)
    , m_specialGroupIds { kAllDevicesGroupId, kNoGroupId, kAccreditGroupId }
{
}

void DeviceGroupModel::init()
{
    ZorApplication* app = ZorApplication::instance();
    if (auto push = app ? app->pushService() : nullptr)
        connect(push.get(), &PushSrv::sigPushDeviceGroupChanged, this, &DeviceGroupModel::onPushDeviceGroupChanged);
}

void DeviceGroupModel::uninit() { }

void DeviceGroupModel::queryDeviceGroupsList(GetDeviceGroupsListCallback callback)
{
    // The guard lives until this method returns; a response delivered before then is posted to the
    // next event-loop turn instead.
    ModelAsync::ReturnGuard guard;
    // Only a weak reference is captured, so a response that arrives after the model is gone is
    // dropped without calling the callback.
    std::weak_ptr<Model> weak = weak_from_this();
    CommonRequest().getDeviceGroupsList(ModelAsync::afterReturn<GetDeviceGroupsListResp>(
        guard, [weak, callback = std::move(callback)](const GetDeviceGroupsListResp& resp) {
            auto model = weak.lock();
            if (!model)
                return;
            auto self = std::static_pointer_cast<DeviceGroupModel>(model);
            DeviceGroup::GetDeviceGroupsList::Res res;
            if (resp.ok) {
                self->storeGroups(resp.groups);
                // The caller receives the stored, simplified copies rather than the raw response
                // groups.
                res.groups = self->m_groups;
                res.myDevicesCount = resp.my_devices_count;
            }
            if (callback)
                callback(ModelResult(resp), std::move(res));
        }));
}

void DeviceGroupModel::storeGroups(std::vector<CommonDataType::DeviceGroup> groups)
{
    for (auto& group : groups) {
        // A name is rewritten only when simplification changes it, and each change is logged.
        std::string name = Util::simplified(group.name);
        if (name != group.name) {
            LOG_DEBUG("simplify groupname '{}' to '{}'", group.name, name);
            group.name = std::move(name);
        }
    }
    m_groups = std::move(groups);
    Q_EMIT sigDeviceGroupsUpdated();
    // This runs after the signal, so listeners see the new groups before any filter reset.
    checkFilter();
}

// A filter of ordinary ids survives only while every checked group exists.
void DeviceGroupModel::checkFilter()
{
    // A lone all-devices or no-group filter never depends on group ids, so it is kept as is.
    if (m_groupFilter.size() == 1) {
        const std::string& only = *m_groupFilter.begin();
        if (only == kAllDevicesGroupId || only == kNoGroupId)
            return;
    }
    const size_t present = static_cast<size_t>(std::count_if(m_groups.begin(), m_groups.end(), [this](const auto& g) {
        return m_groupFilter.count(g.id) != 0;
    }));
    // For example, filter {a,b} with only a still present counts 1 of 2 and resets to all devices;
    // an empty filter resets too. A lone accredited filter survives only if a group with that id
    // is listed.
    if (m_groupFilter.empty() || present != m_groupFilter.size())
        setGroupFilter(kAllDevicesGroupId, true);
}

std::vector<CommonDataType::DeviceGroup> DeviceGroupModel::deviceGroups() const
{
    return m_groups;
}

std::vector<CommonDataType::DeviceGroup> DeviceGroupModel::deviceGroupsExceptAccredit() const
{
    std::vector<CommonDataType::DeviceGroup> out;
    std::copy_if(m_groups.begin(), m_groups.end(), std::back_inserter(out),
                 [](const auto& g) { return g.id != kAccreditGroupId; });
    return out;
}

void DeviceGroupModel::setGroupFilter(const std::string& groupId, bool checked)
{
    if (groupId.empty()) {
        LOG_ERROR("groupId empty");
        return;
    }
    if (isSpecial(groupId)) {
        // For a special id the checked flag is ignored. Re-selecting the current special id
        // changes nothing but emits checked=true again.
        if (m_groupFilter.size() == 1 && *m_groupFilter.begin() == groupId) {
            Q_EMIT sigGroupFilterChange(groupId, true);
            return;
        }
        // The moved-from set is cleared explicitly, so handlers of the unchecked signals already
        // see it empty.
        const auto previous = std::move(m_groupFilter);
        m_groupFilter.clear();
        for (const auto& id : previous)
            Q_EMIT sigGroupFilterChange(id, false);
        m_groupFilter.insert(groupId);
        Q_EMIT sigGroupFilterChange(groupId, true);
        return;
    }
    if (checked) {
        // Checking an ordinary group first drops a lone special id and emits its unchecked signal.
        if (m_groupFilter.size() == 1 && isSpecial(*m_groupFilter.begin())) {
            const std::string special = *m_groupFilter.begin();
            m_groupFilter.clear();
            Q_EMIT sigGroupFilterChange(special, false);
        }
        // A duplicate check emits nothing.
        if (!m_groupFilter.insert(groupId).second)
            return;
        Q_EMIT sigGroupFilterChange(groupId, true);
        return;
    }
    // Unchecking an absent id emits nothing. Unchecking the last ordinary id leaves the filter
    // empty, and checkFilter is not run here.
    if (m_groupFilter.erase(groupId) == 0)
        return;
    Q_EMIT sigGroupFilterChange(groupId, false);
}

bool DeviceGroupModel::isGroupFilterChecked(std::string groupId) const
{
    // A special id counts as checked only when it is the sole entry.
    if (isSpecial(groupId))
        return m_groupFilter.size() == 1 && *m_groupFilter.begin() == groupId;
    return m_groupFilter.count(groupId) != 0;
}

std::vector<CommonDataType::Device> DeviceGroupModel::filterDevices(
    const std::vector<CommonDataType::Device>& devices) const
{
    std::function<bool(const CommonDataType::Device&)> selects;
    // For example, {"g1"} selects devices whose group_id is "g1", while {no_group} selects
    // ungrouped devices that are not accredited.
    if (m_groupFilter.size() == 1) {
        const std::string only = *m_groupFilter.begin();
        if (only == kAllDevicesGroupId)
            selects = [](const auto& d) { return !d.is_accredited_device; };
        else if (only == kNoGroupId)
            selects = [](const auto& d) { return d.group_id.empty() && !d.is_accredited_device; };
        else if (only == kAccreditGroupId)
            selects = [](const auto& d) { return d.is_accredited_device; };
        else
            selects = [only](const auto& d) { return d.group_id == only; };
    } else {
        // Several ordinary ids match on group_id; an empty filter selects no device.
        selects = [this](const auto& d) { return m_groupFilter.count(d.group_id) != 0; };
    }
    std::vector<CommonDataType::Device> out;
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(out), selects);
    return out;
}

std::vector<std::string> DeviceGroupModel::reservedGroupNames() const
{
    // The name is translated on each call, so it follows the current language.
    return { QCoreApplication::translate("DeviceGroupModel", "My Devices").toStdString() };
}

std::string DeviceGroupModel::accreditGroupId() const
{
    return kAccreditGroupId;
}

// The reply callback is empty; the query runs only to refresh the cache, emit the update and
// recheck the filter.
void DeviceGroupModel::onPushDeviceGroupChanged(PushDataType::DeviceGroupChanged)
{
    // The registry's one instance is this model.
    queryDeviceGroupsList([](ModelResult, DeviceGroup::GetDeviceGroupsList::Res) {});
}
