#include "WebEngineUtil.h"

#include <algorithm>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslError>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "AppEnvironment.h"
#include "Log.h"
#include "TlsTrust.h"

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

// The CA file that start-up added to Qt's and libcurl's trust; like the
// variable naming it, read once.
const QList<QSslCertificate>& extraCaCertificates()
{
    static const QList<QSslCertificate> certificates = [] {
        const QString path = Platform::TlsTrust::extraCaFile();
        if (path.isEmpty())
            return QList<QSslCertificate>();
        return QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    }();
    return certificates;
}

// True when certificate names ca's subject as its issuer.
bool namesAsIssuer(const QSslCertificate& certificate, const QSslCertificate& ca)
{
    const QList<QByteArray> attributes = ca.subjectInfoAttributes();
    if (attributes.isEmpty() || certificate.issuerInfoAttributes() != attributes)
        return false;
    for (const QByteArray& attribute : attributes) {
        if (certificate.issuerInfo(attribute) != ca.subjectInfo(attribute))
            return false;
    }
    return true;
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

void confineRemoteContent(QWebEngineSettings* settings)
{
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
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

QString originText(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

bool chainTrustedByExtraCa(QList<QSslCertificate> chain, const QString& host)
{
    const QList<QSslCertificate>& cas = extraCaCertificates();
    if (cas.isEmpty() || host.isEmpty())
        return false;
    // The path from the leaf, link by link, up to a certificate that names the
    // extra CA as its issuer; only that path is verified, so the CA it ends
    // at is the extra one and not one of the system's that Qt's store holds
    // too. Certificates sent beyond it play no part.
    QList<QSslCertificate> path;
    for (const QSslCertificate& certificate : chain) {
        if (certificate.isNull() || cas.contains(certificate)
            || (!path.isEmpty() && !namesAsIssuer(path.last(), certificate)))
            return false;
        path.append(certificate);
        const bool underCa = std::any_of(cas.begin(), cas.end(),
                                         [&](const QSslCertificate& ca) { return namesAsIssuer(certificate, ca); });
        if (underCa)
            return QSslCertificate::verify(path, host).isEmpty();
    }
    return false;
}

}
