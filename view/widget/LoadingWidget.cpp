/*
 * Shows a pixmap in a centred label and turns it from 0 to 359 degrees each second, looping
 * forever. On every animation value the label gets a freshly rotated copy of the stored icon.
 */
#include "LoadingWidget.h"

#include <algorithm>

#include <QLabel>
#include <QTransform>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "ViewHelpers.h"

LoadingWidget::LoadingWidget(int iconSize, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = newVBoxLayout();
    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignCenter);
    // The label is 1.5 times the icon so a rotated square still fits: at 45 degrees a 20 px icon
    // spans about 28 px, inside the 30 px label.
    const int side = static_cast<int>(iconSize * 1.5);
    m_label->setFixedSize(side, side);
    layout->addWidget(m_label, 0, Qt::AlignCenter);
    setLayout(layout);

    m_icon = QPixmap(":/img/icon_loading.png")
                 .scaled(iconSize, iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0);
    m_animation->setEndValue(359);
    m_animation->setDuration(1000);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { showRotated(value.toDouble()); });
    m_animation->start();
}

void LoadingWidget::showRotated(double degrees)
{
    if (m_icon.isNull()) {
        m_label->setPixmap(QPixmap());
        return;
    }
    // Cropped to a centred square and turned about its centre, so the picture stays in place while
    // it spins; a null icon clears the label.
    const int side = std::min(m_icon.width(), m_icon.height());
    const QPixmap square = m_icon.copy((m_icon.width() - side) / 2, (m_icon.height() - side) / 2, side, side);
    const QPointF centre(side / 2.0, side / 2.0);
    QTransform rotation;
    rotation.translate(centre.x(), centre.y());
    rotation.rotate(degrees);
    rotation.translate(-centre.x(), -centre.y());
    m_label->setPixmap(square.transformed(rotation, Qt::SmoothTransformation));
}
