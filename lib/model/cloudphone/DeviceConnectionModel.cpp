/*
 * Keeps the open cloud-phone windows as ConnectedDevice entries, each a device id plus, for a
 * synchronized window, its slave devices. When a device is routed to, it decides whether to raise
 * an open window, open a single one, or build or change the one synchronized group. The first
 * entry with slaves is that group: its id is the master and its list holds the slaves. Windows are
 * opened through the view manager's Route and are closed, raised or updated through signals. Only
 * deviceConnected, deviceDisconnected and removeDisconnectedSyncDevices, called by the windows,
 * change the entry list. Init reads three limits from CustomizeSettingsModel and starts a timer
 * that drives the thumbnail check.
 */
#include "DeviceConnectionModel.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <QPointer>
#include <QString>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "CustomizeSettingsModel.h"
#include "DeviceMgnModel.h"
#include "DeviceSelectionModel.h"
#include "Log.h"
#include "UINotificationModel.h"
#include "UserSessionModel.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"
#include "http.h"

namespace {

// Milliseconds between thumbnail checks until sync.image_frequency supplies a positive interval.
constexpr int kDefaultSyncThumbIntervalMs = 1000;

bool contains(const std::vector<std::string>& list, const std::string& id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}

std::vector<std::string> sorted(std::vector<std::string> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// The same devices, each as often, in any order.
bool sameDevices(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    // Sizes are compared first so unequal lists are never sorted; duplicates count, so [a, a, b]
    // and [a, b, b] differ.
    return a.size() == b.size() && sorted(a) == sorted(b);
}

std::vector<std::string> without(std::vector<std::string> list, const std::string& id)
{
    // Removes every copy of id, not just the first.
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
    return list;
}

// The compact JSON text of an array of ids, as device windows read it. Ids
// that are not valid UTF-8 get replacement characters rather than failing.
std::string idsText(const std::vector<std::string>& ids)
{
    // dump(-1) writes no indentation or newlines, and ensure_ascii false keeps non-ASCII
    // characters as UTF-8, so ids a and b become ["a","b"].
    return nlohmann::json(ids).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string joined(const std::vector<std::string>& ids)
{
    // Comma-joined ids, used for log text: a and b give a,b.
    return fmt::format("{}", fmt::join(ids, ","));
}

void route(int viewType, OpenParams params)
{
    ZorApplication* app = ZorApplication::instance();
    // Without an application or view manager, the request is only logged and the caller is not
    // told.
    if (auto views = app ? app->viewManager() : nullptr) {
        views->Route(viewType, std::move(params), 0, false);
        return;
    }
    LOG_WARN("no view manager, view type {} not opened", viewType);
}

void showFailureToast(const QString& text)
{
    // No toast appears when UINotificationModel is not registered.
    if (auto notification = getModel<UINotificationModel>())
        notification->showToast(text.toStdString(), false);
}

}

// The timer is parented to this model, which deletes it; it stays idle until init connects and
// starts it.
DeviceConnectionModel::DeviceConnectionModel(QObject* parent)
    : QObject(parent)
    , m_syncThumbTimer(new QTimer(this))
{
}

void DeviceConnectionModel::init()
{
    // The timer starts at the default before any configuration answer arrives, so checks run every
    // second until a frequency is read; the three reads may finish in any order.
    connect(m_syncThumbTimer, &QTimer::timeout, this, &DeviceConnectionModel::onCheckSyncDeviceThumbnail);
    m_syncThumbTimer->start(kDefaultSyncThumbIntervalMs);
    querySyncDeviceLimit();
    queryWindowLimit();
    querySyncImageFrequency();
}

void DeviceConnectionModel::uninit() { }

// --- Configuration -----------------------------------------------------------

void DeviceConnectionModel::readConfig(const char* group, const char* key, ConfigApply apply)
{
    // Without CustomizeSettingsModel the field keeps its default.
    auto settings = getModel<CustomizeSettingsModel>();
    if (!settings)
        return;
    // The answer may come after this model is deleted, so the callback holds a QPointer and stops
    // once it is null; group and key are string literals at every call and outlive it.
    QPointer<DeviceConnectionModel> self(this);
    settings->getConfig({ group, key },
                        [self, group, key, apply](ModelResult result, CustomizeSettings::GetConfig::Res res) {
                            if (!self) {
                                LOG_DEBUG("self destroyed");
                                return;
                            }
                            // A failed read or an empty value leaves the field unchanged.
                            if (!result.success || res.value.empty()) {
                                LOG_INFO("config {}.{} not read: {}", group, key,
                                         result.success ? "empty value" : result.message);
                                return;
                            }
                            bool ok = false;
                            int value = QString::fromStdString(res.value).toInt(&ok, 10);
                            // Text that is not a base-10 integer is applied as 0: "12" gives 12,
                            // "abc" gives 0.
                            if (!ok)
                                value = 0;
                            LOG_INFO("config {}.{} = {}", group, key, value);
                            apply(*self, value);
                        });
}

void DeviceConnectionModel::querySyncDeviceLimit()
{
    // A value below 1 lifts the group-size limit, because routeToSyncCloudPhone applies it only
    // from 1 up.
    readConfig("limit_of_device_quantity", "synchronous_operation",
               [](DeviceConnectionModel& self, int value) { self.m_syncDeviceLimit = value; });
}

void DeviceConnectionModel::queryWindowLimit()
{
    // A value below 1 means no window limit, since routeToCloudPhone checks it only from 1 up.
    readConfig("limit_of_device_window", "pc_native",
               [](DeviceConnectionModel& self, int value) { self.m_windowLimit = value; });
}

void DeviceConnectionModel::querySyncImageFrequency()
{
    readConfig("sync", "image_frequency", [](DeviceConnectionModel& self, int value) {
        // A negative interval would make the timer refuse to run; keep the
        // current one.
        if (value < 0) {
            LOG_WARN("negative sync image frequency {} ignored", value);
            return;
        }
        self.m_syncImageInterval = value;
        // Zero is stored but leaves the timer at its current period; a positive value restarts the
        // timer with that period.
        if (value != 0)
            self.m_syncThumbTimer->start(value);
    });
}

// --- Routing -------------------------------------------------------------------

void DeviceConnectionModel::routeToCloudPhone(std::string id)
{
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    // Only status 0 may open a window; status 10 routes to the customer-service view, and any
    // other status shows the device's status tip.
    const int status = devices->deviceStatus(id);
    if (status != 0) {
        LOG_INFO("refuse routeToCloudPhone id={}, st={}, container_status={}", id, status,
                 devices->deviceById(id).container_status);
        if (status == 10) {
            auto session = getModel<UserSessionModel>();
            // Without a UserSessionModel, the text that asks the user to contact customer service
            // is used.
            const QString content = session && session->hasExclusiveCustomerService()
                ? tr("It is detected that your device is in an abnormal state, do you need exclusive customer "
                     "service to assist you?")
                : tr("It is detected that your device is in an abnormal state, please contact customer service to "
                     "solve the problem");
            route(ViewType::NavigateToCustomerService,
                  { { "title", tr("Abnormal cloud phone").toStdString() }, { "content", content.toStdString() } });
        } else {
            showFailureToast(QString::fromStdString(devices->deviceStatusTip(id)));
        }
        return;
    }

    // The limit holds back new windows only: an open window may still be raised.
    if (m_windowLimit >= 1 && static_cast<int>(m_connected.size()) >= m_windowLimit && !isWindowOpen(id)) {
        // A synchronized group is one entry however many slaves it has: with limit 3 and three
        // entries, a fourth device is refused while any of the three may still be raised.
        LOG_INFO("exceed max cloud phone window limit {}", m_windowLimit);
        showFailureToast(tr("The maximum limit of opened cloud phone windows has been reached, open failed"));
        return;
    }

    // A device selected while sync is on takes only the group path.
    if (contains(syncCandidateDevices(), id)) {
        routeToSyncCloudPhone(id);
        return;
    }
    // A group member that is no longer a candidate goes through the group path, and a single
    // window is still opened for it below.
    if (contains(syncGroupDevices(), id))
        routeToSyncCloudPhone(id);
    QPointer<DeviceConnectionModel> self(this);
    // The open is handed to runOnMain with a QPointer and is skipped if the model is deleted
    // first.
    runOnMain([self, id] {
        if (self)
            self->openCloudPhoneWindow(id);
    });
}

void DeviceConnectionModel::routeToSyncCloudPhone(std::string id)
{
    auto devices = getModel<DeviceMgnModel>();
    // Candidates are empty while sync is off, so then every routed device counts as a
    // non-candidate.
    const std::vector<std::string> candidates = syncCandidateDevices();
    const bool candidate = contains(candidates, id);
    const std::string currentMaster = syncMasterDevice();
    // A selected device becomes the master; otherwise the current master stays.
    const std::string master = candidate ? id : currentMaster;
    const int limit = m_syncDeviceLimit;

    std::vector<std::string> others;
    for (const auto& device : candidates) {
        // The master is left out of others, and so is any candidate whose checkDeviceStatus second
        // member is true; without DeviceMgnModel no candidate is filtered.
        if (device != master && !(devices && devices->checkDeviceStatus(device).second))
            others.push_back(device);
    }
    // A limit below 1 allows any size; otherwise the master plus others must fit, so limit 5 with
    // 5 others gives 6 > 5 and is refused.
    const bool allowed = limit < 1 || static_cast<int>(others.size()) + 1 <= limit;

    // Used only within this call: closes the own windows of the master and each other device, then
    // opens the group window.
    auto regroup = [&] {
        closeCloudPhoneWindow(master);
        for (const auto& device : others)
            closeCloudPhoneWindow(device);
        openSyncCloudPhoneWindow(master, others);
    };

    // With no group yet, one is built, or the toast names the limit.
    if (currentMaster.empty()) {
        if (allowed)
            regroup();
        else
            showFailureToast(tr("The number of selected devices has exceeded the upper limit, and the "
                                "synchronization operation cannot be enabled. A maximum of %1 devices are supported")
                                 .arg(limit));
        return;
    }

    // Routing the master after it is deselected, or after sync is switched off, closes the group
    // window.
    if (!candidate && id == currentMaster) {
        Q_EMIT sigCloseSyncCloudPhoneWindow(id);
        return;
    }
    // Here id is a candidate; if the group holds the same members in any order, its window is only
    // raised.
    if (currentMaster == id && sameDevices(syncGroupDevices(), candidates)) {
        Q_EMIT sigShowCloudPhoneWindow(id);
        return;
    }
    if (allowed) {
        regroup();
        return;
    }
    showFailureToast(tr("The synchronous operation device changes, because the upper limit %1 is reached, and the "
                        "synchronous operation cannot be performed on the exceeded equipment")
                         .arg(limit));
    // Over the limit the group stays as it was, except that a deselected slave is dropped: with
    // master A, slaves [B, C] and B routed, A's window is updated to slaves [C].
    const std::vector<std::string> slaves = syncSlaveDevices();
    if (!candidate && contains(slaves, id))
        openSyncCloudPhoneWindow(currentMaster, without(slaves, id));
}

void DeviceConnectionModel::openCloudPhoneWindow(std::string id)
{
    // An open window is raised, not opened a second time.
    if (isWindowOpen(id)) {
        Q_EMIT sigShowCloudPhoneWindow(id);
        return;
    }
    route(ViewType::CloudPhone, { { "id", id } });
}

void DeviceConnectionModel::openSyncCloudPhoneWindow(std::string idMaster, std::vector<std::string> syncDevices)
{
    QPointer<DeviceConnectionModel> self(this);
    // totalDevices is the candidate list at call time, not at the time the deferred work runs.
    runOnMain([self, idMaster = std::move(idMaster), syncDevices = std::move(syncDevices),
               totalDevices = syncCandidateDevices()] {
        if (!self)
            return;
        // While a group window is open, its parameters are replaced and the given master raised
        // instead of routing another window; otherwise a new window receives the id lists as JSON
        // text.
        if (!self->syncMasterDevice().empty()) {
            Q_EMIT self->sigUpdateSyncCloudPhoneWindowParams(idMaster, syncDevices, totalDevices);
            Q_EMIT self->sigShowCloudPhoneWindow(idMaster);
            return;
        }
        route(ViewType::CloudPhone,
              { { "id", idMaster },
                { "syncDevices", idsText(syncDevices) },
                { "totalDevices", idsText(totalDevices) } });
    });
}

void DeviceConnectionModel::closeCloudPhoneWindow(std::string id)
{
    Q_EMIT sigCloseCloudPhoneWindow(std::move(id));
}

// --- Switch and queries ------------------------------------------------------

void DeviceConnectionModel::setSyncOperationEnabled(bool enabled)
{
    // The signal fires only on a real change; switching off empties syncCandidateDevices at once.
    if (m_syncEnabled == enabled)
        return;
    m_syncEnabled = enabled;
    Q_EMIT sigSyncOperationStateChanged();
}

bool DeviceConnectionModel::isSyncOperationEnabled() const { return m_syncEnabled; }

int DeviceConnectionModel::syncDeviceLimit() const { return m_syncDeviceLimit; }

std::vector<std::string> DeviceConnectionModel::syncCandidateDevices() const
{
    // Empty while sync is off or when no DeviceSelectionModel is registered.
    if (!m_syncEnabled)
        return {};
    auto selection = getModel<DeviceSelectionModel>();
    return selection ? selection->selectedDeviceIds() : std::vector<std::string> {};
}

const ConnectedDevice* DeviceConnectionModel::syncGroup() const
{
    // Only the first entry with slaves counts; the pointer into m_connected is valid only until
    // the list next changes.
    const auto it = std::find_if(m_connected.begin(), m_connected.end(),
                                 [](const ConnectedDevice& c) { return !c.syncDevices.empty(); });
    return it == m_connected.end() ? nullptr : &*it;
}

std::vector<std::string> DeviceConnectionModel::syncGroupDevices() const
{
    const ConnectedDevice* group = syncGroup();
    if (!group)
        return {};
    // Master first, then the slaves in stored order.
    std::vector<std::string> out { group->id };
    out.insert(out.end(), group->syncDevices.begin(), group->syncDevices.end());
    return out;
}

std::string DeviceConnectionModel::syncMasterDevice() const
{
    const ConnectedDevice* group = syncGroup();
    return group ? group->id : std::string();
}

std::vector<std::string> DeviceConnectionModel::syncSlaveDevices() const
{
    const ConnectedDevice* group = syncGroup();
    return group ? group->syncDevices : std::vector<std::string> {};
}

std::vector<std::string> DeviceConnectionModel::connectedDeviceIds() const
{
    std::vector<std::string> ids;
    ids.reserve(m_connected.size());
    for (const auto& c : m_connected)
        ids.push_back(c.id);
    return ids;
}

bool DeviceConnectionModel::isWindowOpen(const std::string& id) const
{
    // Only window owners count here; isDeviceInOperating also counts slaves.
    return std::any_of(m_connected.begin(), m_connected.end(), [&](const ConnectedDevice& c) { return c.id == id; });
}

bool DeviceConnectionModel::isDeviceInOperating(std::string id) const
{
    return std::any_of(m_connected.begin(), m_connected.end(),
                       [&](const ConnectedDevice& c) { return c.id == id || contains(c.syncDevices, id); });
}

void DeviceConnectionModel::startSyncOperation(std::string id, bool bOpen)
{
    // The signal goes out only when id owns a window or is a slave in one.
    if (isDeviceInOperating(std::move(id)))
        Q_EMIT sigStartSyncOperation(bOpen);
}

// --- Window reports ----------------------------------------------------------

void DeviceConnectionModel::deviceConnected(std::string id, std::vector<std::string> syncDevices)
{
    // A device that is already operating is logged but still added, so an id can end up in two
    // entries.
    if (isDeviceInOperating(id))
        LOG_ERROR("device already in operating, id={}", id);
    for (const auto& device : syncDevices) {
        if (isDeviceInOperating(device))
            LOG_ERROR("device already in operating, id={}", device);
    }
    // syncDevices is copied into the entry before it is moved into the signal.
    m_connected.push_back({ id, syncDevices });
    Q_EMIT sigDeviceConnected(std::move(id), std::move(syncDevices));
}

void DeviceConnectionModel::deviceDisconnected(std::string id, std::vector<std::string> syncDevices)
{
    ConnectedDevice removed;
    const auto it = std::find_if(m_connected.begin(), m_connected.end(),
                                 [&](const ConnectedDevice& c) { return c.id == id; });
    // An unknown id is logged, and the signal still goes out with an empty id and an empty list.
    if (it == m_connected.end()) {
        LOG_ERROR("device not in operating, id={}", id);
    } else {
        removed = std::move(*it);
        m_connected.erase(it);
    }
    // The reported list is used only for this warning; the signal carries what was stored.
    if (!sameDevices(syncDevices, removed.syncDevices))
        LOG_WARN("sync devices mismatch, [{}] [{}]", joined(syncDevices), joined(removed.syncDevices));
    Q_EMIT sigDeviceDisconnected(std::move(removed.id), std::move(removed.syncDevices));
}

void DeviceConnectionModel::removeDisconnectedSyncDevices(std::string idMaster, std::vector<std::string> syncDevices)
{
    const auto it = std::find_if(m_connected.begin(), m_connected.end(),
                                 [&](const ConnectedDevice& c) { return c.id == idMaster; });
    if (it == m_connected.end()) {
        LOG_ERROR("unknown group master id {}", idMaster);
        return;
    }
    // A single window, or a list that has not changed, needs no update.
    if (it->syncDevices.empty() || sameDevices(it->syncDevices, syncDevices))
        return;
    const std::vector<std::string> stored = sorted(it->syncDevices);
    std::vector<std::string> remaining = sorted(std::move(syncDevices));
    std::vector<std::string> disconnected;
    // Both lists are sorted: stored [B, C, D] and reported [B, D] give disconnected [C].
    std::set_difference(stored.begin(), stored.end(), remaining.begin(), remaining.end(),
                        std::back_inserter(disconnected));
    // When no stored device is missing from the report, the stored list is left as it was.
    if (disconnected.empty())
        return;
    // Otherwise the sorted reported list replaces the stored one.
    it->syncDevices = remaining;
    Q_EMIT sigSyncDevicesDisconnected(std::move(idMaster), std::move(remaining), std::move(disconnected));
}

// --- Fast thumbnail refresh ----------------------------------------------------

void DeviceConnectionModel::onCheckSyncDeviceThumbnail()
{
    // No signal while no window is open.
    if (!m_connected.empty())
        Q_EMIT sigCheckSyncThumbnail();
}

void DeviceConnectionModel::querySyncThumbnails(DeviceMgn::QueryThumbnails::Param param,
                                                ModelCallback<DeviceConnection::QuerySyncThumbnails::Res>)
{
    // New images arrive through the device list model's thumbnail signal; the
    // caller's callback is never invoked.
    std::vector<std::string> operating = syncSlaveDevices();
    // Window owners plus the group's slaves; a slave that also owns an entry simply appears twice.
    const std::vector<std::string> connected = connectedDeviceIds();
    operating.insert(operating.end(), connected.begin(), connected.end());

    DeviceMgn::QueryThumbnails::Param query;
    query.size = param.size;
    // Requested ids that are operating are moved out of param into the query: [A, X] with only A
    // open queries [A].
    for (auto& id : param.ids) {
        if (contains(operating, id))
            query.ids.push_back(std::move(id));
    }
    if (query.ids.empty())
        return;
    // The empty callback discards the answer.
    if (auto devices = getModel<DeviceMgnModel>())
        devices->queryThumbnails(std::move(query), [](ModelResult, DeviceMgn::QueryThumbnails::Res) {});
}

// --- Regions -------------------------------------------------------------------

std::vector<RegionCluster> DeviceConnectionModel::clusterDeviceRegions(
    std::string masterId, std::vector<std::string> syncDevices,
    std::vector<std::pair<std::string, std::string>> regionGateways)
{
    std::vector<RegionCluster> clusters;
    auto devices = getModel<DeviceMgnModel>();

    // A device unknown to DeviceMgnModel, or any device when that model is missing, goes to the
    // cluster for the empty region.
    auto regionOf = [&](const std::string& id) {
        CommonDataType::Device record = devices ? devices->deviceById(id) : CommonDataType::Device {};
        if (record.id.empty()) {
            LOG_WARN("unknown device id={}", id);
            return std::string();
        }
        return record.region;
    };
    // Clusters are created in order of first appearance; each returned reference is used before
    // the next call, whose push_back could move the vector.
    auto clusterOf = [&](const std::string& region) -> RegionCluster& {
        const auto it = std::find_if(clusters.begin(), clusters.end(),
                                     [&](const RegionCluster& c) { return c.region == region; });
        if (it != clusters.end())
            return *it;
        RegionCluster cluster;
        cluster.region = region;
        const auto gw = std::find_if(regionGateways.begin(), regionGateways.end(),
                                     [&](const auto& pair) { return pair.first == region; });
        // The first pair that names the region gives its gateway; if none does, the gateway stays
        // empty.
        if (gw != regionGateways.end())
            cluster.gateway = gw->second;
        else
            LOG_WARN("unknown gateway for region={}", region);
        clusters.push_back(std::move(cluster));
        return clusters.back();
    };

    // The master leads its region's cluster, which is therefore always first.
    clusterOf(regionOf(masterId)).leadDeviceId = masterId;
    for (const auto& id : syncDevices)
        clusterOf(regionOf(id)).deviceIds.push_back(id);
    // Each other region is led by its first device: master A in r1, with B in r2, C in r1 and D in
    // r2, gives r1 led by A with [C] and r2 led by B with [D].
    for (auto& cluster : clusters) {
        if (cluster.leadDeviceId.empty() && !cluster.deviceIds.empty()) {
            cluster.leadDeviceId = cluster.deviceIds.front();
            cluster.deviceIds.erase(cluster.deviceIds.begin());
        }
    }
    return clusters;
}
