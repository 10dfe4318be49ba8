#pragma once
#include <string>

#include <QObject>

#include "Model.h"
#include "ModelType.h"

// Created by the registry; its features arrive with their own work.
class LogicWebSockModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = LogicWebSockModelType;

    explicit LogicWebSockModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

private Q_SLOTS:
    void onWsMsgReceived(std::string msg);
    void onUserInfoUpdated();
    void onLogout();
};
