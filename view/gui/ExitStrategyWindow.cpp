/*
 * Exit strategy window constructor that only forwards its open parameters to the base window.
 */
#include "ExitStrategyWindow.h"

ExitStrategyWindow::ExitStrategyWindow(OpenParams params)
    : ZorBaseWindow(std::move(params))
{
}
