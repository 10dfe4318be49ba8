// Operations on one device, the camera rule and the stream-error rule.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>
#include <QString>

#include "CommonRequest.h"
#include "CustomizeSettingsModel.h"
#include "DeviceMgnModel.h"
#include "Log.h"
#include "ModelAsync.h"
#include "OpenParams.h"
#include "UINotificationModel.h"
#include "UserSessionModel.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"
#include "http.h"

namespace {

// The code the status table gives the server word "idled"; recovery is allowed only from that
// code, so the two values must stay equal.
constexpr int kIdled = 8;

// A refusal decided before any request: answered on the next turn of the
// event loop, never inside the call that asked.
template <class Res>
void refuse(ModelCallback<Res> callback, ModelResult result)
{
    // With no callback there is no one to tell, so nothing is queued.
    if (!callback)
        return;
    // The callback and result are moved into the deferred task, and the caller gets the refusal
    // together with an empty, default-built Res.
    runOnMain([callback = std::move(callback), result = std::move(result)] { callback(result, Res {}); });
}

// The stream-error threshold: the setting as a base-10 integer, 0 when it
// does not read as one.
int parseThreshold(const std::string& value)
{
    bool ok = false;
    // Base 10 is fixed, so "010" reads as 10 rather than octal. "abc" gives 0, and with a
    // threshold of 0 the very first failing report already exceeds it in showStreamErrorDialog.
    const int n = QString::fromStdString(value).toInt(&ok, 10);
    return ok ? n : 0;
}

// Reboot and restore: only a running device is asked to; any other status
// (an unknown id counts as abnormal) is refused with its tip.
template <class Res>
void sendIfRunning(const DeviceMgnModel::StatusCheck& check, std::string id, ModelCallback<Res> callback,
                   void (DeviceRequests::*send)(std::vector<std::string>, std::function<void(const DeviceOpResp&)>))
{
    // check.second is true for every status except running, including the abnormal code that an
    // unknown id gets. check.first is the status tip from checkDeviceStatus, and it becomes the
    // refusal's ModelResult.
    if (check.second) {
        refuse<Res>(std::move(callback), ModelResult(check.first));
        return;
    }
    (CommonRequest().*send)({ std::move(id) }, ModelAsync::reply<Res, DeviceOpResp>(std::move(callback)));
}

}

void DeviceMgnModel::rebootDevice(std::string id, ModelCallback<DeviceMgn::RebootDevice::Res> callback)
{
    // The status is read while id is still intact, because sendIfRunning takes id by move
    // afterwards.
    const StatusCheck check = checkDeviceStatus(id);
    sendIfRunning(check, std::move(id), std::move(callback), &DeviceRequests::deviceReboot);
}

void DeviceMgnModel::restoreDevice(std::string id, ModelCallback<DeviceMgn::RestoreDevice::Res> callback)
{
    const StatusCheck check = checkDeviceStatus(id);
    sendIfRunning(check, std::move(id), std::move(callback), &DeviceRequests::deviceRestore);
}

void DeviceMgnModel::recoverDevice(std::string id, ModelCallback<DeviceMgn::RecoverDevice::Res> callback)
{
    using Res = DeviceMgn::RecoverDevice::Res;
    // Recovery is the only operation here that needs an idled device instead of a running one. An
    // unknown id reads as abnormal (10) and is refused too, with a default ModelResult that
    // carries no tip.
    if (deviceStatus(id) != kIdled) {
        refuse<Res>(std::move(callback), ModelResult());
        return;
    }
    CommonRequest().deviceRecover({ std::move(id) }, ModelAsync::reply<Res, DeviceOpResp>(std::move(callback)));
}

void DeviceMgnModel::openDeviceRoot(DeviceMgn::OpenDeviceRoot::Param param,
                                    ModelCallback<DeviceMgn::OpenDeviceRoot::Res> callback)
{
    using Res = DeviceMgn::OpenDeviceRoot::Res;
    // No status check is made here, unlike reboot and restore, so the request goes out whatever
    // state the device is in.
    CommonRequest().deviceRoot({ std::move(param.id) }, param.open,
                               ModelAsync::reply<Res, DeviceOpResp>(std::move(callback)));
}

void DeviceMgnModel::setDeviceQuality(DeviceMgn::SetDeviceQuality::Param param,
                                      ModelCallback<DeviceMgn::SetDeviceQuality::Res> callback)
{
    using Res = DeviceMgn::SetDeviceQuality::Res;
    // The quality string is passed through unchecked; the server decides whether it is valid.
    CommonRequest().deviceOpSwitchStream(std::move(param.id), std::move(param.quality),
                                         ModelAsync::reply<Res, DeviceOpResp>(std::move(callback)));
}

void DeviceMgnModel::deviceDetails(std::string id, ModelCallback<DeviceMgn::DeviceDetails::Res> callback)
{
    using Res = DeviceMgn::DeviceDetails::Res;
    // The second lambda copies the response body into res.details. The operations above omit it,
    // so their callers get an empty Res.
    CommonRequest().deviceDetails(
        std::move(id), ModelAsync::reply<Res, DeviceDetailsResp>(
                           std::move(callback), [](const DeviceDetailsResp& resp, Res& res) { res.details = resp.body; }));
}

