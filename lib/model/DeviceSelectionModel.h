#pragma once
#include <string>
#include <vector>

#include <QObject>

#include "Model.h"
#include "ModelType.h"

// Created by the registry; its features arrive with their own work.
class DeviceSelectionModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = DeviceSelectionModelType;

    explicit DeviceSelectionModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    void sigDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected);

public Q_SLOTS:
    void onLogout();
};
