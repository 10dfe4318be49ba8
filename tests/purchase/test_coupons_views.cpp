// The coupon windows as real widgets against the stand-in: the coupon list of
// an order (cards, order, the card chosen from the price on screen, clicks),
// the coupon-choice dialog and what its "Ok" reports, the price label, and
// the daily coupon reminder with "Use now".
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../view/ViewTestSupport.h"
#include "AnalyticsRecords.h"
#include "BehaviorModel.h"
#include "CouponListView.h"
#include "CouponPromptListView.h"
#include "CouponsDialog.h"
#include "CouponsPromptDialog.h"
#include "MoneyView.h"
#include "PurchaseFixture.h"
#include "ZorEventBus.h"
#include "utils.h"

using nlohmann::json;
using Coupon = StandIn::PurchaseService::Coupon;

namespace {

const char kMyCoupons[] = "/api/v2/my_coupons";
const char kRemind[] = "/api/v2/coupon-remind";
const char kBehaviorPath[] = "/logsink/behavior";

// A discount shaped like the one the order price calculation returns; a coupon list compares its
// amount and type with its cards to decide which card to check.
CommonDataType::UserOrderDiscount discount(double reduce, const std::string& type)
{
    CommonDataType::UserOrderDiscount d;
    d.reduce_price = reduce;
    d.preferential_type = type;
    return d;
}

QListWidget* listOf(QWidget* view) { return view->findChild<QListWidget*>(); }

// The card widget set on that row's item, or null when that widget is not a CouponItem.
CouponItem* card(QListWidget* list, int row) { return qobject_cast<CouponItem*>(list->itemWidget(list->item(row))); }

QString text(QWidget* w, const char* name)
{
    auto* l = w->findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

std::vector<QString> names(QListWidget* list)
{
    std::vector<QString> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(card(list, i)->data().name);
    return out;
}

// The name of the card with the check mark: "" when none. The list's
// selection and what it reports as chosen must agree with the marks.
QString chosen(CouponListView& view)
{
    QListWidget* list = listOf(&view);
    QString checked;
    for (int i = 0; i < list->count(); ++i) {
        // The row's check mark and the item's selection must agree; a mismatch names the row.
        EXPECT_EQ(card(list, i)->isChecked(), list->item(i)->isSelected()) << "row " << i;
        if (card(list, i)->isChecked()) {
            // A second checked card fails here; the name of the last checked card is returned.
            EXPECT_TRUE(checked.isEmpty()) << "two cards checked";
            checked = card(list, i)->data().name;
        }
    }
    // The view's own selectedCoupon must name the same card, or carry an empty name when no card
    // is checked.
    EXPECT_EQ(view.selectedCoupon().name, checked);
    return checked;
}

void clickRow(QListWidget* list, int row)
{
    // Clicks the centre of the row in the viewport, so the click goes through the list's own mouse
    // handling rather than a direct slot call.
    const QRect r = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

class CouponViewsTest : public PurchaseFixture {
protected:
    // A coupon list for the order, shown, once its cards are in place.
    std::unique_ptr<CouponListView> openList(const std::string& rechargeId, int count,
                                             CommonDataType::UserOrderDiscount d = {})
    {
        auto view = std::make_unique<CouponListView>(rechargeId, count, d);
        // The spy is made before show and before the event loop runs again, so the answer's
        // loadCoupons cannot be missed.
        QSignalSpy loaded(view.get(), &CouponListView::loadCoupons);
        view->show();
        // A missing answer fails the test but still returns the view, so later checks fail rather
        // than touch a null pointer.
        EXPECT_TRUE(TestEnv::waitFor([&] { return loaded.count() > 0; }, 15000)) << "no cards";
        return view;
    }

    // Lets every answer the stand-in has given reach the GUI thread.
    void settle(const std::string& path, size_t count)
    {
        // Works like waitAnswered in the view-model tests, but delivers events with TestEnv::drain
        // after each wait for the pool.
        ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(path).size() >= count; }, 15000));
        for (int i = 0; i < 3; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            TestEnv::drain();
        }
    }
};

