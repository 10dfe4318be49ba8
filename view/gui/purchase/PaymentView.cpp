/*
 * Runs the purchase page: a buy tab and a renew tab, each with a strip of device-type cards, a
 * stack holding one package list per card, and a coupon line, all above a shared price bar with
 * the Pay button. The view model delivers product lists (onRechargesListLoaded rebuilds a tab's
 * content), prices, orders and payment results. The page sends the view model price requests,
 * coupon choices and buy or renew calls. The chosen package is the current item of the package
 * group at the stack's current index. The count is the typed quantity on the buy tab and the
 * number of ticked renewal devices on the renew tab. The price bar's state, m_payable and m_paying
 * together decide whether Pay is enabled.
 */
#include "PaymentView.h"

#include <algorithm>
#include <climits>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "CouponsDialog.h"
#include "HorizontalScrollArea.h"
#include "ItemGroup.h"
#include "LoadingWidget.h"
#include "Log.h"
#include "PaymentCards.h"
#include "PaymentCouponSelector.h"
#include "PaymentDialog.h"
#include "PaymentQuantityEdit.h"
#include "PaymentRenewalDeviceView.h"
#include "TooltipControls.h"
#include "UxDefaultButton.h"
#include "ViewHelpers.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"

namespace Payment {

namespace {

const QString kCurrency = QStringLiteral("\uFFE5");
// Packages of this product type are limited by the package's own stock, with the purchase-limit
// message.
const char kExchangeCode[] = "exchange_code";
// Written as the preferential type when the user closes the coupon dialog without choosing a
// coupon.
const char kNoCouponType[] = "init_price";

// "￥12.50"; empty for none, so that a missing price never reads as one.
QString moneyText(std::optional<PurchaseMoney::Cents> cents)
{
    return cents ? kCurrency + PurchaseMoney::qtext(cents) : QString();
}

UxDefaultButton* namedButton(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new UxDefaultButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    return b;
}

}

PaymentView::PaymentView(OpenParams params, QWidget* parent)
    : ZorBaseView(parent, std::move(params))
    , m_viewModel(std::make_shared<PaymentViewModel>(this))
{
    setupUi();
    resetPrice();
    // This is connected only after setupUi. Adding the first tab emits currentChanged, and
    // calculatePrice at that point would reach price-bar widgets that setupUi creates last.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { calculatePrice(); });
    m_viewModel->init(initParams());
}

PaymentView::~PaymentView()
{
    // The announced orders waiting for a match go with the page, and an
    // attempt still running releases the window's overlay now.
    m_viewModel->closeOrders();
}

void PaymentView::setupUi()
{
    loadStyleSheet(QStringLiteral(":/style/paymentview.qss"));
    setObjectName(QStringLiteral("root"));
    QVBoxLayout* layout = newVBoxLayout();
    setLayout(layout);

    m_tabs = new QTabWidget(this);
    // A tab is as wide as the bar's own font says; the style sheet draws its
    // title larger, and bold when chosen: measured so, no title is cut.
    QFont tabFont = m_tabs->tabBar()->font();
    tabFont.setPixelSize(16);
    tabFont.setBold(true);
    m_tabs->tabBar()->setFont(tabFont);
    // The order of these addTab calls must match BuyTab and RenewTab, because the current index is
    // compared with them throughout.
    m_tabs->addTab(buildBuyPage(), tr("Buy Cloud Phone"));
    m_tabs->addTab(buildRenewPage(), tr("Renewal Cloud Phone"));
    connect(m_tabs, &QTabWidget::currentChanged, this, &PaymentView::onCurrentPageChanged);
    layout->addWidget(m_tabs);
    // One price bar serves both tabs, and every price shown belongs to the current tab.
    layout->addWidget(buildPriceBar());
}

QWidget* PaymentView::buildPriceBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pricebar"));
    bar->setFixedHeight(70);
    QHBoxLayout* row = newHBoxLayout();
    row->setContentsMargins(32, 16, 32, 16);
    bar->setLayout(row);
    row->addWidget(newNamedLabel("tip", bar,
                                 tr("Tips: This product does not support refunds. The purchase means that the "
                                    "product meets your requirements, and the resulting losses shall be borne by "
                                    "yourself.")));
    row->addStretch();
    m_discountHint = new TooltipLabel(bar);
    m_discountHint->setObjectName(QStringLiteral("discounthint"));
    m_discountHint->setFixedSize(18, 18);
    row->addWidget(m_discountHint);
    row->addSpacing(5);
    m_beforeDiscount = newNamedLabel("beforediscountmoney", bar);
    row->addWidget(m_beforeDiscount);
    row->addSpacing(10);
    m_money = newNamedLabel("money", bar);
    row->addWidget(m_money);
    row->addSpacing(15);
    m_spinner = new LoadingWidget(30, bar);
    row->addWidget(m_spinner);
    // Shown both after a failed calculation and after a product-list update; retryCalPrice tells
    // these two cases apart through m_listUpdated.
    m_retry = namedButton("retrycalprice", tr("Click to retry"), bar);
    connect(m_retry, &QPushButton::clicked, this, &PaymentView::retryCalPrice);
    row->addWidget(m_retry);
    m_pay = namedButton("pay", tr("Pay"), bar);
    m_pay->setFixedSize(128, 36);
    connect(m_pay, &QPushButton::clicked, this, &PaymentView::startPay);
    row->addWidget(m_pay);
    return bar;
}

