#pragma once
// The server operations of buying: product lists, order prices, payment
// orders with their QR codes and their cancellation, coupons and the coupon
// reminder, and the IP-proxy services. Holds no state: each operation calls
// its callback once, on the GUI thread, even when the model is gone by then.
// A pushed paid order that produced redeem codes opens a window showing them.
#include <string>

#include <QObject>

#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"
#include "OpenParams.h"
#include "PurchaseTypes.h"
#include "PushDataType.h"

class PurchaseModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = PurchaseModelType;
    // The window that shows the redeem codes of a paid order.
    static constexpr int kRedeemCodeViewType = 25;

    explicit PurchaseModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    void calculateOrderPrice(Purchase::CalculateOrderPrice::Param param,
                             ModelCallback<Purchase::CalculateOrderPrice::Res> callback);
    // Cancels the unpaid order of that QR code.
    void cancelOrder(std::string qrcodeId, ModelCallback<Purchase::CancelOrder::Res> callback);
    void generateOrder(GenerateOrderParams params, ModelCallback<Purchase::GenerateOrder::Res> callback);
    void getCouponRemind(ModelCallback<Purchase::GetCouponRemind::Res> callback);
    void getIpAgentRechargesList(Purchase::GetIpAgentRechargesList::Param param,
                                 ModelCallback<Purchase::GetIpAgentRechargesList::Res> callback);
    void ipAgentService(ModelCallback<Purchase::IpAgentService::Res> callback);
    // payType "pay" (buying) or "repay" (renewal). A failed request gives an
    // empty list.
    void getRechargesList(std::string payType, ModelCallback<Purchase::GetRechargesList::Res> callback);
    void myCoupons(Purchase::MyCoupons::Param param, ModelCallback<Purchase::MyCoupons::Res> callback);

    // The open parameters of the redeem code window for a paid order.
    static OpenParams redeemWindowParams(const PushDataType::OrderPaid& order);

Q_SIGNALS:
    void sigUserDidLogin();
    void sigUserDidLogout();

public Q_SLOTS:
    void onPushOrderPaid(PushDataType::OrderPaid params);
};
