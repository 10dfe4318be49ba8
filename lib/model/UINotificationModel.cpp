#include "UINotificationModel.h"

#include "Log.h"

UINotificationModel::UINotificationModel(QObject* parent)
    : QObject(parent)
{
}

void UINotificationModel::init() { }

void UINotificationModel::uninit() { }

void UINotificationModel::showToast(const std::string& text, bool success)
{
    // The toast window comes with the view framework; keep the text visible in the log meanwhile.
    LOG_INFO("toast ({}): {}", success ? "success" : "failure", text);
}