// The part of a tab that stays when its list is reloaded: the coupon line
// with `trailing` beside it, in the 32-pixel margins of the page.
QWidget* PaymentView::buildOrderRow(TabParts& tab, QWidget* trailing, QVBoxLayout** linesOut)
{
    // The row has no parent yet; the caller adds it to the tab's host layout, which reparents it.
    auto* row = new QWidget();
    QHBoxLayout* margins = newHBoxLayout();
    margins->setContentsMargins(32, 0, 32, 0);
    row->setLayout(margins);
    auto* block = new QWidget(row);
    block->setMaximumHeight(50);
    QVBoxLayout* lines = newVBoxLayout();
    block->setLayout(lines);
    QHBoxLayout* line = newHBoxLayout();
    tab.coupon = new CouponWidget(block);
    tab.coupon->setFixedHeight(29);
    setRetainSizeWhenHidden(tab.coupon, true);
    connect(tab.coupon, &CouponWidget::sigClickedCoupon, this, &PaymentView::showCouponDlg);
    line->addWidget(tab.coupon);
    line->addSpacing(17);
    line->addWidget(trailing);
    lines->addLayout(line);
    margins->addWidget(block);
    // The renew tab passes nullptr because it adds no line under the coupon.
    if (linesOut)
        *linesOut = lines;
    return row;
}

QWidget* PaymentView::buildBuyPage()
{
    TabParts& tab = m_parts[BuyTab];
    auto* page = new QWidget();
    tab.host = newVBoxLayout();
    tab.host->setContentsMargins(0, 23, 0, 0);
    tab.host->setSpacing(16);
    page->setLayout(tab.host);
    // The host's stretch comes first; the order row follows it, and rebuildPage inserts the
    // reloadable content at index 0, above both.
    tab.host->addStretch();

    auto* quantityRow = new QWidget(page);
    QHBoxLayout* q = newHBoxLayout();
    quantityRow->setLayout(q);
    q->addWidget(newNamedLabel("tag", quantityRow, tr("Number of devices purchased:")));
    q->addSpacing(20);
    m_sub = namedButton("subbutton", QStringLiteral("-"), quantityRow);
    m_sub->setFixedSize(25, 32);
    q->addWidget(m_sub);
    m_number = new PayLineEdit(quantityRow);
    m_number->setObjectName(QStringLiteral("number"));
    m_number->setFixedSize(72, 32);
    m_number->setAlignment(Qt::AlignCenter);
    m_number->setText(QStringLiteral("1"));
    m_validator = new PayEditValidator(this);
    m_number->setValidator(m_validator);
    q->addWidget(m_number);
    m_add = namedButton("addbutton", QStringLiteral("+"), quantityRow);
    m_add->setFixedSize(25, 32);
    q->addWidget(m_add);
    // The sum is computed in long long and clamped to 0..INT_MAX, so + at INT_MAX stays INT_MAX
    // instead of overflowing. Signals are blocked while the text is set, so checkBuyNumber and
    // calculatePrice each run once here rather than again through textChanged.
    auto step = [this](int delta) {
        const long long next = static_cast<long long>(quantity()) + delta;
        setQuantity(static_cast<int>(std::max<long long>(0, std::min<long long>(INT_MAX, next))), true);
        checkBuyNumber();
        calculatePrice();
    };
    connect(m_sub, &QPushButton::clicked, this, [step] { step(-1); });
    connect(m_add, &QPushButton::clicked, this, [step] { step(1); });
    // Each keystroke is checked and priced, while editingFinished reprices only when the check had
    // to change the text.
    connect(m_number, &QLineEdit::textChanged, this, &PaymentView::onBuyNumberTextChanged);
    connect(m_number, &QLineEdit::editingFinished, this, &PaymentView::onBuyNumberEditingFinished);

    QVBoxLayout* lines = nullptr;
    QWidget* row = buildOrderRow(tab, quantityRow, &lines);
    m_numberTips = newNamedLabel("numbertips", row);
    m_numberTips->setFixedHeight(21);
    m_numberTips->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The tips line sits under the coupon line in the same block, whose maximum height of 50 fits
    // 29 plus 21 pixels.
    lines->addWidget(m_numberTips);
    tab.host->addWidget(row);
    // An empty content with its stack exists before any product list arrives, so packageOf finds
    // no package instead of failing.
    rebuildPage(BuyTab);
    return page;
}

