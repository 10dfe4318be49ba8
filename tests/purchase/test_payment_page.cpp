// The payment page as a real widget in a frameless window against the
// stand-in: the price bar in cents for quantities, coupons and several renewed
// devices; one order per Pay click with its QR dialog following only that
// order's pushes; the failure of each request leaving the page usable (Pay
// enabled again, a message, no loading overlay left).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../view/ViewTestSupport.h"
#include "CouponsDialog.h"
#include "LoadingWidget.h"
#include "LoadingWindow.h"
#include "PaymentCards.h"
#include "PaymentCouponSelector.h"
#include "PaymentDialog.h"
#include "PaymentQuantityEdit.h"
#include "PaymentRenewalDeviceView.h"
#include "PaymentView.h"
#include "PurchaseFixture.h"
#include "RepositoryModel.h"
#include "SpeedTestModel.h"
#include "SpeedTestService.h"
#include "ToastWindow.h"
#include "TooltipControls.h"
#include "ZorBaseWindow.h"
#include "ZorEventBus.h"

using nlohmann::json;
using Payment::PaymentDialog;
using Payment::PaymentView;

// googletest looks up a PrintTo overload for the compared type, so failed QString comparisons show
// the quoted text itself.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The order route. Counting its requests shows how many orders the page asked for, including none.
const char kOrdersPath[] = "/api/v2/unionpay-qrcodes";
// The price route. The parameters of its latest request show which coupon the page priced with.
const char kPricePath[] = "/api/v2/doruvidivaz/user_order_discount_cal";

// Expected texts go through the same translation context as the page, so the tests hold whatever
// translator is loaded.
QString pageText(const char* source)
{
    return QCoreApplication::translate("Payment::PaymentView", source);
}

// Does the same for texts that PaymentViewModel produces, such as toasts and coupon labels.
QString vmText(const char* source)
{
    return QCoreApplication::translate("PaymentViewModel", source);
}

// Each package is named by its id, so a card's name reads as the id followed by its days or hours.
// Every package gets 45 exchange-code days.
json package(const std::string& id, int days, int hours, double original, double preferential, int minimum, int stock,
             const std::string& type = "device")
{
    return json { { "id", id },
                  { "name", id },
                  { "days", days },
                  { "hours", hours },
                  { "original_price", original },
                  { "preferential_price", preferential },
                  { "preferential_prompt", "" },
                  { "preferential_type", "" },
                  { "minimum_purchase", minimum },
                  { "stock", stock },
                  { "product_type", type },
                  { "exchange_code_days", 45 } };
}

// Two device types: "standard" (the world's devices) and "pro".
json catalogue()
{
    // The tests rely on these numbers. std-30 costs 26.90 with 20 in stock. std-36h has no
    // preferential price, so its 3.00 original is charged. std-code is a redeem-code package
    // limited to 4. pro-30 costs 49.90 with a minimum of three.
    return json::array(
        { { { "id", "rt-std" },
            { "name", "Standard" },
            { "desc", "8 GB" },
            { "pc_image", "" },
            { "mobile_type", "standard" },
            { "pay_recharge_type_id", "" },
            { "recharges",
              json::array({ package("std-30", 30, 0, 29.9, 26.9, 1, 20), package("std-36h", 0, 36, 3.0, 0, 1, 5),
                            package("std-code", 30, 0, 19.9, 0, 1, 4, "exchange_code") }) } },
          { { "id", "rt-pro" },
            { "name", "Pro" },
            { "desc", "12 GB" },
            { "pc_image", "" },
            { "mobile_type", "pro" },
            { "pay_recharge_type_id", "" },
            { "recharges", json::array({ package("pro-30", 30, 0, 49.9, 0, 3, 10) }) } } });
}

