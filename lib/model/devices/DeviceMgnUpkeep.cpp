// DeviceMgnModel: keeping the list current between reloads: the expiry check,
// pushed device events, sign-out and regained connectivity.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <unordered_set>
#include <utility>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "DeviceMgnModel.h"
#include "DeviceSelectionModel.h"
#include "Log.h"
#include "PushSrv.h"
#include "SystemStateModel.h"
#include "UINotificationModel.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"

namespace {

// Three days in seconds (3 * 86400 = 259200); isExpiring counts a device as expiring when it has
// less than this left.
constexpr uint64_t kExpiringSeconds = 3 * 86400;
// The tab that ShowPurchasePage opens when the user accepts the expiring dialog.
constexpr int kRenewalTab = 1;

// Unsigned epoch seconds from the system clock, so it compares directly with the devices' unsigned
// expire_time.
uint64_t nowSeconds()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Comma-joins ids for the log lines only, e.g. {"a","b"} gives "a,b".
std::string joined(const std::vector<std::string>& ids)
{
    return fmt::format("{}", fmt::join(ids, ","));
}

// A device can be accredited only while its container is "running" and it neither lends nor is
// lent. The flag is derived, so every handler that changes one of these three fields must call
// this right after, or can_accredit goes stale.
void recomputeCanAccredit(CommonDataType::Device& d)
{
    d.can_accredit = d.container_status == "running" && !d.is_accredit_device && !d.is_accredited_device;
}

}

// Each push subscription is made only when the application and its push service exist; without
// them the list changes only through reloads and the expiry check. The check timer starts with
// whatever interval it already has.
void DeviceMgnModel::init()
{
    ZorApplication* app = ZorApplication::instance();
    if (auto push = app ? app->pushService() : nullptr) {
        PushSrv* p = push.get();
        connect(p, &PushSrv::sigPushOrderPaid, this, &DeviceMgnModel::onPushOrderPaid);
        connect(p, &PushSrv::sigPushDeviceStatus, this, &DeviceMgnModel::onPushDeviceStatus);
        connect(p, &PushSrv::sigPushNewDevices, this, &DeviceMgnModel::onPushNewDevices);
        connect(p, &PushSrv::sigPushDeviceExpired, this, &DeviceMgnModel::onPushDeviceExpired);
        connect(p, &PushSrv::sigPushDeviceExpiring, this, &DeviceMgnModel::onPushDeviceExpiring);
        connect(p, &PushSrv::sigPushDeviceTransfer, this, &DeviceMgnModel::onPushDeviceTransfer);
        connect(p, &PushSrv::sigPushDeviceInfoChanged, this, &DeviceMgnModel::onPushDeviceInfoChanged);
        connect(p, &PushSrv::sigPushAccreditDevices, this, &DeviceMgnModel::onPushAccreditDevices);
    }
    if (auto session = getModel<UserSessionModel>())
        connect(session.get(), &UserSessionModel::sigUserDidLogout, this, &DeviceMgnModel::onUserDidLogout);
    if (auto state = getModel<SystemStateModel>())
        connect(state.get(), &SystemStateModel::sigNetworkConnectivityChanged, this,
                &DeviceMgnModel::onNetworkConnectivityChanged);
    connect(m_checkTimer, &QTimer::timeout, this, &DeviceMgnModel::onCheckDevice);
    m_checkTimer->start();
}

void DeviceMgnModel::uninit()
{
    m_checkTimer->stop();
}

void DeviceMgnModel::setCheckInterval(int ms)
{
    m_checkTimer->setInterval(ms);
}

int DeviceMgnModel::checkInterval() const
{
    return m_checkTimer->interval();
}

// The answer is dropped, so callers of reload learn nothing of success or failure.
void DeviceMgnModel::reload()
{
    queryDevices([](ModelResult, DeviceMgn::GetDevices::Res) {});
}

