#pragma once
// Responses of the server operations: device groups and remarks.
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "DeviceRecords.h"
#include "ResponseBase.h"

struct GetDeviceGroupsListResp : ResponseBase {
    std::vector<CommonDataType::DeviceGroup> groups;
    int my_devices_count = 0;
    void parseResp(const nlohmann::json& answer) override;
};

struct NewDeviceGroupResp : ResponseBase {
};

struct DeleteDeviceGroupResp : ResponseBase {
};

struct SetDeviceGroupNameResp : ResponseBase {
};

struct SetGroupRankResp : ResponseBase {
};

struct SetDevicesBelongToGroupResp : ResponseBase {
};

// The single and the batch alias.
struct SetDeviceRemarkResp : ResponseBase {
};
