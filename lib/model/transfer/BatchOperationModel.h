#pragma once
// Starts, stops and uninstalls one app on many devices with one server
// request, lists the apps such a job can act on, and turns the pushed
// per-device progress of those jobs into one signal. It keeps no state.
#include <string>
#include <vector>

#include <QMetaType>
#include <QObject>

#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"
#include "PushDataType.h"
#include "StorageRecords.h"

// The state of one app on one device in a batch app operation, from the
// pushed status text.
enum class BatchOpAppStatus : int {
    Unrecognised = 0,
    Starting = 1,
    StartDone = 2,
    StartFailed = 3,
    Stopping = 4,
    StopDone = 5,
    StopFailed = 6,
    Uninstalling = 7,
    UninstallDone = 8,
    UninstallFailed = 9,
};

Q_DECLARE_METATYPE(BatchOpAppStatus)

// The state a pushed status text names; the comparison is exact (letter
// case and underscores included), anything else is Unrecognised.
BatchOpAppStatus batchOpAppStatusFromText(const std::string& text);

namespace BatchOperation {
namespace BatchOpApp {
struct Param {
    std::vector<std::string> deviceIds;
    std::string packageName;
    std::string launchActivity; // read by launch only
};
struct Res {
};
}
namespace ListApps {
struct Param {
    std::vector<std::string> deviceIds;
    std::string next; // the job about to run: "start", "stop" or "uninstall"
};
struct Res {
    std::vector<CommonDataType::BatchOpPackage> packages; // empty unless the request succeeded
};
}
}

class BatchOperationModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = BatchOperationModelType;

    explicit BatchOperationModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    // Each callback runs exactly once on the GUI thread, even when the model
    // is gone by then: the caller waits for its answer, not the model.
    void launchApp(BatchOperation::BatchOpApp::Param param, ModelCallback<BatchOperation::BatchOpApp::Res> callback);
    void terminateApp(BatchOperation::BatchOpApp::Param param,
                      ModelCallback<BatchOperation::BatchOpApp::Res> callback);
    void uninstallApp(BatchOperation::BatchOpApp::Param param,
                      ModelCallback<BatchOperation::BatchOpApp::Res> callback);
    void listApps(BatchOperation::ListApps::Param param, ModelCallback<BatchOperation::ListApps::Res> callback);

Q_SIGNALS:
    void sigAppStatusChanged(std::string deviceId, BatchOpAppStatus status, std::string packageName);

public Q_SLOTS:
    void onPushAppStatus(PushDataType::AppStatus st);
};
