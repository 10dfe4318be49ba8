/*
 * Loads the IP-proxy services and their packages from PurchaseModel, prices a package for a number
 * of devices, places and cancels orders, and offers to switch the proxy on for chosen devices,
 * handing each result to the Delegate. init must run first: it connects to device updates and to
 * the push service's order-created and order-paid signals, then asks for the services and sends
 * the current devices. Price answers are matched against m_priceRequest, so only the newest
 * reaches the price bar. Order pushes pass through m_orderPushes, which decides whether a pushed
 * order belongs to the dialog shown here. Every asynchronous answer is wrapped with
 * shared_from_this, so the object must be owned by a std::shared_ptr when these calls are made.
 */
#include "IpAgentPurchaseViewModel.h"

#include <chrono>
#include <cmath>
#include <utility>

#include <QDialog>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "ConfirmDialog.h"
#include "DeviceMgnModel.h"
#include "IPProxyModel.h"
#include "Log.h"
#include "PurchaseModel.h"
#include "PushSrv.h"
#include "UINotificationModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"
#include "utils.h"

namespace {

// Passed to Util::timeLeft for both the device's and the proxy's expiry, so both remainders come
// back in the same unit; outlastedDevice adds the package's hours times 60 to them, so it treats
// that unit as minutes.
constexpr int kMinuteUnit = 2;

// For tr() texts. Does nothing when no notification model is registered.
void toast(const QString& text)
{
    if (auto n = getModel<UINotificationModel>())
        n->showToast(text.toStdString(), false);
}

// For server messages, which arrive as std::string.
void toast(const std::string& text)
{
    if (auto n = getModel<UINotificationModel>())
        n->showToast(text, false);
}

}

// The delegate is stored as a raw pointer and called without a null check in every callback, so it
// must be non-null and outlive the answers still on their way.
IpAgentPurchaseViewModel::IpAgentPurchaseViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

IpAgentPurchaseViewModel::~IpAgentPurchaseViewModel() = default;

// The parameters are not read. A missing device model or push service only skips its connection;
// the loads still run.
void IpAgentPurchaseViewModel::init(OpenParams)
{
    if (auto devices = getModel<DeviceMgnModel>())
        connect(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated, this, &IpAgentPurchaseViewModel::onDevicesUpdate);
    ZorApplication* app = ZorApplication::instance();
    if (auto push = app ? app->pushService() : nullptr) {
        connect(push.get(), &PushSrv::sigPushOrderPaid, this, &IpAgentPurchaseViewModel::onPushOrderPaid);
        connect(push.get(), &PushSrv::sigPushOrderCreated, this, &IpAgentPurchaseViewModel::onPushOrderCreated);
    }
    loadServices();
    onDevicesUpdate();
}

void IpAgentPurchaseViewModel::loadServices()
{
    auto purchase = getModel<PurchaseModel>();
    if (!purchase)
        return;
    // On success each service record is converted and the whole list replaces the delegate's. A
    // failure toasts and hands nothing over, so the old list stays.
    purchase->ipAgentService(
        weakCallback(shared_from_this(), [this](ModelResult result, Purchase::IpAgentService::Res res) {
            if (!result.success) {
                toast(tr("get service list failed!"));
                return;
            }
            std::vector<IpAgentData::Service> services;
            for (const auto& s : res.services)
                services.push_back(IpAgentData::Service::from(s));
            m_delegate->setServices(std::move(services));
        }));
}

void IpAgentPurchaseViewModel::loadPackages(std::string serviceType)
{
    auto purchase = getModel<PurchaseModel>();
    if (!purchase)
        return;
    // Asks for the "pay" packages of the given service type; a failure toasts and leaves the
    // delegate's groups as they were.
    purchase->getIpAgentRechargesList(
        { "pay", std::move(serviceType) },
        weakCallback(shared_from_this(), [this](ModelResult result, Purchase::GetIpAgentRechargesList::Res res) {
            if (!result.success) {
                toast(tr("get recharges list failed!"));
                return;
            }
            std::vector<IpAgentRechargeGroup> groups;
            for (const auto& t : res.recharge_types)
                groups.push_back(IpAgentRechargeGroup::from(t));
            m_delegate->setRechargeGroups(std::move(groups));
        }));
}