class PaymentPageTest : public PurchaseFixture {
protected:
    // Toasts stay open for a minute so tests can read their texts, and a ping listener gives the
    // network test one media server, gz. The same catalogue serves new purchases and renewals, and
    // three owned devices with 30 days each are loaded before the push channel opens.
    void SetUp() override
    {
        PurchaseFixture::SetUp();
        ToastWindow::setCloseInterval(60000);
        speedTest.install(server);
        const int port = speedTest.addPingListener();
        ASSERT_GT(port, 0);
        speedTest.setServers(json::array(
            { StandIn::SpeedTestService::mediaServer("gz", StandIn::SpeedTestService::pingUrl(port)) }));
        getModel<RepositoryModel>()->setMediasDelay(QString());
        purchases.setProducts("pay", catalogue());
        purchases.setProducts("repay", catalogue());
        purchases.setCoupons({});
        world.setOwn({ { "p1", "Phone 1", 30 * 86400, "" },
                       { "p2", "Phone 2", 30 * 86400, "" },
                       { "p3", "Phone 3", 30 * 86400, "" } });
        // The page reads the loaded lists, so the reload must succeed before any test opens it.
        ASSERT_TRUE(reload().result.success);
        openPushChannel();
    }

    void TearDown() override
    {
        // Clears the shared device selection that the renewal test sets, then destroys the window
        // and the page with it.
        selection->setDeviceSelected(selection->selectedDeviceIds(), false);
        host.reset();
        // Toasts and dialogs are top-level windows outside the host, so they are closed here and
        // deleted by the flush that follows.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ToastWindow*>(w) || qobject_cast<PaymentDialog*>(w) || qobject_cast<CouponsDialog*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        PurchaseFixture::TearDown();
    }

    // The page in a frameless window (whose overlay Pay raises), both lists
    // loaded and the first price shown.
    void open()
    {
        host = std::make_unique<ZorBaseWindow>(OpenParams {}, true);
        host->resize(1200, 760);
        page = new PaymentView(OpenParams {}, host.get());
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        host->show();
        // Two device types on each tab, from the pay and repay catalogues, mean that both lists
        // have arrived.
        ASSERT_TRUE(TestEnv::waitFor(
            [&] { return page->productCards(0).size() == 2 && page->productCards(1).size() == 2; }, 15000));
        // This is the first package, std-30, at quantity one.
        waitPrice("\uFFE5" "26.90");
    }

    // Waits until the bar shows that price with Pay enabled.
    void waitPrice(const QString& money)
    {
        // The label may still hold the expected text while a new calculation runs. Requiring Pay
        // to be enabled as well waits until the bar has settled.
        EXPECT_TRUE(TestEnv::waitFor(
            [&] { return page->moneyLabel()->text() == money && page->payButton()->isEnabled(); }, 15000))
            << "shown " << page->moneyLabel()->text().toStdString() << ", state " << page->moneyBarState();
    }

    // The overlay is a LoadingWindow child of the host that exists only while a Pay attempt runs.
    bool overlayShown() const { return host->findChild<LoadingWindow*>() != nullptr; }

    // Types over the whole quantity; an empty text clears it.
    void typeQuantity(const QString& text)
    {
        // Selecting everything first makes typing replace the quantity instead of adding to it,
        // and makes del clear it.
        page->numberEdit()->selectAll();
        if (text.isEmpty())
            page->numberEdit()->del();
        else
            QTest::keyClicks(page->numberEdit(), text);
    }

    // ADD_FAILURE records the missing card but still returns null, so callers need their own
    // ASSERT to stop.
    Payment::VipPackageItem* card(int tab, const std::string& id) const
    {
        for (auto* c : page->packageCards(tab)) {
            if (c->package().id == id)
                return c;
        }
        ADD_FAILURE() << "no package card " << id;
        return nullptr;
    }

    StandIn::SpeedTestService speedTest;
    std::unique_ptr<ZorBaseWindow> host;
    PaymentView* page = nullptr;
};

