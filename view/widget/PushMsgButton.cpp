#include "PushMsgButton.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ViewHelpers.h"

PushMsgButton::PushMsgButton(QWidget* parent)
    : UxDefaultButton(parent)
{
    loadWidgetStyleSheet(this, ":/style/pushmsgbutton.qss");
    setFixedSize(40, 33);

    auto* layout = newVBoxLayout();
    auto* icon = new QLabel(this);
    icon->setObjectName("pushmsgicon");
    icon->setFixedSize(32, 29);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon, 0, Qt::AlignHCenter | Qt::AlignBottom);
    setLayout(layout);

    m_redDot = new QLabel(this);
    m_redDot->setObjectName("pushmsgreddot");
    m_redDot->setFixedSize(10, 10);
    m_redDot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_redDot->move(width() - 10, 0);
    m_redDot->hide();
}

void PushMsgButton::setRedDotVisible(bool visible)
{
    if (m_redDot->isVisibleTo(this) == visible)
        return;
    m_redDot->setVisible(visible);
    // The dot sits on the button's corner with a rounded, smoothed edge: at
    // a fractional screen scale the repaint of its own rectangle leaves the
    // outermost device pixel behind. The button and a pixel around it are
    // painted again instead.
    if (QWidget* parent = parentWidget())
        parent->update(geometry().adjusted(-1, -1, 1, 1));
    else
        update();
}
