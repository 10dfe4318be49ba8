// Operations on one device, the camera rule and the stream-error rule.
#include "DeviceMgnModel.h"

// rebootDevice, restoreDevice and recoverDevice take only a device id. Their bodies are empty, so
// their callbacks are never invoked and a caller waiting on one gets no answer.
void DeviceMgnModel::rebootDevice(std::string, ModelCallback<DeviceMgn::RebootDevice::Res>) { }
void DeviceMgnModel::restoreDevice(std::string, ModelCallback<DeviceMgn::RestoreDevice::Res>) { }
void DeviceMgnModel::recoverDevice(std::string, ModelCallback<DeviceMgn::RecoverDevice::Res>) { }
// The Param-taking operations below behave the same way: they drop both the request and its
// callback.
void DeviceMgnModel::openDeviceRoot(DeviceMgn::OpenDeviceRoot::Param, ModelCallback<DeviceMgn::OpenDeviceRoot::Res>) { }
void DeviceMgnModel::setDeviceQuality(DeviceMgn::SetDeviceQuality::Param, ModelCallback<DeviceMgn::SetDeviceQuality::Res>) { }
void DeviceMgnModel::deviceDetails(std::string, ModelCallback<DeviceMgn::DeviceDetails::Res>) { }
void DeviceMgnModel::deviceModelInfo(DeviceMgn::DeviceModelInfo::Param, ModelCallback<DeviceMgn::DeviceModelInfo::Res>) { }
void DeviceMgnModel::saveDeviceModel(DeviceMgn::SaveDeviceModel::Param, ModelCallback<DeviceMgn::SaveDeviceModel::Res>) { }
// Returns false for every device id, so each attempt to take camera ownership reads as refused.
// releaseCameraOwnership has no effect.
bool DeviceMgnModel::takeCameraOwnership(std::string) { return false; }
void DeviceMgnModel::releaseCameraOwnership(std::string) { }
// Stream health reports are discarded, and checkShowCloudPhoneStreamError has an empty body.
void DeviceMgnModel::reportStreamHealth(std::string, bool) { }
void DeviceMgnModel::checkShowCloudPhoneStreamError() { }