// ---- coupon list -----------------------------------------------------------

TEST_F(CouponViewsTest, CouponListCardsFromTheStandIn)
{
    // Two devices of 26.90 reach the 50.00 that "新用户立减10元" needs; the
    // renewal coupon is not for this order and the spring one has expired.
    auto view = openList("rc-std-30", 2);
    QListWidget* list = listOf(view.get());
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(names(list)[0], "新用户立减10元");
    EXPECT_TRUE(view->hasUsableCoupon());
    // The usable card is not checked, because no discount is passed: the mark only follows the
    // price on screen.
    EXPECT_EQ(chosen(*view), ""); // no price on screen, nothing chosen

    for (int i = 0; i < list->count(); ++i) {
        CouponItem* c = card(list, i);
        const bool usable = c->data().enable;
        EXPECT_EQ(usable, i == 0) << i;
        // Unusable cards lose ItemIsEnabled, so the list ignores clicks on them, and their opacity
        // effect is set to 0.5 against 1.0 for usable cards.
        EXPECT_EQ(bool(list->item(i)->flags() & Qt::ItemIsEnabled), usable) << i;
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(c->graphicsEffect());
        ASSERT_TRUE(effect);
        EXPECT_DOUBLE_EQ(effect->opacity(), usable ? 1.0 : 0.5) << i;
        EXPECT_EQ(text(c, "iconLbl"), CouponItem::tr("coupon purchase"));
        EXPECT_EQ(text(c, "timeLbl"), Util::validUntilText(c->data().expireTime));
        EXPECT_EQ(c->objectName(), "couponItem");
    }
    // The reduction is shown with a currency sign in front and two decimals.
    EXPECT_EQ(text(card(list, 0), "priceLbl"), QString::fromUtf8("\uFFE510.00"));
    EXPECT_EQ(text(card(list, 0), "hintLbl"), "满50.00元可用");

    // One device does not reach 50.00: nothing usable.
    auto single = openList("rc-std-30", 1);
    EXPECT_FALSE(single->hasUsableCoupon());
    // The count query parameter follows the device count given to openList.
    EXPECT_EQ(param(last(kMyCoupons), "count"), "1");
}

