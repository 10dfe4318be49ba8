/*
 * Runs the signed-in user's push websocket. init registers the static auth-frame builder with the
 * client and ties the session's user-info and logout signals to connecting and closing, so the
 * channel opens on each user-info update and closes on logout. Every text the client receives goes
 * to the application's push service, when one exists.
 */
#include "LogicWebSockModel.h"

#include <chrono>
#include <exception>

#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "Log.h"
#include "PushSrv.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"

LogicWebSockModel::LogicWebSockModel(QObject* parent)
    : QObject(parent)
{
    // Endless retry is set at construction, before init, so reconnection never stops after
    // repeated failures.
    m_client.setEndlessRetry(true);
}

LogicWebSockModel::~LogicWebSockModel() = default;

void LogicWebSockModel::init()
{
    m_client.setAuthMessageBuilder(&LogicWebSockModel::buildAuthMessage);
    if (auto session = getModel<UserSessionModel>()) {
        connect(session.get(), &UserSessionModel::sigUserInfoUpdated, this, &LogicWebSockModel::onUserInfoUpdated);
        connect(session.get(), &UserSessionModel::sigUserDidLogout, this, &LogicWebSockModel::onLogout);
    } else {
        LOG_WARN("user session unavailable, the push channel stays closed");
    }
    connect(&m_client, &WebsocketClient::sigWsReceived, this, &LogicWebSockModel::onWsMsgReceived);
}

void LogicWebSockModel::uninit() { }

std::string LogicWebSockModel::buildAuthMessage()
{
    try {
        auto session = getModel<UserSessionModel>();
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        nlohmann::json frame;
        // The frame id is the current epoch time in milliseconds, written as decimal text.
        frame["id"] = std::to_string(now.count());
        frame["op"] = "auth";
        nlohmann::json data;
        // Without a session, the user id and token go out as empty strings rather than the frame
        // failing.
        data["user_id"] = session ? session->userInfo().user_id : std::string();
        data["token"] = session ? session->token() : std::string();
        data["platform"] = AppEnvironment::instance()->platformId();
        frame["data"] = std::move(data);
        return frame.dump();
    } catch (const std::exception& e) {
        LOG_ERROR("{}", e.what());
        // Any exception while building the frame is logged, and an empty string is returned
        // instead of a frame.
        return {};
    }
}

void LogicWebSockModel::setReconnectInterval(int ms)
{
    m_client.setReconnectInterval(ms);
}

int LogicWebSockModel::connectionState() const
{
    return m_client.state();
}

void LogicWebSockModel::onWsMsgReceived(std::string msg)
{
    ZorApplication* app = ZorApplication::instance();
    // Both the application and its push service are checked for null; a message arriving when
    // either is missing is dropped.
    if (std::shared_ptr<PushSrv> push = app ? app->pushService() : nullptr)
        push->onPushMessage(std::move(msg));
}

void LogicWebSockModel::onUserInfoUpdated()
{
    // This connects on every user-info update; what a repeated call does to an open connection is
    // up to WebsocketClient.
    m_client.connectTo(AppEnvironment::instance()->pushUrl());
}

void LogicWebSockModel::onLogout()
{
    m_client.closeConnection();
}
