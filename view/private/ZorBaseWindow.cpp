#include "ZorBaseWindow.h"

ZorBaseWindow::ZorBaseWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
}