TEST_F(CouponViewsTest, CouponListOffersOrderAndPrices)
{
    // The offers come from the server's own answer; the stand-in's selling
    // side only knows coupons.
    server.reply("GET", kMyCoupons, StandIn::Reply::json({
        { "first_purchase", { { "hint", "" }, { "name", "" }, { "preferential_type", "" }, { "reduce_price", 50.0 } } },
        { "group_purchase", { { "enable", false }, { "hint", "From 3 devices" }, { "name", "Group" },
                              { "preferential_type", "group_purchase" }, { "reduce_price", 8.97 } } },
        { "coupons", json::array({
            { { "enable", true }, { "expire_time", 0 }, { "hint", "<b>bold</b>" }, { "name", "Small" },
              { "preferential_type", "c-small" }, { "reduce_price", 5 } },
            { { "enable", true }, { "expire_time", 1718236800 }, { "hint", "" }, { "name", "Big" },
              { "preferential_type", "c-big" }, { "reduce_price", 1234.567 } },
            { { "enable", true }, { "expire_time", 1718236800 }, { "hint", "" }, { "name", "No amount" },
              { "preferential_type", "c-none" } },
        }) },
    }));
    auto view = openList("rc-std-30", 3);
    QListWidget* list = listOf(view.get());
    // The first-purchase record without any text is no entry; usable cards
    // by reduction, then the unusable group offer.
    EXPECT_EQ(names(list), (std::vector<QString> { "Big", "Small", "No amount", "Group" }));
    EXPECT_EQ(text(card(list, 0), "priceLbl"), QString::fromUtf8("\uFFE51234.57"));
    EXPECT_EQ(text(card(list, 1), "priceLbl"), QString::fromUtf8("\uFFE55.00"));
    EXPECT_EQ(text(card(list, 2), "priceLbl"), ""); // a missing amount shows no price
    EXPECT_EQ(text(card(list, 3), "priceLbl"), QString::fromUtf8("\uFFE58.97"));
    EXPECT_EQ(text(card(list, 3), "iconLbl"), CouponItem::tr("group purchase"));
    EXPECT_FALSE(list->item(3)->flags() & Qt::ItemIsEnabled);
    // Server texts stay text, and a coupon without a date has no date label.
    auto* hint = card(list, 1)->findChild<QLabel*>("hintLbl");
    // PlainText format keeps the server's markup as literal characters.
    EXPECT_EQ(hint->textFormat(), Qt::PlainText);
    EXPECT_EQ(hint->text(), "<b>bold</b>");
    EXPECT_EQ(card(list, 1)->findChild<QLabel*>("timeLbl"), nullptr);
    // The reduction is kept as six significant digits: 1234.567 reads back
    // as 1234.57, so a price naming 1234.567 chooses nothing.
    EXPECT_EQ(card(list, 0)->data().reducePrice, "1234.57");
    // The stored reduction is the string "1234.57", so a discount of 1234.567 checks no card while
    // 1234.57 checks Big.
    EXPECT_EQ(chosen(*openList("rc-std-30", 3, discount(1234.567, "c-big"))), "");
    EXPECT_EQ(chosen(*openList("rc-std-30", 3, discount(1234.57, "c-big"))), "Big");
    // The group offer matches both amount and type but is not enabled, so it is never checked.
    EXPECT_EQ(chosen(*openList("rc-std-30", 3, discount(8.97, "group_purchase"))), "") << "not usable";

    // A reply with only a first-purchase record that has text: it becomes a card, which is enabled
    // and has no date label.
    server.reply("GET", kMyCoupons, StandIn::Reply::json({
        { "first_purchase", { { "hint", "First order" }, { "name", "First" }, { "preferential_type", "first_purchase" },
                              { "reduce_price", 2 } } },
    }));
    auto first = openList("rc-std-30", 1);
    ASSERT_EQ(listOf(first.get())->count(), 1);
    EXPECT_TRUE(card(listOf(first.get()), 0)->data().enable); // always usable
    EXPECT_EQ(text(card(listOf(first.get()), 0), "iconLbl"), CouponItem::tr("first purchase"));
    EXPECT_EQ(card(listOf(first.get()), 0)->findChild<QLabel*>("timeLbl"), nullptr);
}

TEST_F(CouponViewsTest, CouponListChoosesTheCardOfThePriceOnScreen)
{
    // The price calculation of the stand-in applies the best usable coupon.
    auto [result, res] = await<Purchase::CalculateOrderPrice::Res>([&](auto cb) {
        model->calculateOrderPrice({ "rc-std-30", 2, 2690, "", true }, cb);
    });
    ASSERT_TRUE(result.success);
    ASSERT_EQ(res.discount.preferential_type, "coupon-new10");
    // Feeding the calculated discount back into a new list must check the same coupon's card.
    EXPECT_EQ(chosen(*openList("rc-std-30", 2, res.discount)), "新用户立减10元");

    struct Case {
        const char* name;
        double reduce;
        std::string type;
        const char* expected;
    };
    // Each case differs from the matching discount (10.0, coupon-new10) in one respect, or matches
    // a card that is not usable; in every case no card may be checked.
    const Case cases[] = {
        { "exact amount only", 10.001, "coupon-new10", "" },
        { "other amount", 9.0, "coupon-new10", "" },
        { "other type", 10.0, "coupon-renew3", "" },
        { "no reduction", 0.0, "coupon-new10", "" },
        { "not sent", -1.0, "coupon-new10", "" },
        // The renewal coupon matches but cannot be used for this order.
        { "unusable card", 3.0, "coupon-renew3", "" },
    };
    for (const auto& c : cases) {
        auto view = openList("rc-std-30", 2, discount(c.reduce, c.type));
        EXPECT_EQ(chosen(*view), c.expected) << c.name;
    }
}

