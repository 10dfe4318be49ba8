/*
 * Two view models behind coupon views. CouponsViewModel keeps its open parameters, reads the
 * package id and a quantity from them and asks PurchaseModel for the user's coupons for that pair.
 * CouponsPromptViewModel asks for the reminder at init, and its useNow records the click and asks
 * the event bus to show the purchase page. Both hand results to their delegate only on success.
 */
#include "CouponsViewModel.h"

#include <utility>

#include <QString>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "PurchaseModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"

CouponsViewModel::CouponsViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void CouponsViewModel::init(OpenParams params)
{
    m_params = std::move(params);
    auto id = m_params.find("rechargeId");
    auto count = m_params.find("count");
    bool ok = false;
    // The count is trimmed first, so " 3 " reads as 3, while "3a" fails toInt and nothing is
    // asked. A missing count also leaves ok false.
    const int n = count == m_params.end() ? 0 : QString::fromStdString(count->second).trimmed().toInt(&ok);
    if (id == m_params.end() || !ok)
        return;
    requestCoupons(id->second, n);
}

void CouponsViewModel::requestCoupons(std::string rechargeId, int count)
{
    auto model = getModel<PurchaseModel>();
    if (!model)
        return;
    model->myCoupons(Purchase::MyCoupons::Param { std::move(rechargeId), count },
                     weakCallback(shared_from_this(), [this](ModelResult result, Purchase::MyCoupons::Res res) {
                         if (result.success)
                             m_delegate->setMyCoupons(std::move(res.my_coupons));
                     }));
}

CouponsPromptViewModel::CouponsPromptViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void CouponsPromptViewModel::init(OpenParams params)
{
    m_params = std::move(params);
    requestCouponRemind();
}

void CouponsPromptViewModel::requestCouponRemind()
{
    auto model = getModel<PurchaseModel>();
    if (!model)
        return;
    model->getCouponRemind(
        weakCallback(shared_from_this(), [this](ModelResult result, Purchase::GetCouponRemind::Res res) {
            if (result.success)
                m_delegate->setCouponRemind(std::move(res.coupon_remind));
        }));
}

// The behaviour key tells which list the row came from, and the coupon's name goes with it.
// Without an application or event bus nothing is shown.
void CouponsPromptViewModel::useNow(bool fromNewCoupons, const std::string& couponName)
{
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(fromNewCoupons ? CommonKeys::kCouponsGainClick : CommonKeys::kCouponsExpireClick,
                             nlohmann::json { { "name", couponName } });
    ZorApplication* app = ZorApplication::instance();
    if (auto bus = app ? app->eventBus() : nullptr)
        Q_EMIT bus->sigOnZorEvent(ZorEventDataType::ShowPurchasePage { 0 });
}
