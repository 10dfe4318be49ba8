#include "UINotificationModel.h"

#include "Log.h"

namespace {
UINotificationModel::DialogFactory& dialogFactory()
{
    static UINotificationModel::DialogFactory factory;
    return factory;
}

UINotificationModel::ToastFactory& toastFactory()
{
    static UINotificationModel::ToastFactory factory;
    return factory;
}
}

void UINotificationModel::setWindowFactories(DialogFactory dialog, ToastFactory toast)
{
    dialogFactory() = std::move(dialog);
    toastFactory() = std::move(toast);
}

UINotificationModel::UINotificationModel(QObject* parent)
    : QObject(parent)
{
}

void UINotificationModel::init() { }

void UINotificationModel::uninit() { }

QDialog* UINotificationModel::showConfirmDialog(std::string content, bool showCancel, std::string title,
                                                std::string okText, std::string cancelText,
                                                bool showNoMoreRemind, bool highlightOk)
{
    if (!dialogFactory()) {
        LOG_WARN("no view layer, confirm dialog dropped");
        return nullptr;
    }
    ConfirmDialogParam param;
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
