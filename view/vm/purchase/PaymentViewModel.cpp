/*
 * Drives the purchase page's buy and renew tabs: loads both package lists, prices a choice, and
 * turns a choice into an order whose QR-code dialog is then moved by order pushes. Buying a new
 * device first runs the speed test, and its finish slot builds the order with the regions read
 * from the repository's delay list; renewing sends the order at once for the chosen device ids.
 * m_attempt numbers each payment attempt and m_priceRequest each price request, so answers from
 * replaced attempts, replaced requests or a closed page are dropped. m_paying tells closeOrders
 * whether an attempt still needs finishPay.
 */
#include "PaymentViewModel.h"

#include <cctype>
#include <utility>

#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "DeviceMgnModel.h"
#include "Log.h"
#include "PurchaseModel.h"
#include "PushSrv.h"
#include "RepositoryModel.h"
#include "SpeedTestModel.h"
#include "UINotificationModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"

namespace {
// Result codes the answers are checked against: the first updates the shown stock, the second
// reloads the page, the third marks the price bar as needing a new list.
constexpr int kCodeOutOfStock = 2;
constexpr int kCodeReloadPage = 40006;
constexpr int kCodeRechargeListUpdated = 40011;

// Records one click with status 1 or 0, the page ("purchase" or "renew") and the product id.
void report(const std::string& page, bool success, const std::string& productId)
{
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(CommonKeys::kPurchaseClick,
                             nlohmann::json { { "status", success ? 1 : 0 }, { "page", page }, { "product_id", productId } });
}

void reloadPurchasePage()
{
    ZorApplication* app = ZorApplication::instance();
    if (auto bus = app ? app->eventBus() : nullptr)
        Q_EMIT bus->sigOnZorEvent(ZorEventDataType::ReloadPurchasePage {});
}
}

PaymentViewModel::PaymentViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

// Reads like atoi: leading whitespace, an optional sign, then digits up to the first non-digit. "
// 12abc" gives 12, "-3" gives -3, "abc" gives 0, and "99999999999" gives 2147483647; saturating
// inside the loop keeps the long long from overflowing.
int PaymentViewModel::leadingInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX)
            value = INT32_MAX; // saturate: a huge page number is still a number
    }
    return static_cast<int>(negative ? -value : value);
}

void PaymentViewModel::init(OpenParams params)
{
    if (auto devices = getModel<DeviceMgnModel>())
        connect(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated, this, &PaymentViewModel::onDevicesUpdate);
    ZorApplication* app = ZorApplication::instance();
    if (auto push = app ? app->pushService() : nullptr) {
        connect(push.get(), &PushSrv::sigPushOrderPaid, this, &PaymentViewModel::onPushOrderPaid);
        connect(push.get(), &PushSrv::sigPushOrderCreated, this, &PaymentViewModel::onPushOrderCreated);
    }
    // Both tabs are loaded at once; each answer carries its kind back to the delegate.
    getRechargesList(kBuy);
    getRechargesList(kRenew);
    onDevicesUpdate();
    auto page = params.find("page");
    // Only a present, non-empty value sets the page; a value with no digits, such as "x", sets
    // page 0.
    if (page != params.end() && !page->second.empty())
        m_delegate->setCurrentPage(leadingInt(page->second));
}

void PaymentViewModel::getRechargesList(int kind)
{
    auto model = getModel<PurchaseModel>();
    if (!model)
        return;
    model->getRechargesList(
        kind != kBuy ? "repay" : "pay",
        weakCallback(shared_from_this(), [this, kind](ModelResult result, Purchase::GetRechargesList::Res res) {
            if (!result.success) {
                toast(tr("get recharges list failed!").toStdString());
                return;
            }
            std::vector<PurchaseProduct> products;
            products.reserve(res.recharge_types.size());
            for (const auto& type : res.recharge_types)
                products.push_back(PurchaseProduct::from(type));
            m_delegate->onRechargesListLoaded(kind, std::move(products));
        }));
}

