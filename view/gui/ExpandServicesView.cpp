/*
 * Empty IP-proxy page whose reset only increments a counter that callers can read.
 */
#include "ExpandServicesView.h"

ExpandServicesView::ExpandServicesView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
{
}

ExpandServicesView::~ExpandServicesView() = default;

void ExpandServicesView::reset()
{
    ++m_resetCount;
}