TEST_F(CouponViewsTest, CouponListClicks)
{
    // Two usable coupons and one expired one; the list shows usable cards first, the larger
    // reduction leading, and the expired card last.
    purchases.setCoupons({
        { "Ten", "c-ten", 1000, 0, Coupon::State::Usable, "", false },
        { "Five", "c-five", 500, 0, Coupon::State::Usable, "", false },
        { "Old", "c-old", 2000, 0, Coupon::State::Expired, "", false },
    });
    auto view = openList("rc-std-30", 1, discount(10.0, "c-ten"));
    QListWidget* list = listOf(view.get());
    ASSERT_EQ(names(list), (std::vector<QString> { "Ten", "Five", "Old" }));
    EXPECT_EQ(chosen(*view), "Ten");

    // A real click on the expired row, onItemClicked with its item, and onItemClicked with null
    // all leave Ten checked.
    clickRow(list, 2); // expired: nothing changes
    EXPECT_EQ(chosen(*view), "Ten");
    view->onItemClicked(list->item(2));
    EXPECT_EQ(chosen(*view), "Ten");
    view->onItemClicked(nullptr);
    EXPECT_EQ(chosen(*view), "Ten");
    clickRow(list, 1); // moves the choice
    EXPECT_EQ(chosen(*view), "Five");
    // Clicking the checked card clears the choice, so the selected coupon becomes empty and not
    // enabled.
    clickRow(list, 1); // the chosen card again: none
    EXPECT_EQ(chosen(*view), "");
    EXPECT_FALSE(view->selectedCoupon().enable);
    EXPECT_TRUE(view->selectedCoupon().isEmpty());
    clickRow(list, 0);
    EXPECT_EQ(chosen(*view), "Ten");
}

TEST_F(CouponViewsTest, CouponListFailureAndLateAnswer)
{
    // With the route failing, loadCoupons never fires and the list stays empty.
    purchases.fail(Service::Route::MyCoupons, 500, 50000, "down");
    CouponListView view("rc-std-30", 2, {});
    QSignalSpy loaded(&view, &CouponListView::loadCoupons);
    settle(kMyCoupons, 1);
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_EQ(listOf(&view)->count(), 0);
    EXPECT_FALSE(view.hasUsableCoupon());

    // A view gone before its answer: the answer is dropped.
    purchases.succeed(Service::Route::MyCoupons);
    // The 200 ms delay makes the answer arrive after the scoped view below is destroyed; settle
    // then delivers it, and that delivery must not reach the destroyed view.
    purchases.setDelay(Service::Route::MyCoupons, 200);
    { CouponListView gone("rc-std-30", 2, {}); }
    settle(kMyCoupons, 2);
}

// ---- coupon-choice dialog ------------------------------------------------------

