/*
 * Keeps an on/off state and a thumb position. A left click or setToggle changes the state at once
 * and starts a 10 ms timer that moves the thumb one pixel per tick toward the new side, then
 * stops. Painting reads the state for the track colour and the position for the thumb, so the
 * track changes before the thumb arrives.
 */
#include "SlideSwitchControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

SlideSwitchControl::SlideSwitchControl(bool checked, QColor offBackground, QColor onBackground,
                                       QColor thirdColor, QColor thumbColor, double cornerRadius,
                                       qint16 width, qint16 height, QWidget* parent)
    : QWidget(parent)
    , m_checked(checked)
    , m_offBackground(offBackground)
    , m_onBackground(onBackground)
    , m_thirdColor(thirdColor)
    , m_thumbColor(thumbColor)
    , m_cornerRadius(cornerRadius)
    , m_minHeight(height)
    , m_minWidth(width)
{
    setCursor(Qt::PointingHandCursor);
    connect(&m_timer, &QTimer::timeout, this, &SlideSwitchControl::onTimeout);
}

void SlideSwitchControl::setToggle(bool checked)
{
    m_checked = checked;
    m_timer.start(10);
}

QSize SlideSwitchControl::minimumSizeHint() const
{
    return QSize(m_minWidth, m_minHeight);
}

QSize SlideSwitchControl::sizeHint() const
{
    return QSize(m_minWidth, m_minHeight);
}

void SlideSwitchControl::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled())
        return;
    // Accepting the left press keeps the following release on this widget, where the toggle
    // happens.
    if (event->buttons() & Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void SlideSwitchControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isEnabled())
        return;
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    m_checked = !m_checked;
    emit toggled(m_checked);
    m_timer.start(10);
}

void SlideSwitchControl::resizeEvent(QResizeEvent* event)
{
    // A resize puts the thumb back at the left edge, whatever the state.
    m_thumbX = 1;
    m_thumbY = height() / 2 - kThumbRadius;
    QWidget::resizeEvent(event);
}

void SlideSwitchControl::onTimeout()
{
    if (m_checked) {
        m_thumbX += 1;
        // The right stop leaves 1 px at the right: at width 50 it is 50 − 16.6 − 1 = 32.4, reached
        // from 1 after 32 ticks, about 320 ms.
        const double end = width() - 2 * kThumbRadius - 1;
        if (m_thumbX >= end) {
            m_timer.stop();
            m_thumbX = end;
        }
    } else {
        m_thumbX -= 1;
        if (m_thumbX <= 1) {
            m_timer.stop();
            m_thumbX = 1;
        }
    }
    update();
}

void SlideSwitchControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    QPainterPath track;
    track.addRoundedRect(QRectF(0, 0, width(), height()), m_cornerRadius, m_cornerRadius);
    painter.setOpacity(m_checked ? 0.6 : 0.8);
    painter.setBrush(m_checked ? m_onBackground : m_offBackground);
    painter.drawPath(track.simplified());

    painter.setOpacity(1.0);
    painter.setBrush(m_thumbColor);
    // Truncated to whole pixels and kept at least 1, so the initial 0 is drawn at 1.
    const double x = std::max(1, static_cast<int>(m_thumbX));
    const double y = height() / 2 - kThumbRadius;
    painter.drawEllipse(QRectF(x, y, 2 * kThumbRadius, 2 * kThumbRadius));
}
