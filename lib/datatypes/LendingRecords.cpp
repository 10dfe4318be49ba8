/*
 * Fills the lending-history records from server JSON, one JsonRules::read per member, in the order
 * written. A missing or null key leaves its member as it was, and a value of the wrong type throws
 * type_error 302. Reading stops at that throw: members read before it already hold new values, and
 * the rest keep their old ones.
 */
#include "LendingRecords.h"

#include "JsonRules.h"

namespace CommonDataType {

namespace {
// Label passed to every read here, so missing-key traces from all of these readers appear under
// one function name.
constexpr const char* kRead = "CommonDataType::from_json";
}

void from_json(const nlohmann::json& j, AccreditOrderRecord& r)
{
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "order_no", r.order_no, kRead);
    JsonRules::read(j, "create_time", r.create_time, kRead);
    JsonRules::read(j, "accredit_count", r.accredit_count, kRead);
}

// The first four keys match AccreditOrderRecord's reader, so one server order object can fill
// either record.
void from_json(const nlohmann::json& j, AccreditOrder& r)
{
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "order_no", r.order_no, kRead);
    JsonRules::read(j, "create_time", r.create_time, kRead);
    JsonRules::read(j, "accredit_count", r.accredit_count, kRead);
    JsonRules::read(j, "accredit_phone", r.accredit_phone, kRead);
    JsonRules::read(j, "accredited_phone", r.accredited_phone, kRead);
    JsonRules::read(j, "start_time", r.start_time, kRead);
    JsonRules::read(j, "end_time", r.end_time, kRead);
}

void from_json(const nlohmann::json& j, AccreditRecord& r)
{
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "device_name", r.device_name, kRead);
    JsonRules::read(j, "device_id", r.device_id, kRead);
    // canceled takes only a JSON boolean; a 0 or 1 from the server throws type_error 302.
    JsonRules::read(j, "canceled", r.canceled, kRead);
    JsonRules::read(j, "left_time", r.left_time, kRead);
    JsonRules::read(j, "create_time", r.create_time, kRead);
    JsonRules::read(j, "end_time", r.end_time, kRead);
    JsonRules::read(j, "cancel_time", r.cancel_time, kRead);
}

void from_json(const nlohmann::json& j, TransferDetail& r)
{
    JsonRules::read(j, "mobile_type", r.mobile_type, kRead);
    JsonRules::read(j, "device_id", r.device_id, kRead);
    JsonRules::read(j, "name", r.name, kRead);
    JsonRules::read(j, "mobile_type_code", r.mobile_type_code, kRead);
    JsonRules::read(j, "remain_time", r.remain_time, kRead);
}

void from_json(const nlohmann::json& j, DeviceTransferRecord& r)
{
    JsonRules::read(j, "from_user_id", r.from_user_id, kRead);
    JsonRules::read(j, "to_user_id", r.to_user_id, kRead);
    JsonRules::read(j, "to_phone", r.to_phone, kRead);
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "create_time", r.create_time, kRead);
    JsonRules::read(j, "update_time", r.update_time, kRead);
    // Read element by element into fresh TransferDetail values. A non-array value throws, and an
    // element that is not an object becomes a default TransferDetail. On any throw the vector
    // keeps its previous contents.
    JsonRules::read(j, "transfer_detail", r.transfer_detail, kRead);
}

void from_json(const nlohmann::json& j, DeviceReplaceRecord& r)
{
    JsonRules::read(j, "device_name", r.device_name, kRead);
    JsonRules::read(j, "create_time", r.create_time, kRead);
}

void from_json(const nlohmann::json& j, ExchangeRecord& r)
{
    JsonRules::read(j, "code", r.code, kRead);
    JsonRules::read(j, "device_name", r.device_name, kRead);
    // days is 32-bit: 4294967297 reads as 1 (its low 32 bits), true reads as 1, and 7.9 reads as
    // 7.
    JsonRules::read(j, "days", r.days, kRead);
    JsonRules::read(j, "exchange_time", r.exchange_time, kRead);
    JsonRules::read(j, "exchange_type", r.exchange_type, kRead);
}

} // namespace CommonDataType
