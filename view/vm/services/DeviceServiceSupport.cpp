/*
 * Helpers shared by the device service view models: failure-look toasts, rule text from the
 * customize settings, a success dialog and the SMS captcha request. The rule-text and captcha
 * helpers take a weak owner and do nothing once it has expired. The dialog helper ties its
 * callback to a context object instead.
 */
#include "DeviceServiceSupport.h"

#include <utility>

#include <QDialog>

#include "ConfirmDialog.h"
#include "CustomizeSettingsModel.h"
#include "Log.h"
#include "UINotificationModel.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"

namespace DeviceService {

void toastFailure(const std::string& text)
{
    if (auto notification = getModel<UINotificationModel>())
        notification->showToast(text, false);
}

void fetchRuleText(std::weak_ptr<void> alive, const std::string& group, const std::string& key,
                   std::function<void(const QString&)> show)
{
    auto settings = getModel<CustomizeSettingsModel>();
    if (!settings)
        return;
    settings->getConfig({ group, key }, [alive = std::move(alive), show = std::move(show)](
                                            ModelResult result, CustomizeSettings::GetConfig::Res res) {
        auto keep = alive.lock();
        // A failed lookup shows nothing and leaves the window's current text.
        if (keep && result.success)
            show(QString::fromStdString(res.value));
    });
}

void showSuccessDialog(QObject* context, const QString& text, std::function<void()> onAccepted)
{
    auto notification = getModel<UINotificationModel>();
    if (!notification)
        return;
    QDialog* dialog = notification->showConfirmDialog(text.toStdString(), false, "", "", "", false, true);
    if (dialog)
        QObject::connect(dialog, &QDialog::accepted, context, std::move(onAccepted));
}

void requestSmsCaptcha(std::weak_ptr<void> alive, std::function<SmsCaptchaDelegate*()> delegate, std::string phone)
{
    auto session = getModel<UserSessionModel>();
    if (!session)
        return;
    // The button is disabled before sending, so a second press cannot start another request while
    // one is pending.
    if (SmsCaptchaDelegate* d = delegate())
        d->setCaptchaButtonDisabled(true);
    // Only the phone number's length is logged, never the number.
    LOG_INFO("request security captcha, phone length {}", phone.size());
    UserSession::SendSmsCode::Param param { kCountryCode, std::move(phone) };
    session->sendSmsCode(std::move(param),
                         [alive = std::move(alive), delegate = std::move(delegate)](
                             ModelResult result, UserSession::SendSmsCode::Res res) {
                             auto keep = alive.lock();
                             if (!keep)
                                 return;
                             SmsCaptchaDelegate* d = delegate();
                             // The button is enabled again on every answer, success or failure,
                             // before the result is examined.
                             if (d)
                                 d->setCaptchaButtonDisabled(false);
                             // A failure toasts even when the window has gone, since the toast
                             // does not need the delegate.
                             if (!result.success) {
                                 toastFailure(result.message);
                                 return;
                             }
                             if (!d)
                                 return;
                             // A cooldown of zero or less falls back to kDefaultCaptchaCooldown. A
                             // positive cooldown, e.g. 60, is used as given.
                             d->startCaptchaCountdown(res.cooldown > 0 ? res.cooldown : kDefaultCaptchaCooldown);
                             // A captcha returned in the answer is filled into the field; an empty
                             // one leaves the field as it is.
                             if (!res.captcha.empty())
                                 d->setCaptcha(QString::fromStdString(res.captcha));
                         });
}

}
