#pragma once
// Device records: the device of the list, its IP proxy, its details and
// identity data, device groups, regions and media servers.
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace CommonDataType {

// The IP proxy of a device.
struct IpAgent {
    bool enabled = false;
    int64_t expire_time = 0; // epoch seconds
    std::string ip;
};

// One cloud phone of the account, an element of the device list.
struct Device {
    int32_t port = 0;
    std::string adb_proxy;
    std::string agent;
    std::string color;
    std::string container; // the device's container on the server
    // "running", "init", "rebooting", ...; the device models treat unknown
    // words as abnormal.
    std::string container_status;
    std::string group_id; // a device group's "id"
    std::string icon;
    std::string recharge_type_icon;
    std::string id; // every per-device request, event and window uses this
    std::string mobile_type;
    std::string name;
    std::string region;
    std::string snapshot_url;
    // End of the rental, epoch seconds. Unsigned on the wire contract: a
    // negative value wraps modulo 2^64.
    uint64_t expire_time = 0;
    int32_t device_replace_remain_cnt = 0;
    IpAgent ip_agent;
    bool is_accredit_device = false;   // the account lent it to another account
    bool is_accredited_device = false; // another account lent it to this one
    std::string user_id;
    bool can_accredit = false;
    std::string pay_recharge_type_id;
    std::string op_code;
    std::string last_op; // "reboot", "restore", "device_replace", ...
};

// One device in more depth (device details answer).
struct DeviceDetails {
    std::string id;
    std::string container;
    std::string region;
    std::string container_status;
    std::string gateway_url;
    bool root = false;
    int64_t expire_time = 0; // signed here, unlike the device list's
    IpAgent ip_agent;
    bool is_accredit_device = false;
    bool is_accredited_device = false;
    std::string user_id;
};

// One device group.
struct DeviceGroup {
    std::string id; // the value of a device's "group_id"
    std::string name;
    int32_t devices_count = 0;
};

// The identity a device presents (device-identity editor).
struct DeviceModelInfo {
    std::string brand;
    std::string device_model;
    std::string serial_num;
    std::string android_id;
    std::string phone_num;
    std::string imei;
    std::string imsi;
    std::string iccid;
    std::string wifi;
    std::string wifimac;
    int32_t model_id = 0; // sent back as "model_id" when saving an identity
};

// One region with its gateway.
struct RegionInfo {
    std::string region;
    std::string gateway;
};

// One media server the latency and speed tests measure.
struct MediaServer {
    std::string region;
    std::string ip;
    std::string name;
    std::string ping_url;
    std::string speed_url;
    int32_t latency_recommended = 0;
    int32_t latency_required = 0;
    bool no_speed_test = false;
    bool no_latency_block = false;
};

void from_json(const nlohmann::json& j, IpAgent& r);
void from_json(const nlohmann::json& j, Device& r);
void from_json(const nlohmann::json& j, DeviceDetails& r);
void from_json(const nlohmann::json& j, DeviceGroup& r);
void from_json(const nlohmann::json& j, DeviceModelInfo& r);
void from_json(const nlohmann::json& j, RegionInfo& r);
void from_json(const nlohmann::json& j, MediaServer& r);

} // namespace CommonDataType
