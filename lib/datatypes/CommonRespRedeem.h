#pragma once
// Responses of the server operations: redeem codes.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "LendingRecords.h"
#include "ResponseBase.h"

// "invalid_codes" lists the codes the server refused, also in a failed answer.
struct ExchangeNewDevicesResp : ResponseBase {
    std::string msg;
    std::vector<std::string> invalid_codes;
    void parseResp(const nlohmann::json& body) override;
};

struct ExchangeRenealDevicesResp : ResponseBase {
    std::string msg;
    std::vector<std::string> invalid_codes;
    void parseResp(const nlohmann::json& body) override;
};

struct ExchangeRecordsResp : ResponseBase {
    int32_t total = 0;
    std::vector<CommonDataType::ExchangeRecord> records;
    void parseResp(const nlohmann::json& body) override;
};
