/*
 * Holds the flash page's delegate and device id. Only setDeviceId and restoreDeviceModel have
 * effects; the other calls return at once.
 */
#include "FlashPhoneViewModel.h"

FlashPhoneViewModel::FlashPhoneViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void FlashPhoneViewModel::init(OpenParams) {}
void FlashPhoneViewModel::setDeviceId(std::string deviceId) { m_deviceId = std::move(deviceId); }
void FlashPhoneViewModel::getDeviceModel(bool) {}
void FlashPhoneViewModel::saveDeviceModel(const CommonDataType::DeviceModelInfo&) {}
// Shows the stored m_kept model info again, whatever was entered since.
void FlashPhoneViewModel::restoreDeviceModel() { m_delegate->showDeviceModel(m_kept); }
std::vector<FlashPhoneViewModel::InvalidField> FlashPhoneViewModel::validate(const CommonDataType::DeviceModelInfo&)
{
    // Always empty, so any input counts as valid.
    return {};
}
void FlashPhoneViewModel::sendSave(int) {}
