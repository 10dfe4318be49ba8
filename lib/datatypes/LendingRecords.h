#pragma once
// History records: lending ("accredit") orders and their devices, device
// transfers, device replacements and redeemed codes.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace CommonDataType {

// One lending order in the order lists.
struct AccreditOrderRecord {
    std::string id;
    std::string order_no;    // shown to the user
    int64_t create_time = 0; // epoch seconds
    int32_t accredit_count = 0;
};

// The order a per-device lending list belongs to.
struct AccreditOrder {
    std::string id;
    std::string order_no;
    int64_t create_time = 0;
    int32_t accredit_count = 0;
    std::string accredit_phone;   // the lending account
    std::string accredited_phone; // the receiving account
    int64_t start_time = 0;
    int64_t end_time = 0;
};

// One lent device of an order.
struct AccreditRecord {
    std::string id;
    std::string device_name;
    std::string device_id;
    bool canceled = false;
    int64_t left_time = 0; // seconds of lending left
    int64_t create_time = 0;
    int64_t end_time = 0;
    int64_t cancel_time = 0;
};

// One device of a transfer.
struct TransferDetail {
    std::string mobile_type;
    std::string device_id;
    std::string name;
    std::string mobile_type_code; // shown as the model ID
    int64_t remain_time = 0;
};

// One device transfer.
struct DeviceTransferRecord {
    std::string from_user_id;
    std::string to_user_id;
    std::string to_phone;
    std::string id;
    int64_t create_time = 0;
    int64_t update_time = 0;
    std::vector<TransferDetail> transfer_detail;
};

// One device replacement.
struct DeviceReplaceRecord {
    std::string device_name;
    int64_t create_time = 0;
};

// One redeemed code.
struct ExchangeRecord {
    std::string code;
    std::string device_name;
    int32_t days = 0;
    int64_t exchange_time = 0;
    std::string exchange_type;
};

void from_json(const nlohmann::json& j, AccreditOrderRecord& r);
void from_json(const nlohmann::json& j, AccreditOrder& r);
void from_json(const nlohmann::json& j, AccreditRecord& r);
void from_json(const nlohmann::json& j, TransferDetail& r);
void from_json(const nlohmann::json& j, DeviceTransferRecord& r);
void from_json(const nlohmann::json& j, DeviceReplaceRecord& r);
void from_json(const nlohmann::json& j, ExchangeRecord& r);

} // namespace CommonDataType
