/*
 * Runs the session from sign-in to sign-out. userLogin stores the server's token and cipher
 * offset, persists them through RepositoryModel only when automatic login was asked for, and emits
 * sigUserDidLogin. autoLogin restores the same pair from the repository and marks an "open"
 * behaviour event, which the next fetched user record reports once. getUserInfo caches the record
 * and emits sigUserInfoUpdated, which this model also handles to activate the
 * exclusive-customer-service event. logout clears the token, record, stored token and cipher
 * offset whatever the server answers. Callbacks that capture a QPointer are dropped once the model
 * is gone; the SMS-code and account-deletion callbacks run regardless.
 */
#include "UserSessionModel.h"

#include <algorithm>
#include <utility>

#include <QPointer>
#include <QString>
#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "CommonRequest.h"
#include "CommonResp.h"
#include "LauncherInfo.h"
#include "LinkRules.h"
#include "Log.h"
#include "LogSecrets.h"
#include "PushSrv.h"
#include "RepositoryModel.h"
#include "RequestCipher.h"
#include "SystemStateModel.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"
#include "ZorViewManager.h"
#include "http.h"
#include "utils.h"

namespace {

const std::string kAuthTokenPlaceholder = "{auth_token}";

// Copies only the fields the callers' result carries; the rest of the record stays inside the
// model.
UserSession::GetUserInfo::Res toRes(const CommonDataType::UserInfo& info)
{
    UserSession::GetUserInfo::Res res;
    res.debug = info.debug;
    res.nickname = info.nickname;
    res.phone = info.phone;
    res.user_id = info.user_id;
    res.register_time = info.register_time;
    res.user_type = info.user_type;
    res.exclusive_customer_service = info.exclusive_customer_service;
    return res;
}

// A success answered without a request keeps the default code and message.
ModelResult localSuccess()
{
    ModelResult result;
    result.success = true;
    return result;
}

// Without a BehaviorModel the event is silently not reported.
void reportBehavior(const std::string& action)
{
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(action, nlohmann::json());
}

}

// The upload parts start from the class constants and LauncherInfo folders. The setters can
// replace them at any time before an upload starts.
UserSessionModel::UserSessionModel(QObject* parent)
    : QObject(parent)
    , m_archiverPath(QString::fromLatin1(kDefaultArchiverPath))
    , m_logUploadUrl(kDefaultLogUploadUrl)
    , m_logSourceDir(LauncherInfo::appDataPath(0))
    , m_logTempPrefix(LauncherInfo::appDataPath(1))
{
}

UserSessionModel::~UserSessionModel() = default;

void UserSessionModel::init()
{
    ZorApplication* app = ZorApplication::instance();
    // A missing application or push service leaves pushed log uploads and remote sign-outs
    // unhandled for this model's lifetime.
    if (std::shared_ptr<PushSrv> push = app ? app->pushService() : nullptr) {
        connect(push.get(), &PushSrv::sigPushUploadLog, this, &UserSessionModel::onPushUploadLog);
        connect(push.get(), &PushSrv::sigCancellationByOtherEndpoint, this, &UserSessionModel::onLogout);
    } else {
        LOG_WARN("push service unavailable, pushed log uploads and sign-outs are not followed");
    }
    // The model listens to its own signal, so each successful record fetch runs the
    // exclusive-customer-service check.
    connect(this, &UserSessionModel::sigUserInfoUpdated, this, &UserSessionModel::onUserInfoUpdated);
}

void UserSessionModel::uninit() { }

void UserSessionModel::sendSmsCode(UserSession::SendSmsCode::Param param, SendSmsCodeCallback callback)
{
    LOG_INFO("send sms code, number length {}", param.phone.size());
    // Only the caller's callback is held: the caller still wants its answer
    // when this model is gone.
    CommonRequest().phoneCaptcha(std::move(param.ctcode), std::move(param.phone),
                                 [callback = std::move(callback)](const PhoneCaptchaResp& resp) {
                                     UserSession::SendSmsCode::Res res;
                                     if (resp.ok) {
                                         Util::holdLogSecret(Util::LogSecret::SmsCode, resp.captcha);
                                         res.captcha = resp.captcha;
                                         res.cooldown = resp.cooldown;
                                     }
                                     if (callback)
                                         callback(ModelResult(resp), res);
                                 });
}