QWidget* PaymentView::buildRenewPage()
{
    TabParts& tab = m_parts[RenewTab];
    auto* page = new QWidget();
    QHBoxLayout* columns = newHBoxLayout();
    page->setLayout(columns);
    m_renewalDevices = new PaymentRenewalDeviceView(page);
    m_renewalDevices->setFixedWidth(256);
    connect(m_renewalDevices, &PaymentRenewalDeviceView::sigSelectionDeviceChanged, this,
            &PaymentView::onDeviceListSelectionChanged);
    columns->addWidget(m_renewalDevices);
    auto* line = new QWidget(page);
    line->setObjectName(QStringLiteral("wigline"));
    line->setFixedWidth(1);
    columns->addWidget(line);

    auto* content = new QWidget(page);
    tab.host = newVBoxLayout();
    tab.host->setContentsMargins(0, 23, 0, 0);
    tab.host->setSpacing(16);
    content->setLayout(tab.host);
    tab.host->addStretch();

    auto* count = new QWidget(content);
    QHBoxLayout* c = newHBoxLayout();
    count->setLayout(c);
    c->addWidget(newNamedLabel("tag", count, tr("Number of devices to renewal: ")));
    m_renewCount = newNamedLabel("tag", count, QStringLiteral("0"));
    c->addWidget(m_renewCount);
    c->addStretch();
    QWidget* row = buildOrderRow(tab, count, nullptr);
    tab.host->addWidget(row);
    tab.host->addSpacing(10);
    columns->addWidget(content, 1);
    rebuildPage(RenewTab);
    return page;
}

void PaymentView::rebuildPage(int kind)
{
    TabParts& tab = m_parts[kind];
    // Deleting the content also deletes its cards, lists and groups; the pointers that lead into
    // it are cleared next, so none of them is left pointing at a deleted widget.
    if (tab.content) {
        tab.host->removeWidget(tab.content);
        // Its cards and groups go with it.
        delete tab.content;
    }
    tab.packageGroups.clear();
    tab.lists.clear();
    tab.selected = nullptr;
    // m_currentPackage is cleared on a rebuild of either tab, because it may point into the
    // content that was just deleted.
    m_currentPackage = nullptr;

    tab.content = new QWidget();
    QVBoxLayout* layout = newVBoxLayout();
    layout->setSpacing(16);
    tab.content->setLayout(layout);
    tab.productGroup = new ItemGroup(tab.content);
    auto* strip = new HorizontalScrollArea(tab.content);
    strip->setButtonIcons(QStringLiteral(":/img/icon_arrow_back.png"), QStringLiteral(":/img/icon_arrow_next.png"));
    strip->setFixedHeight(160);
    auto* cardRow = new QWidget();
    tab.cardRow = new QHBoxLayout(cardRow);
    tab.cardRow->setContentsMargins(0, 0, 0, 0);
    tab.cardRow->setSpacing(36);
    strip->setWidget(cardRow);
    layout->addWidget(strip);

    QHBoxLayout* packages = newHBoxLayout();
    packages->setContentsMargins(32, 0, 32, 0);
    QVBoxLayout* block = newVBoxLayout();
    block->setSpacing(16);
    // The buy tab has one Package label above the stack, while the renew tab puts a label on each
    // stack page.
    if (kind == BuyTab)
        block->addWidget(newNamedLabel("tag", tab.content, tr("Package")));
    tab.stack = new QStackedWidget(tab.content);
    block->addWidget(tab.stack);
    packages->addLayout(block);
    layout->addLayout(packages, 1);
    // Inserted at index 0 with stretch 1, the content sits above the order row and takes the spare
    // height.
    tab.host->insertWidget(0, tab.content, 1);
    // The buy quantity restarts at 1 without emitting textChanged.
    if (kind == BuyTab)
        setQuantity(1, true);
}

