/*
 * Shows the purchase bar's device count, total and pay button, and keeps the total equal to the
 * device count times the unit price it is given. The device-selection and unit-price slots both
 * recompute the total through updateTotal. The bar-state slot decides what is visible and whether
 * paying is allowed, and the display-money slot fills in the priced amounts. A click on pay only
 * emits sigIpAgentPay, so ordering is left to whoever listens.
 */
#include "IpAgentPriceView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "MoneyView.h"
#include "LoadingWidget.h"
#include "TooltipControls.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

IpAgentPriceView::IpAgentPriceView(QWidget* parent)
    : ZorBaseView(parent, OpenParams())
    , m_viewModel(std::make_shared<IpAgentPriceViewModel>())
{
    // The widgets are built before the view model is initialized; setupUi itself sets the count to
    // 0, which needs m_deviceCount to exist already.
    setupUi();
    m_viewModel->init(OpenParams());
}

IpAgentPriceView::~IpAgentPriceView() = default;

void IpAgentPriceView::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/ipagentpriceview.qss"));
    m_mainLayout = new QHBoxLayout();
    m_mainLayout->setContentsMargins(16, 0, 16, 0);
    m_mainLayout->setSpacing(0);
    setLayout(m_mainLayout);

    auto* tip = new QLabel(tr("Tips: This product does not support refunds. The purchase means that the product meets "
                              "your requirements, and the resulting losses shall be borne by yourself."),
                           this);
    tip->setObjectName(QStringLiteral("tip"));
    m_mainLayout->addWidget(tip);
    m_mainLayout->addStretch();

    QHBoxLayout* count = newHBoxLayout();
    auto* countLbl = new QLabel(tr("device count:"), this);
    countLbl->setObjectName(QStringLiteral("deviceCountLbl"));
    count->addWidget(countLbl);
    count->addSpacing(0);
    m_deviceCount = new QLabel(this);
    m_deviceCount->setObjectName(QStringLiteral("deviceCountValueLbl"));
    count->addWidget(m_deviceCount);
    m_mainLayout->addLayout(count);
    // Sets m_count to 0 as well, so a total computed before any selection multiplies by 0.
    setDeviceCount(0);
    m_mainLayout->addSpacing(40);

    m_moneyBlock = new QWidget(this);
    QVBoxLayout* money = newVBoxLayout();
    m_moneyBlock->setLayout(money);
    money->addStretch();
    QHBoxLayout* row1 = newHBoxLayout();
    m_total = new MoneyView(std::string("0"), MoneyView::Purple, tr("total:"));
    row1->addWidget(m_total, 0, Qt::AlignRight);
    row1->addSpacing(0);
    money->addLayout(row1);
    QHBoxLayout* row2 = newHBoxLayout();
    row2->addStretch();
    m_discountHint = new TooltipLabel(m_moneyBlock);
    m_discountHint->setObjectName(QStringLiteral("discounthint"));
    m_discountHint->setFixedSize(12, 12);
    m_discountHint->hide();
    row2->addWidget(m_discountHint, 0, Qt::AlignRight);
    row2->addSpacing(5);
    m_beforeDiscount = new QLabel(m_moneyBlock);
    m_beforeDiscount->setObjectName(QStringLiteral("beforediscountmoney"));
    m_beforeDiscount->hide();
    row2->addWidget(m_beforeDiscount, 0, Qt::AlignRight);
    row2->addSpacing(0);
    money->addLayout(row2);
    money->addStretch();
    m_mainLayout->addWidget(m_moneyBlock);

    m_spinner = new LoadingWidget(30, this);
    m_spinner->hide();
    m_mainLayout->addWidget(m_spinner);
    m_mainLayout->addSpacing(12);

    auto* payBlock = new QWidget(this);
    QVBoxLayout* pay = newVBoxLayout();
    payBlock->setLayout(pay);
    pay->addStretch();
    m_pay = new UxDefaultButton(payBlock);
    m_pay->setObjectName(QStringLiteral("pay"));
    m_pay->setText(tr("Pay"));
    m_pay->setFixedSize(200, 48);
    // Pay stays disabled until a non-zero total or a payable bar state enables it.
    m_pay->setEnabled(false);
    pay->addWidget(m_pay);
    pay->addStretch();
    m_mainLayout->addWidget(payBlock);
    m_mainLayout->addSpacing(0);
    connect(m_pay, &QPushButton::clicked, this, &IpAgentPriceView::sigIpAgentPay);
}

