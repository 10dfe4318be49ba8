#include "LoginWindow.h"

#include <QLabel>
#include <QVBoxLayout>

LoginWindow::LoginWindow(QWidget* parent)
    : ZorBaseWindow(parent)
{
    setObjectName("LoginWindow");
    setWindowTitle(QStringLiteral("taldrix"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Sign in"), this));
    resize(400, 520);
}