void DeviceMgnModel::deviceModelInfo(DeviceMgn::DeviceModelInfo::Param param,
                                     ModelCallback<DeviceMgn::DeviceModelInfo::Res> callback)
{
    using Res = DeviceMgn::DeviceModelInfo::Res;
    // refresh is passed straight through to the request.
    CommonRequest().getDeviceModelInfo(
        std::move(param.id), param.refresh,
        ModelAsync::reply<Res, GetDeviceModelInfoResp>(
            std::move(callback), [](const GetDeviceModelInfoResp& resp, Res& res) { res.info = resp.body; }));
}

void DeviceMgnModel::saveDeviceModel(DeviceMgn::SaveDeviceModel::Param param,
                                     ModelCallback<DeviceMgn::SaveDeviceModel::Res> callback)
{
    using Res = DeviceMgn::SaveDeviceModel::Res;
    CommonRequest().saveDeviceModelInfo(std::move(param.id), param.modelId,
                                        ModelAsync::reply<Res, SaveDeviceModelInfoResp>(std::move(callback)));
}

bool DeviceMgnModel::takeCameraOwnership(std::string id)
{
    // The take succeeds when nobody holds the camera or when the holder asks again. An empty id
    // never blocks anyone and can itself take a free camera.
    if (!m_cameraOwner.empty() && m_cameraOwner != id) {
        LOG_INFO("camera hold by {}", m_cameraOwner);
        // One toast per holding period: a window that retries is not nagged.
        if (!m_cameraRefusalShown) {
            // The flag is cleared only in releaseCameraOwnership, so after the first refusal every
            // later refused attempt stays silent until the holder lets go.
            m_cameraRefusalShown = true;
            if (auto notify = getModel<UINotificationModel>())
                notify->showToast(tr("Turn on camera fail, only one CloudPhone window can use it at the same time, "
                                     "you can close other windows")
                                      .toStdString(),
                                  false);
        }
        return false;
    }
    m_cameraOwner = std::move(id);
    return true;
}

void DeviceMgnModel::releaseCameraOwnership(std::string id)
{
    // Only the holder's id releases the camera. A mismatched release is logged and changes
    // nothing, so the refusal flag stays set as well.
    if (id != m_cameraOwner) {
        LOG_WARN("camera not hold by {}", id);
        return;
    }
    m_cameraOwner.clear();
    m_cameraRefusalShown = false;
}

void DeviceMgnModel::reportStreamHealth(std::string id, bool healthy)
{
    // A healthy report from any device resets the count, not only one from the device that was
    // failing.
    if (healthy) {
        m_streamErrorDevice.clear();
        m_streamErrorCount = 0;
        return;
    }
    // The count is per device and consecutive. Example: A fails, A fails gives a count of 2; B
    // fails resets it to 0 and then makes it 1.
    if (id != m_streamErrorDevice) {
        m_streamErrorDevice = std::move(id);
        m_streamErrorCount = 0;
    }
    ++m_streamErrorCount;
    // The check may run later, so the dialog compares against whatever m_streamErrorCount is at
    // that moment, not the count as it stood here.
    checkShowCloudPhoneStreamError();
}

void DeviceMgnModel::checkShowCloudPhoneStreamError()
{
    auto session = getModel<UserSessionModel>();
    // Without a logged-in session no threshold is read and no dialog is shown.
    if (!session || !session->isLoggedIn())
        return;
    auto settings = getModel<CustomizeSettingsModel>();
    if (!settings)
        return;
    // A remembered setting answers inside getConfig; the dialog then waits
    // for the next turn, so that it never opens inside the closing window's
    // report.
    ModelAsync::ReturnGuard guard;
    QPointer<DeviceMgnModel> self(this);
    settings->getConfig({ "error_check", "stream" }, [returned = guard.flag(), self](
                                                         ModelResult result, CustomizeSettings::GetConfig::Res res) {
        auto handle = [self, result, value = std::move(res.value)] {
            // A failed lookup or an empty setting shows nothing, so the dialog appears only when
            // the setting exists.
            if (!self || !result.success || value.empty())
                return;
            self->showStreamErrorDialog(parseThreshold(value));
        };
        // *returned is still false while getConfig has not returned, which means the answer came
        // synchronously. In that case the handler is deferred; an answer that arrives later runs
        // at once.
        if (*returned)
            handle();
        else
            runOnMain(std::move(handle));
    });
}

void DeviceMgnModel::showStreamErrorDialog(int threshold)
{
    // The comparison is strictly greater. A threshold of 3 shows the dialog at the fourth
    // consecutive error, and again on each further one until a healthy report resets the count.
    if (m_streamErrorCount <= threshold)
        return;
    LOG_ERROR("{} stream error for {} times", m_streamErrorDevice, m_streamErrorCount);
    auto session = getModel<UserSessionModel>();
    const QString content = session && session->hasExclusiveCustomerService()
        ? tr("It has been detected that you have had %1 streaming errors in a row. Do you need exclusive customer "
             "service to assist you?")
        : tr("You have encountered streaming errors %1 times, please contact customer service to resolve the issue.");
    ZorApplication* app = ZorApplication::instance();
    auto views = app ? app->viewManager() : nullptr;
    if (!views) {
        LOG_WARN("no view manager, stream error dialog not shown");
        return;
    }
    OpenParams params;
    params["title"] = tr("Error").toStdString();
    // %1 is filled with the threshold, not the actual count. With a threshold of 3 the text says 3
    // even when 5 errors happened.
    params["content"] = content.arg(threshold).toStdString();
    views->Route(ViewType::NavigateToCustomerService, std::move(params), 0, false);
}
