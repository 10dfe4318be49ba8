/*
 * Lets the user pick a service and then one of its packages, has the view model price that package
 * for the ticked devices, and places the order. Service cards call onServiceClicked, which asks
 * the view model for packages; its answer comes back through setRechargeGroups, which rebuilds the
 * second stack page. Choosing a card or changing devices sends a price request and records in
 * m_pricedChoice what it was for. Bar states, money and discounts arriving later are passed on
 * only while that choice still holds. startPay orders with the last priced amount, and the view
 * model then opens the payment dialog, whose paying, paid and cancel steps are relayed through
 * this view's signals and m_orderId.
 */
#include "IpAgentPurchaseView.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ExpandServicesView.h"
#include "HorizontalScrollArea.h"
#include "IpAgentPackageItems.h"
#include "IpAgentPaymentDialog.h"
#include "Log.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"

namespace IpAgent {

IpAgentPurchaseView::IpAgentPurchaseView(OpenParams params, ExpandServicesView* page, QWidget* parent)
    : ZorBaseView(parent, std::move(params))
    , m_viewModel(std::make_shared<IpAgentPurchaseViewModel>(this))
    , m_page(page)
{
    setupUi();
    m_viewModel->init(initParams());
    // The bar starts idle, with nothing priced.
    Q_EMIT sigMoneyBarState(Idle);
}

IpAgentPurchaseView::~IpAgentPurchaseView() = default;

void IpAgentPurchaseView::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/ipagentpurchaseview.qss"));
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    auto* services = new QWidget();
    m_servicesLayout = new QVBoxLayout();
    m_servicesLayout->setContentsMargins(18, 16, 18, 0);
    services->setLayout(m_servicesLayout);
    QHBoxLayout* titleRow = newHBoxLayout();
    auto* title = new QLabel(tr("Choose expansion services"), services);
    title->setObjectName(QStringLiteral("ipAgentPurchaseViewTitleLbl"));
    titleRow->addWidget(title);
    titleRow->addStretch();
    m_servicesLayout->addLayout(titleRow);
    m_servicesLayout->addSpacing(18);
    m_flow = new FlowView(32, 32, QSize(300, 148), services);
    m_servicesLayout->addWidget(m_flow);
    // The services page is stack index 0; reset and the back button rely on that index.
    m_stack->addWidget(services);
    m_stack->setCurrentIndex(0);
}

std::vector<IpAgentPackageItem*> IpAgentPurchaseView::packageCards() const
{
    std::vector<IpAgentPackageItem*> out;
    // Searches the current packages page recursively, so every card in its strip is found; with no
    // page built yet the list is empty.
    if (m_packagesPage)
        for (auto* card : m_packagesPage->findChildren<IpAgentPackageItem*>())
            out.push_back(card);
    return out;
}

void IpAgentPurchaseView::setServices(std::vector<IpAgentData::Service> services)
{
    // The flow gets the list before it is moved into m_services; the other way round it would
    // receive a moved-from vector.
    m_flow->setData(services);
    m_services = std::move(services);
    const auto& cards = m_flow->cards();
    for (int i = 0; i < cards.size(); ++i)
        connect(cards[i], &CheckableItem::sigClicked, this, [this, i] { onServiceClicked(i); });
}

void IpAgentPurchaseView::onServiceClicked(int index)
{
    LOG_INFO("select item");
    // An index outside the list is ignored, so m_serviceIndex points into m_services whenever it
    // is set here.
    if (index < 0 || index >= static_cast<int>(m_services.size()))
        return;
    m_serviceIndex = index;
    // The answer arrives later through setRechargeGroups, which reads m_serviceIndex to pick the
    // service and its group.
    m_viewModel->loadPackages(m_services[static_cast<size_t>(index)].type);
}

