/*
 * Puts a scroll area between two paging buttons, each with a placeholder of the same width on its
 * outer side. A button shows only while there is more content on its side; otherwise its
 * placeholder takes its place, so the scroll area keeps its position and width. Watching the
 * horizontal bar's show and hide events tells whether the content overflows at all.
 */
#include "HorizontalScrollArea.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QScrollArea>
#include <QScrollBar>

#include "UxDefaultButton.h"
#include "ViewHelpers.h"

HorizontalScrollArea::HorizontalScrollArea(QWidget* parent)
    : QFrame(parent)
{
    auto* layout = newHBoxLayout();
    m_leftPlaceholder = new QWidget(this);
    m_leftPlaceholder->setFixedWidth(32);
    m_leftButton = new UxDefaultButton(this);
    m_leftButton->setObjectName("scrollleftbtn");
    m_leftButton->setIcon(QIcon(":/img/btn_scrollleft_normal.png"));
    m_leftButton->setFixedWidth(32);
    m_area = new QScrollArea(this);
    m_area->setWidgetResizable(true);
    m_bar = m_area->horizontalScrollBar();
    m_rightButton = new UxDefaultButton(this);
    m_rightButton->setObjectName("scrollrightbtn");
    m_rightButton->setIcon(QIcon(":/img/btn_scrollright_normal.png"));
    m_rightButton->setFixedWidth(32);
    m_rightButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_rightPlaceholder = new QWidget(this);
    m_rightPlaceholder->setFixedWidth(32);

    layout->addWidget(m_leftPlaceholder);
    layout->addWidget(m_leftButton);
    layout->addWidget(m_area);
    layout->addWidget(m_rightButton);
    layout->addWidget(m_rightPlaceholder);
    setLayout(layout);

    // A click moves the bar by one page step, and the resulting valueChanged decides again which
    // buttons to show.
    connect(m_leftButton, &QPushButton::clicked, this,
            [this] { m_bar->triggerAction(QAbstractSlider::SliderPageStepSub); });
    connect(m_rightButton, &QPushButton::clicked, this,
            [this] { m_bar->triggerAction(QAbstractSlider::SliderPageStepAdd); });
    m_bar->installEventFilter(this);
    connect(m_bar, &QScrollBar::valueChanged, this, &HorizontalScrollArea::onCheckShowButtons);

    // Both sides start with their placeholders showing until the bar first appears.
    showSide(true, false);
    showSide(false, false);
}

void HorizontalScrollArea::setWidget(QWidget* widget)
{
    m_area->setWidget(widget);
}

void HorizontalScrollArea::setButtonSize(const QSize& size)
{
    m_buttonSize = size;
    for (UxDefaultButton* button : { m_leftButton, m_rightButton }) {
        button->setIconSize(size);
        button->setFixedWidth(size.width());
    }
    m_leftPlaceholder->setFixedWidth(size.width());
    m_rightPlaceholder->setFixedWidth(size.width());
}

void HorizontalScrollArea::setButtonIcons(const QString& left, const QString& right)
{
    if (!left.isEmpty())
        m_leftButton->setIcon(QIcon(left));
    if (!right.isEmpty())
        m_rightButton->setIcon(QIcon(right));
}

// A forced-hidden side loses its placeholder too, so the area widens into that side; showSide then
// keeps both hidden.
void HorizontalScrollArea::setButtonHidden(bool hidden, bool left)
{
    (left ? m_leftForcedHidden : m_rightForcedHidden) = hidden;
    (left ? m_leftButton : m_rightButton)->setHidden(hidden);
    (left ? m_leftPlaceholder : m_rightPlaceholder)->setHidden(hidden);
}

void HorizontalScrollArea::showSide(bool left, bool visible)
{
    QWidget* button = left ? m_leftButton : m_rightButton;
    QWidget* placeholder = left ? m_leftPlaceholder : m_rightPlaceholder;
    if (left ? m_leftForcedHidden : m_rightForcedHidden) {
        button->hide();
        placeholder->hide();
        return;
    }
    button->setVisible(visible);
    placeholder->setVisible(!visible);
}

void HorizontalScrollArea::onCheckShowButtons()
{
    // Example: with a range of 0..200 at value 0, only the right button shows; at 200 only the
    // left one; anywhere in between, both.
    showSide(true, m_bar->minimum() < m_bar->value());
    showSide(false, m_bar->value() < m_bar->maximum());
}

bool HorizontalScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_bar) {
        // The bar shows only while the content is wider than the viewport; when it hides, neither
        // side has anything to page to.
        if (event->type() == QEvent::Show) {
            showSide(true, true);
            showSide(false, true);
            onCheckShowButtons();
        } else if (event->type() == QEvent::Hide) {
            showSide(true, false);
            showSide(false, false);
        }
    }
    // Passed on to the base filter, so the bar still handles the event itself.
    return QFrame::eventFilter(watched, event);
}
