#pragma once
#include <QPointer>
#include <QUrl>

class QWebEnginePage;

// The check a web-channel object makes before it answers a page: the page
// must still show a document of the origin (scheme, host and port) that its
// view loaded. A redirect or navigation to another site thus finds the
// object mute.
//
//   m_guard.bind(page, url);            // where the view loads url
//   Q_INVOKABLE void uploadClientLog() { if (m_guard.allows()) emit ...; }
class PageBridgeGuard {
public:
    void bind(QWebEnginePage* page, const QUrl& loaded);
    // True when the bound page's current address has the loaded origin.
    // A refusal is logged with the host only.
    bool allows() const;

private:
    QPointer<QWebEnginePage> m_page;
    QUrl m_loaded;
};
