/*
 * Sign-in window: a label in a vertical layout, sized 400 by 520.
 */
#include "LoginWindow.h"

#include <QLabel>
#include <QVBoxLayout>

LoginWindow::LoginWindow(OpenParams params)
    : ZorBaseWindow(std::move(params), false)
{
    setObjectName("LoginWindow");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Sign in"), this));
    resize(400, 520);
}
