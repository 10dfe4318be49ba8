#pragma once
#include <string>

#include <QObject>

#include "Model.h"
#include "ModelType.h"
#include "PushDataType.h"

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

// Created by the registry; its features arrive with their own work.
class BatchOperationModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = BatchOperationModelType;

    explicit BatchOperationModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    void sigAppStatusChanged(std::string deviceId, BatchOpAppStatus status, std::string packageName);

public Q_SLOTS:
    void onPushAppStatus(PushDataType::AppStatus st);
};
