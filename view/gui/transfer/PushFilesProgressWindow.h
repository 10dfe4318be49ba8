#pragma once
#include <memory>

#include "FileProgressWindow.h"
#include "PushFilesProgressViewModel.h"

class PushFilesItem : public FileProgressItem {
    Q_OBJECT
public:
    PushFilesItem(QString deviceId, QString deviceName, QString fileName, int status, QWidget* parent = nullptr);
    QString statusDesc(int status) const override;
};

// Shows, device by device and file by file, how the pushes of cloud-disk files
// stand. View type 13.
class PushFilesProgressWindow : public FileProgressWindow {
    Q_OBJECT
public:
    explicit PushFilesProgressWindow(OpenParams params);
    ~PushFilesProgressWindow() override;

protected:
    FileProgressItem* newItem(QString deviceId, QString deviceName, QString fileName, int status) override;

private:
    std::shared_ptr<PushFilesProgressViewModel> m_viewModel;
};
