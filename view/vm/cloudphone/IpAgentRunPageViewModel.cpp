#include "IpAgentRunPageViewModel.h"

#include <utility>

#include <QDialog>

#include "ConfirmDialog.h"
#include "DeviceMgnModel.h"
#include "IPProxyModel.h"
#include "Log.h"
#include "UINotificationModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"
#include "utils.h"

IpAgentRunPageViewModel::IpAgentRunPageViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void IpAgentRunPageViewModel::init(OpenParams params)
{
    const auto it = params.find("id");
    m_deviceId = it == params.end() ? std::string() : it->second;
    connectModel();
}

void IpAgentRunPageViewModel::connectModel()
{
    getDeviceDetails();
    if (auto model = getModel<IPProxyModel>())
        connect(model.get(), &IPProxyModel::sigIpProxyChanged, this, &IpAgentRunPageViewModel::onIpProxyChanged);
}

void IpAgentRunPageViewModel::getDeviceDetails()
{
    auto model = getModel<IPProxyModel>();
    if (!model || m_deviceId.empty())
        return;
    const quint64 serial = m_stateSerial;
    model->queryDeviceDetails(
        m_deviceId, weakCallback(shared_from_this(), [this, serial](ModelResult result, IPProxy::DeviceDetails::Res res) {
            if (!result.success) {
                showError(result.message);
                return;
            }
            if (serial != m_stateSerial) {
                LOG_INFO("device details older than the proxy state, id={}", m_deviceId);
                return;
            }
            // The page shows these at its next opening.
            m_enabled = res.ip_agent.enabled;
            m_expireTime = res.ip_agent.expire_time;
            m_ip = res.ip_agent.ip;
        }));
}

void IpAgentRunPageViewModel::openIpProxy()
{
    operate(IPProxy::kSwitchOn);
}

void IpAgentRunPageViewModel::stopIpProxy()
{
    operate(IPProxy::kSwitchOff);
}

void IpAgentRunPageViewModel::changeIpAddress()
{
    operate(IPProxy::kChangeIp);
}

void IpAgentRunPageViewModel::operate(const char* opType)
{
    auto model = getModel<IPProxyModel>();
    if (!model || m_deviceId.empty())
        return;
    const std::string op = opType;
    // The page acts on its own device only: no further devices.
    model->operateIpAgent(
        { m_deviceId, op, {} },
        weakCallback(shared_from_this(), [this, op](ModelResult result, IPProxy::Operation::Res res) {
            if (!result.success) {
                showError(result.message);
                return;
            }
            ++m_stateSerial;
            m_enabled = res.enabled;
            if (op == IPProxy::kSwitchOn) {
                m_delegate->onIpProxyEnabled(m_enabled);
                m_delegate->updateRemainingTime();
            } else if (op == IPProxy::kSwitchOff) {
                m_delegate->onIpProxyDisabled(!m_enabled);
            } else {
                m_ip = res.ip;
                if (auto notification = getModel<UINotificationModel>())
                    notification->showToast(tr("Your IP proxy has been changed").toStdString(), false);
                m_delegate->updateCurrentIp(currentIp());
                m_delegate->updateRemainingTime();
            }
        }));
}

void IpAgentRunPageViewModel::showError(const std::string& message)
{
    LOG_INFO("query detail fail, close CloudPhone view, id={}", m_deviceId);
    auto notification = getModel<UINotificationModel>();
    if (!notification)
        return;
    QDialog* dialog = notification->showConfirmDialog(message, false, tr("Error").toStdString(), std::string(),
                                                      std::string(), false, true);
    if (!dialog)
        return;
    // Closing the page also puts a switch the user moved back where it was
    // at its next opening.
    std::weak_ptr<IpAgentRunPageViewModel> weak = shared_from_this();
    connect(dialog, &QDialog::accepted, this, [weak] {
        if (auto self = weak.lock())
            self->m_delegate->closeView();
    });
}

QString IpAgentRunPageViewModel::currentIp() const
{
    return QString::fromStdString(m_ip);
}

QString IpAgentRunPageViewModel::remainingTimeText() const
{
    return Util::durationText(m_expireTime);
}

bool IpAgentRunPageViewModel::isAccreditedDevice() const
{
    auto devices = getModel<DeviceMgnModel>();
    return devices && devices->isAccreditedDevice(m_deviceId);
}

void IpAgentRunPageViewModel::onIpProxyChanged(std::string deviceId, PushDataType::IpAgent agent)
{
    if (deviceId != m_deviceId)
        return;
    ++m_stateSerial;
    m_enabled = agent.enabled;
    m_ip = agent.ip;
    m_expireTime = agent.expire_time;
    if (m_enabled)
        m_delegate->onIpProxyEnabled(true);
    else
        m_delegate->onIpProxyDisabled(true);
    m_delegate->updateCurrentIp(currentIp());
    m_delegate->updateRemainingTime();
}
