/*
 * Drives the IP-proxy operation window. init follows the same device signals as the picker plus
 * pushed proxy changes, then fills the list, each row rebuilt from the device model. Open, stop
 * and change-IP check the checked devices, keep those with a current rental and a running
 * container, and send one operation naming the first kept device as main. A failure shows an error
 * dialog; a success reloads devices, and change-IP also shows a toast.
 */
#include "IpAgentOpViewModel.h"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "ConfirmDialog.h"
#include "DeviceGroupModel.h"
#include "DeviceMgnModel.h"
#include "DeviceSelectionModel.h"
#include "IpAgentDeviceSignals.h"
#include "IPProxyModel.h"
#include "Log.h"
#include "UINotificationModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"
#include "utils.h"

namespace {

bool purchased(const CommonDataType::Device& d)
{
    // Both expiries must be set; zero in either counts as never bought.
    return d.expire_time != 0 && d.ip_agent.expire_time != 0;
}

// The rental's expiry decides; the proxy's own expiry only has to be set. A
// proxy that lapsed on a current rental goes to the server, which answers it.
bool expired(const CommonDataType::Device& d)
{
    // A rental ending exactly now is neither expired nor valid: with expire_time 100 and now 100,
    // both comparisons fail.
    return purchased(d) && d.expire_time < static_cast<uint64_t>(IPProxy::nowSeconds());
}

bool valid(const CommonDataType::Device& d)
{
    return purchased(d) && static_cast<uint64_t>(IPProxy::nowSeconds()) < d.expire_time;
}

bool running(const CommonDataType::Device& d)
{
    // Only the exact status text "running" counts.
    return d.container_status == "running";
}

}

IpAgentOpViewModel::IpAgentOpViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

IpAgentOpViewModel::~IpAgentOpViewModel() = default;

void IpAgentOpViewModel::init(OpenParams)
{
    connectDeviceModels(this);
    if (auto proxy = getModel<IPProxyModel>())
        connect(proxy.get(), &IPProxyModel::sigIpProxyChanged, this, &IpAgentOpViewModel::onIpProxyChanged);
    // Fills the window now instead of waiting for the first signal.
    onAllDeviceUpdated();
}

IpAgentOpDeviceInfo IpAgentOpViewModel::deviceInfo(const CommonDataType::Device& d)
{
    IpAgentOpDeviceInfo info;
    info.id = QString::fromStdString(d.id);
    // Whatever the device stores as its color is written after a '#'.
    info.color = QString::fromStdString(fmt::format("#{}", d.color));
    info.name = QString::fromStdString(d.name);
    info.remainingTime = Util::durationText(static_cast<int64_t>(d.expire_time));
    info.groupId = d.group_id;
    info.icon = d.icon;
    info.rechargeTypeIcon = d.recharge_type_icon;
    info.proxyEnabled = d.ip_agent.enabled;
    info.proxyExpire = d.ip_agent.expire_time;
    info.proxyIp = d.ip_agent.ip;
    return info;
}

CommonDataType::Device IpAgentOpViewModel::device(const std::string& id) const
{
    // The device model keeps the pushed proxy states too.
    auto devices = getModel<DeviceMgnModel>();
    return devices ? devices->deviceById(id) : CommonDataType::Device {};
}

std::vector<IpAgentOpDeviceInfo> IpAgentOpViewModel::ownDeviceInfos() const
{
    std::vector<IpAgentOpDeviceInfo> out;
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return out;
    for (const auto& d : devices->ownDevices())
        out.push_back(deviceInfo(device(d.id)));
    return out;
}

void IpAgentOpViewModel::showError(const QString& content)
{
    if (auto n = getModel<UINotificationModel>())
        n->showConfirmDialog(content.toStdString(), false, tr("Error").toStdString(), "", "", false, true);
}

std::vector<std::string> IpAgentOpViewModel::eligible(const std::vector<std::string>& deviceIds) const
{
    std::vector<std::string> out;
    for (const auto& id : deviceIds) {
        const auto d = device(id);
        // Input order is kept: [a, b, c] with b stopped gives [a, c].
        if (valid(d) && running(d))
            out.push_back(id);
    }
    return out;
}

bool IpAgentOpViewModel::refuseNotRunning(const std::vector<std::string>& deviceIds)
{
    // Only a single-device request gets this refusal. With several devices, stopped ones are
    // dropped quietly by eligible.
    if (deviceIds.size() != 1 || running(device(deviceIds.front())))
        return false;
    auto devices = getModel<DeviceMgnModel>();
    // Without the device model the tip is empty, yet it is still logged and shown.
    const std::string tip = devices ? devices->ipProxyStatusTip(deviceIds.front()) : std::string();
    LOG_WARN("{}", tip);
    showError(QString::fromStdString(tip));
    return true;
}