// Per-unit hints round to one decimal: 26.90 over 30 days is 0.897, shown as 0.9, and 3.00 over 36
// hours is 0.083, shown as 0.1. A package with no preferential price shows its original as the
// price, padded to cents, while the crossed-out original is not padded.
TEST_F(PaymentPageTest, CardsShowTheCatalogueInCents)
{
    open();
    auto cards = page->packageCards(0);
    ASSERT_EQ(cards.size(), 3u);
    auto tr = [](const char* source) { return QCoreApplication::translate("Payment::VipPackageItem", source); };
    struct Case {
        const char* id;
        QString name;
        const char* price;
        const char* origin;
        QString hint;
        bool exchangeRow;
    };
    const std::vector<Case> cases = {
        { "std-30", "std-3030" + tr(" Days"), "\uFFE5" "26.90", "\uFFE5" "29.9", "0.9" + tr("Yuan/Day"), false },
        { "std-36h", "std-36h36" + tr(" Hours"), "\uFFE5" "3.00", "\uFFE5" "3", "0.1" + tr("Yuan/Hour"), false },
        { "std-code", "std-code30" + tr(" Days"), "\uFFE5" "19.90", "\uFFE5" "19.9", tr("%1 days valid").arg(45), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Payment::VipPackageItem* item = card(0, c.id);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->findChild<QLabel*>("packagename")->text(), c.name);
        EXPECT_EQ(item->findChild<QLabel*>("price")->text(), QString::fromUtf8(c.price));
        EXPECT_EQ(item->findChild<QLabel*>("originprice")->text(), QString::fromUtf8(c.origin));
        EXPECT_EQ(item->findChild<QLabel*>("hinttag")->text(), c.hint);
        // The exchange-code row is the label's parent widget, and only the redeem-code package
        // shows it.
        EXPECT_EQ(!item->findChild<QLabel*>("exchangeCodeLbl")->parentWidget()->isHidden(), c.exchangeRow);
    }
    EXPECT_TRUE(cards[0]->isChecked()) << "the first package is chosen";
    EXPECT_TRUE(page->selectedProductCard(0)->isChecked());
    // 26.90 at quantity one is 2690 cents.
    EXPECT_EQ(page->payableAmount(), PurchaseMoney::Cents { 2690 });
}

