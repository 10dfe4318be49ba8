/*
 * Counts how many devices of a batch app operation have reached a final state for one package,
 * using the app states that the batch operations model signals. init connects to the model.
 * setBatchOpData then sets the type and the device ids, and setPackageName sets the package; both
 * show progress as zero of the current device count. Each status change for a listed device and
 * the set package is checked against its type's done and failed states. A device that reaches
 * either state enters a set, so it adds one to the count however often it is reported.
 */
#include "BatchOpProgressViewModel.h"

#include <algorithm>
#include <utility>

#include "BatchAppOp.h"
#include "Log.h"
#include "OpenParamIds.h"
#include "ZorApplication.h"

namespace {

// The final states of each batch type: done, failed, and the failure's log text.
struct FinalStates {
    BatchOpAppStatus done;
    BatchOpAppStatus failed;
    const char* failureLog;
};

// Gives null for NotSet or any unknown type, so an unset batch is told apart from a type with
// final states. The three tables are function-local statics built on first call.
const FinalStates* finalStatesOf(int batchType)
{
    static const FinalStates launch { BatchOpAppStatus::StartDone, BatchOpAppStatus::StartFailed,
                                      "launch failed pkg={}, d={}" };
    static const FinalStates terminate { BatchOpAppStatus::StopDone, BatchOpAppStatus::StopFailed,
                                         "terminate failed pkg={}, d={}" };
    static const FinalStates uninstall { BatchOpAppStatus::UninstallDone, BatchOpAppStatus::UninstallFailed,
                                         "uninstall failed pkg={}, d={}" };
    switch (batchType) {
    case BatchOpProgressViewModel::Launch:
        return &launch;
    case BatchOpProgressViewModel::Terminate:
        return &terminate;
    case BatchOpProgressViewModel::Uninstall:
        return &uninstall;
    default:
        return nullptr;
    }
}

}

BatchOpProgressViewModel::BatchOpProgressViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void BatchOpProgressViewModel::init(OpenParams)
{
    connectModel();
}

void BatchOpProgressViewModel::connectModel()
{
    if (auto batch = getModel<BatchOperationModel>())
        connect(batch.get(), &BatchOperationModel::sigAppStatusChanged, this,
                &BatchOpProgressViewModel::onAppStatusChanged);
}

void BatchOpProgressViewModel::setBatchOpData(OpenParams params)
{
    // A type of 0 from typeOf is skipped, so the earlier type stays.
    if (const int type = BatchAppOp::typeOf(params))
        m_batchType = type;

    std::string error;
    // On failure the old id list stays and only the reason is logged; for example, devices =
    // ["a","b"] gives two ids and a total of 2.
    if (auto ids = readIdList(params, "devices", &error))
        m_deviceIds = std::move(*ids);
    else
        LOG_ERROR("{}", error);
    // Rewrites the hint for the new type and shows 0 of the new device count.
    updateHintText();
}

void BatchOpProgressViewModel::setPackageName(std::string packageName)
{
    m_package = std::move(packageName);
    // The total is the device count held now; with no ids read yet it shows 0 of 0.
    m_delegate->setProgress(0, static_cast<int>(m_deviceIds.size()));
}

void BatchOpProgressViewModel::updateHintText()
{
    // This generic text stays when the type is not set.
    QString hint = tr("Batch operation is processing");
    switch (m_batchType) {
    case Launch:
        hint = tr("Launch operation submitted, current progress:");
        break;
    case Terminate:
        hint = tr("Terminate operation submitted, current progress:");
        break;
    case Uninstall:
        hint = tr("Uninstall operation submitted, current progress:");
        break;
    default:
        LOG_WARN("batchType not set");
        break;
    }
    m_delegate->setHintText(hint);
    m_delegate->setProgress(0, static_cast<int>(m_deviceIds.size()));
}

void BatchOpProgressViewModel::onAppStatusChanged(std::string deviceId, BatchOpAppStatus status,
                                                  std::string packageName)
{
    // Linear search over the batch's ids; a state for any other device is ignored.
    if (std::find(m_deviceIds.begin(), m_deviceIds.end(), deviceId) == m_deviceIds.end()) {
        LOG_WARN("no care device {}", deviceId);
        return;
    }
    if (packageName != m_package) {
        LOG_WARN("no care package {}", packageName);
        return;
    }
    // With no type set, nothing is counted, but the progress is still sent below.
    if (const FinalStates* states = finalStatesOf(m_batchType)) {
        // A device counts once, done or failed; a failure is only logged.
        if (status == states->done) {
            m_finished.insert(deviceId);
        } else if (status == states->failed) {
            // fmt::runtime is needed because the format text is picked at run time; a launch
            // failure logs for example "launch failed pkg=p, d=x".
            LOG_WARN(fmt::runtime(states->failureLog), packageName, deviceId);
            m_finished.insert(deviceId);
        }
    } else {
        LOG_WARN("batchType not set");
    }
    // Sent for every accepted event, including states that are not final; with 3 devices and one
    // done, it shows 1 of 3.
    m_delegate->setProgress(finishedCount(), static_cast<int>(m_deviceIds.size()));
}
