#include "BaseWebEnginePage.h"

#include <QWebEngineCertificateError>
#include <QWebEngineSettings>

#include "Log.h"
#include "WebEngineUtil.h"
#include "utils.h"

BaseWebEnginePage::BaseWebEnginePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    Util::confineRemoteContent(settings());
}

void BaseWebEnginePage::javaScriptAlert(const QUrl&, const QString& msg)
{
    LOG_DEBUG("js alert {}", msg);
}

void BaseWebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                                 int lineNumber, const QString& sourceID)
{
    if (level != ErrorMessageLevel)
        return;
    // A page's address may carry a token in its query: log the script's
    // address without query, fragment or user information.
    const QString source = QUrl(sourceID).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                               .toString();
    LOG_ERROR("SourceID: {};Line: {};message:{}", source, lineNumber, message);
}

bool BaseWebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (type != NavigationTypeLinkClicked) {
        if (m_keepsItsDocument && isMainFrame && url.scheme() != QLatin1String("data")) {
            LOG_INFO("navigation away from the shown document refused: {}", Util::originText(url));
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    if (m_emitLinkRequests)
        emit sigUrlRequest(url.toString(QUrl::DecodeReserved));
    else
        Util::openUrl(url.toString());
    return false;
}

bool BaseWebEnginePage::certificateError(const QWebEngineCertificateError& error)
{
    // The address may carry a token: only its origin is logged.
    const QUrl url = error.url();
    if (error.error() == QWebEngineCertificateError::CertificateAuthorityInvalid
        && Util::chainTrustedByExtraCa(error.certificateChain(), url.host())) {
        LOG_INFO("certificate of {} accepted: issued under the extra trusted CA", Util::originText(url));
        return true;
    }
    LOG_WARN("certificate of {} refused: error {}, {}", Util::originText(url), static_cast<int>(error.error()),
             error.errorDescription());
    return false;
}