void PaymentView::onRechargesListLoaded(int kind, std::vector<PurchaseProduct> products)
{
    if (kind != BuyTab && kind != RenewTab)
        return;
    // Cards from the previous list are discarded; products are added in order, so product n, its
    // package group, its list and stack page n share one index, which packageOf relies on.
    rebuildPage(kind);
    TabParts& tab = m_parts[kind];
    QHBoxLayout* cardRow = tab.cardRow;
    for (size_t n = 0; n < products.size(); ++n) {
        const int i = static_cast<int>(n);
        auto* packageGroup = new ItemGroup(tab.content);
        tab.packageGroups.push_back(packageGroup);

        auto* card = new DevicePackageItem(products[n], cardRow->parentWidget());
        card->setFixedSize(285, 150);
        cardRow->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
        tab.productGroup->addItem(card);

        auto* list = new PackageItemList();
        list->setPackages(kind == BuyTab ? 32 : 16, 16, products[n].packages);
        tab.lists.push_back(list);
        for (auto* pkg : list->cards())
            packageGroup->addItem(pkg);

        // The first product card is selected before its sigChecked lambda is connected below, so
        // the lambda's work (recording the card and, on the renew tab, the device filter) is done
        // here by hand.
        if (i == 0) {
            selectCard(card);
            tab.selected = card;
            if (kind == RenewTab)
                applyRenewFilter();
        }
        // On the renew tab the first package is picked before packageGroup's itemChecked is
        // connected; on the buy tab it is picked after the connection is made.
        if (kind == RenewTab && !list->cards().isEmpty())
            selectCard(list->cards().front());

        if (kind == BuyTab) {
            tab.stack->insertWidget(i, list);
        } else {
            auto* page = new QWidget();
            QVBoxLayout* margins = newVBoxLayout();
            margins->setContentsMargins(32, 0, 32, 0);
            margins->setSpacing(24);
            page->setLayout(margins);
            QVBoxLayout* block = newVBoxLayout();
            block->setSpacing(16);
            block->addWidget(newNamedLabel("tag", page, tr("Package")));
            block->addWidget(list);
            margins->addLayout(block);
            tab.stack->insertWidget(i, page);
        }

        connect(card, &CheckableItem::sigChecked, this, [this, kind, i, card](bool checked) {
            // The card that loses its check also emits; only the newly checked card switches the
            // stack page, records itself, rechecks the buy quantity or the renewal filter, and
            // reprices.
            if (!checked)
                return;
            TabParts& t = m_parts[kind];
            t.stack->setCurrentIndex(i);
            t.selected = card;
            if (kind == BuyTab)
                checkBuyNumber();
            else
                applyRenewFilter();
            calculatePrice();
        });
        connect(packageGroup, &ItemGroup::itemChecked, this, [this, kind](CheckableItem* item) {
            // The buy quantity is checked again because its minimum and stock come from the chosen
            // package.
            m_currentPackage = qobject_cast<VipPackageItem*>(item);
            if (kind == BuyTab)
                checkBuyNumber();
            calculatePrice();
        });
        if (kind == BuyTab && !list->cards().isEmpty())
            selectCard(list->cards().front());
    }
    // The trailing stretch keeps the fixed-size cards packed to the left.
    cardRow->addStretch();
    // One check and one price once all of the tab's cards exist.
    checkBuyNumber();
    calculatePrice();
}

void PaymentView::applyRenewFilter()
{
    const DevicePackageItem* card = m_parts[RenewTab].selected;
    if (card && m_renewalDevices) {
        const PurchaseProduct& p = card->product();
        // A product with a non-empty pay-recharge type filters by that type, otherwise by mobile
        // type. Either call makes its filter the one set last in the list view, so the filter sent
        // here decides.
        if (!p.pay_recharge_type_id.empty())
            m_renewalDevices->setPayRechargeTypeFilter(p.pay_recharge_type_id);
        else
            m_renewalDevices->setMobileTypeFilter(p.mobile_type);
    }
    // The count shows the ids stored so far; the picker's later report updates them through
    // onDeviceListSelectionChanged.
    m_renewCount->setText(QString::number(m_selectedIds.size()));
}

