/*
 * Holds the renewal device-selection page's delegate; init, loading device types, search changes,
 * the next step and device updates return at once without effect.
 */
#include "RedeemCenterRenewalSelectDeviceViewModel.h"

#include "DeviceRecords.h"

// Returns false for any device, filter and number, so no device passes the filter.
bool renewalDeviceMatches(const CommonDataType::Device&, const RenewalDeviceFilter&, int64_t) { return false; }

RedeemCenterRenewalSelectDeviceViewModel::RedeemCenterRenewalSelectDeviceViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void RedeemCenterRenewalSelectDeviceViewModel::init(OpenParams) { }
void RedeemCenterRenewalSelectDeviceViewModel::loadDeviceTypes() { }
void RedeemCenterRenewalSelectDeviceViewModel::deviceSearchConditionsChanged(std::string, std::string, int, int) { }
void RedeemCenterRenewalSelectDeviceViewModel::nextStep(std::string, std::string, std::vector<std::string>) { }
void RedeemCenterRenewalSelectDeviceViewModel::onDeviceUpdated() { }
