/*
 * Carries out the purchase model's server calls: each method builds a CommonRequest, converts
 * cents to yuan where the request wants prices, and turns the typed response into a ModelResult
 * and a result record for the caller. init connects the push service so that a paid order with
 * exchange codes opens the redeem code window. The second half converts server recharge records
 * into PurchasePackage and PurchaseProduct. There, prices become optional cents, and the chosen
 * price, the duration and the per-unit price text are derived.
 */
#include "PurchaseModel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QDateTime>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "CommonRequest.h"
#include "ModelAsync.h"
#include "PushSrv.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"
#include "utils.h"

PurchaseModel::PurchaseModel(QObject* parent)
    : QObject(parent)
{
}

void PurchaseModel::init()
{
    ZorApplication* app = ZorApplication::instance();
    // Connects only if the application and its push service both exist when init runs. Otherwise
    // paid-order pushes are never handled, because nothing connects later.
    if (auto push = app ? app->pushService() : nullptr)
        connect(push.get(), &PushSrv::sigPushOrderPaid, this, &PurchaseModel::onPushOrderPaid);
}

void PurchaseModel::uninit() { }

void PurchaseModel::calculateOrderPrice(Purchase::CalculateOrderPrice::Param param,
                                        ModelCallback<Purchase::CalculateOrderPrice::Res> callback)
{
    using Res = Purchase::CalculateOrderPrice::Res;
    // Passes the caller's include_coupons choice and the unit price in yuan. The callback is
    // called only if one was given.
    CommonRequest().calOrderPrice(
        std::move(param.recharge_id), param.count, PurchaseMoney::toYuan(param.price),
        std::move(param.preferential_type), param.include_coupons,
        [callback = std::move(callback)](const CalOrderPriceResp& resp) {
            if (callback)
                callback(ModelResult(resp), Res { resp.discount });
        });
}

void PurchaseModel::cancelOrder(std::string qrcodeId, ModelCallback<Purchase::CancelOrder::Res> callback)
{
    using Res = Purchase::CancelOrder::Res;
    CommonRequest().cancelOrder(std::move(qrcodeId), ModelAsync::reply<Res, CancelOrderResp>(std::move(callback)));
}

void PurchaseModel::generateOrder(GenerateOrderParams params, ModelCallback<Purchase::GenerateOrder::Res> callback)
{
    using Res = Purchase::GenerateOrder::Res;
    nlohmann::json advertise = nlohmann::json::object();
    // Advertising info comes from BehaviorModel when that model exists. Otherwise an empty JSON
    // object is sent.
    if (auto behavior = getModel<BehaviorModel>())
        advertise = behavior->advertiseInfo();
    GenerateOrderRequest request;
    request.rechargeId = std::move(params.recharge_id);
    request.inviteCode = std::move(params.invite_code);
    request.count = params.count;
    request.regions = std::move(params.goods.regions);
    request.deviceIds = std::move(params.goods.device_ids);
    request.recharge = std::move(params.goods.recharge);
    // A trade price that is missing or negative is not set on the request, so request.tradePrice
    // keeps its default.
    if (params.goods.trade_price && *params.goods.trade_price >= 0)
        request.tradePrice = PurchaseMoney::toYuan(*params.goods.trade_price);
    // A refused order still carries its QR record: "data.remain" tells the
    // stock that is left.
    CommonRequest().generateOrder(std::move(request), std::move(advertise),
                                  [callback = std::move(callback)](const GenerateOrderResp& resp) {
                                      if (callback)
                                          callback(ModelResult(resp), Res { resp.qrcode_info });
                                  });
}

void PurchaseModel::getCouponRemind(ModelCallback<Purchase::GetCouponRemind::Res> callback)
{
    using Res = Purchase::GetCouponRemind::Res;
    CommonRequest().getCouponRemind([callback = std::move(callback)](const GetCouponRemindResp& resp) {
        if (callback)
            callback(ModelResult(resp), Res { resp.coupon_remind });
    });
}

void PurchaseModel::getIpAgentRechargesList(Purchase::GetIpAgentRechargesList::Param param,
                                            ModelCallback<Purchase::GetIpAgentRechargesList::Res> callback)
{
    using Res = Purchase::GetIpAgentRechargesList::Res;
    // Both strings are passed through unchanged. The lambda copies the recharge types into the
    // result in server order.
    CommonRequest().getIpAgentRechargesList(
        std::move(param.pay_type), std::move(param.product_types),
        ModelAsync::reply<Res, RechargesListResp>(
            std::move(callback), [](const RechargesListResp& resp, Res& res) { res.recharge_types = resp.recharge_types; }));
}

void PurchaseModel::ipAgentService(ModelCallback<Purchase::IpAgentService::Res> callback)
{
    using Res = Purchase::IpAgentService::Res;
    CommonRequest().ipAgentServiceList([callback = std::move(callback)](const IpAgentServiceListResp& resp) {
        if (callback)
            callback(ModelResult(resp), Res { resp.services });
    });
}

void PurchaseModel::getRechargesList(std::string payType, ModelCallback<Purchase::GetRechargesList::Res> callback)
{
    using Res = Purchase::GetRechargesList::Res;
    CommonRequest().getRechargesList(
        std::move(payType),
        ModelAsync::reply<Res, RechargesListResp>(
            std::move(callback), [](const RechargesListResp& resp, Res& res) { res.recharge_types = resp.recharge_types; }));
}