void IpAgentPurchaseView::setRechargeGroups(std::vector<IpAgentRechargeGroup> groups)
{
    m_groups = std::move(groups);
    // The cards of the page being replaced go with it.
    forgetChosenCard();
    if (m_packagesPage) {
        m_stack->removeWidget(m_packagesPage);
        m_packagesPage->deleteLater();
    }
    m_packagesPage = new QWidget();
    QVBoxLayout* page = newVBoxLayout();
    page->setContentsMargins(16, 0, 16, 0);
    m_packagesPage->setLayout(page);

    page->addSpacing(15);
    auto* backRow = new QWidget(m_packagesPage);
    backRow->setFixedHeight(18);
    QHBoxLayout* back = newHBoxLayout();
    backRow->setLayout(back);
    auto* backButton = new UxDefaultButton(backRow);
    backButton->setObjectName(QStringLiteral("backListView"));
    backButton->setText(tr("Back"));
    backButton->setIcon(QIcon(QStringLiteral(":/img/icon_back_16.png")));
    connect(backButton, &QPushButton::clicked, this, [this] {
        // The packages leave the screen, so does the one chosen among them.
        forgetChosenCard();
        m_stack->setCurrentIndex(0);
    });
    back->addWidget(backButton);
    back->addStretch();
    page->addWidget(backRow);

    // With no services loaded, the header card is built from a default Service and its details are
    // empty.
    const bool haveService = m_serviceIndex < static_cast<int>(m_services.size());
    const IpAgentData::Service service = haveService ? m_services[static_cast<size_t>(m_serviceIndex)] : IpAgentData::Service {};
    page->addSpacing(16);
    auto* cardRow = new QWidget(m_packagesPage);
    cardRow->setFixedHeight(148);
    QHBoxLayout* cardLayout = newHBoxLayout();
    cardRow->setLayout(cardLayout);
    auto* serviceCard = new DevicePackageItem(service, cardRow);
    serviceCard->setFixedSize(300, 148);
    cardLayout->addWidget(serviceCard);
    cardLayout->addStretch();
    page->addWidget(cardRow);

    page->addSpacing(24);
    auto* details = new QLabel(m_packagesPage);
    details->setTextFormat(Qt::RichText);
    details->setText(tr("<font font-size=12px; color=#48484A>Service Specific Details:</font><font font-size=12px; "
                        "color=#8E8E93>%1</font>")
                         .arg(QString::fromStdString(service.desc).toHtmlEscaped()));
    details->setWordWrap(true);
    page->addWidget(details);

    page->addSpacing(24);
    auto* tagRow = new QWidget(m_packagesPage);
    tagRow->setFixedHeight(18);
    QHBoxLayout* tag = newHBoxLayout();
    tagRow->setLayout(tag);
    auto* tagLabel = new QLabel(tr("Package"), tagRow);
    tagLabel->setObjectName(QStringLiteral("tag"));
    tag->addWidget(tagLabel);
    tag->addStretch();
    page->addWidget(tagRow);

    page->addSpacing(16);
    m_strip = new HorizontalScrollArea(m_packagesPage);
    m_strip->setButtonIcons(QStringLiteral(":/img/icon_arrow_back.png"), QStringLiteral(":/img/icon_arrow_next.png"));
    m_strip->setButtonSize(QSize(48, 48));
    m_strip->setFixedHeight(160);
    m_strip->setButtonHidden(true, true);
    auto* row = new QWidget();
    QHBoxLayout* rowLayout = newHBoxLayout();
    rowLayout->setSpacing(12);
    row->setLayout(rowLayout);
    // A list with one group per service is read at the chosen service's
    // position; a list answered for the chosen service alone is shown whole.
    std::vector<const IpAgentRechargeGroup*> shown;
    // For example, with three services, three groups and service 1 chosen, only group 1's packages
    // are shown; with one group for three services, all of its packages are shown.
    if (m_groups.size() == m_services.size()) {
        if (m_serviceIndex < static_cast<int>(m_groups.size()))
            shown.push_back(&m_groups[static_cast<size_t>(m_serviceIndex)]);
    } else {
        for (const auto& g : m_groups)
            shown.push_back(&g);
    }
    for (const IpAgentRechargeGroup* g : shown) {
        for (const auto& p : g->packages) {
            auto* card = new IpAgentPackageItem(p, row);
            card->setFixedSize(148, 148);
            rowLayout->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
            // The connection ends with the card, which is deleted with its page, so the captured
            // pointer is not used after that.
            connect(card, &CheckableItem::sigClicked, this, [this, card] { onPackageClicked(card); });
        }
    }
    rowLayout->addStretch();
    m_strip->setWidget(row);
    page->addWidget(m_strip);
    page->addStretch();

    m_stack->addWidget(m_packagesPage);
    m_stack->setCurrentWidget(m_packagesPage);
}