TEST_F(CouponViewsTest, CouponsDialogOkReportsTheChoice)
{
    // The three arguments of sigSelectItem. The cases below show that hasValidate is true whenever
    // a usable coupon exists, even when none is chosen.
    struct Reported {
        bool selected;
        bool hasValidate;
        QString type;
    };
    auto run = [&](int count, CommonDataType::UserOrderDiscount d, bool pickSecond) {
        // A QPointer, because Ok deletes the dialog; after flushDeletes it reads null, which is
        // checked below.
        QPointer<CouponsDialog> dialog = new CouponsDialog("rc-std-30", count, d);
        std::optional<Reported> out;
        QObject::connect(dialog, &CouponsDialog::sigSelectItem,
                         [&](bool s, bool v, QString t) { out = Reported { s, v, t }; });
        QSignalSpy loaded(dialog->listView(), &CouponListView::loadCoupons);
        dialog->show();
        EXPECT_TRUE(TestEnv::waitFor([&] { return loaded.count() > 0; }, 15000));
        EXPECT_FALSE(dialog->findChild<QLabel*>("emptyWig")->isVisible());
        EXPECT_TRUE(dialog->listView()->isVisible());
        if (pickSecond)
            clickRow(listOf(dialog->listView()), 1);
        dialog->findChild<QPushButton*>("btnOk")->click();
        // Runs the deferred deletions, so the dialog's deletion can be observed.
        ViewTest::flushDeletes();
        EXPECT_TRUE(dialog.isNull()) << "Ok closes the dialog";
        return out;
    };

    purchases.setCoupons({
        { "Ten", "c-ten", 1000, 0, Coupon::State::Usable, "", false },
        { "Five", "c-five", 500, 0, Coupon::State::Usable, "", false },
    });
    // The choice comes from the price: Ten is checked and reported without any click.
    auto chosenFromPrice = run(1, discount(10.0, "c-ten"), false);
    ASSERT_TRUE(chosenFromPrice);
    EXPECT_TRUE(chosenFromPrice->selected);
    EXPECT_TRUE(chosenFromPrice->hasValidate);
    EXPECT_EQ(chosenFromPrice->type, "c-ten");

    // No discount, then a click on the second row, reports Five.
    auto picked = run(1, {}, true);
    ASSERT_TRUE(picked);
    EXPECT_TRUE(picked->selected);
    EXPECT_EQ(picked->type, "c-five");

    // Usable coupons exist but none is chosen: selected is false while hasValidate stays true.
    auto none = run(1, {}, false);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->selected);
    EXPECT_TRUE(none->hasValidate);
    EXPECT_EQ(none->type, "");

    // With only an expired coupon, both flags come out false.
    purchases.setCoupons({ { "Old", "c-old", 500, 0, Coupon::State::Expired, "", false } });
    auto onlyExpired = run(1, {}, false);
    ASSERT_TRUE(onlyExpired);
    EXPECT_FALSE(onlyExpired->selected);
    EXPECT_FALSE(onlyExpired->hasValidate);
}

TEST_F(CouponViewsTest, CouponsDialogEmptyFailedAndClosed)
{
    // No coupons: the empty text instead of the list; Ok reports nothing.
    purchases.setCoupons({});
    QPointer<CouponsDialog> dialog = new CouponsDialog("rc-std-30", 1, {});
    QSignalSpy reported(dialog.data(), &CouponsDialog::sigSelectItem);
    QSignalSpy loaded(dialog->listView(), &CouponListView::loadCoupons);
    dialog->show();
    ASSERT_TRUE(TestEnv::waitFor([&] { return loaded.count() > 0; }, 15000));
    // loadCoupons reports 0 rows, which swaps the list for the empty text.
    EXPECT_EQ(loaded[0][0].toInt(), 0);
    auto* empty = dialog->findChild<QLabel*>("emptyWig");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), CouponsDialog::tr("No coupons available at the moment"));
    EXPECT_FALSE(dialog->listView()->isVisible());
    dialog->findChild<QPushButton*>("btnOk")->click();
    ViewTest::flushDeletes();
    EXPECT_TRUE(dialog.isNull());
    ASSERT_EQ(reported.count(), 1);
    EXPECT_FALSE(reported[0][0].toBool());
    EXPECT_FALSE(reported[0][1].toBool());

    // A failed request: the empty list stays, and Ok reports nothing usable.
    purchases.fail(Service::Route::MyCoupons, 500, 50000, "down");
    dialog = new CouponsDialog("rc-std-30", 1, {});
    QSignalSpy failed(dialog.data(), &CouponsDialog::sigSelectItem);
    dialog->show();
    // The second request of this test is the failing one; settle lets its error answer reach the
    // dialog. loadCoupons never fires, so the empty text stays hidden.
    settle(kMyCoupons, 2);
    EXPECT_FALSE(dialog->findChild<QLabel*>("emptyWig")->isVisible());
    EXPECT_TRUE(dialog->listView()->isVisible());
    dialog->findChild<QPushButton*>("btnOk")->click();
    ASSERT_EQ(failed.count(), 1);
    // Ok still emits once, with nothing chosen, no usable coupon and an empty type.
    EXPECT_EQ(failed[0], (QList<QVariant> { false, false, QString() }));
    ViewTest::flushDeletes();

    // The close button says nothing.
    purchases.succeed(Service::Route::MyCoupons);
    dialog = new CouponsDialog("rc-std-30", 1, {});
    QSignalSpy silent(dialog.data(), &CouponsDialog::sigSelectItem);
    dialog->show();
    // The close button deletes the dialog without emitting. settle then waits until this dialog's
    // request is answered, so an answer arriving after the close cannot emit either.
    dialog->findChild<QPushButton*>("closebtn")->click();
    ViewTest::flushDeletes();
    EXPECT_TRUE(dialog.isNull());
    settle(kMyCoupons, 3);
    EXPECT_EQ(silent.count(), 0);
}

