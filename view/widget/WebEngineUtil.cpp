#include "WebEngineUtil.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "AppEnvironment.h"
#include "Log.h"

namespace Util {

namespace {
bool g_profilePrepared = false;

QByteArray readBridgeScript()
{
    QFile channel(":/qtwebchannel/qwebchannel.js");
    QFile bridge(":/js/bridge.js");
    if (!channel.open(QIODevice::ReadOnly) || !bridge.open(QIODevice::ReadOnly))
        return {};
    return channel.readAll() + bridge.readAll();
}
}

QWebEngineProfile* uxDefaultProfile()
{
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    if (!profile) {
        LOG_AS("Util::uxDefaultProfile", spdlog::level::err, "can't get defaultProfile");
        return nullptr;
    }
    if (!g_profilePrepared) {
        const QByteArray source = readBridgeScript();
        if (!source.isEmpty()) {
            QWebEngineScript script;
            script.setSourceCode(QString::fromUtf8(source));
            script.setName("Bridge.js");
            script.setWorldId(QWebEngineScript::MainWorld);
            script.setInjectionPoint(QWebEngineScript::DocumentCreation);
            script.setRunsOnSubFrames(false);
            profile->scripts()->insert(script);
        }
        std::string agent;
        if (AppEnvironment* env = AppEnvironment::instance())
            agent = env->userAgent();
        profile->setHttpUserAgent(profile->httpUserAgent() + " " + QString::fromStdString(agent));
        g_profilePrepared = true;
    }
    return profile;
}

QString jsCall(const QString& function, const QVariantList& args)
{
    QStringList parts;
    for (const QVariant& arg : args) {
        // Wrapped in an array so scalars are written too; the brackets are cut off.
        const QByteArray json = QJsonDocument(QJsonArray { QJsonValue::fromVariant(arg) }).toJson(QJsonDocument::Compact);
        parts << QString::fromUtf8(json.mid(1, json.size() - 2));
    }
    return function + "(" + parts.join(',') + ")";
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

}