TEST_F(PaymentPageTest, QuantityRulesAndPriceInCents)
{
    open();
    struct Case {
        const char* what;
        QString typed;
        const char* shown;
        QString tips;
        PurchaseMoney::Cents payable;
    };
    const QString inStock = pageText("The quantity has reached the maximum number in stock");
    const QString atMax = pageText("The quantity has reached the maximum number of purchase");
    // Typing more than the stock of 20 clamps to 20 with the stock tip, while typing exactly 20
    // gives the purchase-limit tip. Clearing falls back to the minimum of one, and the payable is
    // quantity times 2690 cents.
    const std::vector<Case> cases = {
        { "three", "3", "3", "", 3 * 2690 },
        { "above the stock of 20", "50", "20", inStock, 20 * 2690 },
        { "exactly the stock", "20", "20", atMax, 20 * 2690 },
        { "cleared: the minimum", "", "1", "", 2690 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        typeQuantity(c.typed);
        EXPECT_EQ(page->numberEdit()->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(page->numberTips()->text(), c.tips);
        // qtext formats cents with two decimals, so 3 x 2690 = 8070 is shown as 80.70 after the
        // currency sign U+FFE5.
        waitPrice("\uFFE5" + PurchaseMoney::qtext(c.payable));
        EXPECT_EQ(page->payableAmount(), c.payable);
    }
    // A leading zero is refused by the field.
    typeQuantity("0");
    // The field already held 1 from the cleared case, and refusing the 0 leaves it at 1.
    EXPECT_EQ(page->numberEdit()->text(), "1");
    typeQuantity("2");
    // Two at 26.90 is 53.80, and one more from the add button makes 80.70.
    waitPrice("\uFFE5" "53.80");
    page->addButton()->click();
    EXPECT_EQ(page->numberEdit()->text(), "3");
    waitPrice("\uFFE5" "80.70");
    page->subButton()->click();
    page->subButton()->click();
    page->subButton()->click();
    // Three presses from 3 would reach 0, but the quantity stops at the minimum and the tip names
    // it.
    EXPECT_EQ(page->numberEdit()->text(), "1") << "never below the minimum";
    EXPECT_EQ(page->numberTips()->text(), pageText("The product need at least purchase %1").arg(1));

    // The Pro type needs at least three; choosing it sets the quantity.
    QTest::mouseClick(page->productCards(0)[1], Qt::LeftButton);
    // pro-30 has a minimum of three, so choosing it sets the quantity to 3 and the price to 3 x
    // 49.90 = 149.70.
    EXPECT_EQ(page->numberEdit()->text(), "3");
    EXPECT_EQ(page->numberTips()->text(), pageText("The product need at least purchase %1").arg(3));
    waitPrice("\uFFE5" "149.70");

    // A redeem-code package: its stock is a purchase limit.
    QTest::mouseClick(page->productCards(0)[0], Qt::LeftButton);
    QTest::mouseClick(card(0, "std-code"), Qt::LeftButton);
    typeQuantity("9");
    // Nine is cut to the redeem-code package's limit of 4, with the purchase-limit tip rather than
    // the stock tip. 4 x 19.90 = 79.60.
    EXPECT_EQ(page->numberEdit()->text(), "4");
    EXPECT_EQ(page->numberTips()->text(), atMax);
    waitPrice("\uFFE5" "79.60");
}

TEST_F(PaymentPageTest, CouponsReduceThePriceInCents)
{
    // The coupon's 1000 and 5000 are its saving and threshold in cents: 10.00 off from 50.00.
    purchases.setCoupons({ { "Ten off", "c-10", 1000, 5000, StandIn::PurchaseService::Coupon::State::Usable, "from 50", true } });
    open();
    // One device (26.90) is below the coupon's 50.00; two (53.80) reach it.
    EXPECT_EQ(page->couponWidget(0)->currentIndex(), Payment::CouponWidget::NoCoupon);
    EXPECT_EQ(page->couponWidget(0)->noCouponLabel()->text(), vmText("No available coupons"));
    typeQuantity("2");
    // 53.80 reaches the threshold, so the coupon is picked on its own: 53.80 - 10.00 = 43.80, with
    // 53.80 shown as the price before the discount.
    waitPrice("\uFFE5" "43.80");
    EXPECT_EQ(page->beforeDiscountLabel()->text(), "\uFFE5" "53.80");
    EXPECT_TRUE(page->beforeDiscountLabel()->isVisible());
    EXPECT_EQ(page->couponWidget(0)->currentIndex(), Payment::CouponWidget::SelectedCoupon);
    EXPECT_EQ(page->couponWidget(0)->selectedLabel()->text(), vmText("Selected coupon"));
    EXPECT_EQ(page->couponWidget(0)->valueLabel()->text(), "\uFFE5" "10.00");
    EXPECT_EQ(page->payableAmount(), PurchaseMoney::Cents { 4380 });

    // Choosing no coupon in the dialog asks again with "init_price".
    page->onCouponSelected(false, true, QString());
    EXPECT_EQ(page->couponWidget(0)->selectedLabel()->text(), vmText("No coupon selected"));
    EXPECT_EQ(page->couponWidget(0)->valueLabel()->text(), "");
    waitPrice("\uFFE5" "53.80");
    // The field is read from the latest price request, the one made after the choice.
    EXPECT_EQ(param(last(kPricePath), "preferential_type"), "init_price");
    // A priced answer shows the price before discount, also without a saving.
    EXPECT_TRUE(page->beforeDiscountLabel()->isVisible());
    EXPECT_EQ(page->beforeDiscountLabel()->text(), "\uFFE5" "53.80");
    EXPECT_EQ(page->couponWidget(0)->currentIndex(), Payment::CouponWidget::NoCoupon);
    EXPECT_EQ(page->couponWidget(0)->noCouponLabel()->text(), vmText("No coupon selected"));

    // Choosing the coupon prices with it.
    page->onCouponSelected(true, true, "c-10");
    waitPrice("\uFFE5" "43.80");
    // With the coupon chosen, the same field carries the coupon's id.
    EXPECT_EQ(param(last(kPricePath), "preferential_type"), "c-10");
}

TEST_F(PaymentPageTest, PriceBarStatesShowTheirParts)
{
    open();
    using S = PaymentViewModel::Delegate;
    CommonDataType::UserOrderDiscount d;
    d.origin_price = 26.9;
    d.price = 26.9; // no saving: a discount state still shows the price before it
    d.hint = "hint";
    // Sets a price first so the before-discount label has text to show in the discount rows.
    page->onPriceCalculated(d, false);
    struct Row {
        S::MoneyBarState state;
        bool hint, before, money, spinner, retry, pay;
    };
    const Row rows[] = {
        { S::PriceOnly, false, false, true, false, false, true },
        { S::Idle, false, false, true, false, false, false },
        { S::DiscountWithHint, true, true, true, false, false, true },
        { S::Discount, false, true, true, false, false, true },
        { S::Calculating, false, false, false, true, false, false },
        { S::CalculateFailed, false, false, false, false, true, false },
        { S::RechargeListUpdated, false, false, false, false, true, false },
    };
    // isHidden reports each part's own hidden flag, whether or not the window around it is shown.
    auto shown = [](QWidget* w) { return !w->isHidden(); };
    for (const Row& r : rows) {
        page->setMoneyBarState(r.state);
        SCOPED_TRACE(int(r.state));
        EXPECT_EQ(shown(page->discountHint()), r.hint);
        EXPECT_EQ(shown(page->beforeDiscountLabel()), r.before);
        EXPECT_EQ(shown(page->moneyLabel()), r.money);
        EXPECT_EQ(shown(page->spinner()), r.spinner);
        EXPECT_EQ(shown(page->retryButton()), r.retry);
        EXPECT_EQ(page->payButton()->isEnabled(), r.pay);
    }
    // The before-discount text from the calculated origin price survives every state change.
    EXPECT_EQ(page->beforeDiscountLabel()->text(), "\uFFE5" "26.90");
    page->setMoneyBarState(S::Discount);
    // A value cast outside the listed states is ignored, so the bar stays in Discount.
    page->setMoneyBarState(static_cast<S::MoneyBarState>(7));
    EXPECT_EQ(page->moneyBarState(), S::Discount) << "an unknown state changes nothing";
    EXPECT_TRUE(shown(page->beforeDiscountLabel()));
}

TEST_F(PaymentPageTest, PayCreatesOneOrderAndFollowsOnlyIt)
{
    open();
    typeQuantity("2");
    waitPrice("\uFFE5" "53.80");
    // A second click while the first attempt runs orders nothing more.
    page->payButton()->click();
    // The first click disables Pay and raises the overlay. The second click and the direct
    // startPay then start nothing new.
    EXPECT_FALSE(page->payButton()->isEnabled());
    EXPECT_TRUE(overlayShown());
    page->payButton()->click();
    page->startPay();
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->paymentDialog() != nullptr; }, 15000));
    // Exactly one order and one order request are made, for 2 x 2690 = 5380 cents in the gz region
    // the network test found.
    ASSERT_EQ(purchases.orders().size(), 1u);
    const auto order = *purchases.lastOrder();
    EXPECT_EQ(order.count, 2);
    EXPECT_EQ(order.rechargeId, "std-30");
    EXPECT_EQ(order.tradeCents, 5380);
    EXPECT_EQ(order.regions, (std::vector<std::string> { "gz" }));
    EXPECT_EQ(server.requestsTo(kOrdersPath).size(), 1u);
    // With the dialog up, the overlay is gone and Pay works again.
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(page->payButton()->isEnabled());

    PaymentDialog* dialog = page->paymentDialog();
    // The dialog shows the QR code of the order just made.
    EXPECT_EQ(dialog->order().id, order.qrcodeId);
    EXPECT_EQ(dialog->geometry().size(), page->size()) << "laid over the page";
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->currentPage() == PaymentDialog::Paying; }, 15000));
    // While paying, the page tracks this order's id, and pushes for other ids leave the dialog
    // alone.
    EXPECT_EQ(page->currentOrderId(), order.orderId);

    // Another order's payment leaves the dialog as it is; ours shows success.
    purchases.pushPaidForUnknown("order-elsewhere");
    ASSERT_TRUE(purchases.pay(order.orderId));
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->currentPage() == PaymentDialog::Success; }, 15000));
    // Success clears the tracked order id.
    EXPECT_TRUE(page->currentOrderId().empty());
    dialog->close();
    ViewTest::flushDeletes();
    // Closing on the Success page cancels nothing, so the order stays paid.
    EXPECT_EQ(purchases.lastOrder()->state, StandIn::PurchaseService::Order::State::Paid) << "nothing cancelled";
}

