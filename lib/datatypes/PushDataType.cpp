/*
 * Reads the data of each pushed socket event into its record, one JsonRules::read per key. Events
 * carrying a list (device ids, files, apps) read it element by element. A wrongly typed element
 * throws type_error 302, and the member keeps its previous list. Nested records such as recharge
 * or ip_agent are rebuilt from their defaults on each read. Order and QR-code ids go to
 * Util::holdLogSecret right after their read.
 */
#include "PushDataType.h"

#include "JsonRules.h"
#include "LogSecrets.h"

namespace PushDataType {

namespace {
constexpr const char* kRead = "PushDataType::from_json";
}

void from_json(const nlohmann::json& j, Result& r)
{
    // debug must be a JSON boolean and encrypt a string; a number in either throws.
    JsonRules::read(j, "debug", r.debug, kRead);
    JsonRules::read(j, "encrypt", r.encrypt, kRead);
}

void from_json(const nlohmann::json& j, OrderRecharge& r)
{
    // days is a string member here, so a numeric days value throws type_error 302 instead of being
    // converted.
    JsonRules::read(j, "days", r.days, kRead);
}

void from_json(const nlohmann::json& j, OrderRechargeType& r)
{
    JsonRules::read(j, "name", r.name, kRead);
}

void from_json(const nlohmann::json& j, OrderPaid& r)
{
    JsonRules::read(j, "order_id", r.order_id, kRead);
    // Called after the read so it sees the new order_id. When the key is missing, it gets whatever
    // the member already held.
    Util::holdLogSecret(Util::LogSecret::PaymentId, r.order_id);
    JsonRules::read(j, "exchange_codes", r.exchange_codes, kRead);
    // Unsigned, so a negative expire_time such as -1 wraps to 18446744073709551615.
    JsonRules::read(j, "expire_time", r.expire_time, kRead);
    JsonRules::read(j, "recharge", r.recharge, kRead);
    JsonRules::read(j, "recharge_type", r.recharge_type, kRead);
}

void from_json(const nlohmann::json& j, OrderCreated& r)
{
    JsonRules::read(j, "order_id", r.order_id, kRead);
    Util::holdLogSecret(Util::LogSecret::PaymentId, r.order_id);
    JsonRules::read(j, "pay_method", r.pay_method, kRead);
    JsonRules::read(j, "qrcode_id", r.qrcode_id, kRead);
    Util::holdLogSecret(Util::LogSecret::PaymentId, r.qrcode_id);
    // time_left is 32-bit: a floating -0.5 reads as 0 and true reads as 1.
    JsonRules::read(j, "time_left", r.time_left, kRead);
}

void from_json(const nlohmann::json& j, DeviceStatus& r)
{
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "container", r.container, kRead);
    JsonRules::read(j, "container_status", r.container_status, kRead);
    JsonRules::read(j, "last_op", r.last_op, kRead);
    JsonRules::read(j, "op_code", r.op_code, kRead);
}

void from_json(const nlohmann::json& j, DeviceOp& r)
{
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "op", r.op, kRead);
    JsonRules::read(j, "op_status", r.op_status, kRead);
    JsonRules::read(j, "op_code", r.op_code, kRead);
}

void from_json(const nlohmann::json& j, NewDevices& r)
{
    JsonRules::read(j, "device_ids", r.device_ids, kRead);
}

void from_json(const nlohmann::json& j, DeviceExpired& r)
{
    JsonRules::read(j, "device_ids", r.device_ids, kRead);
}

void from_json(const nlohmann::json& j, DeviceExpiring& r)
{
    JsonRules::read(j, "device_ids", r.device_ids, kRead);
    // days_left truncates toward zero, so 2.9 reads as 2.
    JsonRules::read(j, "days_left", r.days_left, kRead);
}

void from_json(const nlohmann::json& j, UploadLog& r)
{
    JsonRules::read(j, "user_id", r.user_id, kRead);
    JsonRules::read(j, "token", r.token, kRead);
}

void from_json(const nlohmann::json& j, FileDownloadStatus& r)
{
    // Each file entry is read by CommonDataType's UploadFileInfo reader, which argument-dependent
    // lookup finds through the element type's namespace.
    JsonRules::read(j, "files", r.files, kRead);
}

void from_json(const nlohmann::json& j, FileInstallStatus& r)
{
    JsonRules::read(j, "files", r.files, kRead);
    JsonRules::read(j, "device_ids", r.device_ids, kRead);
}

void from_json(const nlohmann::json& j, FilePushStatus& r)
{
    JsonRules::read(j, "files", r.files, kRead);
    JsonRules::read(j, "device_ids", r.device_ids, kRead);
}

void from_json(const nlohmann::json& j, AppStatusInfo& r)
{
    JsonRules::read(j, "package_name", r.package_name, kRead);
    JsonRules::read(j, "app_name", r.app_name, kRead);
    JsonRules::read(j, "status", r.status, kRead);
    JsonRules::read(j, "device_id", r.device_id, kRead);
}

void from_json(const nlohmann::json& j, AppStatus& r)
{
    JsonRules::read(j, "apps", r.apps, kRead);
}

void from_json(const nlohmann::json& j, DeviceTransfer& r)
{
    JsonRules::read(j, "identity", r.identity, kRead);
}

void from_json(const nlohmann::json& j, IpAgent& r)
{
    JsonRules::read(j, "enabled", r.enabled, kRead);
    JsonRules::read(j, "ip", r.ip, kRead);
    JsonRules::read(j, "expire_time", r.expire_time, kRead);
}

void from_json(const nlohmann::json& j, DeviceInfoChanged& r)
{
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "name", r.name, kRead);
    JsonRules::read(j, "expire_time", r.expire_time, kRead);
    // ip_agent is read into a fresh IpAgent, so a present ip_agent without enabled turns enabled
    // back to false.
    JsonRules::read(j, "ip_agent", r.ip_agent, kRead);
    JsonRules::read(j, "user_id", r.user_id, kRead);
    // Both flags take only JSON booleans; 0 or 1 throws.
    JsonRules::read(j, "is_accredit_device", r.is_accredit_device, kRead);
    JsonRules::read(j, "is_accredited_device", r.is_accredited_device, kRead);
}

void from_json(const nlohmann::json& j, Message& r)
{
    // no_read_num reads a JSON boolean as 1 or 0, and a string throws.
    JsonRules::read(j, "no_read_num", r.no_read_num, kRead);
    JsonRules::read(j, "title", r.title, kRead);
    JsonRules::read(j, "jump_link", r.jump_link, kRead);
    JsonRules::read(j, "content", r.content, kRead);
    JsonRules::read(j, "create_time", r.create_time, kRead);
    JsonRules::read(j, "msg_id", r.msg_id, kRead);
}

void from_json(const nlohmann::json& j, ReadMsgs& r)
{
    JsonRules::read(j, "no_read_num", r.no_read_num, kRead);
}

// Reads the same keys as CommonDataType::News; the argument's type picks this overload.
void from_json(const nlohmann::json& j, News& r)
{
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "content", r.content, kRead);
    JsonRules::read(j, "valid_end_time", r.valid_end_time, kRead);
}

void from_json(const nlohmann::json& j, NewsRemoved& r)
{
    JsonRules::read(j, "id", r.id, kRead);
}

} // namespace PushDataType
