/*
 * Declares the ADB model, which the registry creates by kModelType: a QObject for its signals and
 * slots and a Model for the init and uninit lifecycle.
 */
#pragma once
#include <string>

#include <QObject>
#include <QString>

#include "Model.h"
#include "ModelType.h"

// Created by the registry; its features arrive with their own work.
class AdbModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = AdbModelType;

    explicit AdbModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    void sigAdbStateChanged(bool enabled);
    void sigAdbStartError(std::string msg);
    // The four strings arrive in the same order as onAdbDeviceResult's four string parameters:
    // deviceNamek, id, container, region.
    void sigAdbDeviceResult(bool success, std::string deviceNamek, std::string id, std::string container, std::string region);
    void sigAdbDeviceExpired(std::string deviceName);

public Q_SLOTS:
    void onNewConnection();
    void onReadPipe();
    void onRefreshAdbLock();
    void onOneDeviceExpired(QString id);
    void onAdbDeviceResult(bool, std::string, std::string, std::string, std::string);
    void onUserBeforeLogout();
};
