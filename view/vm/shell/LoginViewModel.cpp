/*
 * The login window's view model. init reads the stored check boxes and last phone into the window
 * and connects the session's sign-in signal and the cancel-deletion event. sendSmsCode and login
 * each send one request to the session model. Their answers come back through weakCallback bound
 * to shared_from_this(), so the object must be owned by a std::shared_ptr before either is called.
 * A successful login does nothing in its own callback; the window closes and the main view opens
 * only when the session's sign-in signal reaches onUserDidLogin.
 */
#include "LoginViewModel.h"

#include "AppEnvironment.h"
#include "AppModel.h"
#include "LinkOpener.h"
#include "Log.h"
#include "RepositoryModel.h"
#include "UINotificationModel.h"
#include "UserSessionModel.h"
#include "ViewModelSupport.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"
#include "utils.h"

namespace {

// Does nothing when there is no application or no view manager, so a route asked for during
// start-up or shut-down is dropped.
void route(int viewType, OpenParams params)
{
    auto* app = ZorApplication::instance();
    if (!app || !app->viewManager())
        return;
    app->viewManager()->Route(viewType, std::move(params), 0, false);
}

void toast(const std::string& text)
{
    // Without a notification model the message is dropped and nothing is shown.
    if (auto notification = getModel<UINotificationModel>())
        notification->showToast(text, false);
}

void open(const std::string& url)
{
    // The URL is taken as UTF-8.
    LinkOpener::openOrOfferCopy(QString::fromStdString(url));
}

// A server cooldown below one second still holds the button for a minute.
int effectiveCooldown(int cooldown)
{
    // For example, a cooldown of 0 or -3 gives 60, and 45 stays 45.
    return cooldown < 1 ? 60 : cooldown;
}

}

LoginViewModel::LoginViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

LoginViewModel::~LoginViewModel() = default;

void LoginViewModel::init(OpenParams)
{
    // Each call of init adds another connection, so init must run once; otherwise onUserDidLogin
    // would close and route once per connection.
    if (auto session = getModel<UserSessionModel>())
        connect(session.get(), &UserSessionModel::sigUserDidLogin, this, &LoginViewModel::onUserDidLogin);
    if (auto* app = ZorApplication::instance()) {
        if (auto bus = app->eventBus()) {
            connect(bus.get(), qOverload<ZorEventDataType::CancelAccountDeletionAndLogin>(&ZorEventBus::sigOnZorEvent),
                    this, qOverload<ZorEventDataType::CancelAccountDeletionAndLogin>(&LoginViewModel::onZorEvent));
        }
    }
    // Without a repository model the boxes and phone keep whatever the window already shows.
    if (auto repo = getModel<RepositoryModel>()) {
        m_delegate->setAutoLoginChecked(repo->autoLogin());
        m_delegate->setAgreeProtocolChecked(repo->agreeProtocol());
        m_delegate->setPhone(repo->lastPhone());
    }
}

void LoginViewModel::sendSmsCode(std::string countryCode, std::string phone)
{
    auto session = getModel<UserSessionModel>();
    // With no session model nothing is sent, and the button keeps its state.
    if (!session)
        return;
    LOG_INFO("send sms code, phone length {}", phone.size());
    // The button is disabled before the request so a second press cannot send again. The callback
    // enables it again whatever the outcome.
    m_delegate->setSmsBtnDisabled(true);
    UserSession::SendSmsCode::Param param;
    param.ctcode = std::move(countryCode);
    param.phone = std::move(phone);
    session->sendSmsCode(std::move(param),
                         weakCallback(shared_from_this(), [this](ModelResult result, UserSession::SendSmsCode::Res res) {
                             m_delegate->setSmsBtnDisabled(false);
                             if (!result.success) {
                                 toast(result.message);
                                 return;
                             }
                             // The countdown starts only after a successful send, so a failed send
                             // leaves the button usable at once.
                             m_delegate->startSmsCountDown(effectiveCooldown(res.cooldown));
                             // An empty captcha leaves the code box as the user typed it.
                             if (!res.captcha.empty())
                                 m_delegate->setSmsCode(res.captcha);
                         }));
}

void LoginViewModel::login(bool autoLogin, std::string countryCode, std::string phone, std::string code,
                           bool cancelAccountDeletion)
{
    auto session = getModel<UserSessionModel>();
    if (!session)
        return;
    LOG_INFO("login, autoLogin={}, cancelDeletion={}", autoLogin, cancelAccountDeletion);
    // Loading stays on until the answer, and the callback hides it before looking at the result.
    m_delegate->showLoading(true);
    UserSession::UserLogin::Param param;
    param.autoLogin = autoLogin;
    param.ctcode = std::move(countryCode);
    param.phone = std::move(phone);
    param.captcha = std::move(code);
    // The relogin started by the cancel-deletion event comes back through here with this flag
    // true.
    param.removeCanceling = cancelAccountDeletion;
    session->userLogin(std::move(param),
                       weakCallback(shared_from_this(), [this](ModelResult result, UserSession::UserLogin::Res) {
                           m_delegate->showLoading(false);
                           if (result.success)
                               return; // onUserDidLogin follows the session's signal
                           // The refusal opens the delete-account view with the server's message
                           // instead of showing a toast.
                           if (result.code == kAccountUnderDeletingCode) {
                               LOG_INFO("login refused, account under deleting");
                               route(ViewType::DeleteAccount,
                                     { { "scene", "under_deleting" }, { "under_deleting_msg", result.message } });
                               return;
                           }
                           toast(result.message);
                       }));
}

void LoginViewModel::setAgreeProtocol(bool agree)
{
    // Only stores the choice; nothing in this class reads it back except init.
    if (auto repo = getModel<RepositoryModel>())
        repo->setAgreeProtocol(agree);
}

void LoginViewModel::openEula()
{
    // AppEnvironment::instance() is used without a null check, and the same holds for the three
    // links below.
    open(AppEnvironment::instance()->agreementUrl());
}

void LoginViewModel::openPrivacyPolicy()
{
    open(AppEnvironment::instance()->privacyPolicyUrl());
}

void LoginViewModel::openThirdPartyServices()
{
    open(AppEnvironment::instance()->sdkServerUrl());
}

void LoginViewModel::openMinorGuide()
{
    open(AppEnvironment::instance()->policyAttachmentUrl());
}

void LoginViewModel::quitApplication()
{
    if (auto app = getModel<AppModel>())
        app->exitApplication();
}

void LoginViewModel::onZorEvent(ZorEventDataType::CancelAccountDeletionAndLogin)
{
    m_delegate->reloginWithCancelDeletion();
}

void LoginViewModel::onUserDidLogin()
{
    // The login window closes before the main view is routed.
    m_delegate->closeWindow();
    route(ViewType::Main, {});
}
