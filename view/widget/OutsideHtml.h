#pragma once
#include <QObject>
#include <QString>

namespace Util {

// What images a document of outside HTML may show besides those carried in
// the text itself (data: addresses).
enum class OutsideImages {
    EmbeddedOnly, // messages: nothing is fetched for them
    Https,        // the operator's notices and answers: pictures over https
};

// A whole document around HTML the server sent (a notice, a message, an
// answer): the style given, the client's font, and a content policy under
// which no script runs and nothing loads but inline styles, the client's own
// sheets and the images allowed; no base address and no form target.
// Showing it with scripts off and only this document in the main frame is
// the caller's part.
QString outsideHtmlDocument(const QString& body, const QString& style, OutsideImages images);

// Outside rich text as a label may show it: the text with its line breaks,
// bold, italic, underline, strike-out and colour, and nothing more. Images,
// links, style sheets, background pictures and every address in the text are
// dropped, so a label given the result reads no file, fetches nothing and
// opens nothing. The text of a link stays, as plain text.
QString inertRichText(const QString& html);

// The same for QML views: outsideHtml.messageDocument(body).
class OutsideHtmlDocuments : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE QString messageDocument(const QString& body) const
    {
        return outsideHtmlDocument(body, {}, OutsideImages::EmbeddedOnly);
    }
};

}
