#pragma once
#include <QPlainTextEdit>
#include <QStringList>
#include <QSyntaxHighlighter>

// Paints in red every line whose code the server reported invalid.
class RedeemCodeHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit RedeemCodeHighlighter(QTextDocument* document, QObject* parent = nullptr);

    // Replaces the list; the caller repaints.
    void setInvalidCodes(QStringList codes);

protected:
    void highlightBlock(const QString& text) override;

private:
    QStringList m_invalidCodes;
};

// Multi-line input for redeem codes, one code per line. It turns its text into
// the codes to send, keeps at most a line limit, and marks the lines the
// server rejected until the next edit. Whether a code is valid is for the
// server to say; the editor checks no format.
class RedeemCodeTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int kDefaultMaxLines = 10000;

    explicit RedeemCodeTextEdit(QWidget* parent = nullptr);

    // The codes in text order, one per line, each trimmed: empty lines give
    // none, a line of blanks an empty code, and a repeated code is repeated.
    QStringList codes() const;
    // The same rule over any text, for callers that hold text, not an editor.
    static QStringList parseCodes(const QString& text);

    // n lines at most from the next edit on; 0 restores the default.
    void setMaxLines(int n);
    int maxLines() const { return m_maxLines; }

    // Marks every line whose text, as written, is one of the codes; an empty list
    // clears earlier marks.
    void markInvalidBlocks(const QStringList& codes);
    QStringList invalidCodes() const { return m_invalidCodes; }
    // Re-runs the highlighting over all lines without touching the text, so
    // the cursor and the undo history stay as they are.
    void refreshAllForHighlight();

public slots:
    void onTextChanged();

private:
    void trimExcessLines();

    RedeemCodeHighlighter* m_highlighter = nullptr;
    QStringList m_invalidCodes;
    int m_maxLines = kDefaultMaxLines;
};