VipPackageItem* PaymentView::packageOf(int tab) const
{
    if (tab != BuyTab && tab != RenewTab)
        return nullptr;
    const TabParts& t = m_parts[tab];
    // The stack's page index selects the package group. With no stack, an index out of range, or
    // no current item, the result is nullptr, since qobject_cast of nullptr is nullptr.
    const int index = t.stack ? t.stack->currentIndex() : -1;
    if (index < 0 || index >= static_cast<int>(t.packageGroups.size()))
        return nullptr;
    return qobject_cast<VipPackageItem*>(t.packageGroups[static_cast<size_t>(index)]->currentItem());
}

int PaymentView::quantity() const
{
    const QString text = m_number->text();
    bool ok = false;
    const int n = text.toInt(&ok); // locale-free
    if (ok)
        return n;
    // All digits but too long for an int: as many as can be.
    const bool digits = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
    return digits ? INT_MAX : 0;
}

void PaymentView::setQuantity(int n, bool block)
{
    // blockSignals returns the earlier state, which is restored afterwards, so a caller that was
    // already blocking stays blocked.
    const bool was = m_number->blockSignals(block);
    m_number->setText(QString::number(n));
    m_number->blockSignals(was);
}

bool PaymentView::checkBuyNumber()
{
    const QString before = m_number->text();
    const VipPackageItem* card = packageOf(BuyTab);
    const PurchasePackage package = card ? card->package() : PurchasePackage {};
    // The minimum defaults to 1. The maximum is the selected product's remaining stock when that
    // is 0 or more, otherwise the package's stock.
    const int minimum = package.minimum_purchase > 0 ? package.minimum_purchase : 1;
    const DevicePackageItem* product = m_parts[BuyTab].selected;
    int maximum = product && product->stockRemain() >= 0 ? product->stockRemain() : package.stock;
    bool purchaseLimit = false;
    if (package.product_type == kExchangeCode) {
        maximum = package.stock;
        purchaseLimit = true;
    }
    const QString minimumText = tr("The product need at least purchase %1").arg(minimum);
    const QString maximumText = tr("The quantity has reached the maximum number of purchase");
    // If the limits cross, for example minimum 5 and stock 3, the quantity is forced to 5 and the
    // minimum message is shown.
    if (maximum < minimum) {
        setQuantity(minimum, true);
        m_numberTips->setText(minimumText);
        return true;
    }
    // With minimum 1 and maximum 10: typing 12 sets 10 with the stock message, typing 10 keeps it
    // with the maximum message, typing 0 sets 1 with the minimum message, and typing 4 clears the
    // tip.
    if (!before.isEmpty()) {
        const int d = quantity();
        QString message;
        if (d < minimum) {
            message = minimumText;
            setQuantity(minimum, true);
        }
        if (d > maximum) {
            message = purchaseLimit ? maximumText : tr("The quantity has reached the maximum number in stock");
            setQuantity(maximum, true);
        } else if (d == maximum) {
            message = maximumText;
        }
        m_numberTips->setText(message);
    } else {
        // Handled like a typed number.
        setQuantity(minimum, false);
    }
    // True when the text was corrected, which lets onBuyNumberEditingFinished skip an unchanged
    // price.
    return m_number->text() != before;
}

void PaymentView::onBuyNumberTextChanged(const QString&)
{
    checkBuyNumber();
    calculatePrice();
}

void PaymentView::onBuyNumberEditingFinished()
{
    if (checkBuyNumber())
        calculatePrice();
}

void PaymentView::calculatePrice(std::string preferentialType, bool userChose)
{
    const int tab = m_tabs ? m_tabs->currentIndex() : -1;
    const VipPackageItem* card = packageOf(tab);
    if (!card) {
        resetPrice();
        return;
    }
    const PurchasePackage& package = card->package();
    // On the renew tab the count is the number of ticked devices, so no tick means no price.
    const int count = tab == BuyTab ? quantity() : static_cast<int>(m_selectedIds.size());
    // A package without a price is not priced, nor paid.
    if (package.id.empty() || count < 1 || !package.price) {
        resetPrice();
        return;
    }
    // A preferential type is sent only for the user's own coupon choice, so automatic repricing
    // lets the view model pick the coupon.
    m_viewModel->calculatePrice(package.id, count, *package.price, userChose ? preferentialType : std::string(),
                                userChose);
}

void PaymentView::resetPrice()
{
    // An answer still on its way must not put an old price back.
    m_viewModel->dropPendingPrices();
    // An origin price of 0 goes through onPriceCalculated, so labels, hint and coupon line are
    // rewritten by the same code; Idle is not a priced state, so Pay is disabled.
    CommonDataType::UserOrderDiscount none;
    none.origin_price = 0;
    onPriceCalculated(none, false);
    setMoneyBarState(Idle);
}

