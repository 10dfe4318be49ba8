/*
 * Declares the device-management model. It is a QObject created by the registry through
 * kModelType, and a Model with an init and uninit lifecycle. Lending and transfer requests each
 * take a Param and a ModelCallback typed on the matching Res from DeviceMgnLending.h. A request's
 * outcome reaches the caller only through that callback. Push slots receive PushDataType records
 * by value. The signals tell views what changed: the whole list, one device id, a thumbnail, an
 * expiry, or an expiry countdown tick.
 */
#pragma once
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "DeviceMgnLending.h"
#include "Model.h"
#include "ModelType.h"
#include "PushDataType.h"

// Created by the registry; its features arrive with their own work.
class DeviceMgnModel : public QObject, public Model {
    Q_OBJECT
public:
    // The registry key for this model. Each model class shown here defines its own ModelType
    // constant in the same way.
    static constexpr ModelType kModelType = DeviceMgnModelType;

    explicit DeviceMgnModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    // Lending and transfer: one server request each, nothing kept. Each
    // callback runs at most once, on the GUI thread; an answer that arrives
    // after the model is gone is dropped.
    void deviceAccreditPrecheck(DeviceMgn::DeviceAccreditPrecheck::Param param,
                                ModelCallback<DeviceMgn::DeviceAccreditPrecheck::Res> callback);
    void deviceAccredit(DeviceMgn::DeviceAccredit::Param param, ModelCallback<DeviceMgn::DeviceAccredit::Res> callback);
    // This request takes the lending record's id directly as a string, unlike the other requests,
    // which take a Param struct.
    void cancelDeviceAccredit(std::string accreditRecordId,
                              ModelCallback<DeviceMgn::CancelDeviceAccredit::Res> callback);
    void deviceAccreditOrderRecords(DeviceMgn::DeviceAccreditOrderRecords::Param param,
                                    ModelCallback<DeviceMgn::DeviceAccreditOrderRecords::Res> callback);
    void deviceAccreditRecords(DeviceMgn::DeviceAccreditRecords::Param param,
                               ModelCallback<DeviceMgn::DeviceAccreditRecords::Res> callback);
    void deviceAccreditedOrderRecords(DeviceMgn::DeviceAccreditedOrderRecords::Param param,
                                      ModelCallback<DeviceMgn::DeviceAccreditedOrderRecords::Res> callback);
    void deviceAccreditedRecords(DeviceMgn::DeviceAccreditedRecords::Param param,
                                 ModelCallback<DeviceMgn::DeviceAccreditedRecords::Res> callback);
    void deviceTransferCheck(DeviceMgn::DeviceTransferCheck::Param param,
                             ModelCallback<DeviceMgn::DeviceTransferCheck::Res> callback);
    void deviceTransfer(DeviceMgn::DeviceTransfer::Param param, ModelCallback<DeviceMgn::DeviceTransfer::Res> callback);
    void deviceTransferRecords(DeviceMgn::DeviceTransferRecords::Param param,
                               ModelCallback<DeviceMgn::DeviceTransferRecords::Res> callback);

Q_SIGNALS:
    void sigAllDeviceUpdated();
    void sigDeviceReset();
    // Names the one device that changed. sigAllDeviceUpdated, by contrast, carries no id.
    void sigOneDeviceUpdated(std::string id);
    void sigDeviceExpireCountdownTick();
    // The thumbnail arrives as raw bytes in a QByteArray, keyed by the device's std::string id.
    void sigThumbnailUpdated(std::string id, QByteArray thumb);
    // The id is a QString here, not a std::string as in the other signals. This matches
    // AdbModel::onOneDeviceExpired(QString), so the two can be connected without conversion.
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
    // Receives a whole vector of DeviceInfoChanged records in one call, whereas
    // onPushDeviceInfoChanged receives a single record.
    void onPushAccreditDevices(std::vector<PushDataType::DeviceInfoChanged> devices);
    void onUserDidLogout();
    void onNetworkConnectivityChanged(bool connected);
};
