#pragma once
// Logic of the upgrade download window: downloading the package with
// progress, cancelling, retrying, and installing it.
#include <memory>

#include <QObject>

#include "OpenParams.h"

class UpgradeDownloadViewModel : public QObject, public std::enable_shared_from_this<UpgradeDownloadViewModel> {
    Q_OBJECT
public:
    // The window's one button follows the state.
    enum DownloadState : int {
        Downloading = 0, // "Cancel"
        Downloaded = 1,  // "Install"
        Failed = 2,      // "Retry"
    };

    class Delegate {
    public:
        virtual void closeWindow() = 0;
        virtual void setDownloadState(int state) = 0;
        virtual void setDownloadProgress(int percent) = 0;
        // While the package is installed the window takes no other action.
        virtual void setInstalling(bool) { }
        // Why the installation failed, in the window itself.
        virtual void showInstallError(const QString&) { }
    };

    explicit UpgradeDownloadViewModel(Delegate* delegate);
    // Cancels a running download; the window is not called back.
    ~UpgradeDownloadViewModel() override;

    // Follows the upgrade model's progress and completion, then starts the
    // download. The parameters are not read.
    void init(OpenParams params);
    void startDownload();

    void CancelUpgrade();
    // Installs the package and ends the client (the launcher starts the new
    // version), or tells the user why it could not.
    void InstallUpgrade();
    void RetryUpgrade();

public Q_SLOTS:
    void onDownloadProgress(int percent);
    void onDownloadResult(bool success);

private:
    Delegate* m_delegate = nullptr;
};
