#include "DeviceRecords.h"

#include "JsonRules.h"

namespace CommonDataType {

namespace {
constexpr const char* kRead = "CommonDataType::from_json";
}

void from_json(const nlohmann::json& j, IpAgent& r)
{
    JsonRules::read(j, "enabled", r.enabled, kRead);
    JsonRules::read(j, "expire_time", r.expire_time, kRead);
    JsonRules::read(j, "ip", r.ip, kRead);
}

void from_json(const nlohmann::json& j, Device& r)
{
    JsonRules::read(j, "adb_proxy", r.adb_proxy, kRead);
    JsonRules::read(j, "agent", r.agent, kRead);
    JsonRules::read(j, "color", r.color, kRead);
    JsonRules::read(j, "container", r.container, kRead);
    JsonRules::read(j, "container_status", r.container_status, kRead);
    JsonRules::read(j, "expire_time", r.expire_time, kRead);
    JsonRules::read(j, "group_id", r.group_id, kRead);
    JsonRules::read(j, "icon", r.icon, kRead);
    JsonRules::read(j, "recharge_type_icon", r.recharge_type_icon, kRead);
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "mobile_type", r.mobile_type, kRead);
    JsonRules::read(j, "name", r.name, kRead);
    JsonRules::read(j, "port", r.port, kRead);
    JsonRules::read(j, "region", r.region, kRead);
    JsonRules::read(j, "snapshot_url", r.snapshot_url, kRead);
    JsonRules::read(j, "device_replace_remain_cnt", r.device_replace_remain_cnt, kRead);
    JsonRules::read(j, "ip_agent", r.ip_agent, kRead);
    JsonRules::read(j, "is_accredit_device", r.is_accredit_device, kRead);
    JsonRules::read(j, "is_accredited_device", r.is_accredited_device, kRead);
    JsonRules::read(j, "user_id", r.user_id, kRead);
    JsonRules::read(j, "can_accredit", r.can_accredit, kRead);
    JsonRules::read(j, "pay_recharge_type_id", r.pay_recharge_type_id, kRead);
    JsonRules::read(j, "op_code", r.op_code, kRead);
    JsonRules::read(j, "last_op", r.last_op, kRead);
}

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
