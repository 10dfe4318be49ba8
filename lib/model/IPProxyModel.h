#pragma once
#include <string>

#include <QObject>

#include "Model.h"
#include "ModelType.h"
#include "PushDataType.h"

// Created by the registry; its features arrive with their own work.
class IPProxyModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = IPProxyModelType;

    explicit IPProxyModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    void sigIpProxyChanged(std::string deviceId, PushDataType::IpAgent);

public Q_SLOTS:
    void onPushDeviceInfoChanged(PushDataType::DeviceInfoChanged dinfo);
};
