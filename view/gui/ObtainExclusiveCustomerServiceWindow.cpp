/*
 * Builds the exclusive customer-service dialog, handing its open parameters to the base window.
 */
#include "ObtainExclusiveCustomerServiceWindow.h"

ObtainExclusiveCustomerServiceWindow::ObtainExclusiveCustomerServiceWindow(OpenParams params)
    : ZorBaseWindow(std::move(params))
{
}
