#pragma once
#include <memory>

#include "FileProgressWindow.h"
#include "InstallProgressViewModel.h"

class InstallItem : public FileProgressItem {
    Q_OBJECT
public:
    InstallItem(QString deviceId, QString deviceName, QString fileName, int status, QWidget* parent = nullptr);
    QString statusDesc(int status) const override;
};

// Shows, device by device and file by file, how the installs of cloud-disk APKs
// stand. View type 12.
class InstallProgressWindow : public FileProgressWindow {
    Q_OBJECT
public:
    explicit InstallProgressWindow(OpenParams params);
    ~InstallProgressWindow() override;

protected:
    FileProgressItem* newItem(QString deviceId, QString deviceName, QString fileName, int status) override;

private:
    std::shared_ptr<InstallProgressViewModel> m_viewModel;
};
