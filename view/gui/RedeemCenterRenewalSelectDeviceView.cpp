/*
 * Sets up the renewal step where devices are picked, together with the RedeemRenewalDeviceItem
 * rows it lists. Each item copies its name, time left and id from a RenewalDeviceRow when made.
 * Its checked state goes through m_checkBox, so with no checkbox an item reports unchecked and
 * ignores setChecked. The view creates its view model bound to itself and initializes it with
 * empty parameters.
 */
#include "RedeemCenterRenewalSelectDeviceView.h"

#include <QCheckBox>

RedeemRenewalDeviceItem::RedeemRenewalDeviceItem(const RenewalDeviceRow& row, QButtonGroup*)
    : m_name(row.name)
    , m_timeLeft(row.timeLeft)
    , m_id(row.id)
{
}

// Both conditions are checked, so an item without a checkbox counts as unchecked rather than being
// dereferenced.
bool RedeemRenewalDeviceItem::isChecked() const { return m_checkBox && m_checkBox->isChecked(); }
void RedeemRenewalDeviceItem::setChecked(bool checked)
{
    if (m_checkBox)
        m_checkBox->setChecked(checked);
}

RedeemCenterRenewalSelectDeviceView::RedeemCenterRenewalSelectDeviceView(QWidget* parent)
    : ZorBaseView(parent, {})
    , m_viewModel(std::make_shared<RedeemCenterRenewalSelectDeviceViewModel>(this))
{
    m_viewModel->init({});
}

RedeemCenterRenewalSelectDeviceView::~RedeemCenterRenewalSelectDeviceView() = default;
// Reloading is left to the view model, which is asked to load the device types again.
void RedeemCenterRenewalSelectDeviceView::reloadDeviceTypes() { m_viewModel->loadDeviceTypes(); }
void RedeemCenterRenewalSelectDeviceView::showLoading(bool) { }
void RedeemCenterRenewalSelectDeviceView::setDeviceTypes(std::vector<RenewalTypeRow>) { }
void RedeemCenterRenewalSelectDeviceView::setDevices(std::vector<RenewalDeviceRow>) { }
void RedeemCenterRenewalSelectDeviceView::finishSelection(std::string, std::string, std::vector<std::string>) { }
void RedeemCenterRenewalSelectDeviceView::refreshSearch() { }
std::vector<std::string> RedeemCenterRenewalSelectDeviceView::checkedDeviceIds() const { return {}; }
std::string RedeemCenterRenewalSelectDeviceView::currentMobileType() const { return {}; }
void RedeemCenterRenewalSelectDeviceView::clearDeviceList() { }
void RedeemCenterRenewalSelectDeviceView::updateTotalDeviceLabel() { }
std::vector<RedeemRenewalDeviceItem*> RedeemCenterRenewalSelectDeviceView::items() const { return {}; }
void RedeemCenterRenewalSelectDeviceView::onDeviceSearchConditionChanged() { }
void RedeemCenterRenewalSelectDeviceView::onCbxClicked() { }
void RedeemCenterRenewalSelectDeviceView::onSelectAllClicked(bool) { }
void RedeemCenterRenewalSelectDeviceView::onNextStep() { }
void RedeemCenterRenewalSelectDeviceView::setupUi() { }
