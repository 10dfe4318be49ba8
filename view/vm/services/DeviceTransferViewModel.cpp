/*
 * Backs the device transfer window in two steps. precheckTransfer checks the form and, once the
 * server's pre-check passes, keeps the receiver's phone and device ids and shows the verification
 * step. transfer then sends those kept values with the SMS code. Captcha requests go through the
 * shared DeviceService helper, and m_records numbers the history requests so that only the newest
 * answer is shown. The device list is refilled whenever the device model reports a change or an
 * expiry tick.
 */
#include "DeviceTransferViewModel.h"

#include <utility>

#include "CommonKeys.h"
#include "DeviceMgnModel.h"
#include "Log.h"
#include "UserSessionModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"

using DeviceService::toastFailure;

DeviceTransferViewModel::DeviceTransferViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void DeviceTransferViewModel::init(OpenParams)
{
    connectModel();
}

void DeviceTransferViewModel::connectModel()
{
    // The device list is shown once here; the connections below only keep it current afterwards.
    queryRule();
    refreshOwnDevices();
    if (auto session = getModel<UserSessionModel>())
        m_delegate->setOwnPhone(QString::fromStdString(session->userInfo().phone));
    if (auto devices = getModel<DeviceMgnModel>()) {
        connect(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated, this, &DeviceTransferViewModel::refreshOwnDevices);
        connect(devices.get(), &DeviceMgnModel::sigDeviceExpireCountdownTick, this,
                &DeviceTransferViewModel::refreshOwnDevices);
    }
}

void DeviceTransferViewModel::queryRule()
{
    DeviceService::fetchRuleText(weak_from_this(), CommonKeys::kDeviceTransfer, CommonKeys::kIntroduction,
                                 [this](const QString& text) { m_delegate->setRuleText(text); });
}

void DeviceTransferViewModel::refreshOwnDevices()
{
    if (auto devices = getModel<DeviceMgnModel>())
        m_delegate->showTransferableDevices(devices->ownDevices());
}

void DeviceTransferViewModel::precheckTransfer(std::string phone, std::vector<std::string> deviceIds)
{
    // The device check comes first, so when both fields are empty the toast asks for a device.
    if (deviceIds.empty()) {
        toastFailure(tr("Please select at least one device").toStdString());
        return;
    }
    if (phone.empty()) {
        toastFailure(tr("Please enter a valid phone number").toStdString());
        return;
    }
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    LOG_INFO("device transfer pre-check, {} devices", deviceIds.size());
    // phone and deviceIds are copied here and again into the callback, which stores them only when
    // the pre-check passes; a failed pre-check leaves the previous pair in place.
    DeviceMgn::DeviceTransferCheck::Param param { phone, deviceIds };
    devices->deviceTransferCheck(
        std::move(param),
        weakCallback(shared_from_this(), [this, phone, deviceIds](ModelResult result, DeviceMgn::DeviceTransferCheck::Res) {
            if (!result.success) {
                toastFailure(result.message);
                return;
            }
            m_checkedPhone = phone;
            m_checkedIds = deviceIds;
            m_delegate->showVerification();
        }));
}

void DeviceTransferViewModel::transfer(std::string captcha)
{
    if (captcha.empty()) {
        toastFailure(tr("Please input sms code").toStdString());
        return;
    }
    // This stays empty until a pre-check has passed, so transfer cannot run without one.
    if (m_checkedIds.empty()) {
        toastFailure(tr("Please select at least one device").toStdString());
        return;
    }
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    LOG_INFO("device transfer, {} devices", m_checkedIds.size());
    DeviceMgn::DeviceTransfer::Param param { m_checkedPhone, m_checkedIds, std::move(captcha) };
    devices->deviceTransfer(
        std::move(param), weakCallback(shared_from_this(), [this](ModelResult result, DeviceMgn::DeviceTransfer::Res) {
            if (!result.success) {
                toastFailure(result.message);
                return;
            }
            // The dialog gets this as its context, and finishing the transfer waits until the user
            // accepts it.
            DeviceService::showSuccessDialog(
                this, tr("The transfer was successful, you can check the details in the transfer history"),
                [this] { m_delegate->finishTransfer(); });
        }));
}

void DeviceTransferViewModel::sendCaptcha(std::string ownPhone)
{
    // The getter hands back the stored delegate pointer rather than capturing this.
    Delegate* delegate = m_delegate;
    DeviceService::requestSmsCaptcha(weak_from_this(), [delegate]() -> SmsCaptchaDelegate* { return delegate; },
                                     std::move(ownPhone));
}

void DeviceTransferViewModel::queryTransferRecords(int page)
{
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    // The serial is taken only after the model is found, so a missing model does not make an
    // earlier request stale. Example: page 0 gets serial 1 and page 1 gets serial 2; if page 0's
    // answer arrives last, isCurrent(1) is false and that answer is dropped.
    const int serial = m_records.next();
    DeviceMgn::DeviceTransferRecords::Param param { page, DeviceService::kPageSize };
    devices->deviceTransferRecords(
        param, weakCallback(shared_from_this(),
                            [this, page, serial](ModelResult result, DeviceMgn::DeviceTransferRecords::Res res) {
                                if (!m_records.isCurrent(serial))
                                    return;
                                if (!result.success) {
                                    toastFailure(result.message);
                                    return;
                                }
                                m_delegate->showTransferRecords(page, res.transfers);
                            }));
}
