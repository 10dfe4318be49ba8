#pragma once
#include <QObject>

#include "Model.h"
#include "ModelType.h"

// Created by the registry; its features arrive with their own work.
class AnnouncementModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = AnnouncementModelType;

    explicit AnnouncementModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

public Q_SLOTS:
    void showAnnouncement();
};
