/*
 * Holds the renewal redeem-code page's delegate; init, device selection, the renewal request and
 * the expiry handler all return at once.
 */
#include "RedeemCenterRenewalInputRedeemCodeViewModel.h"

RedeemCenterRenewalInputRedeemCodeViewModel::RedeemCenterRenewalInputRedeemCodeViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void RedeemCenterRenewalInputRedeemCodeViewModel::init(OpenParams) { }
void RedeemCenterRenewalInputRedeemCodeViewModel::setSelectedDevices(std::string, std::vector<std::string>) { }
void RedeemCenterRenewalInputRedeemCodeViewModel::redeemRenewalDevices(std::vector<std::string>) { }
void RedeemCenterRenewalInputRedeemCodeViewModel::onOneDeviceExpired(QString) { }
