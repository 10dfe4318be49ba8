#include "LinkRules.h"

#include <QString>
#include <QUrl>

#include "AppEnvironment.h"
#include "CommonDataType.h"
#include "Log.h"

namespace LinkRules {

namespace {

constexpr int kHttpsPort = 443;

// An address as the environment keeps it ("api.example", "host:port",
// "web.example/prefix") or as a full https URL.
QUrl ownAddress(const std::string& address)
{
    QString text = QString::fromStdString(address);
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("https://"));
    return QUrl(text, QUrl::StrictMode);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && !a.host().isEmpty() && a.host() == b.host()
        && a.port(kHttpsPort) == b.port(kHttpsPort);
}

// Why url may not be used so; empty when it may.
const char* refusal(const QUrl& url, Use use)
{
    if (!url.isValid() || url.host().isEmpty())
        return "not a web address with a host";
    if (url.scheme() != QLatin1String("https"))
        return "not https";
    if (use == Use::TokenLink && !isOwnOrigin(url))
        return "not on the operator's own scheme, host and port";
    return nullptr;
}

}

bool isOwnOrigin(const QUrl& url)
{
    AppEnvironment* env = AppEnvironment::instance();
    const CommonDataType::RepositoryDomain defaults = env->domains();
    for (const std::string& address : { env->baseUrl(), env->privacyPolicyUrl(), defaults.logic, defaults.h5 }) {
        if (!address.empty() && sameOrigin(url, ownAddress(address)))
            return true;
    }
    return false;
}

bool allow(const std::string& url, Use use, std::string_view field)
{
    const QString text = QString::fromStdString(url);
    // Read as the page view and the desktop opener read it. Spaces around an
    // address are read differently by different parsers.
    const QUrl parsed = text.trimmed() == text ? QUrl(text) : QUrl();
    const char* why = refusal(parsed, use);
    if (!why)
        return true;
    LOG_WARN("{} refused: {} (scheme [{}], host [{}], port {})", field, why, parsed.scheme(), parsed.host(),
             parsed.port());
    return false;
}

}
