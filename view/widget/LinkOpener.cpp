/*
 * Tries the desktop first and shows a dialog only when the desktop refuses. The dialog holds the
 * web link or folder path and a button that copies it. A failed link is first checked for an http
 * or https host, and a missing folder gets a toast instead of the dialog.
 */
#include "LinkOpener.h"

#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "ConfirmDialog.h"
#include "Log.h"
#include "ZorApplication.h"
#include "UINotificationModel.h"
#include "utils.h"

namespace LinkOpener {

namespace {

// Shows nothing when there is no notification model. On Copy link, the text goes to the clipboard
// and a toast confirms it.
void offerCopy(const QString& message, const QString& text)
{
    auto notifications = getModel<UINotificationModel>();
    if (!notifications)
        return;
    QPointer<QDialog> dialog = notifications->showConfirmDialog(
        (message + QStringLiteral("\n\n") + text).toStdString(), true,
        QObject::tr("Could not open").toStdString(), QObject::tr("Copy link").toStdString(),
        QObject::tr("Close").toStdString(), false, true);
    // The QPointer reads null when no dialog came back, so nothing is connected.
    if (!dialog)
        return;
    QObject::connect(dialog, &QDialog::accepted, [text] {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
        if (auto model = getModel<UINotificationModel>())
            model->showToast(QObject::tr("Copied to the clipboard").toStdString(), true);
    });
}

}

bool openOrOfferCopy(const QString& url)
{
    if (Util::openUrl(url))
        return true;
    // Parsed only after the desktop refused, so it decides the dialog alone: for example
    // mailto:a@b has no host and is only logged.
    const QUrl parsed(url.trimmed());
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        LOG_WARN("link not opened: not a web address");
        return false;
    }
    LOG_WARN("link not opened: refused by the desktop, offered to copy");
    offerCopy(QObject::tr("No web browser on this desktop opened the link. Copy it and open it in a browser:"),
              parsed.toString());
    return false;
}

bool openFolderOrOfferCopy(const QString& path)
{
    if (Util::revealInExplorer(path))
        return true;
    // A folder that is not there yet: the one that would hold it.
    const QString folder = Util::folderToReveal(path);
    if (folder.isEmpty() || !QFileInfo::exists(folder)) {
        if (auto notifications = getModel<UINotificationModel>())
            notifications->showToast(QObject::tr("The folder is missing: %1").arg(folder).toStdString(), false);
        return false;
    }
    offerCopy(QObject::tr("No file manager on this desktop opened the folder. It is here:"), folder);
    return false;
}

}
