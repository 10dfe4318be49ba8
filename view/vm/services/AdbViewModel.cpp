/*
 * Connects the ADB window to the ADB model. Start and stop go to the model, and the model's state,
 * error and per-device signals become delegate calls. On connecting, the window is set from the
 * model's current state, replaying the device outcomes gathered so far. A refused start re-reads
 * that state instead of assuming idle. Also supplies the intro text from the customize settings
 * and an HTML notice of lent devices, with names isolated and escaped.
 */
#include "AdbViewModel.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "AdbModel.h"
#include "BehaviorModel.h"
#include "BidiText.h"
#include "CommonKeys.h"
#include "CustomizeSettingsModel.h"
#include "DeviceMgnModel.h"
#include "Log.h"
#include "UINotificationModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"

namespace {
// Toasts with the failure look; does nothing when there is no notification model.
void showFailure(const std::string& text)
{
    if (auto notifications = getModel<UINotificationModel>())
        notifications->showToast(text, false);
}
}

AdbViewModel::AdbViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

AdbViewModel::~AdbViewModel() = default;

void AdbViewModel::init(OpenParams)
{
    connectModel();
    // Records an event for opening the window, with an empty payload.
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(CommonKeys::kAdbClick, nlohmann::json());
}

void AdbViewModel::connectModel()
{
    auto model = getModel<AdbModel>();
    if (!model)
        return;
    // Signals are connected before the state is read, so a change arriving just after the snapshot
    // still reaches the window.
    connect(model.get(), &AdbModel::sigAdbStateChanged, this, &AdbViewModel::onAdbStateChanged);
    connect(model.get(), &AdbModel::sigAdbStartError, this, &AdbViewModel::onAdbStartError);
    // The slot takes the first two of the signal's arguments.
    connect(model.get(), &AdbModel::sigAdbDeviceResult, this, &AdbViewModel::onAdbDeviceResult);
    queryIntroText();
    showModelState(*model);
}

void AdbViewModel::showModelState(const AdbModel& model)
{
    if (model.isDebugging()) {
        m_delegate->onDebuggingStarted();
        // Runs after onDebuggingStarted, so the window is already in its debugging state when each
        // stored outcome is replayed in the model's order.
        for (auto& [success, deviceName] : model.deviceResults())
            m_delegate->onDeviceResult(success, std::move(deviceName));
    } else {
        m_delegate->onDebuggingStopped();
    }
}

void AdbViewModel::queryIntroText()
{
    auto settings = getModel<CustomizeSettingsModel>();
    if (!settings)
        return;
    settings->getConfig({ CommonKeys::kAdb, CommonKeys::kText },
                        weakCallback(shared_from_this(), [this](ModelResult result, CustomizeSettings::GetConfig::Res res) {
                            // Only a successful lookup sets the intro text; a failure leaves the
                            // window as it is.
                            if (result.success)
                                m_delegate->setIntroText(std::move(res.value));
                        }));
}

void AdbViewModel::startDebugging()
{
    auto model = getModel<AdbModel>();
    // Without the model nothing can start, so the window returns to stopped at once.
    if (!model) {
        m_delegate->onDebuggingStopped();
        return;
    }
    model->startDebugging({}, weakCallback(shared_from_this(), [this](ModelResult result, Adb::StartDebugging::Res) {
                              // A successful answer needs no action here; only a refusal is
                              // handled.
                              if (result.success)
                                  return;
                              LOG_WARN("adb start refused, code={}", result.code);
                              showFailure(result.message);
                              // A refused start can meet a session that runs
                              // (started before, or by a start from an
                              // earlier window): the window shows that one.
                              if (auto current = getModel<AdbModel>())
                                  showModelState(*current);
                              else
                                  m_delegate->onDebuggingStopped();
                          }));
}

void AdbViewModel::stopDebugging()
{
    // Without a model there is no session to stop, so the window is set to stopped directly.
    if (auto model = getModel<AdbModel>())
        model->stopDebugging();
    else
        m_delegate->onDebuggingStopped();
}

QString AdbViewModel::richTextName(const std::string& name)
{
    // Isolating comes before escaping; the isolate characters are not HTML-special, so escaping
    // keeps them and covers the whole name.
    return Util::bidiIsolated(QString::fromStdString(name)).toHtmlEscaped();
}

std::string AdbViewModel::authorizedDevicesNotice() const
{
    auto devices = getModel<DeviceMgnModel>();
    // No model gives an empty notice.
    if (!devices)
        return {};
    QString out;
    for (const CommonDataType::Device& d : devices->accreditedDevices()) {
        out += tr("%1 is an authorized device and does not currently support ADB")
                   .arg(richTextName(d.name));
        out += "<br>";
    }
    return out.toStdString();
}

void AdbViewModel::onAdbStateChanged(bool enabled)
{
    if (enabled)
        m_delegate->onDebuggingStarted();
    else
        m_delegate->onDebuggingStopped();
}

void AdbViewModel::onAdbStartError(std::string msg)
{
    // The model's message follows the translated prefix directly, with no separator added.
    showFailure((tr("start Adb fail.") + QString::fromStdString(msg)).toStdString());
}

void AdbViewModel::onAdbDeviceResult(bool success, std::string deviceName)
{
    m_delegate->onDeviceResult(success, std::move(deviceName));
}
