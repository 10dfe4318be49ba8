/*
 * Shows the toasts of the one-request windows through the notification model, and shows none when
 * that model is unavailable.
 */
#include "DialogRequest.h"

#include "ModelResult.h"
#include "UINotificationModel.h"
#include "ZorApplication.h"

namespace DialogRequest {

void toast(const std::string& text, bool success)
{
    if (auto notifications = getModel<UINotificationModel>())
        notifications->showToast(text, success);
}

void toastFailure(const ResponseBase& resp)
{
    toast(ModelResult(resp).message, false);
}

}
