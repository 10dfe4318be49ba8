/*
 * Stores the delegate; init ignores its parameters and does nothing more.
 */
#include "RedeemCenterRenewalViewModel.h"

RedeemCenterRenewalViewModel::RedeemCenterRenewalViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void RedeemCenterRenewalViewModel::init(OpenParams) { }
