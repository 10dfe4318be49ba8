#pragma once
// Purchase records: recharge types and their packages, order prices, payment
// QR codes and coupons. A price member that defaults to -1.0 (and a count that
// defaults to -1) keeps it when the server sent nothing.
#include <cstdint>
#include <string>
#include <vector>

#include <QMetaType>
#include <nlohmann/json_fwd.hpp>

namespace CommonDataType {

// One package of a recharge type.
struct Recharge {
    int32_t days = 0;
    int32_t hours = 0;
    std::string id;
    std::string name;
    double original_price = 0;
    double preferential_price = 0;
    std::string preferential_prompt;
    std::string preferential_type;
    double invite_price = 0; // price with an invitation code
    int32_t rank = 0;
    std::string recharge_type_id;
    uint64_t create_time = 0;
    uint64_t update_time = 0;
    bool valid = false; // the package can be bought
    int32_t minimum_purchase = 0;
    int32_t stock = -1; // units left; -1 = not sent
    std::string product_type;
    int32_t exchange_code_days = 0;
};

// One recharge type with its packages (the price list).
struct RechargeType {
    std::string desc;
    std::string id;
    std::string pc_image; // image for the desktop client
    std::string name;
    std::string mobile_type;
    std::vector<Recharge> recharges;
    int32_t rank = 0;
    uint64_t create_time = 0;
    uint64_t update_time = 0;
    bool valid = false;
    std::string pay_recharge_type_id;
};

// The price of an order before it is placed.
struct UserOrderDiscount {
    std::string hint;
    double origin_price = -1.0;
    double price = -1.0;
    double unit_price = -1.0;
    std::string preferential_type;
    std::string prompt;
    double reduce_price = -1.0;
    bool has_preferential = false;
};

// Member "data" of a payment QR code.
struct QrcodeRemain {
    int32_t remain = -1;
};

// The payment QR code of a new order.
struct QrcodeInfo {
    std::string id;
    int64_t expires = 0;
    int64_t time_left = 0; // seconds left to pay
    std::string qrcode;    // content of the code
    QrcodeRemain data;
};

// One coupon.
struct Coupon {
    bool enable = false;
    uint64_t expire_time = 0; // epoch seconds
    std::string hint;
    std::string name;
    double price = -1.0;
    double reduce_price = -1.0;
    std::string preferential_type;
    std::string value;
};

// Coupons newly received and coupons about to expire.
struct CouponRemind {
    std::vector<Coupon> new_coupons;
    std::vector<Coupon> expiring_coupons;
};

struct FirstPurchase {
    std::string hint;
    std::string name;
    std::string preferential_type;
    double price = -1.0;
    double reduce_price = -1.0;
};

struct GroupPurchase {
    bool enable = false;
    std::string hint;
    std::string name;
    std::string preferential_type;
    double price = -1.0;
    double reduce_price = -1.0;
};

// The preferences available for an order before it is placed.
struct MyCoupons {
    FirstPurchase first_purchase;
    GroupPurchase group_purchase;
    std::vector<Coupon> coupons;
};

void from_json(const nlohmann::json& j, Recharge& r);
void from_json(const nlohmann::json& j, RechargeType& r);
void from_json(const nlohmann::json& j, UserOrderDiscount& r);
void from_json(const nlohmann::json& j, QrcodeRemain& r);
void from_json(const nlohmann::json& j, QrcodeInfo& r);
void from_json(const nlohmann::json& j, Coupon& r);
void from_json(const nlohmann::json& j, CouponRemind& r);
void from_json(const nlohmann::json& j, FirstPurchase& r);
void from_json(const nlohmann::json& j, GroupPurchase& r);
void from_json(const nlohmann::json& j, MyCoupons& r);

} // namespace CommonDataType

Q_DECLARE_METATYPE(CommonDataType::QrcodeInfo)