void IpAgentOpViewModel::openIpProxy(std::vector<std::string> deviceIds)
{
    if (deviceIds.empty())
        return;
    // For one device, the checks run in order: not purchased, expired, not running, each with its
    // own message. A rental ending exactly now passes them all and then fails in eligible with the
    // generic message.
    if (deviceIds.size() == 1) {
        const auto d = device(deviceIds.front());
        if (!purchased(d)) {
            LOG_WARN("The current device has not purchased IP proxy. Please purchase and try again");
            showError(tr("The current device has not purchased IP proxy. Please purchase and try again"));
            return;
        }
        if (expired(d)) {
            LOG_WARN("The IP proxy for this device has expired. Please purchase again.");
            showError(tr("The IP proxy for this device has expired. Please purchase again."));
            return;
        }
        if (refuseNotRunning(deviceIds))
            return;
    }
    // With several devices, ineligible ones are dropped quietly; the error appears only when none
    // are left.
    auto ids = eligible(deviceIds);
    if (ids.empty()) {
        LOG_WARN("Failed to start IP proxy. Please try again later.");
        showError(tr("Failed to start IP proxy. Please try again later."));
        return;
    }
    send(deviceIds, std::move(ids), IPProxy::kSwitchOn);
}

void IpAgentOpViewModel::stopIpProxy(std::vector<std::string> deviceIds)
{
    operate(std::move(deviceIds), IPProxy::kSwitchOff, tr("Failed to stop IP proxy. Please try again later."));
}

void IpAgentOpViewModel::changeIpAddress(std::vector<std::string> deviceIds)
{
    operate(std::move(deviceIds), IPProxy::kChangeIp, tr("Failed to change IP address. Please try again later."));
}

void IpAgentOpViewModel::operate(std::vector<std::string> deviceIds, const char* opType, const QString& nothingLeftText)
{
    // Stop and change-IP skip the purchase and expiry messages; a device that is not valid just
    // ends in nothingLeftText.
    if (deviceIds.empty() || refuseNotRunning(deviceIds))
        return;
    auto ids = eligible(deviceIds);
    if (ids.empty()) {
        LOG_WARN("{}", nothingLeftText.toStdString());
        showError(nothingLeftText);
        return;
    }
    send(deviceIds, std::move(ids), opType);
}

void IpAgentOpViewModel::send(const std::vector<std::string>& requested, std::vector<std::string> ids,
                              const std::string& opType)
{
    auto proxy = getModel<IPProxyModel>();
    if (!proxy)
        return;
    IPProxy::Operation::Param param;
    // Both callers return earlier when ids is empty, so front() has an element; the first eligible
    // device becomes the main one.
    param.main_device_id = ids.front();
    param.op_type = opType;
    param.device_ids = std::move(ids);
    const std::string firstRequested = requested.front();
    proxy->operateIpAgent(
        std::move(param),
        weakCallback(shared_from_this(), [opType, firstRequested](ModelResult result, IPProxy::Operation::Res) {
            if (!result.success) {
                LOG_INFO("agent operation: {} fail, close CloudPhone view, id={}", opType, firstRequested);
                showError(QString::fromStdString(result.message));
                return;
            }
            // Only change-IP gets a success toast; open and stop show their result through the
            // reloaded list.
            if (opType == IPProxy::kChangeIp) {
                if (auto n = getModel<UINotificationModel>())
                    n->showToast(tr("Your IP proxy has been changed").toStdString(), false);
            }
            // The reload's answer is ignored here; the window hears of changes through the signals
            // connected in init.
            if (auto devices = getModel<DeviceMgnModel>())
                devices->queryDevices([](ModelResult, DeviceMgn::GetDevices::Res) { });
        }));
}

void IpAgentOpViewModel::onAllDeviceUpdated()
{
    auto groups = getModel<DeviceGroupModel>();
    m_delegate->setDeviceList(ownDeviceInfos(),
                              groups ? groups->deviceGroupsExceptAccredit() : std::vector<CommonDataType::DeviceGroup> {});
}

void IpAgentOpViewModel::onOneDeviceUpdated(std::string id)
{
    const auto d = device(id);
    if (!d.id.empty())
        m_delegate->updateDevice(deviceInfo(d));
}

void IpAgentOpViewModel::onIpProxyChanged(std::string deviceId, PushDataType::IpAgent)
{
    // The device model takes the push as well and tells its change; a record
    // that names no proxy leaves the proxy as it was.
    const auto d = device(deviceId);
    // Unknown ids and accredited devices are skipped.
    if (d.id.empty() || d.is_accredited_device)
        return; // not one of the devices this window lists
    m_delegate->updateDevice(deviceInfo(d));
}

void IpAgentOpViewModel::onDeviceTick()
{
    m_delegate->updateDeviceTimes(ownDeviceInfos());
}

void IpAgentOpViewModel::onGroupFilterChange(std::string groupId, bool)
{
    // The checked flag is dropped; the view gets only the group id.
    m_delegate->setGroupFilter(std::move(groupId));
}

void IpAgentOpViewModel::onDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected)
{
    m_delegate->setSelectedDevices(std::move(deviceIds), selected);
}