void PurchaseModel::myCoupons(Purchase::MyCoupons::Param param, ModelCallback<Purchase::MyCoupons::Res> callback)
{
    using Res = Purchase::MyCoupons::Res;
    CommonRequest().myCoupons(std::move(param.recharge_id), param.count,
                              [callback = std::move(callback)](const MyCouponsResp& resp) {
                                  if (callback)
                                      callback(ModelResult(resp), Res { resp.my_coupons });
                              });
}

// Builds the redeem window's parameters. The exchange codes travel as one JSON text, the expiry as
// Util::timeText of its seconds, and the package as its day count and its type name.
OpenParams PurchaseModel::redeemWindowParams(const PushDataType::OrderPaid& order)
{
    OpenParams params;
    params["exchange_codes"] = nlohmann::json(order.exchange_codes).dump();
    params["expire_time"] = Util::timeText(static_cast<int64_t>(order.expire_time)).toStdString();
    params["recharge"] = order.recharge.days;
    params["recharge_type"] = order.recharge_type.name;
    return params;
}

void PurchaseModel::onPushOrderPaid(PushDataType::OrderPaid params)
{
    // A paid order with no exchange codes opens nothing.
    if (params.exchange_codes.empty())
        return;
    ZorApplication* app = ZorApplication::instance();
    // Opens the window only when the application and its view manager exist. A push arriving
    // without them is dropped.
    if (auto views = app ? app->viewManager() : nullptr)
        views->Route(kRedeemCodeViewType, redeemWindowParams(params), 0, false);
}

// PurchasePackage and PurchaseProduct: the page's view of the price list.

PurchasePackage PurchasePackage::from(const CommonDataType::Recharge& r, const std::string& mobileType)
{
    PurchasePackage p;
    p.mobile_type = mobileType;
    p.id = r.id;
    p.name = r.name;
    p.days = r.days;
    p.hours = r.hours;
    p.preferential_prompt = r.preferential_prompt;
    p.original_price = PurchaseMoney::fromYuan(r.original_price);
    p.preferential_price = PurchaseMoney::fromYuan(r.preferential_price);
    p.preferential_type = r.preferential_type;
    // The preferential price wins unless it is none or 0. For example, original 30.00 and
    // preferential 0 give price 3000 cents, while preferential 25.00 gives 2500.
    p.price = p.preferential_price && *p.preferential_price != 0 ? p.preferential_price : p.original_price;
    p.minimum_purchase = r.minimum_purchase;
    p.stock = r.stock;
    p.product_type = r.product_type;
    p.exchange_code_days = r.exchange_code_days;
    return p;
}

int64_t PurchasePackage::durationHours() const
{
    // The longer of the two. For example, days 2 and hours 0 give 48, and days 1 and hours 36 give
    // 36.
    return std::max<int64_t>(hours, static_cast<int64_t>(days) * 24);
}

bool PurchasePackage::hourly() const
{
    // Hours of 48 count as whole days, so they are not hourly; hours of 36 are hourly.
    return hours > 0 && hours % 24 != 0;
}

std::string PurchasePackage::unitPriceText() const
{
    if (!price)
        return std::string();
    // The max with 1 keeps a package with 0 days, or 0 hours, from dividing by zero.
    const int divisor = std::max(1, hourly() ? hours : days);
    // Cents divided by 10 give tenths of a yuan, which are then rounded. For example, 2700 cents
    // over 30 days gives 2700 / 300 = 9 tenths, shown as "0.9". 3600 cents over 36 hours gives 10
    // tenths, shown as "1.0".
    const long long tenths = std::llround(static_cast<double>(*price) / (10.0 * divisor));
    return fmt::format("{}.{}", tenths / 10, tenths % 10);
}

CommonDataType::Recharge PurchasePackage::recharge() const
{
    CommonDataType::Recharge r;
    r.id = id;
    r.name = name;
    r.days = days;
    r.hours = hours;
    // A price that is none goes out as 0 yuan, since the recharge record has no way to say
    // "missing".
    r.original_price = PurchaseMoney::toYuan(original_price.value_or(0));
    r.preferential_price = PurchaseMoney::toYuan(preferential_price.value_or(0));
    r.preferential_prompt = preferential_prompt;
    r.preferential_type = preferential_type;
    return r;
}

std::vector<PurchasePackage> PurchasePackage::listFrom(const CommonDataType::RechargeType& t)
{
    std::vector<PurchasePackage> packages;
    // Reserving the space first keeps the vector to one allocation. The order of the recharges is
    // kept as is.
    packages.reserve(t.recharges.size());
    for (const auto& r : t.recharges)
        packages.push_back(from(r, t.mobile_type));
    return packages;
}

PurchaseProduct PurchaseProduct::from(const CommonDataType::RechargeType& t)
{
    PurchaseProduct p;
    p.id = t.id;
    p.name = t.name;
    p.pc_image = t.pc_image;
    p.desc = t.desc;
    p.mobile_type = t.mobile_type;
    p.pay_recharge_type_id = t.pay_recharge_type_id;
    // Every package is given the type's mobile_type. stock_remain stays -1 until the page learns
    // the remaining stock.
    p.packages = PurchasePackage::listFrom(t);
    return p;
}
