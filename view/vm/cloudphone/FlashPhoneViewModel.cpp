#include "FlashPhoneViewModel.h"

#include <utility>

#include <QCoreApplication>
#include <QDialog>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "ConfirmDialog.h"
#include "DeviceMgnModel.h"
#include "Log.h"
#include "UINotificationModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"

namespace {

using Info = CommonDataType::DeviceModelInfo;

void toast(const QString& text)
{
    if (auto notification = getModel<UINotificationModel>())
        notification->showToast(text.toStdString(), false);
}

}

FlashPhoneViewModel::FlashPhoneViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

const std::vector<FlashPhoneViewModel::Field>& FlashPhoneViewModel::fields()
{
    static const std::vector<Field> table {
        { "brand", QT_TRANSLATE_NOOP("FlashPhoneView", "Brand:"), &Info::brand },
        { "device_model", QT_TRANSLATE_NOOP("FlashPhoneView", "Device Model:"), &Info::device_model },
        { "serial_num", QT_TRANSLATE_NOOP("FlashPhoneView", "Serial Num:"), &Info::serial_num },
        { "android_id", QT_TRANSLATE_NOOP("FlashPhoneView", "Android Id:"), &Info::android_id },
        { "phone_num", QT_TRANSLATE_NOOP("FlashPhoneView", "Phone Num:"), &Info::phone_num },
        { "imei", QT_TRANSLATE_NOOP("FlashPhoneView", "IMEI:"), &Info::imei },
        { "imsi", QT_TRANSLATE_NOOP("FlashPhoneView", "IMSI:"), &Info::imsi },
        { "iccid", QT_TRANSLATE_NOOP("FlashPhoneView", "ICCID:"), &Info::iccid },
        { "wifi", QT_TRANSLATE_NOOP("FlashPhoneView", "WIFI:"), &Info::wifi },
        { "wifimac", QT_TRANSLATE_NOOP("FlashPhoneView", "WIFI MAC:"), &Info::wifimac },
    };
    return table;
}

void FlashPhoneViewModel::init(OpenParams params)
{
    const auto it = params.find("device_id");
    m_deviceId = it == params.end() ? std::string() : it->second;
    if (!m_deviceId.empty())
        getDeviceModel(false);
}

void FlashPhoneViewModel::setDeviceId(std::string deviceId)
{
    m_deviceId = std::move(deviceId);
    getDeviceModel(false);
}

void FlashPhoneViewModel::getDeviceModel(bool refresh)
{
    auto devices = getModel<DeviceMgnModel>();
    if (!devices || m_deviceId.empty())
        return;
    const quint64 serial = ++m_loadSerial;
    const std::string deviceId = m_deviceId;
    devices->deviceModelInfo(
        { deviceId, refresh },
        weakCallback(shared_from_this(), [this, serial, deviceId, refresh](ModelResult result,
                                                                           DeviceMgn::DeviceModelInfo::Res res) {
            // An answer for a device the window has left is of no use.
            if (deviceId != m_deviceId)
                return;
            if (!result.success) {
                LOG_INFO("device model load failed, id={}, refresh={}, code={}", deviceId, refresh, result.code);
                if (serial == m_loadSerial)
                    toast(QString::fromStdString(result.message));
                return;
            }
            if (!refresh)
                m_kept = res.info;
            // A later request (another load or a random change) owns the labels.
            if (serial == m_loadSerial)
                m_delegate->showDeviceModel(res.info);
        }));
}

void FlashPhoneViewModel::saveDeviceModel(const Info& info)
{
    // The fields are the server's to judge; only an identity the server never
    // gave (no model id yet) has nothing to save.
    if (info.model_id <= 0) {
        LOG_INFO("device model not saved, id={}, no model id", m_deviceId);
        toast(tr("There is no model configuration to save"));
        return;
    }
    auto notification = getModel<UINotificationModel>();
    if (!notification)
        return;
    QDialog* dialog = notification->showConfirmDialog(
        tr("To save the model configuration, the device needs to be automatically restarted").toStdString(), true,
        std::string(), std::string(), std::string(), false, true);
    if (!dialog)
        return;
    // The identity as it was when the user was asked is what gets saved.
    std::weak_ptr<FlashPhoneViewModel> weak = shared_from_this();
    connect(dialog, &QDialog::accepted, this, [weak, info] {
        if (auto self = weak.lock())
            self->sendSave(info);
    });
}

void FlashPhoneViewModel::sendSave(const Info& info)
{
    auto devices = getModel<DeviceMgnModel>();
    if (!devices || m_deviceId.empty())
        return;
    const std::string deviceId = m_deviceId;
    devices->saveDeviceModel(
        { deviceId, info.model_id },
        weakCallback(shared_from_this(), [this, deviceId, info](ModelResult result, DeviceMgn::SaveDeviceModel::Res) {
            if (!result.success) {
                // The shown identity stays, so the user can try again.
                LOG_INFO("device model save failed, id={}, code={}", deviceId, result.code);
                toast(QString::fromStdString(result.message));
                return;
            }
            if (auto behavior = getModel<BehaviorModel>())
                behavior->OnBehavior("model_modified_successfully", nlohmann::json());
            // The saved identity is now the stored one: closing the editor
            // must not bring the old one back.
            if (deviceId == m_deviceId)
                m_kept = info;
            toast(tr("Save Success"));
        }));
}

void FlashPhoneViewModel::restoreDeviceModel()
{
    m_delegate->showDeviceModel(m_kept);
}