void IpAgentPurchaseView::onPackageClicked(IpAgentPackageItem* card)
{
    m_selectedCard = card;
    // At most one card stays checked: every other checked card is unchecked, while the clicked
    // card keeps whatever state its click gave it.
    for (auto* other : packageCards())
        if (other != card && other->isChecked())
            other->uncheck();
    // The bar's unit price is the package price when the click checked the card, and 0 when it
    // unchecked it or the package has no price.
    Q_EMIT sigSelectedPackage(card->isChecked() ? card->package().price.value_or(0) : 0);
    calculatePrice();
}

void IpAgentPurchaseView::calculatePrice()
{
    if (!m_selectedCard)
        return;
    const bool checked = m_selectedCard->isChecked();
    const auto& price = m_selectedCard->package().price;
    // A checked card without a price sends no request, and any price still pending stops counting.
    if (checked && !price) {
        // No price to ask about: the bar stays empty and nothing can be paid.
        forgetPrice();
        m_orderPrice.reset();
        Q_EMIT sigMoneyBarState(Idle);
        return;
    }
    // The snapshot is taken before the request so that answers can be matched to this card, its
    // check state and the device list.
    m_pricedChoice = PricedChoice { m_selectedCard, checked, m_selectedIds };
    // An unchecked card is priced for 0 devices at 0; a checked card at 1500 with two ticked
    // devices asks for 2 at 1500.
    m_viewModel->calculatePrice(m_selectedCard->package().id, checked ? static_cast<int>(m_selectedIds.size()) : 0,
                                checked ? *price : 0, std::string());
}

void IpAgentPurchaseView::onSelectionDeviceChanged(std::vector<std::string> lst)
{
    m_selectedIds = std::move(lst);
    // Repricing replaces the snapshot, so an answer still coming for the old device list fails
    // answersCurrentChoice.
    if (m_selectedCard)
        calculatePrice();
}

void IpAgentPurchaseView::startPay()
{
    // A card that was clicked again is no longer chosen: nothing to order.
    if (!m_selectedCard || !m_selectedCard->isChecked() || m_selectedIds.empty())
        return;
    // m_orderPrice is empty when no price has been given for this choice yet; it is passed on as
    // it stands.
    m_viewModel->order(m_selectedCard->package(), m_selectedIds, m_orderPrice);
}

void IpAgentPurchaseView::reset()
{
    m_serviceIndex = 0;
    // The bar is emptied with the page: an older choice or price must not
    // come back with the next tick.
    forgetChosenCard();
    // Reloads whichever stack page is showing: the services list, or the packages of the first
    // service to match the index reset to 0; with no services loaded the packages page reloads
    // nothing.
    if (m_stack->currentIndex() == 0)
        m_viewModel->loadServices();
    else if (!m_services.empty())
        m_viewModel->loadPackages(m_services.front().type);
}

void IpAgentPurchaseView::showPaymentDialog(CommonDataType::QrcodeInfo info)
{
    // The device list is copied into the dialog now, so devices ticked later do not change which
    // ones are opened after payment.
    auto* dialog = new PaymentDialog(std::move(info), m_selectedIds);
    // Keeps the dialog's current window flags while making this view its parent, so the dialog is
    // deleted with the view.
    dialog->setParent(this, dialog->windowFlags());
    m_dialog = dialog;
    // The dialog is the context of these connections, so they end when the dialog is destroyed.
    connect(this, &IpAgentPurchaseView::sigUpdateQrcode, dialog, &PaymentDialog::updateQrcode);
    connect(this, &IpAgentPurchaseView::sigOrderPaid, dialog, [this, dialog](std::string orderId, bool success) {
        // Only the order this view is following counts; clearing m_orderId afterwards makes a
        // repeated answer for it be ignored.
        if (orderId.empty() || orderId != m_orderId)
            return;
        if (success) {
            dialog->setCurrentPage(PaymentDialog::SuccessPage);
            m_viewModel->openIpProxy(dialog->deviceIds());
        } else {
            dialog->setCurrentPage(PaymentDialog::FailurePage);
        }
        m_orderId.clear();
    });
    connect(this, &IpAgentPurchaseView::sigOrderCreated, dialog, [this, dialog](std::string orderId, int timeLeft) {
        // The id stored here is what sigOrderPaid answers are matched against.
        m_orderId = std::move(orderId);
        dialog->setCurrentPage(PaymentDialog::PayingPage);
        dialog->startPayingTimeout(timeLeft);
    });
    connect(dialog, &PaymentDialog::sigCancelOrder, this, [this](CommonDataType::QrcodeInfo order) {
        m_viewModel->cancelOrder(std::move(order));
        // Clearing the id means a paid answer for the cancelled order no longer reaches the
        // dialog.
        m_orderId.clear();
    });
    connect(dialog, &PaymentDialog::sigWillClose, this, [this] {
        // The dialog closing resets the whole enclosing page, when there is one.
        if (m_page)
            m_page->reset();
    });
    QPoint topLeft = pos();
    topLeft.rx() -= 513;
    const QSize size = m_page ? m_page->size() : this->size();
    // The dialog takes the page's size when a page is known, else this view's size.
    dialog->setGeometry(QRect(mapToGlobal(topLeft), size));
    dialog->show();
}