void IpAgentPurchaseViewModel::calculatePrice(std::string rechargeId, int deviceCount, PurchaseMoney::Cents unitPrice,
                                              std::string preferentialType)
{
    // Each call takes the next number. If calls 1 and 2 are both out and 1 answers last, its
    // number no longer matches and it is dropped.
    const uint64_t request = ++m_priceRequest;
    m_delegate->setMoneyBarState(Delegate::Calculating);
    auto purchase = getModel<PurchaseModel>();
    if (!purchase)
        return;
    purchase->calculateOrderPrice(
        { std::move(rechargeId), deviceCount, unitPrice, std::move(preferentialType), false },
        weakCallback(shared_from_this(), [this, request](ModelResult result, Purchase::CalculateOrderPrice::Res res) {
            const CommonDataType::UserOrderDiscount& d = res.discount;
            if (request != m_priceRequest)
                return; // a newer request is out; its answer decides
            if (!result.success) {
                // The recharge-list code gets its own state so the view can reload the packages;
                // any other failure code only marks the bar as failed.
                m_delegate->setMoneyBarState(result.code == kCodeRechargeListChanged ? Delegate::RechargeListUpdated
                                                                                    : Delegate::CalculateFailed);
                return;
            }
            // Without a total or an undiscounted one there is nothing to show or pay.
            if (!PurchaseMoney::fromYuan(d.price) && !PurchaseMoney::fromYuan(d.origin_price)) {
                m_delegate->setMoneyBarState(Delegate::CalculateFailed);
                return;
            }
            // Both amounts go to the delegate before the state, in every successful case,
            // including the price-only one.
            m_delegate->displayMoney(d);
            m_delegate->setPackageDiscount(d);
            // Example: no discounted total but an undiscounted one gives PriceOnly; a total with a
            // hint gives DiscountWithHint; a total without a hint gives Discount.
            if (!PurchaseMoney::fromYuan(d.price))
                m_delegate->setMoneyBarState(Delegate::PriceOnly);
            else if (!d.hint.empty())
                m_delegate->setMoneyBarState(Delegate::DiscountWithHint);
            else
                m_delegate->setMoneyBarState(Delegate::Discount);
        }));
}

void IpAgentPurchaseViewModel::dropPendingPrices()
{
    // Answers already on their way then fail the number check in calculatePrice's callback.
    // Nothing is cancelled at the model.
    ++m_priceRequest;
}

// Example: a device with 600 minutes left whose proxy has 120 left, with a 24-hour package: 600 <
// 120 + 1440, so its id is returned. An unknown id, or no device model, counts as 0 on both sides,
// so any package with a positive duration flags it.
std::string IpAgentPurchaseViewModel::outlastedDevice(const PurchasePackage& package,
                                                      const std::vector<std::string>& deviceIds)
{
    auto devices = getModel<DeviceMgnModel>();
    for (const auto& id : deviceIds) {
        const auto d = devices ? devices->deviceById(id) : CommonDataType::Device {};
        const int64_t deviceMinutes = d.id.empty() ? 0 : Util::timeLeft(static_cast<int64_t>(d.expire_time), kMinuteUnit);
        const int64_t proxyMinutes = d.id.empty() ? 0 : Util::timeLeft(d.ip_agent.expire_time, kMinuteUnit);
        if (deviceMinutes < proxyMinutes + package.durationHours() * 60)
            return id;
    }
    return {};
}

void IpAgentPurchaseViewModel::order(PurchasePackage package, std::vector<std::string> deviceIds,
                                     std::optional<PurchaseMoney::Cents> price)
{
    if (!package.price)
        return; // a package without a price is not for sale
    // With no outlasted device the order goes straight out. Otherwise it goes out only once the
    // dialog is accepted; a rejected or unshown dialog drops it without a message.
    if (outlastedDevice(package, deviceIds).empty()) {
        placeOrder(std::move(package), std::move(deviceIds), price);
        return;
    }
    auto n = getModel<UINotificationModel>();
    QDialog* dialog = n ? n->showConfirmDialog(
                              tr("The selected IP proxy package has a validity period that is longer than the remaining "
                                 "validity period of the device. Once purchased, the IP proxy package will be bound to "
                                 "the cloud phone and will expire with the cloud phone. The remaining duration of the "
                                 "package will not be refunded.")
                                  .toStdString(),
                              true, tr("Are you sure you want to confirm the purchase of this package?").toStdString(),
                              tr("Buy").toStdString(), tr("Cancel").toStdString(), false, false)
                        : nullptr;
    if (!dialog)
        return;
    // The lambda keeps its own package, ids and price, because the function's arguments are gone
    // by the time the dialog is accepted. The connection is tied to this, so it ends with the view
    // model.
    connect(dialog, &QDialog::accepted, this,
            [this, package = std::move(package), deviceIds = std::move(deviceIds), price] {
                placeOrder(package, deviceIds, price);
            });
}

GenerateOrderParams IpAgentPurchaseViewModel::orderParams(const PurchasePackage& package,
                                                          std::vector<std::string> deviceIds,
                                                          std::optional<PurchaseMoney::Cents> price)
{
    GenerateOrderParams params;
    params.mobile_type = package.mobile_type;
    params.recharge_id = package.id;
    params.count = 0; // the order names its devices
    params.goods.device_ids = std::move(deviceIds);
    params.goods.recharge = package.recharge();
    params.goods.trade_price = price;
    return params;
}

