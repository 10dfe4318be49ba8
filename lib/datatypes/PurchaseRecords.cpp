/*
 * Reads the recharge price list, order prices, payment QR codes and coupons from server JSON, each
 * member by JsonRules::read. A nested record or list element is read into a fresh default object.
 * Inside it, an absent key therefore yields the struct's default, -1 or -1.0 for prices and stock,
 * rather than the old value. The QR-code ids are passed to Util::holdLogSecret right after they
 * are read.
 */
#include "PurchaseRecords.h"

#include "JsonRules.h"
#include "LogSecrets.h"

namespace CommonDataType {

namespace {
constexpr const char* kRead = "CommonDataType::from_json";
}

void from_json(const nlohmann::json& j, Recharge& r)
{
    JsonRules::read(j, "days", r.days, kRead);
    JsonRules::read(j, "hours", r.hours, kRead);
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "name", r.name, kRead);
    JsonRules::read(j, "original_price", r.original_price, kRead);
    JsonRules::read(j, "preferential_price", r.preferential_price, kRead);
    JsonRules::read(j, "preferential_prompt", r.preferential_prompt, kRead);
    JsonRules::read(j, "preferential_type", r.preferential_type, kRead);
    JsonRules::read(j, "invite_price", r.invite_price, kRead);
    JsonRules::read(j, "rank", r.rank, kRead);
    JsonRules::read(j, "recharge_type_id", r.recharge_type_id, kRead);
    // create_time is unsigned 64-bit. A -1 wraps to 18446744073709551615, and 1.5e9 reads as
    // 1500000000.
    JsonRules::read(j, "create_time", r.create_time, kRead);
    JsonRules::read(j, "update_time", r.update_time, kRead);
    // valid takes only a JSON boolean. A number here throws type_error 302 and leaves the
    // remaining keys of this Recharge unread.
    JsonRules::read(j, "valid", r.valid, kRead);
    JsonRules::read(j, "minimum_purchase", r.minimum_purchase, kRead);
    // stock stays -1 when the key is missing or null, and a floating 3.9 reads as 3.
    JsonRules::read(j, "stock", r.stock, kRead);
    JsonRules::read(j, "product_type", r.product_type, kRead);
    JsonRules::read(j, "exchange_code_days", r.exchange_code_days, kRead);
}

void from_json(const nlohmann::json& j, RechargeType& r)
{
    JsonRules::read(j, "desc", r.desc, kRead);
    JsonRules::read(j, "pc_image", r.pc_image, kRead);
    JsonRules::read(j, "id", r.id, kRead);
    JsonRules::read(j, "name", r.name, kRead);
    JsonRules::read(j, "mobile_type", r.mobile_type, kRead);
    // Each package starts as a default Recharge, so a package without stock gets -1. A non-array
    // value throws, and the old list is kept.
    JsonRules::read(j, "recharges", r.recharges, kRead);
    JsonRules::read(j, "rank", r.rank, kRead);
    JsonRules::read(j, "create_time", r.create_time, kRead);
    JsonRules::read(j, "update_time", r.update_time, kRead);
    JsonRules::read(j, "valid", r.valid, kRead);
    JsonRules::read(j, "pay_recharge_type_id", r.pay_recharge_type_id, kRead);
}

void from_json(const nlohmann::json& j, UserOrderDiscount& r)
{
    JsonRules::read(j, "hint", r.hint, kRead);
    JsonRules::read(j, "origin_price", r.origin_price, kRead);
    JsonRules::read(j, "price", r.price, kRead);
    JsonRules::read(j, "unit_price", r.unit_price, kRead);
    JsonRules::read(j, "preferential_type", r.preferential_type, kRead);
    JsonRules::read(j, "prompt", r.prompt, kRead);
    JsonRules::read(j, "reduce_price", r.reduce_price, kRead);
    // has_preferential must be a JSON boolean, while the prices above accept any number, integer
    // or floating.
    JsonRules::read(j, "has_preferential", r.has_preferential, kRead);
}

void from_json(const nlohmann::json& j, QrcodeRemain& r)
{
    JsonRules::read(j, "remain", r.remain, kRead);
}

void from_json(const nlohmann::json& j, QrcodeInfo& r)
{
    JsonRules::read(j, "id", r.id, kRead);
    // Placed after the read so holdLogSecret gets the id just read. It still runs when the key is
    // missing, with the value id already held.
    Util::holdLogSecret(Util::LogSecret::PaymentId, r.id);
    JsonRules::read(j, "expires", r.expires, kRead);
    JsonRules::read(j, "time_left", r.time_left, kRead);
    JsonRules::read(j, "qrcode", r.qrcode, kRead);
    // The same for the code content. If expires or time_left threw above, this call is never
    // reached.
    Util::holdLogSecret(Util::LogSecret::PaymentId, r.qrcode);
    // data is read into a fresh QrcodeRemain. A data object without remain therefore sets remain
    // back to -1, and a non-object data value does the same.
    JsonRules::read(j, "data", r.data, kRead);
}

void from_json(const nlohmann::json& j, Coupon& r)
{
    JsonRules::read(j, "hint", r.hint, kRead);
    JsonRules::read(j, "expire_time", r.expire_time, kRead);
    JsonRules::read(j, "enable", r.enable, kRead);
    JsonRules::read(j, "price", r.price, kRead);
    JsonRules::read(j, "name", r.name, kRead);
    JsonRules::read(j, "preferential_type", r.preferential_type, kRead);
    JsonRules::read(j, "reduce_price", r.reduce_price, kRead);
    JsonRules::read(j, "value", r.value, kRead);
}

void from_json(const nlohmann::json& j, CouponRemind& r)
{
    JsonRules::read(j, "new_coupons", r.new_coupons, kRead);
    JsonRules::read(j, "expiring_coupons", r.expiring_coupons, kRead);
}

void from_json(const nlohmann::json& j, FirstPurchase& r)
{
    JsonRules::read(j, "hint", r.hint, kRead);
    JsonRules::read(j, "name", r.name, kRead);
    JsonRules::read(j, "preferential_type", r.preferential_type, kRead);
    JsonRules::read(j, "price", r.price, kRead);
    JsonRules::read(j, "reduce_price", r.reduce_price, kRead);
}

void from_json(const nlohmann::json& j, GroupPurchase& r)
{
    JsonRules::read(j, "enable", r.enable, kRead);
    JsonRules::read(j, "hint", r.hint, kRead);
    JsonRules::read(j, "name", r.name, kRead);
    JsonRules::read(j, "preferential_type", r.preferential_type, kRead);
    JsonRules::read(j, "price", r.price, kRead);
    JsonRules::read(j, "reduce_price", r.reduce_price, kRead);
}

void from_json(const nlohmann::json& j, MyCoupons& r)
{
    // Both preference records start from their defaults on every read, so their prices are -1.0
    // unless this JSON sends them.
    JsonRules::read(j, "first_purchase", r.first_purchase, kRead);
    JsonRules::read(j, "group_purchase", r.group_purchase, kRead);
    JsonRules::read(j, "coupons", r.coupons, kRead);
}

} // namespace CommonDataType
