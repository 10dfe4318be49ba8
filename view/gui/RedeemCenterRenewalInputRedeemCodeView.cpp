/*
 * Sets up the renewal step where redeem codes are entered. At construction the view creates a
 * RedeemCenterRenewalInputRedeemCodeViewModel bound to itself and initializes it with empty
 * parameters. A shared pointer owns the view model, so it is released with the view. Of the
 * display methods, only setMaxCount keeps state, in m_maxCount.
 */
#include "RedeemCenterRenewalInputRedeemCodeView.h"

RedeemCenterRenewalInputRedeemCodeView::RedeemCenterRenewalInputRedeemCodeView(QWidget* parent)
    : ZorBaseView(parent, {})
    , m_viewModel(std::make_shared<RedeemCenterRenewalInputRedeemCodeViewModel>(this))
{
    m_viewModel->init({});
}

RedeemCenterRenewalInputRedeemCodeView::~RedeemCenterRenewalInputRedeemCodeView() = default;
void RedeemCenterRenewalInputRedeemCodeView::setSelectedDevices(std::string, std::string, std::vector<std::string>) { }
void RedeemCenterRenewalInputRedeemCodeView::showLoading(bool) { }
void RedeemCenterRenewalInputRedeemCodeView::markInvalidCodes(std::vector<std::string>) { }
void RedeemCenterRenewalInputRedeemCodeView::setMaxCount(int count) { m_maxCount = count; }
void RedeemCenterRenewalInputRedeemCodeView::updateNote() { }
void RedeemCenterRenewalInputRedeemCodeView::onRedeemRenewal() { }
void RedeemCenterRenewalInputRedeemCodeView::setupUi() { }
