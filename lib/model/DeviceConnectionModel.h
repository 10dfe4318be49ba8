/*
 * Declares the device-connection model. Its signals describe connections and a sync group in terms
 * of a master id (idMaster) and lists of other device ids. The one public slot,
 * onCheckSyncDeviceThumbnail, pairs with sigCheckSyncThumbnail.
 */
#pragma once
#include <string>
#include <vector>

#include <QObject>

#include "Model.h"
#include "ModelType.h"

// Created by the registry; its features arrive with their own work.
class DeviceConnectionModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = DeviceConnectionModelType;

    explicit DeviceConnectionModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    // Both connection signals carry one device id plus a sync-device list. This matches the
    // parameters of deviceConnected and deviceDisconnected in the source file.
    void sigDeviceConnected(std::string id, std::vector<std::string> syncDevices);
    void sigDeviceDisconnected(std::string id, std::vector<std::string> syncDevices);
    void sigSyncOperationStateChanged();
    void sigStartSyncOperation(bool bOpen);
    void sigCheckSyncThumbnail();
    void sigShowCloudPhoneWindow(std::string idMaster);
    void sigCloseCloudPhoneWindow(std::string idMaster);
    void sigCloseSyncCloudPhoneWindow(std::string idMaster);
    // idSlaves and totalDevices are passed as two separate vectors, so listeners receive both
    // lists as given rather than deriving one from the other.
    void sigUpdateSyncCloudPhoneWindowParams(std::string idMaster, std::vector<std::string> idSlaves, std::vector<std::string> totalDevices);
    void sigSyncDevicesDisconnected(std::string idMaster, std::vector<std::string> newSyncDevcies, std::vector<std::string> disconnectSyncDevices);

public Q_SLOTS:
    void onCheckSyncDeviceThumbnail();
};
