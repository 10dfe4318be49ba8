#pragma once
// Responses of the server operations: batch app operations.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ResponseBase.h"
#include "StorageRecords.h"

// The apps installed on the chosen devices.
struct BatchOpListForNextResp : ResponseBase {
    std::vector<CommonDataType::BatchOpPackage> package_list;
    void parseResp(const nlohmann::json& body) override;
};

// Progress of these jobs on each device is pushed later.
struct BatchOpLaunchAppResp : ResponseBase {
};

struct BatchOpTerminateAppResp : ResponseBase {
};

struct BatchOpUninstallAppResp : ResponseBase {
};

// Names of the batch operations the device-management bar may offer.
struct BatchOperationListResp : ResponseBase {
    std::vector<std::string> display;
    void parseResp(const nlohmann::json& body) override;
};