// ---- price label -----------------------------------------------------------

TEST(CouponMoneyView, StylesPrefixAndAmounts)
{
    struct Case {
        int style;
        const char* name;
    };
    // Style 1 maps to purple and 0 to white, 2 to gray, and the unknown 7 falls back to white. The
    // prefix label is gray in every style.
    for (const Case& c : { Case { 1, "purple_12_24" }, Case { 0, "white_12_24" }, Case { 2, "gray_12_12" },
                           Case { 7, "white_12_24" } }) {
        MoneyView view(std::string("12.5"), c.style, QString());
        EXPECT_EQ(view.findChild<QLabel*>("yangLbl")->property("color_style").toString(), c.name) << c.style;
        EXPECT_EQ(view.findChild<QLabel*>("totalValueLbl")->property("color_style").toString(), c.name) << c.style;
        EXPECT_EQ(view.findChild<QLabel*>("prefixLbl")->property("color_style").toString(), "gray_12_12");
    }

    MoneyView view(std::string("12.5"), 1, QStringLiteral("total:"));
    view.show();
    // Text is shown as the caller wrote it.
    EXPECT_EQ(text(&view, "totalValueLbl"), "12.5");
    EXPECT_EQ(text(&view, "yangLbl"), QString::fromUtf8("\uFFE5"));
    EXPECT_TRUE(view.findChild<QLabel*>("prefixLbl")->isVisible());
    EXPECT_EQ(text(&view, "prefixLbl"), "total:");
    // The price property reads and writes the same value as price().
    view.setProperty("price", QStringLiteral("7.25"));
    EXPECT_EQ(view.price(), "7.25");
    EXPECT_EQ(view.property("price").toString(), "7.25");

    // Cents: two decimals; a missing or negative amount shows no price.
    struct Amount {
        std::optional<PurchaseMoney::Cents> cents;
        const char* shown;
    };
    // Cents are shown with two decimals: 1250 becomes 12.50 and 5 becomes 0.05. A missing or
    // negative amount clears the text and hides the currency label.
    for (const Amount& a : { Amount { 1250, "12.50" }, Amount { 5, "0.05" }, Amount { 0, "0.00" },
                             Amount { std::nullopt, "" }, Amount { -100, "" } }) {
        view.setCents(a.cents);
        EXPECT_EQ(text(&view, "totalValueLbl"), a.shown);
        EXPECT_EQ(view.findChild<QLabel*>("yangLbl")->isVisible(), *a.shown != '\0') << a.shown;
    }

    // fromYuan(26.9) is shown as 26.90; an empty prefix hides the prefix label.
    MoneyView bare(PurchaseMoney::fromYuan(26.9), 0, QString());
    bare.show();
    EXPECT_EQ(text(&bare, "totalValueLbl"), "26.90");
    EXPECT_FALSE(bare.findChild<QLabel*>("prefixLbl")->isVisible());
}

