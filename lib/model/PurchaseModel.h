#pragma once
#include <QObject>

#include "Model.h"
#include "ModelType.h"
#include "PushDataType.h"

// Created by the registry; its features arrive with their own work.
class PurchaseModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = PurchaseModelType;

    explicit PurchaseModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    void sigUserDidLogin();
    void sigUserDidLogout();

public Q_SLOTS:
    void onPushOrderPaid(PushDataType::OrderPaid params);
};