void IpAgentPriceView::setPayEnabled(bool enabled)
{
    m_pay->setEnabled(enabled);
}

void IpAgentPriceView::setDeviceCount(int n)
{
    m_count = n;
    m_deviceCount->setText(QString::number(n));
}

void IpAgentPriceView::setTotal(std::optional<PurchaseMoney::Cents> cents)
{
    // An optional equal to 0 is shown as "0"; any other value, including an empty optional, goes
    // through PurchaseMoney::text.
    m_total->setPrice(cents == PurchaseMoney::Cents { 0 } ? std::string("0") : PurchaseMoney::text(cents));
}

void IpAgentPriceView::updateTotal()
{
    // For example 3 devices at 1500 cents give 4500 and enable pay, while no devices or no package
    // (unit 0) give 0, show "0" and disable pay.
    const PurchaseMoney::Cents total = m_count * m_unitMoney;
    setTotal(total);
    setPayEnabled(total != 0);
}

void IpAgentPriceView::onSelectionDeviceChanged(std::vector<std::string> lst)
{
    setDeviceCount(static_cast<int>(lst.size()));
    updateTotal();
}

void IpAgentPriceView::onUnitMoneyChanged(PurchaseMoney::Cents money)
{
    m_unitMoney = money;
    updateTotal();
}

void IpAgentPriceView::onSetMoneyBarState(IpAgentPurchaseViewModel::Delegate::MoneyBarState state)
{
    using S = IpAgentPurchaseViewModel::Delegate;
    const int s = static_cast<int>(state);
    // Values outside the range from 0 up to RechargeListUpdated are ignored, so no widget changes
    // for an unknown state.
    if (s < 0 || s > S::RechargeListUpdated)
        return;
    m_discountHint->setVisible(state == S::DiscountWithHint);
    m_beforeDiscount->setVisible(state == S::DiscountWithHint || state == S::Discount);
    // Relies on the enum order: the total shows for every state ordered at or before Discount.
    m_total->setVisible(state <= S::Discount);
    m_spinner->setVisible(state == S::Calculating);
    // Only the three states that carry a price allow paying; Calculating and every other state
    // disable it.
    setPayEnabled(state == S::PriceOnly || state == S::DiscountWithHint || state == S::Discount);
}

void IpAgentPriceView::onSetDisplayMoney(CommonDataType::UserOrderDiscount discount)
{
    const auto price = PurchaseMoney::fromYuan(discount.price);
    const auto origin = PurchaseMoney::fromYuan(discount.origin_price);
    // With no usable discounted price the origin price becomes the total, and the before-discount
    // label keeps its earlier text.
    if (!price) {
        setTotal(origin);
    } else {
        // An empty origin price clears the label instead of showing the sign alone.
        m_beforeDiscount->setText(origin ? QStringLiteral("\uFFE5") + PurchaseMoney::qtext(origin) : QString());
        setTotal(price);
    }
    // Whether the hint and the price before discount show is the bar state's
    // to say; it follows this answer.
    m_discountHint->setTooltip(QString::fromStdString(discount.hint), 0);
}

void IpAgentPriceView::reset()
{
    m_discountHint->hide();
    m_beforeDiscount->hide();
    m_total->show();
    // The stored count and unit price are left as they are, so the next updateTotal shows their
    // product again.
    setTotal(0);
    m_spinner->hide();
    setPayEnabled(false);
}
