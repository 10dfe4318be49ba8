/*
 * Fills each purchase response from the server's answer: every parser hands the answer, its own
 * name and its one result member to ResponseParse::wholeBody.
 */
#include "CommonRespPurchase.h"

#include "ResponseParse.h"

void CalOrderPriceResp::parseResp(const nlohmann::json& body)
{
    ResponseParse::wholeBody(*this, body, "CalOrderPriceResp::parseResp", discount);
}

void GenerateOrderResp::parseResp(const nlohmann::json& body)
{
    ResponseParse::wholeBody(*this, body, "GenerateOrderResp::parseResp", qrcode_info);
}

void GetCouponRemindResp::parseResp(const nlohmann::json& body)
{
    ResponseParse::wholeBody(*this, body, "GetCouponRemindResp::parseResp", coupon_remind);
}

void MyCouponsResp::parseResp(const nlohmann::json& body)
{
    ResponseParse::wholeBody(*this, body, "MyCouponsResp::parseResp", my_coupons);
}

void RechargesListResp::parseResp(const nlohmann::json& body)
{
    // The target here is a vector, matching an answer whose body is a JSON array rather than an
    // object.
    ResponseParse::wholeBody(*this, body, "RechargesListResp::parseResp", recharge_types);
}