void UserSessionModel::userLogin(UserSession::UserLogin::Param param, UserLoginCallback callback)
{
    Util::holdLogSecret(Util::LogSecret::SmsCode, param.captcha);
    nlohmann::json extra = nlohmann::json::object();
    auto behavior = getModel<BehaviorModel>();
    // A missing BehaviorModel sends an empty advertise object, and a missing SystemStateModel
    // sends an empty device id, rather than failing the login.
    extra["advertise"] = behavior ? behavior->advertiseInfo() : nlohmann::json::object();
    nlohmann::json deviceInfo = nlohmann::json::object();
    auto systemState = getModel<SystemStateModel>();
    deviceInfo["app_device_id"] = systemState ? systemState->udid() : std::string();

    LOG_INFO("user login, auto login {}, remove canceling {}", param.autoLogin, param.removeCanceling);
    QPointer<UserSessionModel> self(this);
    // keep and the phone are copied here because param.phone is moved into the request below and
    // would be empty by the time the answer arrives.
    const bool keep = param.autoLogin;
    std::string phone = param.phone;
    CommonRequest().createToken(
        std::move(param.ctcode), std::move(param.phone), std::move(param.captcha), param.removeCanceling,
        std::move(extra), std::move(deviceInfo),
        [self, keep, phone = std::move(phone), callback = std::move(callback)](const CreateTokenResp& resp) {
            if (!self)
                return;
            if (resp.ok) {
                // The token is stored and the offset parsed before the repository step, because
                // saved.token and saved.offset are read from them.
                self->m_token = resp.body.token;
                Util::holdLogSecret(Util::LogSecret::AccountToken, self->m_token);
                RequestCipher::parseOffset(resp.body.encrypt);
                if (auto repo = getModel<RepositoryModel>()) {
                    repo->setAutoLogin(keep);
                    CommonDataType::SavedToken saved;
                    // Without keep, saved stays default, so any previously stored token and last
                    // phone are overwritten with empty values.
                    if (keep) {
                        saved.offset = RequestCipher::offset();
                        saved.token = self->m_token;
                    }
                    repo->setTokenInfo(saved);
                    repo->setLastPhone(keep ? phone : std::string());
                }
                LOG_INFO("login success, token length {}, offset {}", self->m_token.size(),
                         RequestCipher::offset());
                // Listeners hear the login before the caller's callback runs.
                Q_EMIT self->sigUserDidLogin();
            } else {
                LOG_WARN("login fail, code {}", resp.errcode);
            }
            if (callback)
                callback(ModelResult(resp), {});
            // The login behaviour is reported after failures too, but only while the model exists.
            reportBehavior(CommonKeys::kLogin);
        });
}

bool UserSessionModel::canAutoLogin() const
{
    auto repo = getModel<RepositoryModel>();
    if (!repo)
        return false;
    return repo->autoLogin() && !repo->tokenInfo().token.empty();
}

void UserSessionModel::autoLogin()
{
    auto repo = getModel<RepositoryModel>();
    // With no repository the default SavedToken leaves the token empty, so isLoggedIn() is false
    // even though sigUserDidLogin is still emitted.
    const CommonDataType::SavedToken saved = repo ? repo->tokenInfo() : CommonDataType::SavedToken {};
    RequestCipher::setOffset(saved.offset);
    m_token = saved.token;
    Util::holdLogSecret(Util::LogSecret::AccountToken, m_token);
    // Cleared by the first getUserInfo answer that comes from the server; a cached answer leaves
    // it set.
    m_openEventPending = true;
    LOG_INFO("auto login, token length {}, offset {}", m_token.size(), saved.offset);
    Q_EMIT sigUserDidLogin();
}

bool UserSessionModel::isLoggedIn() const
{
    return !m_token.empty();
}

std::string UserSessionModel::token() const
{
    return m_token;
}

CommonDataType::UserInfo UserSessionModel::userInfo() const
{
    return m_userInfo;
}

bool UserSessionModel::hasExclusiveCustomerService() const
{
    return m_userInfo.exclusive_customer_service;
}

void UserSessionModel::getUserInfo(GetUserInfoCallback callback)
{
    // A non-empty user_id marks the cache as filled; the callback then runs synchronously with no
    // request.
    if (!m_userInfo.user_id.empty()) {
        if (callback)
            callback(localSuccess(), toRes(m_userInfo));
        return;
    }
    QPointer<UserSessionModel> self(this);
    CommonRequest().getUserInfo([self, callback = std::move(callback)](const GetUserInfoResp& resp) {
        if (!self)
            return;
        if (resp.ok) {
            self->m_userInfo = resp.body;
            LOG_INFO("user info updated, user {}", self->m_userInfo.user_id);
            Q_EMIT self->sigUserInfoUpdated();
        } else {
            LOG_WARN("get user info fail, code {}", resp.errcode);
        }
        if (callback)
            callback(ModelResult(resp), resp.ok ? toRes(resp.body) : UserSession::GetUserInfo::Res {});
        // Runs after the callback and on failure too, so the open event is reported once per
        // autoLogin whatever the fetch outcome.
        if (self && self->m_openEventPending) {
            self->m_openEventPending = false;
            reportBehavior(CommonKeys::kOpen);
        }
    });
}

void UserSessionModel::logout()
{
    LOG_INFO("logout");
    // Emitted before the request, while the token and user record are still in place for
    // listeners.
    Q_EMIT sigUserBeforeLogout();
    QPointer<UserSessionModel> self(this);
    CommonRequest().deleteToken([self](const DeleteTokenResp& resp) {
        if (!self)
            return;
        // A failed server-side delete does not block the local sign-out below.
        if (!resp.ok)
            LOG_WARN("delete token fail, code {}; signing out all the same", resp.errcode);
        if (auto behavior = getModel<BehaviorModel>())
            behavior->onLogout();
        self->m_token.clear();
        self->m_userInfo = CommonDataType::UserInfo {};
        if (auto repo = getModel<RepositoryModel>())
            repo->setTokenInfo(CommonDataType::SavedToken {});
        RequestCipher::setOffset(-1);
        Q_EMIT self->sigUserDidLogout();
    });
}

