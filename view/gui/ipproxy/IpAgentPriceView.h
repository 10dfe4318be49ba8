#pragma once
// The bar along the bottom of the IP-proxy purchase page: the refund tip, the
// number of devices, the total with the price before discount and its hint,
// a spinner while the price is calculated, and the pay button.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "IpAgentPriceViewModel.h"
#include "IpAgentPurchaseViewModel.h"
#include "ZorBaseView.h"

class MoneyView;
class LoadingWidget;
class QHBoxLayout;
class QLabel;
class TooltipLabel;
class UxDefaultButton;

class IpAgentPriceView : public ZorBaseView, public IpAgentPriceViewModel::Delegate {
    Q_OBJECT
public:
    explicit IpAgentPriceView(QWidget* parent = nullptr);
    ~IpAgentPriceView() override;

    // Back to the empty look; the device count and the unit price stay.
    void reset();
    void setPayEnabled(bool enabled);
    void setDeviceCount(int n);
    // "0" for nothing, else the amount with two decimals.
    // "0" for nothing chosen; empty for none.
    void setTotal(std::optional<PurchaseMoney::Cents> cents);
    void updateTotal();

Q_SIGNALS:
    void sigIpAgentPay();

public Q_SLOTS:
    void onSelectionDeviceChanged(std::vector<std::string> lst);
    // The price of one device's package, in cents (0: no package chosen).
    void onUnitMoneyChanged(PurchaseMoney::Cents money);
    void onSetMoneyBarState(IpAgentPurchaseViewModel::Delegate::MoneyBarState state);
    void onSetDisplayMoney(CommonDataType::UserOrderDiscount discount);

private:
    void setupUi();

    std::shared_ptr<IpAgentPriceViewModel> m_viewModel;
    UxDefaultButton* m_pay = nullptr;
    QLabel* m_deviceCount = nullptr;
    MoneyView* m_total = nullptr;
    PurchaseMoney::Cents m_unitMoney = 0;
    int m_count = 0;
    QHBoxLayout* m_mainLayout = nullptr;
    LoadingWidget* m_spinner = nullptr;
    QWidget* m_moneyBlock = nullptr;
    TooltipLabel* m_discountHint = nullptr;
    QLabel* m_beforeDiscount = nullptr;
};
