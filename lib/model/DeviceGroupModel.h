/*
 * Declares the device-group model. sigDeviceGroupsUpdated carries no data, so listeners must read
 * group state from elsewhere. sigGroupFilterChange reports one group id together with its checked
 * flag.
 */
#pragma once
#include <string>

#include <QObject>

#include "Model.h"
#include "ModelType.h"
#include "PushDataType.h"

// Created by the registry; its features arrive with their own work.
class DeviceGroupModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = DeviceGroupModelType;

    explicit DeviceGroupModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    void sigDeviceGroupsUpdated();
    void sigGroupFilterChange(std::string groupId, bool checked);

public Q_SLOTS:
    void onPushDeviceGroupChanged(PushDataType::DeviceGroupChanged);
};
