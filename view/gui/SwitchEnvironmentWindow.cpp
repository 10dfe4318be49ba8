/*
 * Constructs a window by passing the open parameters on to ZorBaseWindow.
 */
#include "SwitchEnvironmentWindow.h"

SwitchEnvironmentWindow::SwitchEnvironmentWindow(OpenParams params)
    : ZorBaseWindow(std::move(params))
{
}
