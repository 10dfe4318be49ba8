#include "TooltipWindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include "ViewHelpers.h"

TooltipWindow::TooltipWindow(QWidget* parent)
    : QWidget(parent)
{
    loadWidgetStyleSheet(this, ":/style/tooltipwindow.qss");
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(250);

    auto* outer = newHBoxLayout();
    auto* frame = new QFrame(this);
    frame->setObjectName("bgframe");
    outer->addWidget(frame);
    setLayout(outer);

    auto* inner = newHBoxLayout();
    inner->setContentsMargins(14, 12, 14, 12);
    m_label = new QLabel(frame);
    m_label->setObjectName("lbl");
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_label);
    frame->setLayout(inner);
}

void TooltipWindow::showAt(const QPoint& anchor)
{
    m_anchor = anchor;
    move(anchor.x() - width() / 2, anchor.y() - height());
}

void TooltipWindow::setText(const QString& text)
{
    m_label->setText(text);
    adjustSize();
}

QString TooltipWindow::text() const
{
    return m_label->text();
}
