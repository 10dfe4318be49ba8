/*
 * Builds the renewal tab's device column: a 48-pixel title row above a
 * PaymentRenewalDeviceListView that is 255 pixels wide. The list's selection signal is forwarded
 * as this view's own signal, and the type filters are passed straight through to the list.
 */
#include "PaymentRenewalDeviceView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "PaymentRenewalDeviceListView.h"
#include "ViewHelpers.h"

namespace Payment {

PaymentRenewalDeviceView::PaymentRenewalDeviceView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<PaymentRenewalDeviceViewModel>())
{
    loadStyleSheet(QStringLiteral(":/style/paymentrenewaldeviceview.qss"));
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    auto* header = new QWidget(this);
    header->setFixedHeight(48);
    QHBoxLayout* row = newHBoxLayout();
    header->setLayout(row);
    row->addSpacing(16);
    auto* title = new QLabel(tr("choose device"), header);
    title->setObjectName(QStringLiteral("titleLbl"));
    row->addWidget(title);
    row->addStretch();
    layout->addWidget(header);
    m_list = new PaymentRenewalDeviceListView(this);
    m_list->setFixedWidth(255);
    // The stretch factor 1 gives the list the height left under the header, and the left alignment
    // keeps its fixed width inside the column.
    layout->addWidget(m_list, 1, Qt::AlignLeft);
    connect(m_list, &PaymentRenewalDeviceListView::sigSelectionDeviceChanged, this,
            &PaymentRenewalDeviceView::sigSelectionDeviceChanged);
    // The view model is initialised last, once the list and the signal forwarding exist.
    m_viewModel->init(OpenParams());
}

PaymentRenewalDeviceView::~PaymentRenewalDeviceView() = default;

void PaymentRenewalDeviceView::setMobileTypeFilter(const std::string& mobileType)
{
    m_list->setMobileTypeFilter(mobileType);
}

void PaymentRenewalDeviceView::setPayRechargeTypeFilter(const std::string& payRechargeTypeId)
{
    m_list->setPayRechargeTypeFilter(payRechargeTypeId);
}

}
