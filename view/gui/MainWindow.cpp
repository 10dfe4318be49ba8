#include "MainWindow.h"

#include <QLabel>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent)
    : ZorBaseWindow(parent)
{
    setObjectName("MainWindow");
    setWindowTitle(QStringLiteral("taldrix"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Devices"), this));
    resize(1200, 760);
}
