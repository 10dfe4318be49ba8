/*
 * Each button owns an opacity effect starting at 1.0. The pressed signal drops it to 0.7 and
 * released restores it, and opacity() reads back the current value.
 */
#include "UxDefaultButton.h"

#include <QGraphicsOpacityEffect>

UxDefaultButton::UxDefaultButton(QWidget* parent)
    : QPushButton(parent)
    , m_effect(new QGraphicsOpacityEffect(this))
{
    m_effect->setOpacity(1.0);
    setGraphicsEffect(m_effect);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::pressed, this, [this] { m_effect->setOpacity(0.7); });
    connect(this, &QPushButton::released, this, [this] { m_effect->setOpacity(1.0); });
}

qreal UxDefaultButton::opacity() const
{
    return m_effect->opacity();
}
