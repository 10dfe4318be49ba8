/*
 * Dims a push button to 70% opacity at rest and brightens it to full opacity while the pointer is
 * over it or it is held down, reporting each enter and leave through sigHovered.
 */
#include "HoveredButton.h"

#include <QGraphicsOpacityEffect>

HoveredButton::HoveredButton(QWidget* parent)
    : QPushButton(parent)
    , m_effect(new QGraphicsOpacityEffect(this))
{
    m_effect->setOpacity(0.7);
    setGraphicsEffect(m_effect);
    setAttribute(Qt::WA_MouseTracking);
    setCursor(Qt::PointingHandCursor);
    // Press and release drive the same effect as hovering, so a held button stays bright.
    connect(this, &QPushButton::pressed, this, [this] { m_effect->setOpacity(1.0); });
    connect(this, &QPushButton::released, this, [this] { m_effect->setOpacity(0.7); });
}

qreal HoveredButton::opacity() const
{
    return m_effect->opacity();
}

void HoveredButton::enterEvent(QEvent* event)
{
    m_effect->setOpacity(1.0);
    emit sigHovered(true);
    QPushButton::enterEvent(event);
}

void HoveredButton::leaveEvent(QEvent* event)
{
    m_effect->setOpacity(0.7);
    emit sigHovered(false);
    QPushButton::leaveEvent(event);
}
