#pragma once
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "Model.h"
#include "ModelType.h"
#include "PushDataType.h"

// Created by the registry; its features arrive with their own work.
class DeviceMgnModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = DeviceMgnModelType;

    explicit DeviceMgnModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    void sigAllDeviceUpdated();
    void sigDeviceReset();
    void sigOneDeviceUpdated(std::string id);
    void sigDeviceExpireCountdownTick();
    void sigThumbnailUpdated(std::string id, QByteArray thumb);
    void sigOneDeviceExpired(QString id);
    void sigAccreditedDeviceExpired(std::string id);

public Q_SLOTS:
    void onCheckDevice();
    void onPushOrderPaid();
    void onPushDeviceStatus(PushDataType::DeviceStatus st);
    void onPushNewDevices(PushDataType::NewDevices devices);
    void onPushDeviceExpired(PushDataType::DeviceExpired devices);
    void onPushDeviceExpiring(PushDataType::DeviceExpiring);
    void onPushDeviceTransfer(PushDataType::DeviceTransfer);
    void onPushDeviceInfoChanged(PushDataType::DeviceInfoChanged dinfo);
    void onPushAccreditDevices(std::vector<PushDataType::DeviceInfoChanged> devices);
    void onUserDidLogout();
    void onNetworkConnectivityChanged(bool connected);
};
