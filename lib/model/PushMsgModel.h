#pragma once
#include <QObject>

#include "Model.h"
#include "ModelType.h"
#include "PushDataType.h"

// Created by the registry; its features arrive with their own work.
class PushMsgModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = PushMsgModelType;

    explicit PushMsgModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    void sigPushMsgStatusChanged();

public Q_SLOTS:
    void onUserInfoUpdated();
    void onPushMessage(PushDataType::Message msg);
    void onPushReadMsgs(PushDataType::ReadMsgs readMsg);
};
