#include "OutsideHtml.h"

#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

namespace {

// A document that parses outside HTML without loading anything: a label's
// own document would read any local file an <img> or <link> names (a
// device such as /dev/zero never ends).
class UnloadingDocument : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

QString wrapped(QString html, const QTextCharFormat& format)
{
    // A link's own look (underline, link colour) goes with the link.
    const bool link = format.isAnchor();
    if (format.fontWeight() > QFont::Normal)
        html = QStringLiteral("<b>%1</b>").arg(html);
    if (format.fontItalic())
        html = QStringLiteral("<i>%1</i>").arg(html);
    if (format.fontUnderline() && !link)
        html = QStringLiteral("<u>%1</u>").arg(html);
    if (format.fontStrikeOut())
        html = QStringLiteral("<s>%1</s>").arg(html);
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush && !link)
        html = QStringLiteral("<span style=\"color:%1\">%2</span>").arg(format.foreground().color().name(), html);
    return html;
}

}

namespace Util {

QString inertRichText(const QString& html)
{
    UnloadingDocument document;
    document.setHtml(html);
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString out;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.charFormat().isImageFormat())
                continue;
            QString text = fragment.text();
            text.remove(QChar::ObjectReplacementCharacter);
            if (text.isEmpty())
                continue;
            text = text.toHtmlEscaped();
            text.replace(QChar::LineSeparator, QStringLiteral("<br>"));
            out += wrapped(text, fragment.charFormat());
        }
        blocks.push_back(out);
    }
    // Tables and frames bring empty blocks around them; a blank line the
    // text itself holds between paragraphs stays.
    while (!blocks.isEmpty() && blocks.front().isEmpty())
        blocks.pop_front();
    while (!blocks.isEmpty() && blocks.back().isEmpty())
        blocks.pop_back();
    return blocks.join(QStringLiteral("<br>"));
}

QString outsideHtmlDocument(const QString& body, const QString& style, OutsideImages images)
{
    const QString imageSources
        = images == OutsideImages::Https ? QStringLiteral("data: https:") : QStringLiteral("data:");
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                          "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                          "style-src 'unsafe-inline' qrc:; img-src %1; base-uri 'none'; form-action 'none'\">"
                          "<style>body { font-family: \"Microsoft YaHei\", \"WenQuanYi Micro Hei\", sans-serif;"
                          " font-size: 14px; }</style>%2</head><body>%3</body></html>")
        .arg(imageSources, style, body);
}

}
