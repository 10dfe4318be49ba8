/*
 * Holds the ids the user has ticked as a set and changes them only through setDeviceSelected,
 * which signals just the ids whose state really flipped. The filtered queries check the selection
 * against DeviceMgnModel's current list and answer empty when that model is absent. unselectAll
 * reports list members in list order, then ids the list no longer holds. Sign-out empties the set
 * without a signal.
 */
#include "DeviceSelectionModel.h"

#include <utility>

#include "DeviceMgnModel.h"
#include "Log.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "utils.h"

DeviceSelectionModel::DeviceSelectionModel(QObject* parent)
    : QObject(parent)
{
}

void DeviceSelectionModel::init()
{
    if (auto session = getModel<UserSessionModel>())
        connect(session.get(), &UserSessionModel::sigUserDidLogout, this, &DeviceSelectionModel::onLogout);
}

void DeviceSelectionModel::uninit() { }

void DeviceSelectionModel::setDeviceSelected(std::vector<std::string> ids, bool selected)
{
    std::vector<std::string> changed;
    for (auto& id : ids) {
        // insert(...).second and a non-zero erase count are true only on a real change. With {a}
        // selected, selecting [a, b, b] reports only [b].
        const bool did = selected ? m_selected.insert(id).second : m_selected.erase(id) != 0;
        if (did)
            changed.push_back(std::move(id));
    }
    if (changed.empty())
        return;
    LOG_DEBUG("device selected change -> {}, ids={}", selected ? "true" : "false", fmt::join(changed, ","));
    Q_EMIT sigDeviceSelectedStateChange(std::move(changed), selected);
}

std::vector<std::string> DeviceSelectionModel::selectedDeviceIds() const
{
    return { m_selected.begin(), m_selected.end() };
}

bool DeviceSelectionModel::isDeviceSelected(const std::string& id) const
{
    return m_selected.count(id) > 0;
}

std::vector<std::string> DeviceSelectionModel::selectedAccreditedDeviceIds() const
{
    std::vector<std::string> out;
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return out;
    std::unordered_set<std::string> lentIn;
    for (const auto& d : devices->accreditedDevices())
        lentIn.insert(d.id);
    for (const auto& id : m_selected)
        if (lentIn.count(id))
            out.push_back(id);
    return out;
}

std::vector<std::string> DeviceSelectionModel::selectedRunningDeviceIds() const
{
    std::vector<std::string> out;
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return out;
    // Results follow the set's iteration order, not the device list's.
    for (const auto& id : m_selected)
        if (!devices->checkDeviceStatus(id).second)
            out.push_back(id);
    return out;
}

void DeviceSelectionModel::unselectAll()
{
    if (m_selected.empty())
        return;
    std::vector<std::string> ids;
    if (auto devices = getModel<DeviceMgnModel>())
        ids = devices->sortIdsByDeviceList(selectedDeviceIds());
    std::unordered_set<std::string> listed(ids.begin(), ids.end());
    for (const auto& id : m_selected)
        if (!listed.count(id))
            ids.push_back(id);
    setDeviceSelected(std::move(ids), false);
}

void DeviceSelectionModel::onLogout()
{
    // No signal is sent, so views must reset their ticks on sign-out themselves.
    m_selected.clear();
}
