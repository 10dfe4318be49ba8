#pragma once
#include <QObject>

#include "Model.h"
#include "ModelType.h"

// Created by the registry; its features arrive with their own work.
class SpeedTestModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = SpeedTestModelType;

    explicit SpeedTestModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    void OnRetry();
    void OnReset();
    void OnSpeedEnd();
    void OnGetSpeedUrl();
    void ShowBadNetwork();
    void OnNetworkTestFinished(bool bSuccess = true, bool noMedias = false);
};
