/*
 * Builds the bubble as a frameless, translucent tool window. Its look comes from the style sheet
 * applied to an inner "bgframe" frame, which holds a centred, wrapping, plain-text label. The
 * width is fixed at kWidth and the height follows the text through setText. Callers place the
 * bubble (showAt or move) before show, and showEvent then clamps the result to the available area
 * of the screen under its centre.
 */
#include "TooltipWindow.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>

#include "ViewHelpers.h"
#include "WindowPlacement.h"

TooltipWindow::TooltipWindow(QWidget* parent)
    : QWidget(parent)
{
    loadWidgetStyleSheet(this, ":/style/tooltipwindow.qss");
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Whatever the sheet leaves unpainted around the frame stays see-through instead of showing a
    // window background.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kWidth);

    auto* outer = newHBoxLayout();
    auto* frame = new QFrame(this);
    frame->setObjectName("bgframe");
    outer->addWidget(frame);
    setLayout(outer);

    auto* inner = newHBoxLayout();
    // This padding sits inside the frame, so the text keeps clear of the bubble's painted edge.
    inner->setContentsMargins(14, 12, 14, 12);
    m_label = new QLabel(frame);
    m_label->setObjectName("lbl");
    // Bubbles carry texts from the server (discount hints, records): never
    // markup, which could load a local file.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_label);
    frame->setLayout(inner);
}

void TooltipWindow::showAt(const QPoint& anchor)
{
    m_anchor = anchor;
    // Uses the current size, so set the text first. For anchor (500, 300), width 250 and height
    // 60, the top-left becomes (375, 240).
    move(anchor.x() - width() / 2, anchor.y() - height());
}

void TooltipWindow::setText(const QString& text)
{
    m_label->setText(text);
    // The width is fixed, so adjustSize changes only the height, to fit the wrapped text.
    adjustSize();
}

void TooltipWindow::showEvent(QShowEvent* event)
{
    // Never past the screen's edge, wherever its control put it.
    const QScreen* screen = QGuiApplication::screenAt(geometry().center());
    // If the centre lies on no screen, the primary screen is used instead.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Even the primary screen can be null when no screen exists; the clamp is then skipped.
    if (screen)
        move(WindowPlacement::keptInside(geometry(), screen->availableGeometry()).topLeft());
    QWidget::showEvent(event);
}

QString TooltipWindow::text() const
{
    return m_label->text();
}
