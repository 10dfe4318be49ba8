/*
 * Constructs the empty banner view with default open parameters only.
 */
#include "MarqueeNewsView.h"

MarqueeNewsView::MarqueeNewsView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
{
}
