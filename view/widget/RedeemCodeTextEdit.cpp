#include "RedeemCodeTextEdit.h"

#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <utility>

#include "Log.h"

RedeemCodeHighlighter::RedeemCodeHighlighter(QTextDocument* document, QObject* parent)
    : QSyntaxHighlighter(parent)
{
    setDocument(document);
}

void RedeemCodeHighlighter::setInvalidCodes(QStringList codes)
{
    m_invalidCodes = std::move(codes);
}

void RedeemCodeHighlighter::highlightBlock(const QString& text)
{
    // The line as written, case-sensitive: a padded copy of a refused code
    // is not painted.
    if (!m_invalidCodes.isEmpty() && m_invalidCodes.contains(text, Qt::CaseSensitive)) {
        QTextCharFormat format;
        format.setForeground(QBrush(Qt::red));
        setFormat(0, text.length(), format);
    }
}

RedeemCodeTextEdit::RedeemCodeTextEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    m_highlighter = new RedeemCodeHighlighter(document(), this);
    setPlaceholderText(tr("Please input redeem code"));
    connect(this, &QPlainTextEdit::textChanged, this, &RedeemCodeTextEdit::onTextChanged);
}

QStringList RedeemCodeTextEdit::parseCodes(const QString& text)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]"));
    // No further filtering: a repeated code is sent as often as it is
    // written, and a line of blanks gives an empty code; the server judges.
    QStringList result;
    const QStringList pieces = text.split(lineBreaks, Qt::SkipEmptyParts);
    for (const QString& piece : pieces)
        result.append(piece.trimmed());
    return result;
}

QStringList RedeemCodeTextEdit::codes() const
{
    return parseCodes(toPlainText());
}

void RedeemCodeTextEdit::setMaxLines(int n)
{
    m_maxLines = n == 0 ? kDefaultMaxLines : n;
}

void RedeemCodeTextEdit::markInvalidBlocks(const QStringList& codes)
{
    // Only the number: the codes themselves are secrets.
    LOG_DEBUG("markInvalidBlocks: {} code(s)", codes.size());
    m_invalidCodes = codes;
    m_highlighter->setInvalidCodes(m_invalidCodes);
    refreshAllForHighlight();
}

void RedeemCodeTextEdit::refreshAllForHighlight()
{
    LOG_DEBUG("refreshAllForHighlight");
    // Formats only: the text is not replaced, so neither textChanged nor the
    // undo stack sees this.
    const QSignalBlocker blocker(this);
    m_highlighter->rehighlight();
}

void RedeemCodeTextEdit::onTextChanged()
{
    LOG_DEBUG("onTextChanged");
    if (!m_invalidCodes.isEmpty()) {
        m_invalidCodes.clear();
        m_highlighter->setInvalidCodes({});
        refreshAllForHighlight();
    }
    trimExcessLines();
}

void RedeemCodeTextEdit::trimExcessLines()
{
    const int blocks = document()->blockCount();
    if (blocks <= m_maxLines)
        return;
    // Cut the lines that end with the cursor's line: after an overflowing
    // paste that is the paste's tail, and the text that was there stays.
    const int excess = blocks - m_maxLines;
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.movePosition(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor, excess);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}
