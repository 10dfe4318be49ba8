/*
 * Builds the requests of the payment flow: price quotes, package and coupon lists, placing an
 * order and cancelling it. Each call turns its arguments into a query map for GET or a JSON body
 * for POST. It then sends them through a typed request created around the callback and keeps no
 * state between calls.
 */
#include "PurchaseRequests.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

void PurchaseRequests::calOrderPrice(std::string rechargeId, int count, double rechargePrice,
                                     std::string preferentialType, bool includeCoupons,
                                     std::function<void(const CalOrderPriceResp&)> callback)
{
    QueryMap query;
    query["recharge_id"] = std::move(rechargeId);
    // The count becomes decimal text, e.g. 3 gives "3", with no range check.
    query["count"] = std::to_string(count);
    // Six decimals as the server expects ("12.500000"), whatever the locale.
    query["recharge_price"] = fmt::format("{:f}", rechargePrice);
    // The flag goes out as "1" or "0", not as a JSON boolean, since query values are strings.
    query["include_coupons"] = includeCoupons ? "1" : "0";
    if (!preferentialType.empty())
        query["preferential_type"] = std::move(preferentialType);
    createRequest<CalOrderPriceResp>(std::move(callback))
        .setQuery(std::move(query))
        .get(EndpointPaths::kUserOrderDiscountCal);
}

void PurchaseRequests::cancelOrder(std::string qrcodeId, std::function<void(const CancelOrderResp&)> callback)
{
    // The {qrcode_id} placeholder is filled from qrcodeId. LogicRequest has no delete method, so
    // the request is sent through impl() with DELETE.
    const std::string path = EndpointPaths::format(EndpointPaths::kUnionpayQrcode, { { "qrcode_id", qrcodeId } });
    createRequest<CancelOrderResp>(std::move(callback)).impl()->doRequest(RequestMethod::DELETE, path);
}

void PurchaseRequests::generateOrder(GenerateOrderRequest request, nlohmann::json advertise,
                                     std::function<void(const GenerateOrderResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    nlohmann::json extra = nlohmann::json::object();
    // New devices are ordered by count and regions, existing ones by id.
    if (request.count != 0) {
        extra["regions"] = std::move(request.regions);
        // Any non-zero count, negative too, takes this branch. "count" is set only here, so an
        // order for existing devices sends device_ids and no count or regions. Example: count 2
        // with regions {"r1"} gives {"count":2,"extra":{"regions":["r1"],...}}.
        body["count"] = request.count;
    } else {
        extra["device_ids"] = std::move(request.deviceIds);
    }
    if (!request.inviteCode.empty())
        body["invite_code"] = std::move(request.inviteCode);
    const CommonDataType::Recharge& recharge = request.recharge;
    // The chosen package is copied field by field into extra, beside the recharge_id sent at the
    // top level.
    extra["days"] = recharge.days;
    extra["id"] = recharge.id;
    extra["name"] = recharge.name;
    extra["original_price"] = recharge.original_price;
    extra["preferential_price"] = recharge.preferential_price;
    extra["preferential_type"] = recharge.preferential_type;
    extra["preferential_prompt"] = recharge.preferential_prompt;
    // The default -1.0 leaves trade_price out, while 0.0 is still sent; only negatives mean none.
    if (request.tradePrice >= 0)
        extra["trade_price"] = request.tradePrice;
    extra["advertise"] = std::move(advertise);
    body["extra"] = std::move(extra);
    body["recharge_id"] = std::move(request.rechargeId);
    createRequest<GenerateOrderResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::kUnionpayQrcodes);
}

void PurchaseRequests::getCouponRemind(std::function<void(const GetCouponRemindResp&)> callback)
{
    createRequest<GetCouponRemindResp>(std::move(callback)).get(EndpointPaths::kCouponRemind);
}

void PurchaseRequests::myCoupons(std::string rechargeId, int count, std::function<void(const MyCouponsResp&)> callback)
{
    QueryMap query;
    query["recharge_id"] = std::move(rechargeId);
    query["count"] = std::to_string(count);
    createRequest<MyCouponsResp>(std::move(callback)).setQuery(std::move(query)).get(EndpointPaths::kMyCoupons);
}

void PurchaseRequests::getRechargesList(std::string payType, std::function<void(const RechargesListResp&)> callback)
{
    QueryMap query;
    query["pay_type"] = std::move(payType);
    query["exchange_code_tag"] = "1";
    query["time_desc"] = "1";
    query["include_coupons"] = "1";
    query["multi_recharge_types"] = "1";
    createRequest<RechargesListResp>(std::move(callback)).setQuery(std::move(query)).get(EndpointPaths::kRechargesList);
}

void PurchaseRequests::getIpAgentRechargesList(std::string payType, std::string productTypes,
                                               std::function<void(const RechargesListResp&)> callback)
{
    QueryMap query;
    query["pay_type"] = std::move(payType);
    // This shares the path of getRechargesList but sends product_types instead of include_coupons
    // and multi_recharge_types.
    query["exchange_code_tag"] = "1";
    query["time_desc"] = "1";
    query["product_types"] = std::move(productTypes);
    createRequest<RechargesListResp>(std::move(callback)).setQuery(std::move(query)).get(EndpointPaths::kRechargesList);
}
