/*
 * Sets up the add-devices page of the redeem center. At construction the view creates its own view
 * model bound to itself and initializes it with empty parameters, and setMaxCount keeps its count
 * in m_maxCount.
 */
#include "RedeemCenterAddNewView.h"

RedeemCenterAddNewView::RedeemCenterAddNewView(QWidget* parent)
    : ZorBaseView(parent, {})
    , m_viewModel(std::make_shared<RedeemCenterAddNewViewModel>(this))
{
    m_viewModel->init({});
}

RedeemCenterAddNewView::~RedeemCenterAddNewView() = default;
void RedeemCenterAddNewView::showLoading(bool) { }
void RedeemCenterAddNewView::markInvalidCodes(std::vector<std::string>) { }
void RedeemCenterAddNewView::setMaxCount(int count) { m_maxCount = count; }
void RedeemCenterAddNewView::updateNote() { }
void RedeemCenterAddNewView::onDoRedeem() { }
void RedeemCenterAddNewView::setupUi() { }