void IpAgentPurchaseViewModel::placeOrder(PurchasePackage package, std::vector<std::string> deviceIds,
                                          std::optional<PurchaseMoney::Cents> price)
{
    auto purchase = getModel<PurchaseModel>();
    if (!purchase)
        return;
    // Loading is turned off in the answer whether it succeeds or fails; without a PurchaseModel it
    // is never turned on.
    m_delegate->showLoading(true);
    purchase->generateOrder(
        orderParams(package, std::move(deviceIds), price),
        weakCallback(shared_from_this(), [this](ModelResult result, Purchase::GenerateOrder::Res res) {
            if (result.success) {
                // show marks this id as the order shown here and returns a created push that
                // arrived for it earlier, which is replayed once the dialog is open.
                const auto announced = m_orderPushes.show(res.qrcode_info.id);
                m_delegate->showPaymentDialog(res.qrcode_info);
                // Its announcement may have come first.
                if (announced)
                    onPushOrderCreated(*announced);
            } else {
                toast(result.message);
            }
            // Every answer is reported, with status 1 on success and 0 otherwise.
            if (auto behavior = getModel<BehaviorModel>())
                behavior->OnBehavior("purchase_click",
                                     nlohmann::json { { "status", result.success ? 1 : 0 }, { "page", "ipagent" } });
            m_delegate->showLoading(false);
            // The reload code is checked apart from success and after loading is hidden, and asks
            // the application to reload the IP-proxy services.
            if (result.code == kCodeReloadPage) {
                if (ZorApplication* app = ZorApplication::instance())
                    Q_EMIT app->eventBus()->sigOnZorEvent(ZorEventDataType::ReloadIpAgentService {});
            }
        }));
}

void IpAgentPurchaseViewModel::cancelOrder(CommonDataType::QrcodeInfo info)
{
    // The id is forgotten before the request, so pushes for it stop reaching the dialog even if
    // the cancel fails; a failure only toasts the server's message.
    m_orderPushes.forget(info.id);
    if (auto purchase = getModel<PurchaseModel>())
        purchase->cancelOrder(info.id,
                              weakCallback(shared_from_this(), [](ModelResult result, Purchase::CancelOrder::Res) {
                                  if (!result.success)
                                      toast(result.message);
                              }));
}

void IpAgentPurchaseViewModel::openIpProxy(std::vector<std::string> deviceIds)
{
    if (deviceIds.empty()) {
        LOG_ERROR("can not open ip proxy, because there is no device selected");
        return;
    }
    auto devices = getModel<DeviceMgnModel>();
    // One unknown device, or one with its proxy off, is enough to ask. Only when every selected
    // device is known and already on is nothing asked.
    bool allOn = true;
    for (const auto& id : deviceIds) {
        const auto d = devices ? devices->deviceById(id) : CommonDataType::Device {};
        if (d.id.empty() || !d.ip_agent.enabled) {
            allOn = false;
            break;
        }
    }
    if (allOn)
        return;
    auto n = getModel<UINotificationModel>();
    QDialog* dialog = n ? n->showConfirmDialog(
                              tr("When enabling the proxy service on the cloud phone, there will be a brief interruption "
                                 "of the network.")
                                  .toStdString(),
                              true, tr("Whether to enable IP proxy").toStdString(), tr("Activate now").toStdString(),
                              tr("Later please").toStdString(), false, true)
                        : nullptr;
    if (!dialog)
        return;
    connect(dialog, &QDialog::accepted, this, [this, deviceIds] {
        auto proxy = getModel<IPProxyModel>();
        if (!proxy)
            return;
        // Safe to take: the list was checked non-empty above and the lambda holds its own copy.
        // The first id goes as the main device with the whole list, and the inner callback keeps
        // it for its log line.
        const std::string first = deviceIds.front();
        proxy->operateIpAgent({ first, IPProxy::kSwitchOn, deviceIds },
                              weakCallback(shared_from_this(), [first](ModelResult result, IPProxy::Operation::Res) {
                                  if (result.success) {
                                      toast(tr("open success"));
                                      return;
                                  }
                                  LOG_INFO("query detail fail, close CloudPhone view, id={}", first);
                                  if (auto n = getModel<UINotificationModel>())
                                      n->showConfirmDialog(result.message, false, tr("Error").toStdString(), "", "",
                                                           false, true);
                              }));
    });
}

// Without a device model the delegate gets an empty list.
void IpAgentPurchaseViewModel::onDevicesUpdate()
{
    auto devices = getModel<DeviceMgnModel>();
    m_delegate->setDevices(devices ? devices->ownDevices() : std::vector<CommonDataType::Device> {});
}

void IpAgentPurchaseViewModel::onPushOrderPaid(PushDataType::OrderPaid paid)
{
    // Only a push that m_orderPushes accepts as belonging to the shown order reaches the delegate;
    // a paid push it reports as early is passed on by onPushOrderCreated instead.
    if (m_orderPushes.paid(paid))
        m_delegate->orderPaid(paid.order_id, true);
}

void IpAgentPurchaseViewModel::onPushOrderCreated(PushDataType::OrderCreated created)
{
    // Called by the push service and, for an early announcement, by placeOrder's answer.
    const OrderPushes::Created match = m_orderPushes.created(created);
    if (!match.ours)
        return;
    m_delegate->orderCreated(created.order_id, static_cast<int>(created.time_left));
    // The order was paid before its created push arrived; it is marked paid right after its
    // countdown is set, so the dialog ends in the paid state.
    if (match.paidEarly)
        m_delegate->orderPaid(created.order_id, true);
}
