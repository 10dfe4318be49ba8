#include "DeleteAccountWindow.h"

DeleteAccountWindow::DeleteAccountWindow(OpenParams params)
    : ZorBaseWindow(std::move(params))
{
}
