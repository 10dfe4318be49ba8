/*
 * Constructs a window by passing the open parameters on to ZorBaseWindow.
 */
#include "SettingWindow.h"

SettingWindow::SettingWindow(OpenParams params)
    : ZorBaseWindow(std::move(params))
{
}
