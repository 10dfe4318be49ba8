#include "ElidedText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>

ElidedLineLabel::ElidedLineLabel(QWidget* parent)
    : QLabel(parent)
{
    // The text is painted as it is; the size hint must measure it the same
    // way, not lay it out (and load what it names) as markup.
    setTextFormat(Qt::PlainText);
}

QSize ElidedLineLabel::sizeHint() const
{
    return QLabel::sizeHint();
}

void ElidedLineLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics = painter.fontMetrics();
    const QString elided = metrics.elidedText(text(), Qt::ElideRight, width());
    painter.drawText(rect(), static_cast<int>(alignment()), elided);
}

ElidedCheckBox::ElidedCheckBox(QWidget* parent)
    : QCheckBox(parent)
{
}

void ElidedCheckBox::setFullText(const QString& text)
{
    m_fullText = text;
    updateGeometry();
    elide();
}

QSize ElidedCheckBox::sizeHint() const
{
    // QCheckBox's own hint, for the full text (measured here rather than by
    // a hidden check box: grids hold thousands of these).
    ensurePolished();
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = m_fullText;
    const QSize text
        = style()->itemTextRect(fontMetrics(), QRect(), Qt::TextShowMnemonic, false, m_fullText).size();
    return style()->sizeFromContents(QStyle::CT_CheckBox, &option, text, this).expandedTo(QApplication::globalStrut());
}

void ElidedCheckBox::resizeEvent(QResizeEvent* event)
{
    elide();
    QCheckBox::resizeEvent(event);
}

void ElidedCheckBox::paintEvent(QPaintEvent* event)
{
    QCheckBox::paintEvent(event);
}

void ElidedCheckBox::elide()
{
    const QFontMetrics metrics(font());
    setText(metrics.elidedText(m_fullText, Qt::ElideRight, width() - kIndicatorSpace));
}

QString elideTextToLines(QWidget* widget, int maxLines, const QString& text)
{
    if (maxLines <= 0 || !widget)
        return QString();
    widget->ensurePolished();
    const QFontMetrics metrics(widget->font());
    const int w = widget->width();
    if (maxLines == 1)
        return metrics.elidedText(text, Qt::ElideRight, w);

    QStringList lines;
    QString rest = text;
    bool stopped = false;
    while (!rest.isEmpty()) {
        int i = 0;
        while (i <= rest.size() && metrics.horizontalAdvance(rest.left(i)) < w)
            ++i;
        if (i > rest.size())
            break; // the whole rest is narrower than the width
        lines << rest.left(i);
        if (lines.size() == maxLines) {
            stopped = true;
            break;
        }
        rest = rest.mid(i);
        if (i == 0)
            break; // a width of 0 or less: nothing ever fits
    }
    if (!stopped && lines.size() < maxLines && !rest.isEmpty())
        lines << rest;

    if (!lines.isEmpty() && metrics.horizontalAdvance(rest) >= w) {
        QString last = lines.last() + QStringLiteral("...");
        while (!last.isEmpty() && metrics.horizontalAdvance(last) >= w)
            last.remove(0, 1);
        lines.last() = last;
    }
    return lines.join('\n');
}