void PaymentView::onPriceCalculated(CommonDataType::UserOrderDiscount discount, bool userChose)
{
    const auto origin = PurchaseMoney::fromYuan(discount.origin_price);
    // A price that arrives for the renew tab after every device was unticked is dropped. The zero
    // origin that resetPrice sends fails the > 0 test, so the reset cannot call itself again.
    if (m_tabs->currentIndex() == RenewTab && m_selectedIds.empty() && origin.value_or(0) > 0) {
        resetPrice();
        return;
    }
    m_lastResult = discount;
    const auto price = PurchaseMoney::fromYuan(discount.price);
    // Without a discounted price the origin price is payable; with one, the origin is shown as the
    // price before the discount and the discounted price is what gets paid.
    if (!price) {
        m_money->setText(moneyText(origin));
        m_payable = origin;
    } else {
        m_beforeDiscount->setText(moneyText(origin));
        m_money->setText(moneyText(price));
        m_payable = price;
    }
    m_discountHint->setTooltip(QString::fromStdString(discount.hint), TooltipPosition::Above);
    const auto reduce = PurchaseMoney::fromYuan(discount.reduce_price);
    const bool reduced = reduce.value_or(0) > 0;
    // The coupon line state is 1 when a reduction applies, 2 when the user chose but nothing was
    // reduced, and 0 otherwise.
    setCouponLine(reduced, reduced ? 1 : (userChose ? 2 : 0), reduce);
    applyPayEnabled();
}

void PaymentView::setCouponLine(bool hasCoupon, int state, std::optional<PurchaseMoney::Cents> value)
{
    const int tab = m_tabs->currentIndex();
    // Only the current tab's coupon line changes.
    if (tab == BuyTab || tab == RenewTab)
        m_parts[tab].coupon->setCouponInfo(hasCoupon, m_viewModel->couponText(state), value);
}

void PaymentView::setMoneyBarState(MoneyBarState state)
{
    // Out-of-range states are ignored. The visibility tests depend on the enum order from
    // PriceOnly to RechargeListUpdated, for example the money label being shown for every state up
    // to Discount.
    if (state < PriceOnly || state > RechargeListUpdated)
        return;
    m_barState = state;
    m_discountHint->setVisible(state == DiscountWithHint);
    m_beforeDiscount->setVisible(state == DiscountWithHint || state == Discount);
    m_money->setVisible(state <= Discount);
    m_spinner->setVisible(state == Calculating);
    m_retry->setVisible(state == CalculateFailed || state == RechargeListUpdated);
    if (state == RechargeListUpdated)
        m_listUpdated = true;
    applyPayEnabled();
}

void PaymentView::applyPayEnabled()
{
    // Pay needs one of the three priced states, a payable amount, and no payment already running.
    const bool priced = m_barState == PriceOnly || m_barState == DiscountWithHint || m_barState == Discount;
    // Nothing shown, nothing to pay: an answer without any total is not paid.
    m_pay->setEnabled(!m_paying && priced && m_payable.has_value());
}

void PaymentView::retryCalPrice()
{
    // Retry normally just reprices. After a product-list update it clears the flag, tells the
    // user, and asks over the event bus for the purchase page to reload instead.
    if (!m_listUpdated) {
        calculatePrice();
        return;
    }
    m_listUpdated = false;
    showToast(tr("Recharge list has been updated, please place your order again"), false);
    if (ZorApplication* app = ZorApplication::instance())
        Q_EMIT app->eventBus()->sigOnZorEvent(ZorEventDataType::ReloadPurchasePage {});
}

void PaymentView::onDeviceListSelectionChanged(std::vector<std::string> ids)
{
    // Repeating the same set causes no repricing.
    if (ids == m_selectedIds)
        return;
    // Kept also before the renewal list has come, so that the devices the
    // picker shows chosen are the ones renewed.
    m_selectedIds = std::move(ids);
    m_renewCount->setText(QString::number(m_selectedIds.size()));
    // Pricing waits until the renew tab has a package page to price.
    if (m_parts[RenewTab].stack && m_parts[RenewTab].stack->currentIndex() >= 0)
        calculatePrice();
}

void PaymentView::onDevicesSelectionChanged()
{
    if (m_parts[RenewTab].selected)
        calculatePrice();
}

