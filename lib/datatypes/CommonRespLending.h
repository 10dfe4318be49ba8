#pragma once
// Responses of the server operations: lending devices.
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "LendingRecords.h"
#include "ResponseBase.h"

struct DeviceAccreditPrecheckResp : ResponseBase {
};

// How many devices were lent and how many could not be.
struct DeviceAccreditResp : ResponseBase {
    int success_num = 0;
    int failed_num = 0;
    void parseResp(const nlohmann::json& answer) override;
};

struct CancelDeviceAccreditResp : ResponseBase {
};

// A page of lending orders: those this account made ("accredit") or those
// by which devices were lent to it ("accredited").
struct DeviceAccreditOrderRecordsResp : ResponseBase {
    std::vector<CommonDataType::AccreditOrderRecord> list;
    int total = 0;
    void parseResp(const nlohmann::json& answer) override;
};

struct DeviceAccreditedOrderRecordsResp : ResponseBase {
    std::vector<CommonDataType::AccreditOrderRecord> list;
    int total = 0;
    void parseResp(const nlohmann::json& answer) override;
};

// A page of the devices of one lending order, with the order itself.
struct DeviceAccreditRecordsResp : ResponseBase {
    CommonDataType::AccreditOrder accredit_order;
    std::vector<CommonDataType::AccreditRecord> list;
    int total = 0;
    void parseResp(const nlohmann::json& answer) override;
};

struct DeviceAccreditedRecordsResp : ResponseBase {
    CommonDataType::AccreditOrder accredit_order;
    std::vector<CommonDataType::AccreditRecord> list;
    int total = 0;
    void parseResp(const nlohmann::json& answer) override;
};
