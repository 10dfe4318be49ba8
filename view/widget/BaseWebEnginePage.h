#pragma once
#include <QWebEnginePage>

// A page that never follows a clicked link itself: the link goes to the
// system browser (http and https only) or, with emit-link-requests on, to
// sigUrlRequest. Script alerts and script errors are logged (in a bounded
// summary with every address masked), never shown. A confirmation or a
// prompt asks the user only on a page that is on screen, in a dialog titled
// with the page's origin; a pop-up's page or one the user cannot see
// declines it, as it opens no file picker: a dialog would come out of
// nowhere.
// The engine does not know the extra trusted CA (Platform::TlsTrust): a
// server certificate it refuses for an unknown issuer is accepted when the
// chain verifies under that CA; every other certificate error stands. A
// failed load leaves the page empty: the browser's error page, which shows
// the address (and so any token in it), is switched off. Its pages show
// remote content: they can read no local file and, from a local document,
// reach no remote address by script.
// What a page's script or console says, fit for a log line: at most
// maxChars characters of it, less the word a cut would split, with every
// address in it masked like every logged URL, and the full length told when
// cut.
QString pageTextForLog(const QString& text, int maxChars = 300);
// A script's source address fit for a log line: a data: document as its
// media type and size, any other address masked like every logged URL, or,
// too long for the line, cut as pageTextForLog cuts.
QString pageSourceForLog(const QString& sourceId);

class BaseWebEnginePage : public QWebEnginePage {
    Q_OBJECT
public:
    BaseWebEnginePage(QWebEngineProfile* profile, QObject* parent);

    void setEmitLinkRequests(bool emitRequests) { m_emitLinkRequests = emitRequests; }
    // true: the main frame keeps the document it was given; only a clicked
    // link leaves it (as above), any other navigation is refused.
    void setKeepsItsDocument(bool keep) { m_keepsItsDocument = keep; }

signals:
    void sigUrlRequest(QString url);

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                            const QStringList& acceptedMimeTypes) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    bool certificateError(const QWebEngineCertificateError& error) override;

private:
    // The page's view is shown and not minimised.
    bool isOnScreen() const;
    QString dialogTitle(const char* kind) const;

    bool m_emitLinkRequests = false;
    bool m_keepsItsDocument = false;
};
