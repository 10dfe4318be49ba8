#include "CommonRespPurchase.h"

#include "ResponseParse.h"

namespace {

// An answer that cannot be read in full (a value of the wrong type, a list
// that is not an array) is a failed response, not a success whose members
// silently kept their defaults.
template <class Member>
void parseWhole(ResponseBase& resp, const nlohmann::json& body, const char* func, Member& member)
{
    resp.ResponseBase::parseResp(body);
    try {
        JsonRules::detail::convert(body, member);
    } catch (const nlohmann::json::exception& e) {
        LOG_AS(func, spdlog::level::err, "{}", e.what());
        resp.ok = false;
    }
}

}

void CalOrderPriceResp::parseResp(const nlohmann::json& body)
{
    parseWhole(*this, body, "CalOrderPriceResp::parseResp", discount);
}

void GenerateOrderResp::parseResp(const nlohmann::json& body)
{
    parseWhole(*this, body, "GenerateOrderResp::parseResp", qrcode_info);
}

void GetCouponRemindResp::parseResp(const nlohmann::json& body)
{
    parseWhole(*this, body, "GetCouponRemindResp::parseResp", coupon_remind);
}

void MyCouponsResp::parseResp(const nlohmann::json& body)
{
    parseWhole(*this, body, "MyCouponsResp::parseResp", my_coupons);
}

void RechargesListResp::parseResp(const nlohmann::json& body)
{
    parseWhole(*this, body, "RechargesListResp::parseResp", recharge_types);
}
