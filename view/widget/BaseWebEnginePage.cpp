#include "BaseWebEnginePage.h"

#include "Log.h"
#include "utils.h"

BaseWebEnginePage::BaseWebEnginePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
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
    if (type != NavigationTypeLinkClicked)
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    if (m_emitLinkRequests)
        emit sigUrlRequest(url.toString(QUrl::DecodeReserved));
    else
        Util::openUrl(url.toString());
    return false;
}
