#pragma once
#include <memory>

#include "RedeemCenterRenewalViewModel.h"
#include "ZorBaseView.h"

class QStackedWidget;
class RedeemCenterRenewalInputRedeemCodeView;
class RedeemCenterRenewalSelectDeviceView;

// The redeem centre's "Renewal Devices" page: step 0 picks the device type
// and the devices, step 1 takes the codes for them.
class RedeemCenterRenewalView : public ZorBaseView, public RedeemCenterRenewalViewModel::Delegate {
    Q_OBJECT
public:
    explicit RedeemCenterRenewalView(QWidget* parent = nullptr);
    ~RedeemCenterRenewalView() override;

    // Back to the first step, with the renewal types loaded again.
    void reset();

    QStackedWidget* steps() const { return m_steps; }
    RedeemCenterRenewalSelectDeviceView* selectStep() const { return m_selectStep; }
    RedeemCenterRenewalInputRedeemCodeView* codeStep() const { return m_codeStep; }

private:
    void setupUi();

    QStackedWidget* m_steps = nullptr;
    RedeemCenterRenewalSelectDeviceView* m_selectStep = nullptr;
    RedeemCenterRenewalInputRedeemCodeView* m_codeStep = nullptr;
    std::shared_ptr<RedeemCenterRenewalViewModel> m_viewModel;
};