// The expiry check run on each timer tick. stable_partition keeps the original order on both
// sides. With now = 1000 and expire times [900, 1500, 1000], the list becomes [1500, 1000] and
// [900] is dropped. A device expiring exactly now is kept, because only expire_time < now removes
// it.
void DeviceMgnModel::onCheckDevice()
{
    const uint64_t now = nowSeconds();
    const size_t before = m_devices.size();
    std::vector<CommonDataType::Device> expired;
    auto kept = std::stable_partition(m_devices.begin(), m_devices.end(),
                                      [now](const auto& d) { return !(d.expire_time < now); });
    // The expired records sit in the tail, so they are moved out before erase destroys them; the
    // loop below still needs their ids.
    std::move(kept, m_devices.end(), std::back_inserter(expired));
    m_devices.erase(kept, m_devices.end());
    for (const auto& d : expired) {
        LOG_INFO("device expired {}", d.id);
        Q_EMIT sigOneDeviceExpired(QString::fromStdString(d.id));
    }
    // The selection is cleared and a full update sent only when something left the list, not on
    // every tick.
    if (m_devices.size() < before) {
        clearSelection();
        Q_EMIT sigAllDeviceUpdated();
    }
    // Sent on every tick, even when nothing expired, so views can redraw their countdowns.
    Q_EMIT sigDeviceExpireCountdownTick();
}

// An unknown id logs a warning and answers false.
bool DeviceMgnModel::isDeviceExpiring(std::string id) const
{
    const auto* d = findById(id);
    if (!d) {
        LOG_WARN("non-exist id {}", id);
        return false;
    }
    if (isExpiring(*d, nowSeconds())) {
        LOG_INFO("expiring {}", id);
        return true;
    }
    return false;
}

// Expiring means 1 to 259199 seconds left. At now = 500: an expire_time of 600 leaves 100 (true);
// 500 leaves 0 (false); 400 wraps to 2^64 - 100 (false); 259700 leaves exactly 259200 (false).
bool DeviceMgnModel::isExpiring(const CommonDataType::Device& device, uint64_t now)
{
    // Unsigned: an expire time at or before now wraps to a huge value.
    const uint64_t remaining = device.expire_time - now;
    return remaining >= 1 && remaining < kExpiringSeconds;
}

// An empty field in the push means no news and leaves the stored value alone. A push for an
// unknown id is dropped with a warning. Any non-empty field counts as a change, even when it
// equals the stored value.
void DeviceMgnModel::onPushDeviceStatus(PushDataType::DeviceStatus st)
{
    auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d.id == st.id; });
    if (it == m_devices.end()) {
        LOG_WARN("onPushDeviceStatus of non-exist id {}", st.id);
        return;
    }
    bool changed = false;
    if (!st.container.empty()) {
        it->container = st.container;
        changed = true;
    }
    if (!st.container_status.empty()) {
        it->container_status = st.container_status;
        recomputeCanAccredit(*it);
        changed = true;
    }
    if (!st.last_op.empty()) {
        it->last_op = st.last_op;
        changed = true;
    }
    if (!st.op_code.empty()) {
        it->op_code = st.op_code;
        changed = true;
    }
    if (!changed)
        return;
    Q_EMIT sigOneDeviceUpdated(st.id);
    LOG_INFO("onPushDeviceStatus device id {}, container{}, status {}", st.id, st.container, st.container_status);
}

// A zero expire_time and an empty name mean the push did not carry them. Fields are compared
// first, so an identical push sends no update. An unknown id is dropped silently.
void DeviceMgnModel::onPushDeviceInfoChanged(PushDataType::DeviceInfoChanged dinfo)
{
    LOG_INFO("onPushDeviceInfoChanged: id={}, name={}, expire={}", dinfo.id, dinfo.name, dinfo.expire_time);
    auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d.id == dinfo.id; });
    if (it == m_devices.end())
        return;
    bool changed = false;
    if (dinfo.expire_time != 0 && dinfo.expire_time != it->expire_time) {
        it->expire_time = dinfo.expire_time;
        changed = true;
    }
    if (!dinfo.name.empty() && dinfo.name != it->name) {
        it->name = dinfo.name;
        changed = true;
    }
    // The proxy's state as pushed is newer than the list's: a window opened
    // later reads it from here. A record without a proxy says nothing of it.
    const auto& agent = dinfo.ip_agent;
    // A proxy that is disabled, has no IP and has a zero expiry is read as absent and leaves the
    // stored proxy as it is.
    const bool namesProxy = agent.enabled || !agent.ip.empty() || agent.expire_time != 0;
    if (namesProxy && (agent.enabled != it->ip_agent.enabled || agent.ip != it->ip_agent.ip
                       || agent.expire_time != it->ip_agent.expire_time)) {
        it->ip_agent.enabled = agent.enabled;
        it->ip_agent.ip = agent.ip;
        it->ip_agent.expire_time = agent.expire_time;
        changed = true;
    }
    // The two accreditation flags are plain booleans with no "not sent" value, so any difference
    // is applied as it comes.
    if (dinfo.is_accredit_device != it->is_accredit_device) {
        it->is_accredit_device = dinfo.is_accredit_device;
        recomputeCanAccredit(*it);
        changed = true;
    }
    if (dinfo.is_accredited_device != it->is_accredited_device) {
        it->is_accredited_device = dinfo.is_accredited_device;
        recomputeCanAccredit(*it);
        changed = true;
    }
    if (changed)
        Q_EMIT sigOneDeviceUpdated(dinfo.id);
}

