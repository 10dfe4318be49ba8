#pragma once
#include <QObject>
#include <QUrl>

#include "PageBridgeGuard.h"

class QWebEnginePage;

// What the customer-service page reaches as "Bridge" on its web channel
// (wrapped by the injected script as PCZorJsBridge). It answers only while
// the page shows a document of the address the view loaded; a call from any
// other site is refused and logged.
class BridgeObject : public QObject {
    Q_OBJECT
public:
    explicit BridgeObject(QObject* parent = nullptr);

    // The page whose calls are answered and the address loaded into it.
    void bind(QWebEnginePage* page, const QUrl& loaded);

    // Called by the page: announces a client-log request.
    Q_INVOKABLE void uploadClientLog();

Q_SIGNALS:
    void sigUploadClientLog();

private:
    PageBridgeGuard m_guard;
};
