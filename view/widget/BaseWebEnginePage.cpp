#include "BaseWebEnginePage.h"

#include <algorithm>

#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTextDocument>
#include <QWebEngineCertificateError>
#include <QWebEngineSettings>
#include <QWidget>

#include "Log.h"
#include "WebEngineUtil.h"
#include "http.h"
#include "utils.h"

BaseWebEnginePage::BaseWebEnginePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    Util::confineRemoteContent(settings());
}

namespace {

// The length of text cut to at most chars without splitting a word: words
// run between the characters that end an address, so no cut keeps a part of
// an address that the rest of it would have masked.
int wordCut(const QString& text, int chars)
{
    if (text.size() <= chars)
        return text.size();
    chars = std::max(chars, 0);
    if (HTTP::endsAddressInText(text.at(chars).unicode()))
        return chars;
    while (chars > 0 && !HTTP::endsAddressInText(text.at(chars - 1).unicode()))
        --chars;
    return chars;
}

}

QString pageTextForLog(const QString& text, int maxChars)
{
    // Cut before it is masked: masking costs what the kept text costs,
    // however much a page sends.
    const int kept = wordCut(text, maxChars);
    QString shown = QString::fromStdString(HTTP::maskUrlsInText(text.left(kept).toStdString()));
    if (kept == text.size() && shown.size() <= maxChars)
        return shown;
    // Masks may be longer than what they replace: the masked text is cut the
    // same way, never inside the mark of an address not shown (its spaces
    // end no word of the text).
    const QString notShown = QLatin1String(HTTP::kAddressNotShown);
    int cut = wordCut(shown, maxChars);
    const int mark = cut > 0 ? shown.lastIndexOf(notShown, cut - 1) : -1;
    if (mark >= 0 && mark + notShown.size() > cut)
        cut = mark;
    shown.truncate(cut);
    return shown + QStringLiteral("... (%1 characters)").arg(text.size());
}

QString pageSourceForLog(const QString& sourceId)
{
    // A document shown from memory has itself as its address: a notice's
    // whole HTML would otherwise be written out with every message.
    if (sourceId.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const int end = sourceId.indexOf(QLatin1Char(','));
        const QString type = sourceId.mid(5, end < 0 ? 0 : end - 5).section(QLatin1Char(';'), 0, 0);
        return pageTextForLog(QStringLiteral("data:%1 (%2 characters)").arg(type).arg(sourceId.size()), 120);
    }
    // An address may carry a token in its query or path. One too long for
    // the log is cut as any page text is (the word a cut splits is left
    // out), never masked at whatever length a page gave it.
    constexpr int kMaxChars = 300;
    if (sourceId.size() > kMaxChars)
        return pageTextForLog(sourceId, kMaxChars);
    return pageTextForLog(QString::fromStdString(HTTP::maskUrl(sourceId.toStdString())), kMaxChars);
}

bool BaseWebEnginePage::isOnScreen() const
{
    const QWidget* shown = view();
    return shown && shown->isVisible() && !shown->window()->isMinimized();
}

QString BaseWebEnginePage::dialogTitle(const char* kind) const
{
    // Only the page's origin: its address may carry a token.
    return QStringLiteral("Javascript %1 - %2").arg(QLatin1String(kind), Util::originText(url()));
}

void BaseWebEnginePage::javaScriptAlert(const QUrl&, const QString& msg)
{
    LOG_DEBUG("js alert {}", pageTextForLog(msg));
}

// Dialogs are made on the heap: closing the page's window while one is open
// deletes it with its parent, and exec() then returns on its own. Nothing of
// this page is touched after exec(): it may be gone too.
bool BaseWebEnginePage::javaScriptConfirm(const QUrl&, const QString& msg)
{
    // A dialog of a page the user cannot see would come out of nowhere.
    if (!isOnScreen()) {
        LOG_DEBUG("js confirm declined: {}", pageTextForLog(msg));
        return false;
    }
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Information, dialogTitle("Confirm"), msg,
                                                QMessageBox::Ok | QMessageBox::Cancel, view());
    box->setTextFormat(Qt::PlainText);
    const int answer = box->exec();
    const bool confirmed = box && answer == QMessageBox::Ok;
    delete box.data();
    return confirmed;
}

bool BaseWebEnginePage::javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue,
                                         QString* result)
{
    if (!isOnScreen()) {
        LOG_DEBUG("js prompt declined: {}", pageTextForLog(msg));
        return false;
    }
    QPointer<QInputDialog> dialog = new QInputDialog(view());
    dialog->setWindowTitle(dialogTitle("Prompt"));
    // The page's text as plain text: none of its markup is rendered.
    dialog->setLabelText(Qt::convertFromPlainText(msg));
    dialog->setTextValue(defaultValue);
    const int answer = dialog->exec();
    const bool accepted = dialog && answer == QDialog::Accepted;
    if (accepted && result)
        *result = dialog->textValue();
    delete dialog.data();
    return accepted;
}

QStringList BaseWebEnginePage::chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                                           const QStringList& acceptedMimeTypes)
{
    if (!isOnScreen()) {
        LOG_INFO("file picker of a page that is not on screen refused");
        return {};
    }
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

void BaseWebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                                 int lineNumber, const QString& sourceID)
{
    if (level != ErrorMessageLevel)
        return;
    LOG_ERROR("SourceID: {};Line: {};message:{}", pageSourceForLog(sourceID), lineNumber, pageTextForLog(message));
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
