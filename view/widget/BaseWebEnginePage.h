#pragma once
#include <QWebEnginePage>

// A page that never follows a clicked link itself: the link goes to the
// system browser (http and https only) or, with emit-link-requests on, to
// sigUrlRequest. Script alerts and script errors are logged, never shown.
class BaseWebEnginePage : public QWebEnginePage {
    Q_OBJECT
public:
    BaseWebEnginePage(QWebEngineProfile* profile, QObject* parent);

    void setEmitLinkRequests(bool emitRequests) { m_emitLinkRequests = emitRequests; }

signals:
    void sigUrlRequest(QString url);

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    bool m_emitLinkRequests = false;
};