void PaymentView::onCurrentPageChanged(int index)
{
    if (index != RenewTab)
        return;
    // The report carries the selected product's id and mobile type, or an empty object when no
    // product is selected.
    nlohmann::json extra = nlohmann::json::object();
    const DevicePackageItem* card = m_parts[RenewTab].selected;
    if (card && m_parts[RenewTab].stack->currentIndex() >= 0) {
        extra["product_id"] = card->product().id;
        extra["mobile_type"] = card->product().mobile_type;
    }
    m_viewModel->reportRenewShow(extra);
}

void PaymentView::showCouponDlg()
{
    const int tab = m_tabs->currentIndex();
    const VipPackageItem* card = packageOf(tab);
    const int count = tab == BuyTab ? quantity() : static_cast<int>(m_selectedIds.size());
    // The same guards as calculatePrice; with nothing to price the dialog is not opened and the
    // price is reset.
    if (!card || card->package().id.empty() || count < 1) {
        resetPrice();
        return;
    }
    auto* dialog = new CouponsDialog(card->package().id, count, m_lastResult);
    // Passing the dialog's own window flags keeps it a separate window while the page becomes its
    // owner; it is then centred over the page.
    dialog->setParent(this, dialog->windowFlags());
    connect(dialog, &CouponsDialog::sigSelectItem, this,
            qOverload<bool, bool, QString>(&PaymentView::onCouponSelected));
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    dialog->move(topLeft.x() + (width() - dialog->width()) / 2, topLeft.y() + (height() - dialog->height()) / 2);
    dialog->show();
}

void PaymentView::onCouponSelected(bool selected, bool hasValidate, QString preferentialType)
{
    // State 1 records the chosen coupon, 2 records that the user declined coupons while some were
    // valid, and 0 records nothing. Only a result marked hasValidate triggers a new user-chosen
    // price.
    int state = 0;
    if (selected) {
        m_lastResult.preferential_type = preferentialType.toStdString();
        state = 1;
    } else if (hasValidate) {
        m_lastResult.preferential_type = kNoCouponType;
        state = 2;
    }
    setCouponLine(state != 0, state, 0);
    if (hasValidate)
        calculatePrice(m_lastResult.preferential_type, true);
}

void PaymentView::refusePay(const QString& message)
{
    // Every refusal goes through onPayFinished, so the paying state and overlay set by startPay
    // are undone.
    if (!message.isEmpty())
        showToast(message, false);
    onPayFinished();
}

void PaymentView::startPay()
{
    // The guard and the disabled button together keep a second click from starting a second
    // attempt while one is running.
    if (m_paying)
        return;
    m_paying = true;
    applyPayEnabled();
    showLoading(true);
    const int tab = m_tabs->currentIndex();
    const VipPackageItem* card = packageOf(tab);
    const DevicePackageItem* product = (tab == BuyTab || tab == RenewTab) ? m_parts[tab].selected.data() : nullptr;
    if (!card || !product) {
        refusePay(tr("Please choose a device type and a package first"));
        return;
    }
    if (!card->package().price) {
        refusePay(PaymentViewModel::noPriceText());
        return;
    }
    PurchasePackage package = card->package();
    package.preferential_type = m_lastResult.preferential_type;
    if (tab == RenewTab) {
        // Renewal needs at least the package's minimum number of ticked devices, and at least 1; a
        // minimum of 0 still requires one device.
        const int minimum = std::max(1, package.minimum_purchase);
        if (static_cast<int>(m_selectedIds.size()) < minimum) {
            refusePay(tr("The product need at least purchase %1").arg(minimum));
            return;
        }
        // The amount shown, m_payable, is sent with the order.
        m_viewModel->renew(product->product(), std::move(package), m_selectedIds, m_payable);
    } else {
        m_viewModel->buy(product->product(), std::move(package), quantity(), m_payable);
    }
}

void PaymentView::onPayFinished()
{
    m_paying = false;
    applyPayEnabled();
    showLoading(false);
}

void PaymentView::showLoading(bool show)
{
    showLoadingOver(this, show, tr("Loading"));
}

