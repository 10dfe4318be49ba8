#pragma once
#include <QObject>

#include "Model.h"
#include "ModelType.h"

// Created by the registry; its features arrive with their own work.
class AppDumpModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = AppDumpModelType;

    explicit AppDumpModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

public Q_SLOTS:
    void onUserInfoUpdated();
};