// ---- coupon reminder -------------------------------------------------------

class CouponPromptTest : public CouponViewsTest {
protected:
    void SetUp() override
    {
        CouponViewsTest::SetUp();
        using Outlet = AnalyticsSettings::Outlet;
        for (bool production : { true, false }) {
            AnalyticsSettings::setUrl(Outlet::Behavior, production, server.baseUrl() + kBehaviorPath);
            AnalyticsSettings::setToken(Outlet::Behavior, production, std::string(128, 'B'));
            AnalyticsSettings::setSecret(production, "Rel3aseSecret16c");
        }
        auto bus = ZorApplication::instance()->eventBus();
        // Every ShowPurchasePage tab goes into the fixture's tabs, so each test can check which
        // pages were opened.
        connections.push_back(QObject::connect(bus.get(),
                                               QOverload<ZorEventDataType::ShowPurchasePage>::of(&ZorEventBus::sigOnZorEvent),
                                               [this](ZorEventDataType::ShowPurchasePage e) { tabs.push_back(e.tab); }));
    }

    // A new reminder dialog and what it said about showing itself.
    QPointer<CouponsPromptDialog> open(std::optional<bool>& needShow)
    {
        QPointer<CouponsPromptDialog> dialog = new CouponsPromptDialog();
        // The lambda writes into the caller's optional, so that optional must outlive the dialog.
        // open returns once the dialog has said whether it needs to be shown.
        QObject::connect(dialog, &CouponsPromptDialog::sigNeedShow, [&needShow](bool s) { needShow = s; });
        EXPECT_TRUE(TestEnv::waitFor([&] { return needShow.has_value(); }, 15000)) << "no answer";
        return dialog;
    }

    std::vector<json> behavior(const std::string& action) const
    {
        return StandIn::analyticsRecords(server, kBehaviorPath, action);
    }

    std::vector<QString> rows(CouponsPromptDialog* dialog)
    {
        std::vector<QString> out;
        // The names of the reminder rows, in the order findChildren returns them.
        for (auto* row : dialog->findChildren<CouponPromptItem*>("CouponPromptItem"))
            out.push_back(row->findChild<QLabel*>("nameLbl")->text());
        return out;
    }

    std::vector<int> tabs;
};

TEST_F(CouponPromptTest, NewExpiringOrNothing)
{
    const Coupon fresh { "Fresh", "c-fresh", 1000, 0, Coupon::State::Usable, "From 50.00", true };
    const Coupon ending { "Ending", "c-ending", 300, 0, Coupon::State::Usable, "", false };
    const Coupon expired { "Gone", "c-gone", 300, 0, Coupon::State::Expired, "", false };
    struct Case {
        const char* name;
        std::vector<Coupon> coupons;
        bool show;
        const char* icon;
        const char* text;
        std::vector<QString> rows;
    };
    // With a coupon flagged new present, only new coupons are listed under the new icon. Otherwise
    // usable coupons are listed as expiring. With only expired ones, the dialog asks not to be
    // shown and has no text or rows.
    const Case cases[] = {
        { "new wins", { ending, fresh }, true, "newIcon", "Congratulations, you have obtained a coupon", { "Fresh" } },
        { "expiring", { ending, expired }, true, "expiringIcon", "Your coupon is about to expire", { "Ending" } },
        { "nothing", { expired }, false, nullptr, "", {} },
    };
    for (const auto& c : cases) {
        purchases.setCoupons(c.coupons);
        std::optional<bool> needShow;
        auto dialog = open(needShow);
        ASSERT_TRUE(dialog) << c.name;
        EXPECT_EQ(*needShow, c.show) << c.name;
        for (const char* icon : { "newIcon", "expiringIcon" }) {
            auto* label = dialog->findChild<QLabel*>(icon);
            ASSERT_TRUE(label);
            EXPECT_EQ(label->parentWidget(), dialog.data());
            // Both icons are direct children of the dialog; isVisibleTo checks, without showing
            // the dialog, that only the case's icon would appear.
            EXPECT_EQ(label->isVisibleTo(dialog), c.icon && std::string(icon) == c.icon) << c.name << " " << icon;
        }
        EXPECT_EQ(text(dialog, "textLbl"), *c.text ? CouponsPromptDialog::tr(c.text) : QString()) << c.name;
        EXPECT_EQ(rows(dialog), c.rows) << c.name;
        delete dialog;
    }
    // Opening a reminder by itself never opens the purchase page.
    EXPECT_TRUE(tabs.empty());
}

