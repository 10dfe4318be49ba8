/*
 * Main window: a "Devices" label in a vertical layout, sized 1200 by 760.
 */
#include "MainWindow.h"

#include <QLabel>
#include <QVBoxLayout>

MainWindow::MainWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), true)
{
    setObjectName("MainWindow");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Devices"), this));
    resize(1200, 760);
}
