/*
 * Implements the two notification calls: each builds one window and shows it, and WA_DeleteOnClose
 * makes Qt delete it; init and uninit do nothing.
 */
#include "UINotificationModel.h"

#include <QApplication>

#include "ConfirmDialog.h"
#include "ToastWindow.h"

UINotificationModel::UINotificationModel(QObject* parent)
    : QObject(parent)
{
}

void UINotificationModel::init() { }

void UINotificationModel::uninit() { }

ConfirmDialog* UINotificationModel::showConfirmDialog(std::string content, bool showCancel, std::string title,
                                                      std::string okText, std::string cancelText,
                                                      bool showNoMoreRemind, bool highlightOk)
{
    ConfirmDialogParam param;
    param.content = QString::fromStdString(content);
    param.showCancel = showCancel;
    param.title = QString::fromStdString(title);
    param.okText = QString::fromStdString(okText);
    param.cancelText = QString::fromStdString(cancelText);
    param.showNoMoreRemind = showNoMoreRemind;
    param.highlightOk = highlightOk;

    // With no parent the dialog is a top-level window; once it closes and deletes itself, the
    // returned pointer dangles, so callers must not keep it past that point.
    auto* dialog = new ConfirmDialog(param, nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    return dialog;
}

void UINotificationModel::showToast(std::string text, bool success)
{
    // With no active window the toast has no parent and shows as a top-level window of its own.
    auto* toast = new ToastWindow(QApplication::activeWindow());
    toast->setText(QString::fromStdString(text));
    toast->setSuccess(success);
    toast->setAttribute(Qt::WA_DeleteOnClose);
    toast->show();
}
