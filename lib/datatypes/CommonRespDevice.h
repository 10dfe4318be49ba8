#pragma once
// Responses of the server operations: device list, details and actions.
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "DeviceRecords.h"
#include "ResponseBase.h"

// The account's devices, in the server's order.
struct GetDeviceListResp : ResponseBase {
    int total = 0;
    std::vector<CommonDataType::Device> devices;
    void parseResp(const nlohmann::json& answer) override;
};

struct DeviceDetailsResp : ResponseBase {
    CommonDataType::DeviceDetails body;
    void parseResp(const nlohmann::json& answer) override;
};

// Every batch device action.
struct DeviceOpResp : ResponseBase {
};

// A device's identity settings.
struct GetDeviceModelInfoResp : ResponseBase {
    CommonDataType::DeviceModelInfo body;
    void parseResp(const nlohmann::json& answer) override;
};

struct SaveDeviceModelInfoResp : ResponseBase {
};

// The regions; the answer is a JSON array.
struct GetRegionInfoResp : ResponseBase {
    std::vector<CommonDataType::RegionInfo> body;
    void parseResp(const nlohmann::json& answer) override;
};
