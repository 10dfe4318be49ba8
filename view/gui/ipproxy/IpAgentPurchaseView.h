#pragma once
// The right side of the IP-proxy purchase page: the services as cards, then
// the packages of the chosen service; it prices the chosen package for the
// ticked devices, places the order and follows it in the payment dialog.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "IpAgentPaymentDialog.h"
#include "IpAgentPurchaseViewModel.h"
#include "ZorBaseView.h"

class ExpandServicesView;
class HorizontalScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace IpAgent {

class FlowView;
class IpAgentPackageItem;

class IpAgentPurchaseView : public ZorBaseView, public IpAgentPurchaseViewModel::Delegate {
    Q_OBJECT
public:
    IpAgentPurchaseView(OpenParams params, ExpandServicesView* page, QWidget* parent = nullptr);
    ~IpAgentPurchaseView() override;

    // Orders the checked package for the ticked devices; nothing without one.
    void startPay();
    // Back to the first service, reloading the page on show.
    void reset();

    // IpAgentPurchaseViewModel::Delegate
    void showPaymentDialog(CommonDataType::QrcodeInfo info) override;
    void updateQrcode(CommonDataType::QrcodeInfo info) override;
    void setRechargeGroups(std::vector<IpAgentRechargeGroup> groups) override;
    void setServices(std::vector<IpAgentData::Service> services) override;
    void setPackageDiscount(CommonDataType::UserOrderDiscount discount) override;
    void setDevices(std::vector<CommonDataType::Device> devices) override;
    void showLoading(bool show) override;
    void orderPaid(std::string orderId, bool success) override;
    void orderCreated(std::string orderId, int timeLeft) override;
    void setMoneyBarState(MoneyBarState state) override;
    void displayMoney(CommonDataType::UserOrderDiscount discount) override;

    // For the page's tests.
    QStackedWidget* stack() const { return m_stack; }
    FlowView* flow() const { return m_flow; }
    std::vector<IpAgentPackageItem*> packageCards() const;
    IpAgentPackageItem* selectedCard() const { return m_selectedCard; }
    PaymentDialog* paymentDialog() const { return m_dialog; }
    const std::string& currentOrderId() const { return m_orderId; }

Q_SIGNALS:
    void sigUpdateQrcode(CommonDataType::QrcodeInfo info);
    void sigOrderPaid(std::string orderId, bool success);
    void sigOrderCreated(std::string orderId, int timeLeft);
    // The price of one device's package in cents; 0 when none is checked.
    void sigSelectedPackage(PurchaseMoney::Cents money);
    void sigDisplayMoney(CommonDataType::UserOrderDiscount discount);
    void sigMoneyBarState(IpAgentPurchaseViewModel::Delegate::MoneyBarState state);

public Q_SLOTS:
    void onSelectionDeviceChanged(std::vector<std::string> lst);
    void calculatePrice();

private:
    void setupUi();
    void onServiceClicked(int index);
    void onPackageClicked(IpAgentPackageItem* card);
    // Whether the price now being told is the one asked for the card and
    // devices still chosen; an answer for an earlier choice is dropped.
    bool answersCurrentChoice() const;
    // No price on its way counts any more.
    void forgetPrice();
    // No package is chosen any more: the bar's unit money goes to 0, so
    // nothing is priced or paid until a card on screen is chosen.
    void forgetChosenCard();

    // What the latest price request was sent for.
    struct PricedChoice {
        const IpAgentPackageItem* card = nullptr;
        bool checked = false;
        std::vector<std::string> deviceIds;
    };

    QStackedWidget* m_stack = nullptr;
    QVBoxLayout* m_servicesLayout = nullptr;
    std::vector<CommonDataType::Device> m_devices;
    std::shared_ptr<IpAgentPurchaseViewModel> m_viewModel;
    FlowView* m_flow = nullptr;
    IpAgentPackageItem* m_selectedCard = nullptr;
    HorizontalScrollArea* m_strip = nullptr;
    std::vector<IpAgentData::Service> m_services;
    std::vector<IpAgentRechargeGroup> m_groups;
    ExpandServicesView* m_page = nullptr;
    std::vector<std::string> m_selectedIds;
    int m_serviceIndex = 0;
    QWidget* m_packagesPage = nullptr;
    std::optional<PurchaseMoney::Cents> m_orderPrice; // none while no price is known
    std::string m_orderId;
    QPointer<PaymentDialog> m_dialog;
    std::optional<PricedChoice> m_pricedChoice; // none once the choice it was for is gone
};

}
