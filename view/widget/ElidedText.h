#pragma once
#include <QCheckBox>
#include <QLabel>

// A one-line label that paints its text elided on the right to its width
// (only the text: no frame, background or pixmap).
class ElidedLineLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLineLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A check box that shows its full text elided to its width less the
// indicator; its size hint is the one the full text needs.
class ElidedCheckBox : public QCheckBox {
    Q_OBJECT
public:
    static constexpr int kIndicatorSpace = 20;

    explicit ElidedCheckBox(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void elide();

    QString m_fullText;
};

// The text cut into at most maxLines lines of the widget's width (the widget's
// font). A line ends at the first prefix that reaches the width; text left
// over makes the last line end in "...", losing characters from its start
// until it fits. maxLines <= 0 gives ""; 1 gives plain right elision.
QString elideTextToLines(QWidget* widget, int maxLines, const QString& text);
