/*
 * Builds the IP-proxy page from three child views and wires them so the page only relays. The
 * device picker's selection goes to both the purchase view and the price bar. The purchase view's
 * chosen package, displayed amount and bar state all feed the price bar. The bar's pay request
 * comes back through startPay to the purchase view. reset clears the purchase and price views and
 * counts how often it ran.
 */
#include "ExpandServicesView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "IpAgentDeviceView.h"
#include "IpAgentPriceView.h"
#include "IpAgentPurchaseView.h"
#include "ViewHelpers.h"

ExpandServicesView::ExpandServicesView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<ExpandServicesViewModel>())
{
    setObjectName(QStringLiteral("expandServicesView"));
    loadStyleSheet(QStringLiteral(":/style/expandservicesview.qss"));
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    QHBoxLayout* row = newHBoxLayout();
    m_deviceView = new IpAgentDeviceView(this);
    m_deviceView->setFixedWidth(256);
    row->addWidget(m_deviceView);
    // The page is given both as the parent and as a further argument of the purchase view, which
    // is built with empty open parameters.
    m_purchaseView = new IpAgent::IpAgentPurchaseView(OpenParams(), this, this);
    row->addWidget(m_purchaseView);
    layout->addLayout(row);
    m_priceView = new IpAgentPriceView(this);
    m_priceView->setFixedHeight(84);
    layout->addWidget(m_priceView);

    connect(m_priceView, &IpAgentPriceView::sigIpAgentPay, this, &ExpandServicesView::startPay);
    connect(m_deviceView, &IpAgentDeviceView::sigSelectionDeviceChanged, m_priceView,
            &IpAgentPriceView::onSelectionDeviceChanged);
    connect(m_deviceView, &IpAgentDeviceView::sigSelectionDeviceChanged, m_purchaseView,
            &IpAgent::IpAgentPurchaseView::onSelectionDeviceChanged);
    connect(m_purchaseView, &IpAgent::IpAgentPurchaseView::sigSelectedPackage, m_priceView,
            &IpAgentPriceView::onUnitMoneyChanged);
    connect(m_purchaseView, &IpAgent::IpAgentPurchaseView::sigDisplayMoney, m_priceView,
            &IpAgentPriceView::onSetDisplayMoney);
    connect(m_purchaseView, &IpAgent::IpAgentPurchaseView::sigMoneyBarState, m_priceView,
            &IpAgentPriceView::onSetMoneyBarState);
    // The purchase view announced its first bar state while it was built.
    m_priceView->onSetMoneyBarState(IpAgentPurchaseViewModel::Delegate::Idle);
    // Started last, with empty open parameters, once every child view and connection exists.
    m_viewModel->init(OpenParams());
}

ExpandServicesView::~ExpandServicesView() = default;

void ExpandServicesView::startPay()
{
    // Payment is carried out by the purchase view; the price bar only asks for it.
    m_purchaseView->startPay();
}

void ExpandServicesView::reset()
{
    // The counter only grows and is read through resetCount; the device picker is left untouched.
    ++m_resetCount;
    m_purchaseView->reset();
    m_priceView->reset();
}
