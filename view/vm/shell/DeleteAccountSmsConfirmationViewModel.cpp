/*
 * Drives the SMS step of account deletion through UserSessionModel. init shows the user's phone,
 * sendCaptcha asks for a code and starts the countdown, and submit deletes the account, logs out
 * and moves the view on. Replies come back through weakCallback bound to shared_from_this.
 */
#include "DeleteAccountSmsConfirmationViewModel.h"

#include "Log.h"
#include "UINotificationModel.h"
#include "UserSessionModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"

namespace {

void toast(const std::string& text)
{
    if (auto notification = getModel<UINotificationModel>())
        notification->showToast(text, false);
}

}

DeleteAccountSmsConfirmationViewModel::DeleteAccountSmsConfirmationViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void DeleteAccountSmsConfirmationViewModel::init(OpenParams)
{
    if (auto session = getModel<UserSessionModel>())
        m_delegate->setPhone(session->userInfo().phone);
}

void DeleteAccountSmsConfirmationViewModel::sendCaptcha()
{
    auto session = getModel<UserSessionModel>();
    if (!session)
        return;
    LOG_INFO("send delete account sms code");
    // The button stays disabled until the reply arrives, and the reply enables it again before
    // anything else, on success or failure.
    m_delegate->setCaptchaBtnDisabled(true);
    session->sendDeleteAccountSmsCode(weakCallback(
        shared_from_this(), [this](ModelResult result, UserSession::SendDeleteAccountSmsCode::Res res) {
            m_delegate->setCaptchaBtnDisabled(false);
            if (!result.success) {
                toast(result.message);
                return;
            }
            // A cooldown below 1 falls back to 60 seconds: 0 gives 60, while 45 stays 45.
            m_delegate->startCountDown(res.cooldown < 1 ? 60 : res.cooldown);
            // The field is filled only when the server returned a code.
            if (!res.captcha.empty())
                m_delegate->setCaptcha(res.captcha);
        }));
}

void DeleteAccountSmsConfirmationViewModel::submit(std::string captcha)
{
    auto session = getModel<UserSessionModel>();
    if (!session)
        return;
    // Only the code's length is logged, never the code itself.
    LOG_INFO("submit account deletion, code length {}", captcha.size());
    m_delegate->showLoading(true);
    session->deleteAccount(std::move(captcha),
                           weakCallback(shared_from_this(), [this](ModelResult result, UserSession::DeleteAccount::Res) {
                               m_delegate->showLoading(false);
                               if (!result.success) {
                                   toast(result.message);
                                   return;
                               }
                               // Logout runs before the view moves on to the submitted scene.
                               if (auto s = getModel<UserSessionModel>())
                                   s->logout();
                               m_delegate->notifyContinue();
                           }));
}
