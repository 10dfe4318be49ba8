#pragma once
// Server operations: device list, details and actions.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "CommonRespDevice.h"
#include "EndpointPaths.h"
#include "RequestFactory.h"

namespace EndpointPaths {
inline const std::string kDevices = "/api/v2/doruvidivaz/devices";
inline const std::string kDevice = "/api/v2/doruvidivaz/devices/{device_id}";
// The batch device actions; op "app" on the same path carries the batch app
// operations.
inline const std::string kDeviceBatchOp = "/api/v2/doruvidivaz/batch/{op}";
// GET reads a device's identity settings, POST saves the chosen model.
inline const std::string kDeviceModels = "/api/v2/doruvidivaz/models/{device_id}";
inline const std::string kRegionInfo = "/api/v2/doruvidivaz/region_info";
}

class DeviceRequests : public RequestFactory {
public:
    // The device list; an empty mobileType or groupId does not filter.
    void getDeviceList(std::string mobileType, std::string groupId, int pageTag, bool filterAccredit,
                       std::function<void(const GetDeviceListResp&)> callback);
    void deviceDetails(std::string deviceId, std::function<void(const DeviceDetailsResp&)> callback);
    // A batch action: body (a JSON object, or null for none) with "device_ids"
    // set to deviceIds. Any other body fails at once with "invalid request
    // body" (on the GUI thread, nothing sent).
    void deviceOp(std::string op, nlohmann::json body, std::vector<std::string> deviceIds,
                  std::function<void(const DeviceOpResp&)> callback);
    void deviceOpSwitchStream(std::string deviceId, std::string quality,
                              std::function<void(const DeviceOpResp&)> callback);
    void deviceReboot(std::vector<std::string> deviceIds, std::function<void(const DeviceOpResp&)> callback);
    void deviceRecover(std::vector<std::string> deviceIds, std::function<void(const DeviceOpResp&)> callback);
    void deviceRestore(std::vector<std::string> deviceIds, std::function<void(const DeviceOpResp&)> callback);
    // Switches root on (open) or off.
    void deviceRoot(std::vector<std::string> deviceIds, bool open, std::function<void(const DeviceOpResp&)> callback);
    void getDeviceModelInfo(std::string deviceId, bool refresh,
                            std::function<void(const GetDeviceModelInfoResp&)> callback);
    void saveDeviceModelInfo(std::string deviceId, int modelId,
                             std::function<void(const SaveDeviceModelInfoResp&)> callback);
    void getRegionInfo(std::function<void(const GetRegionInfoResp&)> callback);
};
