/*
 * Push-progress window: PushFilesItem rows carry a device caption and push status texts. The
 * window applies its own style sheet, supplies PushFilesItem rows through newItem, then starts its
 * PushFilesProgressViewModel.
 */
#include "PushFilesProgressWindow.h"

#include <utility>

// deviceName is copied, not moved, because the same call also reads it for the caption and the
// order of argument evaluation is unspecified.
PushFilesItem::PushFilesItem(QString deviceId, QString deviceName, QString fileName, int status, QWidget* parent)
    : FileProgressItem(std::move(deviceId), deviceName, std::move(fileName), tr("Device%1").arg(deviceName), parent)
{
    setStatus(status);
}

QString PushFilesItem::statusDesc(int status) const
{
    return describe(status, tr("Pushing"), tr("Push Success"), tr("Push Fail"));
}

PushFilesProgressWindow::PushFilesProgressWindow(OpenParams params)
    : FileProgressWindow(std::move(params))
    , m_viewModel(std::make_shared<PushFilesProgressViewModel>(this))
{
    setupUi(QStringLiteral(":/style/pushfilesprogresswindow.qss"), tr("Batch Push"), tr("OK"));
    m_viewModel->init(initParams());
}

PushFilesProgressWindow::~PushFilesProgressWindow() = default;

FileProgressItem* PushFilesProgressWindow::newItem(QString deviceId, QString deviceName, QString fileName, int status)
{
    return new PushFilesItem(std::move(deviceId), std::move(deviceName), std::move(fileName), status, this);
}
