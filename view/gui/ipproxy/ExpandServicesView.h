#pragma once
#include <memory>

#include "IpAgentPriceViewModel.h"
#include "ZorBaseView.h"

class IpAgentDeviceView;
class IpAgentPriceView;
namespace IpAgent {
class IpAgentPurchaseView;
}

// The IP-proxy page of the main window (index 2 of its page stack): the
// device picker on the left, the services and packages on the right, the
// price bar along the bottom.
class ExpandServicesView : public ZorBaseView, public ExpandServicesViewModel::Delegate {
    Q_OBJECT
public:
    explicit ExpandServicesView(QWidget* parent = nullptr);
    ~ExpandServicesView() override;

    // Back to the first service with nothing to pay; the picker keeps its ticks.
    void reset();

    int resetCount() const { return m_resetCount; }
    IpAgentPriceView* priceView() const { return m_priceView; }
    IpAgentDeviceView* deviceView() const { return m_deviceView; }
    IpAgent::IpAgentPurchaseView* purchaseView() const { return m_purchaseView; }

public Q_SLOTS:
    void startPay();

private:
    std::shared_ptr<ExpandServicesViewModel> m_viewModel;
    IpAgentPriceView* m_priceView = nullptr;
    IpAgentDeviceView* m_deviceView = nullptr;
    IpAgent::IpAgentPurchaseView* m_purchaseView = nullptr;
    int m_resetCount = 0;
};
