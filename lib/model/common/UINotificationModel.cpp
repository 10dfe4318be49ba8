/*
 * Holds three process-wide callables installed by the view layer and turns each notification
 * request into a call to one of them. When the needed callable is missing, the request is logged
 * and dropped. The function-local statics are initialised on first use.
 */
#include "UINotificationModel.h"

#include "Log.h"

namespace {
UINotificationModel::DialogFactory& dialogFactory()
{
    static UINotificationModel::DialogFactory factory;
    return factory;
}

UINotificationModel::DialogBase& dialogBase()
{
    static UINotificationModel::DialogBase base;
    return base;
}

UINotificationModel::ToastFactory& toastFactory()
{
    static UINotificationModel::ToastFactory factory;
    return factory;
}
}

void UINotificationModel::setWindowFactories(DialogFactory dialog, DialogBase base, ToastFactory toast)
{
    // Each callable is replaced outright, even by an empty function, which switches that kind of
    // window off.
    dialogFactory() = std::move(dialog);
    dialogBase() = std::move(base);
    toastFactory() = std::move(toast);
}

QDialog* UINotificationModel::asDialog(ConfirmDialog* dialog)
{
    // Returns null for a null dialog or when no DialogBase is installed.
    return dialog && dialogBase() ? dialogBase()(dialog) : nullptr;
}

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
    if (!dialogFactory()) {
        LOG_WARN("no view layer, confirm dialog dropped");
        return nullptr;
    }
    ConfirmDialogParam param;
    // Texts are converted from UTF-8, and empty ones stay empty so the dialog applies its own
    // defaults.
    param.content = QString::fromStdString(content);
    param.showCancel = showCancel;
    param.title = QString::fromStdString(title);
    param.okText = QString::fromStdString(okText);
    param.cancelText = QString::fromStdString(cancelText);
    param.showNoMoreRemind = showNoMoreRemind;
    param.highlightOk = highlightOk;
    return dialogFactory()(param);
}

void UINotificationModel::showToast(std::string text, bool success)
{
    if (!toastFactory()) {
        LOG_WARN("no view layer, toast dropped");
        return;
    }
    toastFactory()(QString::fromStdString(text), success);
}
