#pragma once
// Responses of the server operations: prices, orders, payment and coupons.
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "PurchaseRecords.h"
#include "ResponseBase.h"

// The price of a prospective order, read from the whole answer.
struct CalOrderPriceResp : ResponseBase {
    CommonDataType::UserOrderDiscount discount;
    void parseResp(const nlohmann::json& body) override;
};

struct CancelOrderResp : ResponseBase {
};

// The payment QR code of a new order, read from the whole answer.
struct GenerateOrderResp : ResponseBase {
    CommonDataType::QrcodeInfo qrcode_info;
    void parseResp(const nlohmann::json& body) override;
};

struct GetCouponRemindResp : ResponseBase {
    CommonDataType::CouponRemind coupon_remind;
    void parseResp(const nlohmann::json& body) override;
};

struct MyCouponsResp : ResponseBase {
    CommonDataType::MyCoupons my_coupons;
    void parseResp(const nlohmann::json& body) override;
};

// The price list (device or IP-proxy packages); the whole answer is a JSON
// array of recharge types.
struct RechargesListResp : ResponseBase {
    std::vector<CommonDataType::RechargeType> recharge_types;
    void parseResp(const nlohmann::json& body) override;
};
