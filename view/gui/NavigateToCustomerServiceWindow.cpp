/*
 * Builds the customer-service dialog, handing its open parameters to the base window.
 */
#include "NavigateToCustomerServiceWindow.h"

NavigateToCustomerServiceWindow::NavigateToCustomerServiceWindow(OpenParams params)
    : ZorBaseWindow(std::move(params))
{
}
