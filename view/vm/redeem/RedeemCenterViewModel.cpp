/*
 * Only stores the delegate; neither the constructor nor init does more.
 */
#include "RedeemCenterViewModel.h"

RedeemCenterViewModel::RedeemCenterViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void RedeemCenterViewModel::init(OpenParams)
{
}
