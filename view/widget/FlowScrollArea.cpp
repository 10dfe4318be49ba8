/*
 * Holds a content widget inside a frameless scroll area with both bars off. The items of each
 * setItems call go into a FlowLayout that is made only once, on that content widget.
 */
#include "FlowScrollArea.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "FlowLayout.h"
#include "ViewHelpers.h"

FlowScrollArea::FlowScrollArea(QWidget* parent)
    : QFrame(parent)
{
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    m_content = new QWidget();
    m_content->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_content);
    layout->addWidget(m_scroll);
}

void FlowScrollArea::setItems(const QList<QWidget*>& items, int hSpacing, int vSpacing)
{
    // Read before the refill and set back after it, so new items do not jump the view back to the
    // top.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    auto* flow = static_cast<FlowLayout*>(m_content->layout());
    if (flow) {
        // Only the layout's wrapper items are deleted; their widgets stay for the caller.
        while (QLayoutItem* item = flow->takeAt(0))
            delete item;
    } else {
        flow = new FlowLayout(0, hSpacing, vSpacing);
        m_content->setLayout(flow);
    }
    for (QWidget* item : items)
        flow->addWidget(item);
    m_scroll->verticalScrollBar()->setValue(scrolled);
}
