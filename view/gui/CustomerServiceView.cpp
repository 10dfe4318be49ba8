#include "CustomerServiceView.h"

CustomerServiceView::CustomerServiceView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
{
}
