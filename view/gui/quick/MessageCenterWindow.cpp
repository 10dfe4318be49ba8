#include "MessageCenterWindow.h"

MessageCenterWindow::MessageCenterWindow(OpenParams params)
    : ZorQuickBaseWindow(std::move(params))
{
}