void PaymentView::onOrderGenerated(CommonDataType::QrcodeInfo order)
{
    // One order on screen: a dialog still open gives way (and cancels its own).
    if (m_dialog)
        m_dialog->close();
    // The dialog follows this page's signals: an order created moves it to the paying page, a
    // result for the same order id ends it, and a cancel goes back to the view model.
    auto* dialog = new PaymentDialog(std::move(order));
    dialog->setParent(this, dialog->windowFlags());
    m_dialog = dialog;
    connect(this, &PaymentView::sigUpdateQrcode, dialog, &PaymentDialog::updateQrcode);
    connect(this, &PaymentView::sigOrderCreated, dialog, [this, dialog](std::string orderId, int timeLeft) {
        m_orderId = std::move(orderId);
        dialog->setCurrentPage(PaymentDialog::Paying);
        dialog->startPayingTimeout(timeLeft);
    });
    connect(this, &PaymentView::sigOrderPaid, dialog, [this, dialog](std::string orderId, bool paid) {
        // A result for an empty id or for another order is ignored; for example, after a cancel
        // has cleared m_orderId, a late result for that order does not change the dialog.
        if (orderId.empty() || orderId != m_orderId)
            return;
        dialog->setCurrentPage(paid ? PaymentDialog::Success : PaymentDialog::Failed);
        m_orderId.clear();
    });
    connect(dialog, &PaymentDialog::sigCancelOrder, this, [this](CommonDataType::QrcodeInfo cancelled) {
        m_viewModel->cancelOrder(std::move(cancelled));
        m_orderId.clear();
    });
    // The dialog covers the page's area on screen.
    dialog->setGeometry(QRect(mapToGlobal(QPoint(0, 0)), size()));
    dialog->show();
}

void PaymentView::onQrcodeUpdated(CommonDataType::QrcodeInfo order)
{
    // The open dialog receives the new code through the connection made in onOrderGenerated.
    Q_EMIT sigUpdateQrcode(std::move(order));
}

void PaymentView::onCouponSelected(CommonDataType::UserOrderDiscount discount)
{
    // The prompt goes to the package card that was picked last, if that card still exists.
    if (m_currentPackage)
        m_currentPackage->setPromptText(discount.prompt);
}

void PaymentView::onDevicesUpdated(std::vector<CommonDataType::Device>)
{
}

void PaymentView::onOrderPaid(std::string orderId, bool paid)
{
    Q_EMIT sigOrderPaid(std::move(orderId), paid);
}

void PaymentView::onOrderCreated(std::string orderId, int timeLeft)
{
    Q_EMIT sigOrderCreated(std::move(orderId), timeLeft);
}

void PaymentView::setCurrentPage(int page)
{
    // Indices outside the tabs are ignored.
    if (page < 0 || page >= m_tabs->count())
        return;
    m_tabs->setCurrentIndex(page);
}

void PaymentView::onStockRemainChanged(std::string mobileType, int remain)
{
    DevicePackageItem* card = m_parts[BuyTab].selected;
    // Only the buy tab's selected card of the same mobile type takes the new stock; its quantity
    // is then checked against the new maximum and repriced.
    if (!card || card->product().mobile_type != mobileType)
        return;
    card->setStockRemain(remain);
    checkBuyNumber();
    calculatePrice();
}

void PaymentView::reloadPage(int tab)
{
    m_lastReloadTab = tab;
    ++m_reloadCount;
    // Both lists are requested again, and the requested tab is shown.
    m_viewModel->getRechargesList(PaymentViewModel::kBuy);
    m_viewModel->getRechargesList(PaymentViewModel::kRenew);
    setCurrentPage(tab);
}

CouponWidget* PaymentView::couponWidget(int tab) const
{
    return tab == BuyTab || tab == RenewTab ? m_parts[tab].coupon : nullptr;
}

std::vector<DevicePackageItem*> PaymentView::productCards(int tab) const
{
    std::vector<DevicePackageItem*> out;
    if ((tab == BuyTab || tab == RenewTab) && m_parts[tab].productGroup) {
        // The cast holds because only DevicePackageItem cards are added to productGroup.
        for (CheckableItem* item : m_parts[tab].productGroup->items())
            out.push_back(static_cast<DevicePackageItem*>(item));
    }
    return out;
}

DevicePackageItem* PaymentView::selectedProductCard(int tab) const
{
    return tab == BuyTab || tab == RenewTab ? m_parts[tab].selected.data() : nullptr;
}

std::vector<VipPackageItem*> PaymentView::packageCards(int tab) const
{
    std::vector<VipPackageItem*> out;
    if (tab != BuyTab && tab != RenewTab)
        return out;
    const TabParts& t = m_parts[tab];
    const int index = t.stack ? t.stack->currentIndex() : -1;
    // The cards of the package list on the stack's current page, or none when there is no page.
    if (index >= 0 && index < static_cast<int>(t.lists.size()))
        for (auto* card : t.lists[static_cast<size_t>(index)]->cards())
            out.push_back(card);
    return out;
}

VipPackageItem* PaymentView::currentPackageCard(int tab) const
{
    return packageOf(tab);
}

}
