/*
 * Turns server JSON into the device records. The list's device and its IP proxy go through a
 * JsonRules::Reader over a fixed key list, which finds every key in one sorted walk of the object
 * and then hands them out in declaration order. The other records read key by key with
 * JsonRules::read, one lookup each. Every reader passes the same label, so log lines name the
 * generic converter rather than the record.
 */
#include "DeviceRecords.h"

#include "JsonRules.h"

namespace CommonDataType {

namespace {
constexpr const char* kRead = "CommonDataType::from_json";
}

void from_json(const nlohmann::json& j, IpAgent& r)
{
    // Static, so the key list is sorted once for the life of the program rather than on every
    // object.
    static const JsonRules::KeyOrder kKeys { "enabled", "expire_time", "ip" };
    JsonRules::Reader in(kKeys, j, kRead);
    // The calls follow kKeys order, so each Reader lookup is a positional hit; a call out of order
    // still works but falls back to a search of the object.
    in("enabled", r.enabled);
    in("expire_time", r.expire_time);
    in("ip", r.ip);
}

// A device list holds thousands of these: one walk over each object's keys.
void from_json(const nlohmann::json& j, Device& r)
{
    // These keys must stay in the same order as the calls below: a key added to one list and not
    // the other, or moved, costs the fast path for that call and every later one.
    static const JsonRules::KeyOrder kKeys {
        "adb_proxy", "agent", "color", "container", "container_status", "expire_time", "group_id", "icon",
        "recharge_type_icon", "id", "mobile_type", "name", "port", "region", "snapshot_url",
        "device_replace_remain_cnt", "ip_agent", "is_accredit_device", "is_accredited_device", "user_id",
        "can_accredit", "pay_recharge_type_id", "op_code", "last_op"
    };
    JsonRules::Reader in(kKeys, j, kRead);
    in("adb_proxy", r.adb_proxy);
    in("agent", r.agent);
    in("color", r.color);
    in("container", r.container);
    in("container_status", r.container_status);
    in("expire_time", r.expire_time);
    in("group_id", r.group_id);
    in("icon", r.icon);
    in("recharge_type_icon", r.recharge_type_icon);
    in("id", r.id);
    in("mobile_type", r.mobile_type);
    in("name", r.name);
    in("port", r.port);
    in("region", r.region);
    in("snapshot_url", r.snapshot_url);
    in("device_replace_remain_cnt", r.device_replace_remain_cnt);
    in("ip_agent", r.ip_agent);
    in("is_accredit_device", r.is_accredit_device);
    in("is_accredited_device", r.is_accredited_device);
    in("user_id", r.user_id);
    in("can_accredit", r.can_accredit);
    in("pay_recharge_type_id", r.pay_recharge_type_id);
    in("op_code", r.op_code);
    in("last_op", r.last_op);
}

// A single object, so each key is looked up on its own rather than through a key list; expire_time
// here is signed, so a negative value stays negative.
void from_json(const nlohmann::json& j, DeviceDetails& r)
{
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "container", r.container, kRead);
    JsonRules::read(j, "region", r.region, kRead);
    JsonRules::read(j, "container_status", r.container_status, kRead);
    JsonRules::read(j, "gateway_url", r.gateway_url, kRead);
    JsonRules::read(j, "root", r.root, kRead);
    JsonRules::read(j, "expire_time", r.expire_time, kRead);
    JsonRules::read(j, "ip_agent", r.ip_agent, kRead);
    JsonRules::read(j, "is_accredit_device", r.is_accredit_device, kRead);
    JsonRules::read(j, "is_accredited_device", r.is_accredited_device, kRead);
    JsonRules::read(j, "user_id", r.user_id, kRead);
}

void from_json(const nlohmann::json& j, DeviceGroup& r)
{
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "name", r.name, kRead);
    JsonRules::read(j, "devices_count", r.devices_count, kRead);
}

void from_json(const nlohmann::json& j, DeviceModelInfo& r)
{
    JsonRules::read(j, "brand", r.brand, kRead);
    JsonRules::read(j, "device_model", r.device_model, kRead);
    JsonRules::read(j, "serial_num", r.serial_num, kRead);
    JsonRules::read(j, "android_id", r.android_id, kRead);
    JsonRules::read(j, "phone_num", r.phone_num, kRead);
    JsonRules::read(j, "imei", r.imei, kRead);
    JsonRules::read(j, "imsi", r.imsi, kRead);
    JsonRules::read(j, "iccid", r.iccid, kRead);
    JsonRules::read(j, "wifi", r.wifi, kRead);
    JsonRules::read(j, "wifimac", r.wifimac, kRead);
    JsonRules::read(j, "model_id", r.model_id, kRead);
}

void from_json(const nlohmann::json& j, RegionInfo& r)
{
    JsonRules::read(j, "region", r.region, kRead);
    JsonRules::read(j, "gateway", r.gateway, kRead);
}

// Both latency limits and both flags are read as sent; no ordering between recommended and
// required is checked here.
void from_json(const nlohmann::json& j, MediaServer& r)
{
    JsonRules::read(j, "region", r.region, kRead);
    JsonRules::read(j, "ip", r.ip, kRead);
    JsonRules::read(j, "name", r.name, kRead);
    JsonRules::read(j, "ping_url", r.ping_url, kRead);
    JsonRules::read(j, "speed_url", r.speed_url, kRead);
    JsonRules::read(j, "latency_recommended", r.latency_recommended, kRead);
    JsonRules::read(j, "latency_required", r.latency_required, kRead);
    JsonRules::read(j, "no_speed_test", r.no_speed_test, kRead);
    JsonRules::read(j, "no_latency_block", r.no_latency_block, kRead);
}

} // namespace CommonDataType
