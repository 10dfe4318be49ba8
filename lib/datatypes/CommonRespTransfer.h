#pragma once
// Responses of the server operations: device transfer and replacement.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "LendingRecords.h"
#include "ResponseBase.h"

struct DeviceTransferCheckResp : ResponseBase {
};

struct DeviceTransferResp : ResponseBase {
};

// The transfer history; the whole answer is a JSON array of transfers.
struct DeviceTransferRecordsResp : ResponseBase {
    std::vector<CommonDataType::DeviceTransferRecord> records;
    void parseResp(const nlohmann::json& body) override;
};

struct DeviceReplaceResp : ResponseBase {
    std::string msg; // shown to the user when the replacement succeeded
    void parseResp(const nlohmann::json& body) override;
};

struct DeviceReplaceRecordsResp : ResponseBase {
    int32_t total = 0;
    std::vector<CommonDataType::DeviceReplaceRecord> records;
    void parseResp(const nlohmann::json& body) override;
};
