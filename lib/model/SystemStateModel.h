#pragma once
#include <QObject>

#include "Model.h"
#include "ModelType.h"

// Created by the registry; its features arrive with their own work.
class SystemStateModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = SystemStateModelType;

    explicit SystemStateModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    void sigNetworkConnectivityChanged(bool connected);

public Q_SLOTS:
    void onTick();
};
