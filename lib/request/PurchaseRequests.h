#pragma once
// Server operations: prices, orders, payment and coupons.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "CommonRespPurchase.h"
#include "EndpointPaths.h"
#include "PurchaseRecords.h"
#include "RequestFactory.h"

namespace EndpointPaths {
inline const std::string kUserOrderDiscountCal = "/api/v2/doruvidivaz/user_order_discount_cal";
inline const std::string kUnionpayQrcodes = "/api/v2/unionpay-qrcodes";
inline const std::string kUnionpayQrcode = "/api/v2/unionpay-qrcodes/{qrcode_id}";
inline const std::string kCouponRemind = "/api/v2/coupon-remind";
inline const std::string kMyCoupons = "/api/v2/my_coupons";
inline const std::string kRechargesList = "/api/v2/doruvidivaz/recharges_list";
}

// The parameters of a new order, as the payment page chose them.
struct GenerateOrderRequest {
    std::string rechargeId;
    std::string inviteCode;           // sent only when not empty
    int32_t count = 0;                // new devices to buy; 0: the order is for deviceIds
    std::vector<std::string> regions; // where the new devices are wanted (count not 0)
    std::vector<std::string> deviceIds; // existing devices (count 0): renewal or IP proxy
    CommonDataType::Recharge recharge;  // the chosen package as the price list gave it
    double tradePrice = -1.0;         // negative: none
};

class PurchaseRequests : public RequestFactory {
public:
    // The price of an order with its discounts; an empty preferentialType is
    // not sent.
    void calOrderPrice(std::string rechargeId, int count, double rechargePrice, std::string preferentialType,
                       bool includeCoupons, std::function<void(const CalOrderPriceResp&)> callback);
    // Cancels an unpaid order, named by the id of its QR code.
    void cancelOrder(std::string qrcodeId, std::function<void(const CancelOrderResp&)> callback);
    // Places an order; the answer is its payment QR code. advertise holds the
    // device and channel facts that the sign-in sends too.
    void generateOrder(GenerateOrderRequest request, nlohmann::json advertise,
                       std::function<void(const GenerateOrderResp&)> callback);
    void getCouponRemind(std::function<void(const GetCouponRemindResp&)> callback);
    void myCoupons(std::string rechargeId, int count, std::function<void(const MyCouponsResp&)> callback);
    // Device packages; payType "pay" for a purchase, "repay" for a renewal.
    void getRechargesList(std::string payType, std::function<void(const RechargesListResp&)> callback);
    // IP-proxy packages of the given product types.
    void getIpAgentRechargesList(std::string payType, std::string productTypes,
                                 std::function<void(const RechargesListResp&)> callback);
};