void PaymentViewModel::calculatePrice(std::string rechargeId, int count, PurchaseMoney::Cents price,
                                      std::string preferentialType, bool hasUserPreferentialType)
{
    auto model = getModel<PurchaseModel>();
    if (!model)
        return;
    // Without a PurchaseModel the bar is left as it was and no number is taken.
    m_delegate->setMoneyBarState(Delegate::Calculating);
    // Only the newest request's answer is shown: an older one that arrives
    // late would put a price for another count on the bar.
    const quint64 request = ++m_priceRequest;
    Purchase::CalculateOrderPrice::Param param { std::move(rechargeId), count, price, std::move(preferentialType), true };
    model->calculateOrderPrice(
        std::move(param),
        weakCallback(shared_from_this(), [this, request, hasUserPreferentialType](
                                             ModelResult result, Purchase::CalculateOrderPrice::Res res) {
            if (request != m_priceRequest)
                return;
            if (!result.success) {
                m_delegate->setMoneyBarState(result.code == kCodeRechargeListUpdated ? Delegate::RechargeListUpdated
                                                                                     : Delegate::CalculateFailed);
                return;
            }
            // Only a price for a coupon the user chose updates the coupon choice.
            if (hasUserPreferentialType)
                m_delegate->onCouponSelected(res.discount);
            // Example: no discounted total gives PriceOnly, whatever the hint; a total with a hint
            // gives DiscountWithHint.
            if (!PurchaseMoney::fromYuan(res.discount.price))
                m_delegate->setMoneyBarState(Delegate::PriceOnly);
            else
                m_delegate->setMoneyBarState(res.discount.hint.empty() ? Delegate::Discount : Delegate::DiscountWithHint);
            m_delegate->onPriceCalculated(res.discount, hasUserPreferentialType);
        }));
}

void PaymentViewModel::buy(PurchaseProduct product, PurchasePackage package, int count,
                           std::optional<PurchaseMoney::Cents> tradePrice)
{
    if (refuseUnpriced(package))
        return;
    // The choice is kept because the order is built later, in onSpeedTestFinished, once the speed
    // test answers.
    m_product = std::move(product);
    m_package = std::move(package);
    m_count = count;
    m_tradePrice = tradePrice;
    ++m_attempt;
    m_paying = true;
    // A connection kept from an earlier attempt would create a second order
    // from the same speed test.
    QObject::disconnect(m_speedTestConnection);
    auto speedTest = getModel<SpeedTestModel>();
    if (!speedTest) {
        // With no speed test there are no regions to order with, so the attempt ends at once.
        finishPay();
        return;
    }
    m_speedTestConnection
        = connect(speedTest.get(), &SpeedTestModel::OnNetworkTestFinished, this, &PaymentViewModel::onSpeedTestFinished);
    speedTest->getMediaServers();
}

void PaymentViewModel::onSpeedTestFinished(bool bSuccess, bool bNoMedias)
{
    // Only the attempt that connected this slot is waiting; one answer is enough.
    QObject::disconnect(m_speedTestConnection);
    if (!bSuccess) {
        // A failed request for the server list was told by the speed test
        // itself; an empty list is told here, so that no attempt ends silently.
        if (bNoMedias) {
            m_delegate->onStockRemainChanged(m_package.mobile_type, 0);
            toast(tr("No server can take new devices now, please try again later").toStdString());
        }
        finishPay();
        return;
    }
    // Count, trade price and product come from what buy stored.
    GenerateOrderParams params = orderParams(m_package);
    params.count = m_count;
    params.goods.trade_price = m_tradePrice;
    auto repository = getModel<RepositoryModel>();
    const std::string text = repository ? repository->mediasDelay().toStdString() : std::string();
    try {
        // Example: [{"region":"a"},{"region":"b"}] gives regions a and b. An empty or unreadable
        // text, a missing "region" or a non-string value throws and ends the attempt with a toast;
        // valid JSON that is not an array gives no regions and the order still goes out.
        const nlohmann::json delays = nlohmann::json::parse(text);
        if (delays.is_array()) {
            for (const auto& entry : delays)
                params.goods.regions.push_back(entry.at("region").get<std::string>());
        }
    } catch (const nlohmann::json::exception& e) {
        LOG_AS("PaymentViewModel::onSpeedTestFinished", spdlog::level::err, "{}", e.what());
        toast(tr("The network test failed, please try again").toStdString());
        finishPay();
        return;
    }
    sendOrder(std::move(params), m_product.id, "purchase", m_attempt);
}

// Disconnecting a pending speed test keeps a buy that is still waiting from ordering after the
// renewal begins. The stored buy choice is not touched.
void PaymentViewModel::renew(PurchaseProduct product, PurchasePackage package, std::vector<std::string> deviceIds,
                             std::optional<PurchaseMoney::Cents> tradePrice)
{
    if (refuseUnpriced(package))
        return;
    ++m_attempt;
    m_paying = true;
    QObject::disconnect(m_speedTestConnection);
    GenerateOrderParams params = orderParams(package);
    params.goods.device_ids = std::move(deviceIds);
    params.goods.trade_price = tradePrice;
    sendOrder(std::move(params), product.id, "renew", m_attempt);
}

// A package whose price the list did not give is never ordered: the order
// would name a price of 0 the user never saw.
bool PaymentViewModel::refuseUnpriced(const PurchasePackage& package)
{
    if (package.price)
        return false;
    LOG_WARN("package {} has no price, not ordered", package.id);
    toast(noPriceText().toStdString());
    finishPay();
    return true;
}

