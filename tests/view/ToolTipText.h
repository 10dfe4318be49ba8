#pragma once
// What a tooltip shows: rich text as its words, plain text as it is.
#include <QString>
#include <QTextDocument>

namespace ViewTest {

inline QString shownToolTip(const QString& tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

}
