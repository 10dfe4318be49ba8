/*
 * Turns the server's recharge lists into PurchasePackage records and forwards the service,
 * package, price, order and cancel requests, each through a new CommonRequest. Prices arrive as
 * yuan doubles and become integer cents through IPProxyMoney::cents as soon as a package is built.
 * Price and order turn them back into yuan with IPProxyMoney::yuan just before sending. Each
 * request hands its callback to ModelAsync::reply together with a lambda that fills the result
 * from the decoded response.
 */
#include "IPProxyPurchase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "CommonRequest.h"
#include "ModelAsync.h"
#include "ZorApplication.h"

int64_t PurchasePackage::durationHours() const
{
    // Days are widened to int64 before multiplying so a large day count cannot overflow int; days
    // 2 and hours 5 give max(5, 48) = 48.
    return std::max<int64_t>(hours, static_cast<int64_t>(days) * 24);
}

namespace IPProxyMoney {

int64_t cents(double yuan)
{
    // NaN and infinities map to -1 and never reach llround, whose result for them is unspecified.
    if (!std::isfinite(yuan))
        return -1;
    // llround rounds to nearest with halves away from zero, so 12.3 yuan gives 1230 cents even
    // though 12.3 * 100 need not be exactly 1230 in binary.
    return static_cast<int64_t>(std::llround(yuan * 100.0));
}

double yuan(int64_t cents)
{
    return static_cast<double>(cents) / 100.0;
}

std::string text(int64_t cents)
{
    // The magnitude is computed as -(cents + 1) + 1 in unsigned arithmetic so INT64_MIN, whose
    // negation overflows int64, still gets one; -5 gives 5 and prints as -0.05.
    const uint64_t magnitude = cents < 0 ? static_cast<uint64_t>(-(cents + 1)) + 1 : static_cast<uint64_t>(cents);
    return fmt::format("{}{}.{:02}", cents < 0 ? "-" : "", magnitude / 100, magnitude % 100);
}

QString qtext(int64_t cents)
{
    return QString::fromStdString(text(cents));
}

}

namespace IPProxyPurchase {

PurchasePackage packageOf(const CommonDataType::RechargeType& type, const CommonDataType::Recharge& r)
{
    PurchasePackage p;
    p.mobile_type = type.mobile_type;
    p.id = r.id;
    p.name = r.name;
    p.days = r.days;
    p.hours = r.hours;
    p.preferential_prompt = r.preferential_prompt;
    p.original_price = IPProxyMoney::cents(r.original_price);
    p.preferential_price = IPProxyMoney::cents(r.preferential_price);
    p.preferential_type = r.preferential_type;
    // A preferential price of zero counts as none: preferential 0 with original 1500 gives 1500,
    // while preferential 990 gives 990.
    p.price = p.preferential_price != 0 ? p.preferential_price : p.original_price;
    p.minimum_purchase = r.minimum_purchase;
    p.stock = r.stock;
    p.product_type = r.product_type;
    p.exchange_code_days = r.exchange_code_days;
    return p;
}

void services(ModelCallback<Services::Res> callback)
{
    CommonRequest().ipAgentServiceList(ModelAsync::reply<Services::Res, IpAgentServiceListResp>(
        std::move(callback), [](const IpAgentServiceListResp& resp, Services::Res& res) {
            for (const auto& s : resp.services)
                res.push_back({ s.desc, s.image, s.lowest_price, s.title, s.price_desc, s.type });
        }));
}

void packages(std::string serviceType, ModelCallback<Packages::Res> callback)
{
    CommonRequest().getIpAgentRechargesList(
        "pay", std::move(serviceType),
        ModelAsync::reply<Packages::Res, RechargesListResp>(
            std::move(callback), [](const RechargesListResp& resp, Packages::Res& res) {
                for (const auto& t : resp.recharge_types) {
                    // Each recharge type becomes one group holding its recharges in server order.
                    IpAgentRechargeGroup g { t.name, t.pc_image, t.desc, t.mobile_type, {} };
                    for (const auto& r : t.recharges)
                        g.packages.push_back(packageOf(t, r));
                    res.push_back(std::move(g));
                }
            }));
}

void price(Price::Param param, ModelCallback<Price::Res> callback)
{
    // The unit price goes back in yuan, 990 cents as 9.9; the result is the response's discount
    // record unchanged.
    CommonRequest().calOrderPrice(std::move(param.recharge_id), param.count, IPProxyMoney::yuan(param.unit_price),
                                  std::move(param.preferential_type), false,
                                  ModelAsync::reply<Price::Res, CalOrderPriceResp>(
                                      std::move(callback),
                                      [](const CalOrderPriceResp& resp, Price::Res& res) { res = resp.discount; }));
}

void order(Order::Param param, ModelCallback<Order::Res> callback)
{
    GenerateOrderRequest request;
    const PurchasePackage& p = param.package;
    request.rechargeId = p.id;
    request.count = 0; // the order names its devices
    request.deviceIds = std::move(param.device_ids);
    request.recharge.days = p.days;
    request.recharge.hours = p.hours;
    request.recharge.id = p.id;
    request.recharge.name = p.name;
    request.recharge.original_price = IPProxyMoney::yuan(p.original_price);
    request.recharge.preferential_price = IPProxyMoney::yuan(p.preferential_price);
    request.recharge.preferential_prompt = p.preferential_prompt;
    request.recharge.preferential_type = p.preferential_type;
    // A negative trade price is sent as -1.0; any other value is converted, 2500 cents as 25.0.
    request.tradePrice = param.trade_price >= 0 ? IPProxyMoney::yuan(param.trade_price) : -1.0;
    auto behavior = getModel<BehaviorModel>();
    // Without a BehaviorModel the order carries an empty JSON object as its advertise info.
    nlohmann::json advertise = behavior ? behavior->advertiseInfo() : nlohmann::json::object();
    CommonRequest().generateOrder(std::move(request), std::move(advertise),
                                  ModelAsync::reply<Order::Res, GenerateOrderResp>(
                                      std::move(callback),
                                      [](const GenerateOrderResp& resp, Order::Res& res) { res = resp.qrcode_info; }));
}

void cancel(std::string qrcodeId, ModelCallback<Cancel::Res> callback)
{
    // Cancel has an empty result, so reply gets only the callback and no filler.
    CommonRequest().cancelOrder(std::move(qrcodeId), ModelAsync::reply<Cancel::Res, CancelOrderResp>(std::move(callback)));
}

}
