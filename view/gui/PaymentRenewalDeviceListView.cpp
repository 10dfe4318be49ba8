#include "PaymentRenewalDeviceListView.h"

#include <utility>

#include <QButtonGroup>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ViewHelpers.h"

PaymentRenewalDeviceListView::PaymentRenewalDeviceListView(QWidget* parent)
    : QScrollArea(parent)
    , m_viewModel(std::make_shared<PaymentRenewalDeviceListViewModel>(this))
{
    m_filterButtons = new QButtonGroup(this);
    m_container = new QWidget();
    m_groupsLayout = newVBoxLayout();
    m_groupsLayout->addStretch(0);
    m_container->setLayout(m_groupsLayout);
    setWidgetResizable(true);
    setWidget(m_container);
}

PaymentRenewalDeviceListView::~PaymentRenewalDeviceListView() = default;

void PaymentRenewalDeviceListView::setMobileType(std::string mobileType)
{
    m_mobileTypeFilter = std::move(mobileType);
}

void PaymentRenewalDeviceListView::setPayRechargeTypeId(std::string payRechargeTypeId)
{
    m_payRechargeTypeFilter = std::move(payRechargeTypeId);
}

std::vector<std::string> PaymentRenewalDeviceListView::selectedDevices() const
{
    return {};
}

PaymentRenewalDeviceGroupList* PaymentRenewalDeviceListView::findGroupList(const std::string&) const
{
    return nullptr;
}

void PaymentRenewalDeviceListView::showDevices(std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo>,
                                               std::vector<CommonDataType::DeviceGroup>)
{
}

void PaymentRenewalDeviceListView::onDeviceSelectionChanged(std::vector<std::string>, bool) { }
void PaymentRenewalDeviceListView::updateDevice(PaymentRenewalDeviceListViewModel::DeviceInfo) { }
void PaymentRenewalDeviceListView::updateDevices(std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo>) { }
void PaymentRenewalDeviceListView::setGroupFilterChecked(std::string, bool) { }
void PaymentRenewalDeviceListView::onGroupItemSelectionChange(std::string) { }

void PaymentRenewalDeviceListView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
}

void PaymentRenewalDeviceListView::rebuildGroups(const std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo>&,
                                                 const std::vector<CommonDataType::DeviceGroup>&)
{
}

void PaymentRenewalDeviceListView::refreshDevice(const PaymentRenewalDeviceListViewModel::DeviceInfo&) { }
void PaymentRenewalDeviceListView::applyFilter() { }
void PaymentRenewalDeviceListView::syncSelection() { }
void PaymentRenewalDeviceListView::reportSelection() { }
