/*
 * Declares a model with signals to show and hide a marquee, and slots for user-info updates, a
 * timeout, and pushed news and news removals. MarqueeModel.cpp gives every one of these slots an
 * empty body.
 */
#pragma once
#include <string>

#include <QObject>

#include "Model.h"
#include "ModelType.h"
#include "PushDataType.h"

// Created by the registry; its features arrive with their own work.
class MarqueeModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = MarqueeModelType;

    explicit MarqueeModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

Q_SIGNALS:
    void sigShowMarquee(std::string msg);
    void sigHideMarquee();

public Q_SLOTS:
    void onUserInfoUpdated();
    void onMarqueeTimeout();
    void onPushNews(PushDataType::News param);
    void onPushNewsRemoved(PushDataType::NewsRemoved param);
};