void UserSessionModel::fillUrlWithAuthToken(std::string url, FillUrlWithAuthTokenCallback callback,
                                            std::string field)
{
    // Links without the placeholder skip both the allow check and the token request.
    if (url.find(kAuthTokenPlaceholder) == std::string::npos) {
        if (callback)
            callback(localSuccess(), { std::move(url) });
        return;
    }
    // The allow check runs before any token is requested, so a refused link never causes a fetch.
    if (!LinkRules::allow(url, LinkRules::Use::TokenLink, field)) {
        if (callback)
            callback(ModelResult("url not allowed"), {});
        return;
    }

    QPointer<UserSessionModel> self(this);
    CommonRequest().getAuthToken(
        [self, url = std::move(url), callback = std::move(callback)](const GetAuthTokenResp& resp) {
            if (!self)
                return;
            if (!resp.ok) {
                LOG_WARN("get auth token fail, code {}", resp.errcode);
                if (callback)
                    callback(ModelResult(resp), {});
                return;
            }
            Util::holdLogSecret(Util::LogSecret::LinkToken, resp.auth_token);
            // A literal replacement: nothing in the token is read as a pattern,
            // and the encoding keeps it one value of the link.
            const std::string encoded = Util::urlEncode(resp.auth_token);
            std::string filled = url;
            // Searching resumes after the inserted text, so an encoded token is never rescanned.
            // For "a{auth_token}b{auth_token}" and a 4-character encoding, the first match at 1
            // becomes "aXXXXb{auth_token}", and the next search starts at 5 and finds the second
            // placeholder at 6.
            for (size_t pos = filled.find(kAuthTokenPlaceholder); pos != std::string::npos;
                 pos = filled.find(kAuthTokenPlaceholder, pos + encoded.size()))
                filled.replace(pos, kAuthTokenPlaceholder.size(), encoded);
            if (callback)
                callback(localSuccess(), { std::move(filled) });
        });
}

void UserSessionModel::checkShowExclusiveCustomerService()
{
    CommonRequest().exclusiveCustomerService([](const ExclusiveCustomerServiceResp& resp) {
        // Nothing happens unless the request succeeded, the account has the service and the dialog
        // has not been shown.
        if (!resp.ok || !resp.exclusive_customer_service || resp.is_shown)
            return;
        LOG_INFO("show exclusive customer service");
        ZorApplication* app = ZorApplication::instance();
        // The dialog is routed over the Main view; without a view manager nothing opens.
        if (std::shared_ptr<ZorViewManager> views = app ? app->viewManager() : nullptr)
            views->Route(static_cast<int>(ViewType::ObtainExclusiveCustomerService), OpenParams {},
                         static_cast<int>(ViewType::Main), false);
    });
}

void UserSessionModel::sendDeleteAccountSmsCode(SendDeleteAccountSmsCodeCallback callback)
{
    LOG_INFO("send delete account sms code");
    CommonRequest().deleteAccountPhoneCaptcha(
        [callback = std::move(callback)](const DeleteAccountPhoneCaptchaResp& resp) {
            UserSession::SendDeleteAccountSmsCode::Res res;
            if (resp.ok) {
                Util::holdLogSecret(Util::LogSecret::SmsCode, resp.captcha);
                res.captcha = resp.captcha;
                res.cooldown = resp.cooldown;
            }
            if (callback)
                callback(ModelResult(resp), res);
        });
}

void UserSessionModel::deleteAccount(std::string captcha, DeleteAccountCallback callback)
{
    Util::holdLogSecret(Util::LogSecret::SmsCode, captcha);
    LOG_INFO("delete account, code length {}", captcha.size());
    // The callback captures no model pointer, so it runs even if this model is destroyed first.
    CommonRequest().deleteAccount(std::move(captcha), [callback = std::move(callback)](const DeleteAccountResp& resp) {
        if (callback)
            callback(ModelResult(resp), {});
    });
}

void UserSessionModel::onPushUploadLog(PushDataType::UploadLog record)
{
    uploadLogfiles(record);
}

void UserSessionModel::onUserInfoUpdated()
{
    // Only accounts with the service raise the activation event on the application's event bus.
    if (!m_userInfo.exclusive_customer_service)
        return;
    ZorApplication* app = ZorApplication::instance();
    if (std::shared_ptr<ZorEventBus> bus = app ? app->eventBus() : nullptr)
        Q_EMIT bus->sigOnZorEvent(ZorEventDataType::ActivateExclusiveCustomerService {});
}

void UserSessionModel::onLogout()
{
    // A sign-out from another endpoint goes through the full logout, including the server-side
    // token delete.
    logout();
}