QString PaymentViewModel::noPriceText()
{
    return tr("This package has no price at the moment, so it cannot be paid; please choose another package or try "
              "again later");
}

GenerateOrderParams PaymentViewModel::orderParams(const PurchasePackage& package) const
{
    // Holds no count, devices, regions or trade price; buy and renew fill those in.
    GenerateOrderParams params;
    params.mobile_type = package.mobile_type;
    params.recharge_id = package.id;
    params.goods.recharge = package.recharge();
    return params;
}

void PaymentViewModel::sendOrder(GenerateOrderParams params, const std::string& productId, const char* page,
                                 quint64 attempt)
{
    auto model = getModel<PurchaseModel>();
    if (!model) {
        finishPay();
        return;
    }
    // Copied out because params is moved into the request.
    const std::string mobileType = params.mobile_type;
    model->generateOrder(
        std::move(params),
        weakCallback(shared_from_this(), [this, mobileType, productId, page = std::string(page),
                                          attempt](ModelResult result, Purchase::GenerateOrder::Res res) {
            // A newer attempt (or the page's closing) replaced this one.
            if (attempt != m_attempt)
                return;
            if (result.success) {
                showOrder(res.qrcode_info);
            } else {
                // A negative remaining stock is not passed on; the toast is shown in either case.
                if (result.code == kCodeOutOfStock && res.qrcode_info.data.remain >= 0)
                    m_delegate->onStockRemainChanged(mobileType, res.qrcode_info.data.remain);
                toast(result.message);
            }
            report(page, result.success, productId);
            // Runs after the report and before any reload, so the delegate is told the attempt
            // ended before the page reloads.
            finishPay();
            if (result.code == kCodeReloadPage)
                reloadPurchasePage();
        }));
}

void PaymentViewModel::showOrder(const CommonDataType::QrcodeInfo& order)
{
    // show marks this id as the order shown here and returns a created push that arrived for it
    // earlier.
    const auto announced = m_orderPushes.show(order.id);
    m_delegate->onOrderGenerated(order);
    // Its announcement may have come first.
    if (announced)
        onPushOrderCreated(*announced);
}

void PaymentViewModel::finishPay()
{
    m_paying = false;
    m_delegate->onPayFinished();
    // A speed test answering after the end then reaches no slot and creates no order.
    QObject::disconnect(m_speedTestConnection);
}

void PaymentViewModel::cancelOrder(CommonDataType::QrcodeInfo order)
{
    // Forgotten before the request, so pushes for it stop reaching the dialog even if the cancel
    // fails.
    m_orderPushes.forget(order.id);
    auto model = getModel<PurchaseModel>();
    if (!model)
        return;
    model->cancelOrder(order.id, weakCallback(shared_from_this(), [this](ModelResult result, Purchase::CancelOrder::Res) {
                           if (!result.success)
                               toast(result.message);
                       }));
}

void PaymentViewModel::closeOrders()
{
    // Pushes for any order stop reaching the delegate, and price answers still on their way are
    // dropped.
    m_orderPushes.clear();
    ++m_priceRequest;
    // An attempt still under way must not open a dialog on a closed page;
    // its late answers are dropped, so it ends here.
    ++m_attempt;
    if (m_paying)
        finishPay();
}

void PaymentViewModel::reportRenewShow(nlohmann::json extra)
{
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(CommonKeys::kRenewShow, extra);
}

// 0 and 1 have their own texts; any other value reads as no coupon selected.
QString PaymentViewModel::couponText(int state)
{
    if (state == 0)
        return tr("No available coupons");
    if (state == 1)
        return tr("Selected coupon");
    return tr("No coupon selected");
}

void PaymentViewModel::onDevicesUpdate()
{
    auto devices = getModel<DeviceMgnModel>();
    // Without a device model the delegate gets an empty list.
    m_delegate->onDevicesUpdated(devices ? devices->ownDevices() : std::vector<CommonDataType::Device> {});
}

void PaymentViewModel::onPushOrderCreated(PushDataType::OrderCreated order)
{
    const OrderPushes::Created created = m_orderPushes.created(order);
    if (!created.ours)
        return;
    // When the order was paid before its created push arrived, it is marked paid right after its
    // countdown is set.
    m_delegate->onOrderCreated(order.order_id, order.time_left);
    if (created.paidEarly)
        m_delegate->onOrderPaid(order.order_id, true);
}

void PaymentViewModel::onPushOrderPaid(PushDataType::OrderPaid order)
{
    // Only a push that m_orderPushes accepts as belonging to the shown order reaches the delegate.
    if (m_orderPushes.paid(order))
        m_delegate->onOrderPaid(order.order_id, true);
}

void PaymentViewModel::toast(const std::string& text)
{
    // Does nothing when no notification model is registered.
    if (auto notifications = getModel<UINotificationModel>())
        notifications->showToast(text, false);
}