// One unknown id is enough to reload the whole list, once. If every id is already listed, or the
// list is empty, nothing happens.
void DeviceMgnModel::onPushNewDevices(PushDataType::NewDevices devices)
{
    LOG_INFO("onPushNewDevices, new devices: {}", joined(devices.device_ids));
    for (const auto& id : devices.device_ids) {
        if (!findById(id)) {
            LOG_INFO("onPushNewDevices, devices contain unknown");
            reload();
            return;
        }
    }
}

// Every pushed id is announced as expired first, even ids the list does not hold. Then the first
// id found among the account's own devices triggers a full reload and ends the loop. Lent devices
// met before it have already been erased one by one.
void DeviceMgnModel::onPushDeviceExpired(PushDataType::DeviceExpired devices)
{
    LOG_INFO("onPushDeviceExpired expired devices: {}", joined(devices.device_ids));
    for (const auto& id : devices.device_ids)
        Q_EMIT sigOneDeviceExpired(QString::fromStdString(id));
    // The own ids are gathered before any erase, so erasing lent devices cannot change this set.
    std::unordered_set<std::string> own;
    for (const auto& d : ownDevices())
        own.insert(d.id);
    for (const auto& id : devices.device_ids) {
        if (own.count(id)) {
            reload();
            return;
        }
        auto it = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& d) { return d.id == id; });
        if (it == m_devices.end())
            continue;
        m_devices.erase(it);
        Q_EMIT sigAccreditedDeviceExpired(id);
    }
}

// An empty push returns before logging. The renewal dialog appears only when a notification model
// exists and the returned object is a QDialog. The log line is written either way.
void DeviceMgnModel::onPushDeviceExpiring(PushDataType::DeviceExpiring expiring)
{
    if (expiring.device_ids.empty())
        return;
    auto notify = getModel<UINotificationModel>();
    if (notify) {
        const QString content = tr("You have devices expired in %1 Days, data will be deleted after expiration, "
                                   "please renewal devices to avoid that")
                                    .arg(expiring.days_left);
        if (QDialog* dialog = UINotificationModel::asDialog(notify->showConfirmDialog(
                content.toStdString(), true, tr("Tips").toStdString(), tr("Renewal").toStdString(), "", false, true))) {
            // The lambda captures nothing. Using this as the connection's context drops the
            // connection if the model goes away before the dialog is accepted.
            connect(dialog, &QDialog::accepted, this, [] {
                ZorApplication* app = ZorApplication::instance();
                if (auto bus = app ? app->eventBus() : nullptr)
                    Q_EMIT bus->sigOnZorEvent(ZorEventDataType::ShowPurchasePage { kRenewalTab });
            });
        }
    }
    LOG_INFO("onPushDeviceExpiring expiring devices: {},day_left: {}", joined(expiring.device_ids),
             expiring.days_left);
}

// A paid order's payload is not merged; the whole list is reloaded.
void DeviceMgnModel::onPushOrderPaid()
{
    reload();
}

void DeviceMgnModel::onPushDeviceTransfer(PushDataType::DeviceTransfer)
{
    reload();
}

// The pushed records are ignored; the reload brings in the lent devices.
void DeviceMgnModel::onPushAccreditDevices(std::vector<PushDataType::DeviceInfoChanged>)
{
    reload();
}

// Only regaining the network reloads; losing it leaves the list as it is.
void DeviceMgnModel::onNetworkConnectivityChanged(bool connected)
{
    if (!connected)
        return;
    LOG_INFO("network reconnected, refresh list");
    reload();
}

// Clears every per-account cache. The device selection is not touched here; DeviceSelectionModel
// clears it through its own sign-out connection.
void DeviceMgnModel::onUserDidLogout()
{
    m_sceneTokens.clear();
    m_thumbFailures.clear();
    // Queries in flight still finish; they find no place to free and no device.
    m_thumbQueue.clear();
    m_devices.clear();
    // A reload still in flight belongs to the account that left: its answers
    // must not refill the list, and its callers must not wait for ever.
    if (!m_queryCallbacks.empty()) {
        ++m_queryGeneration;
        finishQuery(ModelResult(std::string("signed out")));
    }
}
