#include "NaviButton.h"

#include <QPainter>

#include "ViewHelpers.h"

namespace {
constexpr int kTextHeight = 20;
}

NaviButton::NaviButton(QWidget* parent)
    : QPushButton(parent)
{
    // The sheet selects on "checked"; re-polishing when it changes (rather
    // than in every paint) is enough for the new colour to show.
    connect(this, &QAbstractButton::toggled, this, [this]() {
        polishRecursively(this);
        update();
    });
}

NaviButton::~NaviButton() = default;

void NaviButton::setNaviIcon(const QIcon& icon)
{
    m_icon = icon;
    update();
}

void NaviButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QRect iconRect = rect().adjusted(0, 0, 0, -kTextHeight);
    const QIcon::Mode mode = isChecked() || isDown() ? QIcon::Selected : QIcon::Normal;
    m_icon.paint(&painter, iconRect, Qt::AlignCenter, mode, QIcon::Off);

    QRect textRect = rect();
    textRect.setTop(rect().bottom() - kTextHeight);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(textRect, Qt::AlignCenter, text());
}
