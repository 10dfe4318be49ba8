#pragma once
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QVariantList>

class QWebEngineProfile;
class QWebEngineSettings;

namespace Util {

// The process's default browser profile, prepared on the first call with the
// bridge script (Qt's web-channel client followed by ":/js/bridge.js",
// injected as "Bridge.js" at document creation into main frames) and the
// client's user-agent text appended to its user agent. Null only when the
// engine has no default profile. Pages that talk to the client over a web
// channel object named "Bridge" run on it. GUI thread only.
QWebEngineProfile* uxDefaultProfile();

// Settings for a page that shows content from outside: documents loaded
// from a local origin (qrc:, file:) may neither read local files nor reach
// remote addresses by script.
void confineRemoteContent(QWebEngineSettings* settings);

// A script that calls function with the arguments, each written as JSON, so
// that text from outside can never leave its argument: jsCall("setPos",
// {"a'b", 3}) gives setPos("a'b",3).
QString jsCall(const QString& function, const QVariantList& args);

// True when both addresses have the same scheme, host and port.
bool sameOrigin(const QUrl& a, const QUrl& b);

// The address as it may be logged or shown: scheme, host and port only. A
// page address may carry the session token in its path or query.
QString originText(const QUrl& url);

// Whether a certificate chain that the browser engine did not trust (leaf
// first, as a certificate error reports it) is one the extra trusted CA
// vouches for: the chain ends at that CA (its last certificate is the CA or
// names it as issuer) and verifies for host under Qt's default trust, which
// start-up extends by the same CA (Platform::TlsTrust::applyToQt). False for
// every chain when no extra CA is named or its file holds no certificate.
bool chainTrustedByExtraCa(QList<QSslCertificate> chain, const QString& host);

}
