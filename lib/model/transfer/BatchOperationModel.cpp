/*
 * Sends batch app jobs (launch, terminate, uninstall) and the app list query through
 * CommonRequest, turning each server response into the model's callback form, and turns pushed app
 * status events into sigAppStatusChanged with a typed status. init subscribes to the push service
 * when the application and its push service exist; without them no status signal is emitted. The
 * request callbacks capture only the caller's callback and never the model, so they do not depend
 * on the model staying alive.
 */
#include "BatchOperationModel.h"

#include <functional>
#include <utility>

#include "CommonRequest.h"
#include "PushSrv.h"
#include "ZorApplication.h"

namespace {

// Pairs one pushed status text with its enum value; batchOpAppStatusFromText searches the table
// below in order.
struct StatusText {
    const char* text;
    BatchOpAppStatus status;
};

// Each text maps to exactly one status; any text not listed here yields Unrecognised.
constexpr StatusText kStatusTexts[] = {
    { "starting", BatchOpAppStatus::Starting },
    { "start_done", BatchOpAppStatus::StartDone },
    { "start_failed", BatchOpAppStatus::StartFailed },
    { "stopping", BatchOpAppStatus::Stopping },
    { "stop_done", BatchOpAppStatus::StopDone },
    { "stop_failed", BatchOpAppStatus::StopFailed },
    { "uninstalling", BatchOpAppStatus::Uninstalling },
    { "uninstall_done", BatchOpAppStatus::UninstallDone },
    { "uninstall_failed", BatchOpAppStatus::UninstallFailed },
};

// The three app jobs answer with a bare result and an empty record.
template <class Resp>
std::function<void(const Resp&)> appJobDone(ModelCallback<BatchOperation::BatchOpApp::Res> callback)
{
    // The callback is moved into the returned function, which owns it from then on; with a null
    // callback the response is ignored.
    return [callback = std::move(callback)](const Resp& resp) {
        if (callback)
            callback(ModelResult(resp), BatchOperation::BatchOpApp::Res {});
    };
}

}

BatchOpAppStatus batchOpAppStatusFromText(const std::string& text)
{
    // A linear scan over the table; the first exact match wins.
    for (const StatusText& s : kStatusTexts) {
        if (text == s.text)
            return s.status;
    }
    return BatchOpAppStatus::Unrecognised;
}

BatchOperationModel::BatchOperationModel(QObject* parent)
    : QObject(parent)
{
    // Views in other threads or queued connections receive the status by value.
    qRegisterMetaType<BatchOpAppStatus>("BatchOpAppStatus");
}

void BatchOperationModel::init()
{
    ZorApplication* app = ZorApplication::instance();
    // Without an application instance or push service no connection is made, so
    // sigAppStatusChanged never fires.
    if (auto push = app ? app->pushService() : nullptr)
        connect(push.get(), &PushSrv::sigPushAppStatus, this, &BatchOperationModel::onPushAppStatus);
}

// The push connection stays in place and goes away when either object is destroyed.
void BatchOperationModel::uninit() { }

void BatchOperationModel::launchApp(BatchOperation::BatchOpApp::Param param,
                                    ModelCallback<BatchOperation::BatchOpApp::Res> callback)
{
    // launchActivity is sent only by launch; terminate and uninstall pass the device list and
    // package name alone.
    CommonRequest().batchOpLaunchApp(std::move(param.deviceIds), std::move(param.packageName),
                                     std::move(param.launchActivity),
                                     appJobDone<BatchOpLaunchAppResp>(std::move(callback)));
}

void BatchOperationModel::terminateApp(BatchOperation::BatchOpApp::Param param,
                                       ModelCallback<BatchOperation::BatchOpApp::Res> callback)
{
    CommonRequest().batchOpTerminateApp(std::move(param.deviceIds), std::move(param.packageName),
                                        appJobDone<BatchOpTerminateAppResp>(std::move(callback)));
}

void BatchOperationModel::uninstallApp(BatchOperation::BatchOpApp::Param param,
                                       ModelCallback<BatchOperation::BatchOpApp::Res> callback)
{
    CommonRequest().batchOpUninstallApp(std::move(param.deviceIds), std::move(param.packageName),
                                        appJobDone<BatchOpUninstallAppResp>(std::move(callback)));
}

void BatchOperationModel::listApps(BatchOperation::ListApps::Param param,
                                   ModelCallback<BatchOperation::ListApps::Res> callback)
{
    // next tells the server which job the list is for, so only apps that job can act on come back.
    CommonRequest().batchOpListForNext(
        std::move(param.deviceIds), std::move(param.next),
        [callback = std::move(callback)](const BatchOpListForNextResp& resp) {
            if (!callback)
                return;
            BatchOperation::ListApps::Res res;
            // On failure packages stay empty, but the callback still runs with the error in
            // ModelResult.
            if (resp.ok)
                res.packages = resp.package_list;
            callback(ModelResult(resp), std::move(res));
        });
}

void BatchOperationModel::onPushAppStatus(PushDataType::AppStatus st)
{
    // One pushed message may hold several devices; each entry becomes its own signal in order, and
    // an unknown text is emitted as Unrecognised.
    for (const PushDataType::AppStatusInfo& app : st.apps)
        Q_EMIT sigAppStatusChanged(app.device_id, batchOpAppStatusFromText(app.status), app.package_name);
}
