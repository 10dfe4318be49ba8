#pragma once
// Responses of the server operations: IP proxy and ADB status.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ResponseBase.h"
#include "StorageRecords.h"

// The support services on offer; the whole answer is a JSON array.
struct IpAgentServiceListResp : ResponseBase {
    std::vector<CommonDataType::IpAgentService> services;
    void parseResp(const nlohmann::json& body) override;
};

// The proxy state of the main device after a switch or an IP change.
struct IpAgentOperationsResp : ResponseBase {
    CommonDataType::MainDeviceIpAgent main_device_ip_agent;
    void parseResp(const nlohmann::json& body) override;
};

// The account's ADB lock; empty means free.
struct GetAdbStatusResp : ResponseBase {
    std::string status;
    void parseResp(const nlohmann::json& body) override;
};

// The lock's text before this write; empty means it was free.
struct PostAdbStatusResp : ResponseBase {
    std::string last_status;
    void parseResp(const nlohmann::json& body) override;
};
