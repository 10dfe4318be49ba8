/*
 * Gives a push button and a label the same hover bubble. Each control creates a TooltipWindow
 * child in its constructor, turns on mouse tracking, and passes every event to handleTooltipEvent
 * before its base class handles it. setTooltip only stores the text and the position. The position
 * is read on the next Enter, so a change takes effect the next time the pointer arrives.
 */
#include "TooltipControls.h"

#include <QEvent>
#include <QMouseEvent>

#include "TooltipWindow.h"

namespace {

// Enter shows the bubble (unless it is up already), Leave hides it, and a
// move outside the control hides it too.
void handleTooltipEvent(QWidget* control, TooltipWindow* tooltip, int position, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        // A repeated Enter while the bubble is up neither moves it nor shows it again.
        if (tooltip->isVisible())
            return;
        // For Above on a control 80 px wide, the anchor is (40, -10) in control coordinates,
        // mapped to global. showAt puts the bubble's bottom there and only moves it, so show()
        // below is still needed. Any other position value skips both moves.
        if (position == TooltipPosition::Above)
            tooltip->showAt(control->mapToGlobal(QPoint(control->width() / 2, -10)));
        else if (position == TooltipPosition::BottomRight)
            tooltip->move(control->mapToGlobal(QPoint(control->width(), control->height())));
        // show() triggers TooltipWindow::showEvent, which then pulls the bubble back inside the
        // screen.
        tooltip->show();
        break;
    case QEvent::Leave:
        tooltip->hide();
        break;
    case QEvent::MouseMove:
        // The bubble hides as soon as a reported pointer position falls outside the control's own
        // rectangle.
        if (!control->rect().contains(static_cast<QMouseEvent*>(event)->pos()))
            tooltip->hide();
        break;
    default:
        break;
    }
}

void applyTooltipAlignment(TooltipWindow* tooltip, Qt::Alignment alignment)
{
    tooltip->label()->setAlignment(alignment);
}

}

TooltipButton::TooltipButton(QWidget* parent)
    : QPushButton(parent)
    , m_tooltip(new TooltipWindow(this))
{
    // Without tracking, the widget gets MouseMove only while a button is held, so the move case
    // would rarely fire.
    setAttribute(Qt::WA_MouseTracking);
}

void TooltipButton::setTooltip(const QString& text, int position)
{
    m_tooltip->setText(text);
    m_position = position;
}

void TooltipButton::setTooltipAlignment(Qt::Alignment alignment)
{
    applyTooltipAlignment(m_tooltip, alignment);
}

void TooltipButton::setTooltipFixedSize(int width, int height)
{
    m_tooltip->setFixedSize(width, height);
}

bool TooltipButton::event(QEvent* event)
{
    // The helper never consumes an event, so the base class still gets every one and its result is
    // returned.
    handleTooltipEvent(this, m_tooltip, m_position, event);
    return QPushButton::event(event);
}

TooltipLabel::TooltipLabel(QWidget* parent)
    : QLabel(parent)
    , m_tooltip(new TooltipWindow(this))
{
    setAttribute(Qt::WA_MouseTracking);
}

void TooltipLabel::setTooltip(const QString& text, int position)
{
    m_tooltip->setText(text);
    m_position = position;
}

void TooltipLabel::setTooltipAlignment(Qt::Alignment alignment)
{
    applyTooltipAlignment(m_tooltip, alignment);
}

void TooltipLabel::setTooltipFixedSize(int width, int height)
{
    m_tooltip->setFixedSize(width, height);
}

bool TooltipLabel::event(QEvent* event)
{
    handleTooltipEvent(this, m_tooltip, m_position, event);
    return QLabel::event(event);
}