void IpAgentPurchaseView::updateQrcode(CommonDataType::QrcodeInfo info)
{
    Q_EMIT sigUpdateQrcode(std::move(info));
}

void IpAgentPurchaseView::forgetPrice()
{
    m_viewModel->dropPendingPrices();
    // With the snapshot gone, answersCurrentChoice is false until the next calculatePrice, so late
    // answers are dropped.
    m_pricedChoice.reset();
}

void IpAgentPurchaseView::forgetChosenCard()
{
    forgetPrice();
    // The order price is cleared even when no card is chosen.
    m_orderPrice.reset();
    if (!m_selectedCard)
        return;
    if (m_selectedCard->isChecked())
        m_selectedCard->uncheck();
    m_selectedCard = nullptr;
    // The bar gets unit price 0 and the idle state, so its total reads 0 and pay is disabled.
    Q_EMIT sigSelectedPackage(0);
    Q_EMIT sigMoneyBarState(Idle);
}

bool IpAgentPurchaseView::answersCurrentChoice() const
{
    // All three must match: a request sent for card A with devices d1 and d2 stops counting once
    // d3 is ticked, until repricing records a new snapshot.
    return m_pricedChoice && m_selectedCard && m_pricedChoice->card == m_selectedCard
        && m_pricedChoice->checked == m_selectedCard->isChecked() && m_pricedChoice->deviceIds == m_selectedIds;
}

void IpAgentPurchaseView::setPackageDiscount(CommonDataType::UserOrderDiscount discount)
{
    // A discount for an earlier choice is not put on the card.
    if (answersCurrentChoice())
        m_selectedCard->setDiscount(discount);
}

void IpAgentPurchaseView::setDevices(std::vector<CommonDataType::Device> devices)
{
    m_devices = std::move(devices);
}

void IpAgentPurchaseView::showLoading(bool show)
{
    // Shown over the enclosing page when there is one, else over this view.
    showLoadingOver(m_page ? static_cast<QWidget*>(m_page) : this, show, tr("Loading"));
}

void IpAgentPurchaseView::orderPaid(std::string orderId, bool success)
{
    Q_EMIT sigOrderPaid(std::move(orderId), success);
}

void IpAgentPurchaseView::orderCreated(std::string orderId, int timeLeft)
{
    Q_EMIT sigOrderCreated(std::move(orderId), timeLeft);
}

void IpAgentPurchaseView::setMoneyBarState(MoneyBarState state)
{
    if (!answersCurrentChoice())
        return;
    Q_EMIT sigMoneyBarState(state);
}

void IpAgentPurchaseView::displayMoney(CommonDataType::UserOrderDiscount discount)
{
    if (!answersCurrentChoice())
        return;
    // The discounted price is what gets ordered; without one the origin price is used, and with
    // neither the order price stays empty.
    m_orderPrice = PurchaseMoney::fromYuan(discount.price);
    if (!m_orderPrice)
        m_orderPrice = PurchaseMoney::fromYuan(discount.origin_price);
    // The bar gets the discount only after the order price is stored, so what it shows and what
    // startPay sends come from the same answer.
    Q_EMIT sigDisplayMoney(discount);
}

}
