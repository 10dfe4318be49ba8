/*
 * Configures the process-wide crash handler, or one handed in, and starts it, then updates its
 * user-related parameters whenever the user session reports new user info. Until the first update,
 * the user fields hold "unknown". The report's app key comes from QSettings, falling back to a
 * built-in default when no key is stored.
 */
#include "AppDumpModel.h"

#include <QSettings>
#include <QString>

#include <Trapwick/MyCrashHandler.h>

#include "AppEnvironment.h"
#include "CommonDataType.h"
#include "Log.h"
#include "SettingsStore.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "utils.h"

namespace {
const QString kAppKeySetting = QStringLiteral("setting/crashReport/appKey");
const char kDefaultAppKey[] = "3e24e3135b7e7ec45c05a1e8f9179ac4";

const char kProject[] = "k71";
const char kAppName[] = "taldrix";
const char kUnknown[] = "unknown";
}

namespace CrashReportSettings {

std::string appKey()
{
    QSettings settings;
    // With no stored setting, the default key is returned.
    return settings.value(kAppKeySetting, QString::fromLatin1(kDefaultAppKey)).toString().toStdString();
}

void setAppKey(const std::string& key)
{
    Platform::ensurePrivateUserSettings();
    QSettings settings;
    settings.setValue(kAppKeySetting, QString::fromStdString(key));
}

void resetAppKey()
{
    QSettings settings;
    settings.remove(kAppKeySetting);
}

}

AppDumpModel::AppDumpModel(QObject* parent)
    : AppDumpModel(parent, MyCrashHandler::getInstance())
{
}

AppDumpModel::AppDumpModel(QObject* parent, MyCrashHandler* handler)
    : QObject(parent)
    , m_handler(handler)
{
}

void AppDumpModel::init()
{
    // Connected before the handler starts, so no update is missed.
    if (auto session = getModel<UserSessionModel>())
        connect(session.get(), &UserSessionModel::sigUserInfoUpdated, this, &AppDumpModel::onUserInfoUpdated);
    if (!m_handler)
        return;

    // The same application version is reported as both the engine and the resource version.
    const std::string version = Util::appVersion();
    const std::string appKey = CrashReportSettings::appKey();
    m_handler->setParam("os_type", "windesktop");
    m_handler->setParam("project", kProject);
    m_handler->setParam("engine_version", version.c_str());
    m_handler->setParam("res_version", version.c_str());
    m_handler->setParam("urs", kUnknown);
    m_handler->setParam("server_name", kUnknown);
    m_handler->setParam("uid", kUnknown);
    m_handler->setParam("username", kUnknown);
    m_handler->setParam("error_type", "WINDOWS_NATIVE_ERROR");
    m_handler->setParam("appkey", appKey.c_str());
    m_handler->setAppName(kAppName);
    m_handler->setParam("channel", "xxxxxx");
    m_handler->start();
    LOG_INFO("crash handler started, version {}", version);
}

void AppDumpModel::uninit() { }

void AppDumpModel::onUserInfoUpdated()
{
    if (!m_handler)
        return;
    auto session = getModel<UserSessionModel>();
    // Without a session, an empty record is used, so the four fields are sent as empty strings and
    // overwrite the "unknown" placeholders.
    const CommonDataType::UserInfo user = session ? session->userInfo() : CommonDataType::UserInfo {};
    // The server name reported is the environment's base URL, not a name taken from the user
    // record.
    const std::string server = AppEnvironment::instance()->baseUrl();
    m_handler->setParam("urs", user.phone.c_str());
    m_handler->setParam("server_name", server.c_str());
    m_handler->setParam("uid", user.user_id.c_str());
    m_handler->setParam("username", user.nickname.c_str());
}
