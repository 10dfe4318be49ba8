/*
 * Runs the batch app window. init reads the operation type and the device ids, sets the texts for
 * that operation and asks the batch-operation model for the app list. That list either fills the
 * delegate or, on failure, closes the window. doBatchOp starts the progress count and dispatches
 * the launch, terminate or uninstall request through runAppJob. It also reports a behaviour event
 * with the app and devices. m_batchType and m_deviceIds are set once in init and read by every
 * later request. Answers hold only a weak pointer, and shared_from_this() needs std::shared_ptr
 * ownership.
 */
#include "BatchOperateAppViewModel.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "BatchAppOp.h"
#include "BatchOperationModel.h"
#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "DialogRequest.h"
#include "Log.h"
#include "OpenParamIds.h"
#include "ZorApplication.h"

namespace {

// A server error without any text would show an empty toast.
std::string failureText(const ModelResult& result, const QString& fallback)
{
    // Example: an empty server message with the fallback "Failed to get the app list" gives that
    // fallback, while a non-empty message is shown as sent.
    return result.message.empty() ? fallback.toStdString() : result.message;
}

}

BatchOperateAppViewModel::BatchOperateAppViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void BatchOperateAppViewModel::init(OpenParams params)
{
    m_batchType = BatchAppOp::typeOf(params);
    std::string error;
    // If the ids cannot be read, m_deviceIds stays empty and the list is still requested with no
    // devices.
    if (auto ids = readIdList(params, "devices", &error))
        m_deviceIds = std::move(*ids);
    else
        LOG_ERROR("{}", error);

    updateTexts();
    queryAppItems();
}

void BatchOperateAppViewModel::updateTexts()
{
    QString title;
    QString hint;
    QString button;
    // Only Launch gets a hint; the other types pass an empty hint, and NotSet passes three empty
    // texts.
    switch (m_batchType) {
    case BatchAppOp::Launch:
        title = tr("Batch Launch App");
        hint = tr("Launch is applicable only for devices in which target App installed");
        button = tr("Launch");
        break;
    case BatchAppOp::Terminate:
        title = tr("Batch Terminate App");
        button = tr("Terminate");
        break;
    case BatchAppOp::Uninstall:
        title = tr("Batch Uninstall App");
        button = tr("Uninstall");
        break;
    default:
        LOG_WARN("batchType not set");
        break;
    }
    m_delegate->setTexts(title, hint, button);
}

std::string BatchOperateAppViewModel::nextOfBatchType() const
{
    // The server's names differ from the "op" texts: launch asks for "start" and terminate for
    // "stop", while NotSet sends an empty string.
    switch (m_batchType) {
    case BatchAppOp::Launch:
        return "start";
    case BatchAppOp::Terminate:
        return "stop";
    case BatchAppOp::Uninstall:
        return "uninstall";
    default:
        LOG_WARN("batchType not set");
        return {};
    }
}

void BatchOperateAppViewModel::queryAppItems()
{
    auto model = getModel<BatchOperationModel>();
    // Returning before showLoading leaves no overlay behind when the model is missing.
    if (!model)
        return;
    m_delegate->showLoading(true);
    std::weak_ptr<BatchOperateAppViewModel> weak = shared_from_this();
    model->listApps({ m_deviceIds, nextOfBatchType() },
                    [weak](ModelResult result, BatchOperation::ListApps::Res res) {
                        // The delegate is reached only through self, so it is not touched once the
                        // view model is gone.
                        auto self = weak.lock();
                        if (!self) {
                            LOG_WARN("self destroyed");
                            return;
                        }
                        self->m_delegate->showLoading(false);
                        if (!result.success) {
                            // Nothing to choose from: the window has no use.
                            self->m_delegate->closeWindow();
                            DialogRequest::toast(failureText(result, tr("Failed to get the app list")), false);
                            return;
                        }
                        // An empty package list counts as success and adds no rows.
                        for (const CommonDataType::BatchOpPackage& p : res.packages)
                            self->m_delegate->addAppItem(QString::fromStdString(p.app_name),
                                                         QString::fromStdString(p.package_name),
                                                         QString::fromStdString(p.launch_activity));
                    });
}

void BatchOperateAppViewModel::doBatchOp(std::string packageName, std::string launchActivity)
{
    // Counting starts before the request: devices may report back before
    // its answer arrives.
    m_delegate->startProgress(packageName);
    // Built before the switch, so it holds launchActivity before launchApp moves it away.
    const nlohmann::json extra = { { "app", packageName },
                                   { "activity", launchActivity },
                                   { "number", m_deviceIds.size() },
                                   { "devices", m_deviceIds } };
    // Points at one of the CommonKeys event names; it stays null only on the default branch, which
    // returns before it is read.
    const std::string* event = nullptr;
    switch (m_batchType) {
    case BatchAppOp::Launch:
        launchApp(packageName, std::move(launchActivity));
        event = &CommonKeys::kBulkStartListClick;
        break;
    case BatchAppOp::Terminate:
        terminateApp(packageName);
        event = &CommonKeys::kBulkStopListClick;
        break;
    case BatchAppOp::Uninstall:
        uninstallApp(packageName);
        event = &CommonKeys::kBulkUninstallListClick;
        break;
    default:
        LOG_ERROR("unknown type {}", m_batchType);
        return;
    }
    // The event is reported as soon as the request is sent, whatever its later outcome.
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(*event, extra);
}

namespace {

using AppJob = void (BatchOperationModel::*)(BatchOperation::BatchOpApp::Param,
                                            ModelCallback<BatchOperation::BatchOpApp::Res>);

// The one batch request: the progress page when it succeeds; on failure the
// server's message, and the list stays as it was so the user can retry.
void runAppJob(const std::shared_ptr<BatchOperateAppViewModel>& vm, BatchOperateAppViewModel::Delegate* delegate,
               AppJob job, BatchOperation::BatchOpApp::Param param)
{
    auto model = getModel<BatchOperationModel>();
    // No model means no overlay and no request.
    if (!model)
        return;
    delegate->showLoading(true);
    std::weak_ptr<BatchOperateAppViewModel> weak = vm;
    ((*model).*job)(std::move(param), [weak, delegate](ModelResult result, BatchOperation::BatchOpApp::Res) {
        // The lock only checks that the view model is alive before the raw delegate pointer is
        // used.
        if (!weak.lock()) {
            LOG_WARN("self destroyed");
            return;
        }
        delegate->showLoading(false);
        if (result.success)
            delegate->showProgressPage();
        else
            DialogRequest::toast(
                failureText(result, BatchOperateAppViewModel::tr("Operation failed, please try again")), false);
    });
}

}

void BatchOperateAppViewModel::launchApp(std::string packageName, std::string launchActivity)
{
    runAppJob(shared_from_this(), m_delegate, &BatchOperationModel::launchApp,
              { m_deviceIds, std::move(packageName), std::move(launchActivity) });
}

void BatchOperateAppViewModel::terminateApp(std::string packageName)
{
    // Terminate and uninstall send an empty launch activity.
    runAppJob(shared_from_this(), m_delegate, &BatchOperationModel::terminateApp,
              { m_deviceIds, std::move(packageName), {} });
}

void BatchOperateAppViewModel::uninstallApp(std::string packageName)
{
    runAppJob(shared_from_this(), m_delegate, &BatchOperationModel::uninstallApp,
              { m_deviceIds, std::move(packageName), {} });
}
