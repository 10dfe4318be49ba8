/*
 * Restores a stored session from RepositoryModel: canAutoLogin checks that one exists, and
 * autoLogin loads it and emits sigUserDidLogin. The other slots, init and uninit have empty
 * bodies.
 */
#include "UserSessionModel.h"

#include "CommonDataType.h"
#include "Log.h"
#include "RepositoryModel.h"
#include "RequestCipher.h"
#include "ZorApplication.h"

UserSessionModel::UserSessionModel(QObject* parent)
    : QObject(parent)
{
}

void UserSessionModel::init() { }

void UserSessionModel::uninit() { }

bool UserSessionModel::canAutoLogin() const
{
    auto repo = getModel<RepositoryModel>();
    if (!repo)
        return false;
    // Both the auto-login setting and a non-empty stored token are required; without a
    // RepositoryModel the answer is false.
    return repo->autoLogin() && !repo->tokenInfo().token.empty();
}

void UserSessionModel::autoLogin()
{
    auto repo = getModel<RepositoryModel>();
    if (!repo)
        return;
    const CommonDataType::SavedToken saved = repo->tokenInfo();
    // The offset is set before the token is kept and the signal sent, so slots reacting to
    // sigUserDidLogin find it already in place.
    RequestCipher::setOffset(saved.offset);
    m_token = saved.token;
    m_loggedIn = true;
    // Only the token's length is logged here, not the token itself.
    LOG_INFO("auto login, token length {}", m_token.size());
    Q_EMIT sigUserDidLogin();
}

std::string UserSessionModel::token() const
{
    return m_token;
}

void UserSessionModel::onPushUploadLog(PushDataType::UploadLog) { }

void UserSessionModel::onUserInfoUpdated() { }

void UserSessionModel::onLogout() { }
