#include "ViewFactory.h"

#include "LoginWindow.h"
#include "MainWindow.h"
#include "ViewTypes.h"

ZorBaseWindow* createViewWindow(int viewType, const OpenParams& params)
{
    switch (viewType) {
    case ViewType::Login:
        return new LoginWindow(params);
    case ViewType::Main:
        return new MainWindow(params);
    default:
        return nullptr;
    }
}
