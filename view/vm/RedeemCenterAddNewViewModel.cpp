/*
 * Holds the redeem page's delegate for new devices; init, the redeem and exchange requests and the
 * speed-test handler all return at once.
 */
#include "RedeemCenterAddNewViewModel.h"

RedeemCenterAddNewViewModel::RedeemCenterAddNewViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void RedeemCenterAddNewViewModel::init(OpenParams) { }
void RedeemCenterAddNewViewModel::redeemNewDevices(std::vector<std::string>) { }
void RedeemCenterAddNewViewModel::sendExchange(std::vector<std::string>, std::vector<std::string>) { }
void RedeemCenterAddNewViewModel::onSpeedTestFinished(bool, bool) { }