TEST_F(PaymentPageTest, APaidPushForAnEarlierOrderIsIgnored)
{
    open();
    page->payButton()->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->paymentDialog() != nullptr; }, 15000));
    const auto first = *purchases.lastOrder();
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->paymentDialog()->currentPage() == PaymentDialog::Paying; }, 15000));
    // Back: the order is cancelled and a new one made.
    page->paymentDialog()->close();
    ViewTest::flushDeletes();
    // Closing the dialog while paying cancels the first order on the server.
    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return purchases.orders()[0].state == StandIn::PurchaseService::Order::State::Cancelled; }, 15000));
    page->payButton()->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return purchases.orders().size() == 2u && page->paymentDialog(); }, 15000));
    PaymentDialog* dialog = page->paymentDialog();
    const auto second = *purchases.lastOrder();
    // Waiting for the new id makes sure the page follows the second order before the late pushes
    // arrive.
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->currentOrderId() == second.orderId; }, 15000));

    // The first order's paid push (late, from the server's side) changes nothing.
    ASSERT_EQ(server.push("order_paid", { { "order_id", first.orderId }, { "qrcode_id", first.qrcodeId } }), 1);
    // A push with an empty order id is ignored as well.
    ASSERT_EQ(server.push("order_paid", { { "order_id", "" } }), 1);
    ASSERT_TRUE(purchases.pay(second.qrcodeId));
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->currentPage() == PaymentDialog::Success; }, 15000));
    // The first order stays cancelled, and only the second order's payment moved the dialog to
    // success.
    EXPECT_EQ(purchases.orders()[0].state, StandIn::PurchaseService::Order::State::Cancelled);
}

