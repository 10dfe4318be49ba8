/*
 * Runs the IP-proxy purchase steps as one-shot server requests: listing the services, listing one
 * service's packages, pricing a package, creating an order and cancelling it. Each function passes
 * its arguments to a new CommonRequest and wraps the caller's callback with ModelAsync::reply.
 * Where a lambda is given, it fills the result from the typed response. Nothing is kept between
 * calls, so each step carries its own inputs. For example, packages takes a listed service's type
 * field, and cancel takes the QR code id of an order.
 */
#include "IPProxyPurchase.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "CommonRequest.h"
#include "ModelAsync.h"
#include "ZorApplication.h"

IpAgentRechargeGroup IpAgentRechargeGroup::from(const CommonDataType::RechargeType& t)
{
    return { t.name, t.pc_image, t.desc, t.mobile_type, PurchasePackage::listFrom(t) };
}

namespace IPProxyPurchase {

void services(ModelCallback<Services::Res> callback)
{
    // Each listed service is copied field by field, in server order.
    CommonRequest().ipAgentServiceList(ModelAsync::reply<Services::Res, IpAgentServiceListResp>(
        std::move(callback), [](const IpAgentServiceListResp& resp, Services::Res& res) {
            for (const auto& s : resp.services)
                res.push_back({ s.desc, s.image, s.lowest_price, s.title, s.price_desc, s.type });
        }));
}

void packages(std::string serviceType, ModelCallback<Packages::Res> callback)
{
    // Always asks with pay type "pay", the buying list, never the "repay" renewal list.
    CommonRequest().getIpAgentRechargesList(
        "pay", std::move(serviceType),
        ModelAsync::reply<Packages::Res, RechargesListResp>(
            std::move(callback), [](const RechargesListResp& resp, Packages::Res& res) {
                for (const auto& t : resp.recharge_types)
                    res.push_back(IpAgentRechargeGroup::from(t));
            }));
}

void price(Price::Param param, ModelCallback<Price::Res> callback)
{
    // The unit price goes back to yuan only for the wire. The false turns off coupons, so the
    // discount is priced without them.
    CommonRequest().calOrderPrice(std::move(param.recharge_id), param.count, PurchaseMoney::toYuan(param.unit_price),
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
    request.recharge = p.recharge();
    // When the caller gave no trade price, -1.0 goes out, the value the money rules treat as a
    // price not sent.
    request.tradePrice = param.trade_price ? PurchaseMoney::toYuan(*param.trade_price) : -1.0;
    auto behavior = getModel<BehaviorModel>();
    // Without a BehaviorModel the order still goes out, with an empty advertise object.
    nlohmann::json advertise = behavior ? behavior->advertiseInfo() : nlohmann::json::object();
    CommonRequest().generateOrder(std::move(request), std::move(advertise),
                                  ModelAsync::reply<Order::Res, GenerateOrderResp>(
                                      std::move(callback),
                                      [](const GenerateOrderResp& resp, Order::Res& res) { res = resp.qrcode_info; }));
}

void cancel(std::string qrcodeId, ModelCallback<Cancel::Res> callback)
{
    // No lambda is given, because the cancel result has no fields to fill.
    CommonRequest().cancelOrder(std::move(qrcodeId), ModelAsync::reply<Cancel::Res, CancelOrderResp>(std::move(callback)));
}

}
