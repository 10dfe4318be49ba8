/*
 * Defines an empty init: no parameters are read and nothing is started.
 */
#include "PaymentRenewalDeviceViewModel.h"

void PaymentRenewalDeviceViewModel::init(OpenParams)
{
}