TEST_F(PaymentPageTest, FailedOrdersLeaveThePageUsable)
{
    using Route = StandIn::PurchaseService::Route;
    open();
    struct Case {
        const char* what;
        std::function<void()> fault;
        QString message;
    };
    const std::vector<Case> cases = {
        { "order refused", [&] { purchases.fail(Route::Order, 400, 40050, "sold out"); }, "sold out" },
        { "order refused with the remaining stock",
          [&] { purchases.fail(Route::Order, 400, 2, "only one left", json { { "remain", 1 } }); }, "only one left" },
        { "the media-server list refused", [&] { speedTest.fail(500, 50000, "media list down", "media list down"); },
          "media list down" },
        { "no media server", [&] { speedTest.setServers(json::array()); },
          vmText("No server can take new devices now, please try again later") },
    };
    // An earlier case may have emptied the server list or left a route failing. So every case
    // starts from working routes and a fresh ping listener before it injects its own fault.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        purchases.succeed(Route::Order);
        speedTest.succeed();
        speedTest.setServers(json::array(
            { StandIn::SpeedTestService::mediaServer("gz", StandIn::SpeedTestService::pingUrl(speedTest.addPingListener())) }));
        c.fault();
        // This is the order count before the click, which a failed attempt must not raise.
        const size_t orders = purchases.orders().size();
        ASSERT_TRUE(TestEnv::waitFor([&] { return page->payButton()->isEnabled(); }, 15000));
        page->payButton()->click();
        // The server's message, or the page's own text when no server is listed, reaches the user
        // as a toast.
        ASSERT_TRUE(TestEnv::waitFor([&] { return ViewTest::toastTexts().contains(c.message); }, 15000));
        // Both the overlay and the disabled Pay must be undone.
        ASSERT_TRUE(TestEnv::waitFor([&] { return !overlayShown() && page->payButton()->isEnabled(); }, 15000));
        EXPECT_EQ(page->paymentDialog(), nullptr);
        EXPECT_EQ(purchases.orders().size(), orders);
        // Closing the toasts keeps one case's message from satisfying the next case's wait.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ToastWindow*>(w))
                w->close();
    }
    // The refusal with one left capped the quantity.
    EXPECT_EQ(page->selectedProductCard(0)->stockRemain(), 0) << "then no media server: none";

    // After all that, an order goes through.
    purchases.succeed(Route::Order);
    // Restores both routes and the server list so the next click orders normally.
    speedTest.succeed();
    speedTest.setServers(json::array(
        { StandIn::SpeedTestService::mediaServer("gz", StandIn::SpeedTestService::pingUrl(speedTest.addPingListener())) }));
    page->payButton()->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->paymentDialog() != nullptr; }, 15000));
    // A failed cancellation says so.
    purchases.fail(Route::Cancel, 500, 50000, "cannot cancel now");
    // Closing the unpaid dialog asks to cancel, and the refused cancellation shows the server's
    // message.
    page->paymentDialog()->close();
    ASSERT_TRUE(TestEnv::waitFor([] { return ViewTest::toastTexts().contains("cannot cancel now"); }, 15000));
}

