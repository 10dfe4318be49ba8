/*
 * Paints the whole label as a borderless, antialiased rounded rectangle in the stored colour.
 */
#include "RoundLabel.h"

#include <cstdlib>

#include <QPainter>

RoundLabel::RoundLabel(QWidget* parent)
    : QLabel(parent)
{
}

void RoundLabel::setColor(const QColor& color)
{
    m_color = color;
}

void RoundLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QBrush(m_color, Qt::SolidPattern));
    const QRect r = rect();
    // Radii of half each side make the corners meet, so a 20×20 label becomes a circle.
    painter.drawRoundedRect(r, std::abs(r.width() / 2), std::abs(r.height() / 2));
}
