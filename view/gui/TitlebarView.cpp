/*
 * Constructs the view with its parent and default-constructed OpenParams.
 */
#include "TitlebarView.h"

TitlebarView::TitlebarView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
{
}
