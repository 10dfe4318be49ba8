/*
 * Drives the upgrade download window from UpgradeModel: init connects the model's progress and
 * finish signals, then starts the download. The window's state moves through setDownloadState. A
 * refused start or a failed finish gives Failed, a successful finish gives Downloaded, and
 * RetryUpgrade returns to Downloading at 0. InstallUpgrade holds the window in its installing
 * state until the installer answers, and exits the application on success.
 */
#include "UpgradeDownloadViewModel.h"

#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "Log.h"
#include "UINotificationModel.h"
#include "UpgradeModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"

namespace {

// Nothing is shown when the notification model is absent.
void toast(const std::string& text)
{
    if (auto notifications = getModel<UINotificationModel>())
        notifications->showToast(text, false);
}

}

UpgradeDownloadViewModel::UpgradeDownloadViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

UpgradeDownloadViewModel::~UpgradeDownloadViewModel()
{
    if (auto upgrade = getModel<UpgradeModel>())
        upgrade->cancelDownloadUpgradePackage();
}

void UpgradeDownloadViewModel::init(OpenParams)
{
    auto upgrade = getModel<UpgradeModel>();
    // Without the model, neither the signals nor the download are started.
    if (!upgrade)
        return;
    // Connected before the download starts, so that no signal of it is missed.
    connect(upgrade.get(), &UpgradeModel::sigDownloadPackageProgress, this,
            &UpgradeDownloadViewModel::onDownloadProgress);
    connect(upgrade.get(), &UpgradeModel::sigDownloadPackageFinish, this,
            &UpgradeDownloadViewModel::onDownloadResult);
    startDownload();
}

void UpgradeDownloadViewModel::startDownload()
{
    auto upgrade = getModel<UpgradeModel>();
    if (!upgrade)
        return;
    upgrade->downloadUpgradePackage(weakCallback(shared_from_this(), [this](ModelResult result,
                                                                             Upgrade::DownloadUpgradePackage::Res) {
        // Success is carried by the signals.
        if (result.success)
            return;
        // A start the model refuses sets Failed, which offers Retry, and the model's message is
        // toasted.
        m_delegate->setDownloadState(Failed);
        toast(result.message);
    }));
}

void UpgradeDownloadViewModel::onDownloadProgress(int percent)
{
    m_delegate->setDownloadProgress(percent);
}

void UpgradeDownloadViewModel::onDownloadResult(bool success)
{
    // true gives Downloaded (1), false gives Failed (2).
    m_delegate->setDownloadState(success ? Downloaded : Failed);
}

void UpgradeDownloadViewModel::CancelUpgrade()
{
    if (auto upgrade = getModel<UpgradeModel>())
        upgrade->cancelDownloadUpgradePackage();
    // The window closes even when the model is absent.
    m_delegate->closeWindow();
}

void UpgradeDownloadViewModel::InstallUpgrade()
{
    // The click is reported before the model check, so it is reported even when nothing is
    // installed.
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(CommonKeys::kInstallClick, nullptr);
    auto upgrade = getModel<UpgradeModel>();
    if (!upgrade)
        return;
    // Cleared in the callback on both outcomes.
    m_delegate->setInstalling(true);
    upgrade->installUpgradePackage(weakCallback(shared_from_this(), [this](ModelResult result,
                                                                           Upgrade::InstallUpgradePackage::Res) {
        m_delegate->setInstalling(false);
        if (result.success) {
            // Ends the application's event loop with exit code 0.
            QCoreApplication::exit(0);
            return;
        }
        LOG_AS("UpgradeDownloadViewModel::InstallUpgrade", spdlog::level::err, "install upgrade package fail");
        m_delegate->showInstallError(QString::fromStdString(result.message));
        toast(tr("Failed to launch the installation package. Please try downloading again").toStdString());
    }));
}

void UpgradeDownloadViewModel::RetryUpgrade()
{
    // The state is reset before the start, so a refused start can still set Failed afterwards. The
    // connections made in init are reused, not made again.
    m_delegate->setDownloadState(Downloading);
    m_delegate->setDownloadProgress(0);
    startDownload();
}
