/*
 * Install-progress window: InstallItem rows carry a device caption and install status texts. The
 * window applies its own style sheet, supplies InstallItem rows through newItem, then starts its
 * InstallProgressViewModel.
 */
#include "InstallProgressWindow.h"

#include <utility>

// deviceName is copied, not moved, because the same call also reads it for the caption and the
// order of argument evaluation is unspecified.
InstallItem::InstallItem(QString deviceId, QString deviceName, QString fileName, int status, QWidget* parent)
    : FileProgressItem(std::move(deviceId), deviceName, std::move(fileName), tr("Device%1").arg(deviceName), parent)
{
    setStatus(status);
}

QString InstallItem::statusDesc(int status) const
{
    return describe(status, tr("Installing"), tr("Install Success"), tr("Install Fail"));
}

InstallProgressWindow::InstallProgressWindow(OpenParams params)
    : FileProgressWindow(std::move(params))
    , m_viewModel(std::make_shared<InstallProgressViewModel>(this))
{
    setupUi(QStringLiteral(":/style/installprogresswindow.qss"), tr("Batch Install"), tr("OK"));
    m_viewModel->init(initParams());
}

InstallProgressWindow::~InstallProgressWindow() = default;

FileProgressItem* InstallProgressWindow::newItem(QString deviceId, QString deviceName, QString fileName, int status)
{
    return new InstallItem(std::move(deviceId), std::move(deviceName), std::move(fileName), status, this);
}