TEST_F(PaymentPageTest, FailedListsAndPricesLeaveThePageUsable)
{
    using Route = StandIn::PurchaseService::Route;
    open();
    // A failed reload keeps the cards.
    purchases.fail(Route::List, 500, 50000, "busy");
    // Reloads the first tab while the list route fails. The toast text comes from the view model.
    page->reloadPage(0);
    ASSERT_TRUE(TestEnv::waitFor([] { return ViewTest::toastTexts().contains(vmText("get recharges list failed!")); },
                                 15000));
    // The failed reload leaves the two existing product cards in place.
    EXPECT_EQ(page->productCards(0).size(), 2u);
    purchases.succeed(Route::List);

    // A failed price: retry asks again.
    purchases.fail(Route::Price, 500, 50000, "busy");
    typeQuantity("2");
    // A failed price shows Retry, hides the money and disables Pay, as the failed row of the state
    // table does.
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->retryButton()->isVisible(); }, 15000));
    EXPECT_FALSE(page->payButton()->isEnabled());
    EXPECT_FALSE(page->moneyLabel()->isVisible());
    purchases.succeed(Route::Price);
    page->retryButton()->click();
    // Once the retry succeeds, 2 x 26.90 = 53.80 is shown and Retry is hidden again.
    waitPrice("\uFFE5" "53.80");
    EXPECT_FALSE(page->retryButton()->isVisible());

    // Code 40011: the list changed; retry says so and reloads the page.
    int reloads = 0;
    // qOverload picks the event bus's ReloadPurchasePage signal from the overloads of
    // sigOnZorEvent. The lambda counts page reloads.
    auto c = QObject::connect(ZorApplication::instance()->eventBus().get(),
                              qOverload<ZorEventDataType::ReloadPurchasePage>(&ZorEventBus::sigOnZorEvent),
                              [&](ZorEventDataType::ReloadPurchasePage) { ++reloads; });
    purchases.fail(Route::Price, 400, 40011, "list changed");
    typeQuantity("3");
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->retryButton()->isVisible(); }, 15000));
    page->retryButton()->click();
    EXPECT_TRUE(ViewTest::toastTexts().contains(pageText("Recharge list has been updated, please place your order again")));
    // The single retry gives exactly one reload request.
    EXPECT_EQ(reloads, 1);
    // The lambda holds reloads by reference, so it is disconnected before that variable leaves
    // scope.
    QObject::disconnect(c);
    purchases.succeed(Route::Price);
    page->retryButton()->click();
    // Three at 26.90 is 80.70 once prices succeed again.
    waitPrice("\uFFE5" "80.70");
}

