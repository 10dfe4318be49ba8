#pragma once
// The device column of the payment page's renewal tab: a title over the
// grouped device picker, whose selection it passes on. The payment page sets
// which devices may be chosen after the device type picked.
#include <string>
#include <vector>

#include <memory>

#include "PaymentRenewalDeviceViewModel.h"
#include "ZorBaseView.h"

class PaymentRenewalDeviceListView;

namespace Payment {

class PaymentRenewalDeviceView : public ZorBaseView, public PaymentRenewalDeviceViewModel::Delegate {
    Q_OBJECT
public:
    explicit PaymentRenewalDeviceView(QWidget* parent = nullptr);
    ~PaymentRenewalDeviceView() override;

    void setMobileTypeFilter(const std::string& mobileType);
    void setPayRechargeTypeFilter(const std::string& payRechargeTypeId);

    PaymentRenewalDeviceListView* list() const { return m_list; }
    PaymentRenewalDeviceViewModel* viewModel() const { return m_viewModel.get(); }

Q_SIGNALS:
    void sigSelectionDeviceChanged(std::vector<std::string> ids);

private:
    PaymentRenewalDeviceListView* m_list = nullptr;
    std::shared_ptr<PaymentRenewalDeviceViewModel> m_viewModel;
};

}
