#pragma once
#include <QObject>

#include "Model.h"
#include "ModelType.h"

// Created by the registry; its features arrive with their own work.
class SilentUpgradeModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = SilentUpgradeModelType;

    explicit SilentUpgradeModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    void sigNewVersionReady(int version);

public Q_SLOTS:
    void onCheckSilentUpgrade();
};
