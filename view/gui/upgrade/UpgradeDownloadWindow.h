#pragma once
#include <memory>

#include "UpgradeDownloadViewModel.h"
#include "ZorBaseWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;

// Follows the package download; its one button cancels, installs or
// retries by the download's state. Installation failures are shown in it. View type 10.
class UpgradeDownloadWindow : public ZorBaseWindow, public UpgradeDownloadViewModel::Delegate {
    Q_OBJECT
public:
    explicit UpgradeDownloadWindow(OpenParams params);
    ~UpgradeDownloadWindow() override;

    void closeWindow() override;
    void setDownloadState(int state) override;
    void setDownloadProgress(int percent) override;
    void setInstalling(bool busy) override;
    void showInstallError(const QString& message) override;

    int downloadState() const { return m_state; }

public Q_SLOTS:
    void onBtnClicked();

private:
    void setupUi();

    std::shared_ptr<UpgradeDownloadViewModel> m_viewModel;
    int m_state = UpgradeDownloadViewModel::Downloading;
    QLabel* m_percent = nullptr;
    QLabel* m_message = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_button = nullptr;
};
