#pragma once
#include <QObject>

#include "Model.h"
#include "ModelType.h"

// Visible upgrade check. The server check and the upgrade window arrive with
// the upgrade work; start-up already calls the check at its place.
class UpgradeModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = UpgradeModelType;

    explicit UpgradeModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    void checkDisplayUpgrade();

Q_SIGNALS:
    void sigDownloadPackageProgress(int percent);
    void sigDownloadPackageFinish(bool success);

public Q_SLOTS:
    void onUserDidLogin();
};