TEST_F(CouponPromptTest, UseNowRecordsAndOpensThePurchasePage)
{
    struct Case {
        Coupon coupon;
        const char* action;
    };
    const Case cases[] = {
        { { "Fresh", "c-fresh", 1000, 0, Coupon::State::Usable, "", true }, "coupons_gain_click" },
        { { "Ending", "c-ending", 300, 0, Coupon::State::Usable, "", false }, "coupons_expire_click" },
    };
    for (const auto& c : cases) {
        purchases.setCoupons({ c.coupon });
        std::optional<bool> needShow;
        auto dialog = open(needShow);
        ASSERT_TRUE(dialog && *needShow);
        // Sized and shown, so the button can take a real mouse click.
        dialog->resize(900, 600);
        dialog->show();
        auto* use = dialog->findChild<QPushButton*>("useBtn");
        ASSERT_TRUE(use);
        QTest::mouseClick(use, Qt::LeftButton);
        ViewTest::flushDeletes();
        EXPECT_TRUE(dialog.isNull()) << c.action;
        TestEnv::drain();
        ASSERT_TRUE(TestEnv::waitFor([&] { return !behavior(c.action).empty(); }, 15000)) << c.action;
        const auto records = behavior(c.action);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["extra_data"].value("name", ""), c.coupon.name);
    }
    // Each "Use now" opened the purchase page on tab 0.
    EXPECT_EQ(tabs, (std::vector<int> { 0, 0 }));
}

TEST_F(CouponPromptTest, CloseButtonFailureAndHeaderPictures)
{
    std::optional<bool> needShow;
    auto dialog = open(needShow);
    ASSERT_TRUE(dialog && *needShow);
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);

    // The pictures stand 40 px above the panel wherever the layout puts it.
    for (QSize size : { QSize(900, 600), QSize(1200, 800) }) {
        dialog->setFixedSize(size);
        dialog->show();
        // Lets the layout apply the new size before any position is read.
        QCoreApplication::processEvents();
        auto* panel = dialog->findChild<ContentWidget*>("content");
        const QPoint at = panel->mapTo(dialog, QPoint(0, 0));
        EXPECT_EQ(dialog->findChild<QLabel*>("newIcon")->pos(), at - QPoint(0, 40)) << size.width();
        EXPECT_EQ(dialog->findChild<QLabel*>("expiringIcon")->pos(), at - QPoint(0, 40)) << size.width();
    }

    dialog->findChild<QPushButton*>("closeBtn")->click();
    ViewTest::flushDeletes();
    EXPECT_TRUE(dialog.isNull());
    TestEnv::drain();
    // Closing sends no behaviour record and opens no page.
    EXPECT_TRUE(behavior("coupons_gain_click").empty());
    EXPECT_TRUE(behavior("coupons_expire_click").empty());
    EXPECT_TRUE(tabs.empty());

    // A failed reminder says nothing: the dialog stays hidden.
    purchases.fail(Service::Route::Remind, 500, 50000, "down");
    auto* silent = new CouponsPromptDialog();
    QSignalSpy said(silent, &CouponsPromptDialog::sigNeedShow);
    // This dialog's request is the second one to the reminder route; once its failure has been
    // delivered, no sigNeedShow may have been emitted.
    settle(kRemind, 2);
    EXPECT_EQ(said.count(), 0);
    EXPECT_FALSE(silent->isVisible());
    delete silent;
}

}
