#include "FlashPhoneViewModel.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QDialog>
#include <QRegularExpression>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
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

bool matches(const std::string& value, const char* pattern)
{
    const QRegularExpression re(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)));
    return re.match(QString::fromStdString(value)).hasMatch();
}

// A name the user can read: printable, not blank, not overlong.
bool isPlainName(const std::string& value, int maxChars)
{
    const QString text = QString::fromStdString(value);
    if (text.trimmed().isEmpty() || text.size() > maxChars)
        return false;
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The rule each shown field must meet before its identity may be sent.
bool isValidField(const std::string& key, const std::string& v)
{
    if (key == "brand" || key == "device_model")
        return isPlainName(v, 64);
    if (key == "serial_num")
        return matches(v, "[A-Za-z0-9]{1,32}");
    if (key == "android_id")
        return matches(v, "[0-9A-Fa-f]{1,16}");
    if (key == "phone_num")
        return matches(v, "\\+?[0-9]{5,15}");
    if (key == "imei")
        return matches(v, "[0-9]{15}");
    if (key == "imsi")
        return matches(v, "[0-9]{6,15}");
    if (key == "iccid")
        return matches(v, "[0-9]{18,22}");
    if (key == "wifi") // an SSID is at most 32 bytes
        return v.size() <= 32 && isPlainName(v, 32);
    if (key == "wifimac")
        return matches(v, "[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}") && !matches(v, "00(:00){5}");
    return true;
}

QString captionOf(const char* caption)
{
    QString text = QCoreApplication::translate("FlashPhoneView", caption).trimmed();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))
        text.chop(1);
    return text;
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

std::vector<std::string> FlashPhoneViewModel::validate(const Info& info)
{
    std::vector<std::string> invalid;
    // Model ids are the server's positive keys; 0 means no identity was shown.
    if (info.model_id <= 0)
        invalid.emplace_back("model_id");
    for (const Field& f : fields()) {
        if (!isValidField(f.key, info.*f.member))
            invalid.emplace_back(f.key);
    }
    return invalid;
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
    const std::vector<std::string> invalid = validate(info);
    if (!invalid.empty()) {
        LOG_INFO("device model not saved, id={}, invalid fields={}", m_deviceId, invalid.size());
        // No identity (or one without its server key) has nothing to save.
        if (invalid.front() == "model_id") {
            toast(tr("There is no model configuration to save"));
            return;
        }
        QStringList names;
        for (const std::string& key : invalid) {
            for (const Field& f : fields()) {
                if (key == f.key)
                    names << captionOf(f.caption);
            }
        }
        toast(tr("Cannot save the model configuration, invalid: %1").arg(names.join(QStringLiteral(", "))));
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