TEST_F(PaymentPageTest, RenewalOfSeveralDevices)
{
    // Two devices of the Pro type beside the three standard ones.
    json own = world.ownRecords();
    // Two Pro devices, p4 and p5, join the three standard ones. The records are replaced and
    // reloaded before the page opens.
    for (const char* id : { "p4", "p5" }) {
        json pro = world.record({ id, id, 30 * 86400, "" }, false);
        pro["mobile_type"] = "pro";
        own.push_back(pro);
    }
    world.setOwnRecords(own);
    ASSERT_TRUE(reload().result.success);
    open();
    // On the renew tab, the number of chosen devices takes the place of the typed quantity.
    page->tabs()->setCurrentIndex(PaymentView::RenewTab);
    // No device chosen: nothing to pay.
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->moneyLabel()->text() == "\uFFE5" "0.00"; }, 15000));
    EXPECT_FALSE(page->payButton()->isEnabled());
    // The renew tab's first package is chosen by default.
    EXPECT_TRUE(page->packageCards(1).front()->isChecked());
    // The device column has its view model, which asks nothing of it.
    ASSERT_TRUE(page->renewalDevices()->viewModel());
    EXPECT_NE(dynamic_cast<PaymentRenewalDeviceViewModel::Delegate*>(page->renewalDevices()), nullptr);
    // The package list declares its card signal for hosts that follow cards.
    EXPECT_GE(Payment::PackageItemList::staticMetaObject.indexOfSignal("sigCheckItem(Payment::VipPackageItem*)"), 0);

    // Devices chosen anywhere in the client are the picker's choice.
    selection->setDeviceSelected({ "p1", "p3" }, true);
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->selectedDeviceIds().size() == 2; }, 15000));
    EXPECT_EQ(page->renewCountLabel()->text(), "2");
    // Two devices at 26.90 make 53.80. Switching to std-36h makes 2 x 3.00 = 6.00.
    waitPrice("\uFFE5" "53.80");
    QTest::mouseClick(card(1, "std-36h"), Qt::LeftButton);
    waitPrice("\uFFE5" "6.00");
    page->payButton()->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->paymentDialog() != nullptr; }, 15000));
    const auto order = *purchases.lastOrder();
    // A renewal orders under repay, with the chosen device ids and 600 cents.
    EXPECT_EQ(order.payType, "repay");
    EXPECT_EQ(order.deviceIds, (std::vector<std::string> { "p1", "p3" }));
    EXPECT_EQ(order.rechargeId, "std-36h");
    EXPECT_EQ(order.tradeCents, 600);
    EXPECT_EQ(speedTest.listRequests(), 0) << "a renewal runs no network test";
    page->paymentDialog()->close();
    ViewTest::flushDeletes();

    // The Pro type lists only its devices and needs three: two are refused
    // on the client.
    QTest::mouseClick(page->productCards(1)[1], Qt::LeftButton);
    // The standard devices can no longer be chosen: they leave the shared
    // selection too, so the device page does not keep them ticked.
    ASSERT_TRUE(TestEnv::waitFor([&] { return page->selectedDeviceIds().empty(); }, 15000));
    // Devices of the other type are dropped from the shared selection too.
    EXPECT_FALSE(selection->isDeviceSelected("p1"));
    EXPECT_FALSE(selection->isDeviceSelected("p3"));
    selection->setDeviceSelected({ "p4", "p5" }, true);
    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return page->selectedDeviceIds() == std::vector<std::string> { "p4", "p5" }; }, 15000));
    // Two Pro devices at 49.90 make 99.80, which is below the minimum of three.
    waitPrice("\uFFE5" "99.80");
    const size_t orders = purchases.orders().size();
    page->payButton()->click();
    ASSERT_TRUE(TestEnv::waitFor(
        [] { return ViewTest::toastTexts().contains(pageText("The product need at least purchase %1").arg(3)); }, 15000));
    // The client refuses before ordering: no overlay stays, Pay is enabled, and no order is added.
    EXPECT_FALSE(overlayShown());
    EXPECT_TRUE(page->payButton()->isEnabled());
    EXPECT_EQ(purchases.orders().size(), orders);
}

TEST_F(PaymentPageTest, ClosingThePageWhilePayingReleasesTheOverlay)
{
    // A 3000 ms delay on the network test keeps the Pay attempt running when the page is deleted.
    speedTest.setDelay(3000);
    open();
    page->payButton()->click();
    EXPECT_TRUE(overlayShown());
    bool finished = false;
    auto c = QObject::connect(getModel<SpeedTestModel>().get(), &SpeedTestModel::OnNetworkTestFinished,
                              [&](bool, bool) { finished = true; });
    // Deleting the page directly detaches it from the host, so host.reset in TearDown does not
    // free it again. Nulling page keeps anything from reaching the freed object.
    delete page;
    page = nullptr;
    // Destroying the page removes the overlay that was raised on the host.
    EXPECT_FALSE(overlayShown());
    // The network test still ends; nothing is ordered for a page that is gone.
    ASSERT_TRUE(TestEnv::waitFor([&] { return finished; }, 15000));
    // Lets any queued reaction to the finished test run before checking that no order was
    // requested.
    QCoreApplication::processEvents();
    QObject::disconnect(c);
    EXPECT_TRUE(server.requestsTo(kOrdersPath).empty());
}

}
