// The purchase model against the stand-in's selling side: both price lists,
// order prices in cents with and without coupons, the order body for new
// devices and for renewals, a refusal for lack of stock, cancellation,
// coupons and the reminder, failures of each request, and the redeem-code
// window a paid order with codes opens.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "LogCapture.h"
#include "PurchaseFixture.h"
#include "PurchaseMoney.h"
#include "PushSrv.h"
#include "QrImageCheck.h"
#include "utils.h"

using nlohmann::json;
using Coupon = StandIn::PurchaseService::Coupon;

namespace {

// Checks PurchaseModel's requests and answers against the fixture's scripted selling service, plus
// the pure helpers it relies on: PurchaseMoney's yuan-to-cents conversion and text,
// PurchasePackage::from, and the redeem-window parameters of a paid order. Fixture tests call a
// model method through the fixture's await helper, which returns the ModelResult and the decoded
// response together, then inspect the last request the server saw with last() and param().
// Failures are scripted per route and stay in force for the rest of that test, so each test fails
// a route only after its successful calls. Push-driven behaviour (order created, order paid,
// redeem windows) is checked only after openPushChannel.
const char* const kPricePath = "/api/v2/doruvidivaz/user_order_discount_cal";
const char* const kOrdersPath = "/api/v2/unionpay-qrcodes";

// fromYuan rounds to the nearest cent and yields no value for negative, NaN or infinite input;
// text formats two decimals and gives an empty string for no value or a negative amount.
TEST(PurchaseMoney, CentsFromYuanAndTwoDecimals)
{
    struct Case {
        double yuan;
        std::optional<PurchaseMoney::Cents> cents;
        const char* text;
    };
    const std::vector<Case> cases = {
        { 0.0, 0, "0.00" },
        { 0.05, 5, "0.05" },
        { 0.29, 29, "0.29" },     // 28.999... in binary
        { 19.9, 1990, "19.90" },
        { 79.7, 7970, "79.70" },
        { 1234567.89, 123456789, "1234567.89" },
        { -1.0, std::nullopt, "" }, // "not sent"
        { -0.01, std::nullopt, "" },
        { std::numeric_limits<double>::quiet_NaN(), std::nullopt, "" },
        { std::numeric_limits<double>::infinity(), std::nullopt, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yuan);
        const auto cents = PurchaseMoney::fromYuan(c.yuan);
        EXPECT_EQ(cents, c.cents);
        EXPECT_EQ(PurchaseMoney::text(cents), c.text);
        EXPECT_EQ(PurchaseMoney::qtext(cents), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(PurchaseMoney::text(PurchaseMoney::Cents { -5 }), "");
    // Three prices of 0.10 add up to exactly 0.30 in cents.
    EXPECT_EQ(*PurchaseMoney::fromYuan(0.1) * 3, *PurchaseMoney::fromYuan(0.3));
}

TEST(PurchasePackageRecord, PriceIsThePreferentialOneUnlessZero)
{
    struct Case {
        double original;
        double preferential;
        std::optional<PurchaseMoney::Cents> price;
    };
    // The preferential price wins when positive; 0 or a negative value falls back to the original,
    // and an original of -1 leaves no price at all.
    const std::vector<Case> cases = {
        { 29.9, 0.0, 2990 },
        { 29.9, 19.9, 1990 },
        { 29.9, -1.0, 2990 }, // a negative preferential price is none
        { -1.0, 0.0, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.original << " / " << c.preferential);
        CommonDataType::Recharge r;
        r.id = "p";
        r.original_price = c.original;
        r.preferential_price = c.preferential;
        const auto package = PurchasePackage::from(r, "standard");
        EXPECT_EQ(package.price, c.price);
        EXPECT_EQ(package.mobile_type, "standard");
        // A package built from a recharge record always starts with stock -1.
        EXPECT_EQ(package.stock, -1);
    }
}

TEST(PurchaseRedeemWindow, ParametersOfAPaidOrder)
{
    PushDataType::OrderPaid order;
    order.exchange_codes = { "AB-12", "码-34" };
    order.expire_time = 1718101800;
    order.recharge.days = "30";
    order.recharge_type.name = "标准型";
    const auto params = PurchaseModel::redeemWindowParams(order);
    // The codes are passed as a JSON array string, keeping non-ASCII text as is; the expiry is
    // formatted with Util::timeText and the days and type name are copied as text.
    EXPECT_EQ(params.at("exchange_codes"), "[\"AB-12\",\"码-34\"]");
    EXPECT_EQ(params.at("expire_time"), Util::timeText(1718101800).toStdString());
    EXPECT_EQ(params.at("recharge"), "30");
    EXPECT_EQ(params.at("recharge_type"), "标准型");
}

class PurchaseModelTest : public PurchaseFixture {
};

TEST_F(PurchaseModelTest, PriceListsForBuyingAndRenewing)
{
    json renewal = json::array({ { { "id", "rt-renew" },
                                   { "name", "Renewal" },
                                   { "mobile_type", "standard" },
                                   { "recharges", json::array({ { { "id", "rc-r-30" }, { "original_price", 25.0 } } }) } } });
    purchases.setProducts("repay", renewal);

    // The buy list returns both product types, the standard one first with its three packages.
    auto [buyResult, buy] = await<Purchase::GetRechargesList::Res>([&](auto cb) { model->getRechargesList("pay", cb); });
    ASSERT_TRUE(buyResult.success) << buyResult.message;
    ASSERT_EQ(buy.recharge_types.size(), 2u);
    EXPECT_EQ(buy.recharge_types[0].id, "rt-standard");
    EXPECT_EQ(buy.recharge_types[0].recharges.size(), 3u);
    const auto query = last("/api/v2/doruvidivaz/recharges_list");
    // Every list request asks for coupons and for several product types at once, whatever the pay
    // type.
    EXPECT_EQ(param(query, "pay_type"), "pay");
    EXPECT_EQ(param(query, "include_coupons"), "1");
    EXPECT_EQ(param(query, "multi_recharge_types"), "1");

    auto [renewResult, renew] = await<Purchase::GetRechargesList::Res>([&](auto cb) { model->getRechargesList("repay", cb); });
    ASSERT_TRUE(renewResult.success);
    ASSERT_EQ(renew.recharge_types.size(), 1u);
    EXPECT_EQ(renew.recharge_types[0].id, "rt-renew");

    // A refused list carries no products.
    purchases.fail(Service::Route::List, 400, 50000, "list broken");
    // A refused list returns the server's code and message with an empty product list.
    auto [failed, none] = await<Purchase::GetRechargesList::Res>([&](auto cb) { model->getRechargesList("pay", cb); });
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.code, 50000);
    EXPECT_EQ(failed.message, "list broken");
    EXPECT_TRUE(none.recharge_types.empty());
}

TEST_F(PurchaseModelTest, OrderPricesInCentsWithCoupons)
{
    // Standard monthly package: 26.90 (preferential) a device.
    purchases.setCoupons({
        { "Ten off", "c-10", 1000, 5000, Coupon::State::Usable, "", true },
        { "Three off", "c-3", 300, 0, Coupon::State::Usable, "", false },
        { "Renewals", "c-renew", 500, 0, Coupon::State::Unusable, "", false },
        { "Old", "c-old", 2000, 0, Coupon::State::Expired, "", false },
    });
    struct Case {
        int count;
        const char* coupon;
        bool include;
        bool ok;
        int code;                        // when refused
        PurchaseMoney::Cents origin;
        PurchaseMoney::Cents price;
        const char* applied;
    };
    // At one package (2690) only the 300-off coupon applies, giving 2390; at two (5380) the
    // 1000-off one reaches its 5000 minimum and is best, giving 4380; a named coupon is used as
    // asked even when another would save more, so three with c-3 give 8070 − 300 = 7770. Naming a
    // coupon that is below its minimum, unusable, expired or unknown is refused with 40011.
    const std::vector<Case> cases = {
        { 1, "", false, true, 0, 2690, 2690, "" },
        { 1, "", true, true, 0, 2690, 2390, "c-3" },  // below the ten-off minimum
        { 2, "", true, true, 0, 5380, 4380, "c-10" }, // the best usable one
        { 3, "c-3", true, true, 0, 8070, 7770, "c-3" },
        { 1, "c-10", true, false, 40011, 0, 0, "" },   // below its minimum
        { 3, "c-renew", true, false, 40011, 0, 0, "" },
        { 3, "c-old", true, false, 40011, 0, 0, "" },
        { 3, "c-missing", true, false, 40011, 0, 0, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.coupon << " " << c.include);
        Purchase::CalculateOrderPrice::Param p { "rc-std-30", c.count, 2690, c.coupon, c.include };
        auto [result, res] = await<Purchase::CalculateOrderPrice::Res>([&](auto cb) { model->calculateOrderPrice(p, cb); });
        ASSERT_EQ(result.success, c.ok) << result.message;
        if (!c.ok) {
            EXPECT_EQ(result.code, c.code);
            continue;
        }
        EXPECT_EQ(PurchaseMoney::fromYuan(res.discount.origin_price), c.origin);
        EXPECT_EQ(PurchaseMoney::fromYuan(res.discount.price), c.price);
        // The unit price in the answer stays the package's 2690 whatever the count or coupon.
        EXPECT_EQ(PurchaseMoney::fromYuan(res.discount.unit_price), 2690);
        EXPECT_EQ(res.discount.preferential_type, c.applied);
    }

    // The query as sent: the unit price with six decimals, no empty discount kind.
    Purchase::CalculateOrderPrice::Param p { "rc-std-30", 2, 2690, "", false };
    await<Purchase::CalculateOrderPrice::Res>([&](auto cb) { model->calculateOrderPrice(p, cb); });
    const auto query = last(kPricePath);
    // 2690 cents is sent as 26.900000, and an empty coupon id leaves preferential_type out of the
    // query entirely.
    EXPECT_EQ(param(query, "recharge_price"), "26.900000");
    EXPECT_EQ(param(query, "count"), "2");
    EXPECT_EQ(param(query, "include_coupons"), "0");
    EXPECT_EQ(param(query, "preferential_type"), "<absent>");
}

TEST_F(PurchaseModelTest, OrderBodiesForNewDevicesAndRenewals)
{
    CommonDataType::Recharge recharge;
    recharge.id = "rc-std-30";
    recharge.name = "月卡";
    recharge.days = 30;
    recharge.original_price = 29.9;
    recharge.preferential_price = 26.9;
    recharge.preferential_type = "discount";

    struct Case {
        const char* name;
        int count;
        std::vector<std::string> regions;
        std::vector<std::string> devices;
        std::optional<PurchaseMoney::Cents> trade;
        std::string invite;
    };
    // A count above 0 makes a purchase of new devices with regions; a count of 0 makes a renewal
    // of the listed devices; an invite code goes into the body only when non-empty.
    const std::vector<Case> cases = {
        { "buy three", 3, { "gz", "sh" }, {}, 8070, "" },
        { "renew three", 0, {}, { "d3", "d1", "d2" }, std::nullopt, "" },
        { "free order with invite", 1, {}, {}, 0, "INV1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GenerateOrderParams params;
        params.mobile_type = "standard";
        params.recharge_id = "rc-std-30";
        params.invite_code = c.invite;
        params.count = c.count;
        params.goods.regions = c.regions;
        params.goods.device_ids = c.devices;
        params.goods.recharge = recharge;
        params.goods.trade_price = c.trade;
        auto [result, res] = await<Purchase::GenerateOrder::Res>([&](auto cb) { model->generateOrder(params, cb); });
        ASSERT_TRUE(result.success) << result.message;
        // The QR id starts with qr- and its image must decode as a scannable code; every order
        // gets 900 seconds to be paid.
        EXPECT_EQ(res.qrcode_info.id.rfind("qr-", 0), 0u);
        // A code a phone could scan, not just any picture.
        EXPECT_EQ(QrImageCheck::problem(QrImageCheck::fromDataUrl(res.qrcode_info.qrcode)), "");
        EXPECT_EQ(res.qrcode_info.time_left, 900);

        const json body = last(kOrdersPath).json();
        const json& extra = body["extra"];
        EXPECT_EQ(body.value("recharge_id", ""), "rc-std-30");
        // The mobile type is set on the params but must appear nowhere in the body.
        EXPECT_FALSE(body.dump().find("mobile_type") != std::string::npos) << body.dump();
        if (c.count != 0) {
            EXPECT_EQ(body.value("count", 0), c.count);
            EXPECT_EQ(extra.at("regions"), json(c.regions));
            EXPECT_FALSE(extra.contains("device_ids"));
        } else {
            EXPECT_FALSE(body.contains("count"));
            EXPECT_FALSE(extra.contains("regions"));
            EXPECT_EQ(extra.at("device_ids"), json(c.devices));
        }
        if (c.trade)
            EXPECT_EQ(PurchaseMoney::fromYuan(extra.at("trade_price").get<double>()), c.trade);
        else
            EXPECT_FALSE(extra.contains("trade_price"));
        EXPECT_EQ(body.contains("invite_code"), !c.invite.empty());
        // The recharge record travels in extra with its prices in yuan, which convert back to 2990
        // and 2690 cents.
        EXPECT_EQ(PurchaseMoney::fromYuan(extra.value("original_price", -1.0)), 2990);
        EXPECT_EQ(PurchaseMoney::fromYuan(extra.value("preferential_price", -1.0)), 2690);
        EXPECT_EQ(extra.value("days", 0), 30);
        ASSERT_TRUE(extra.contains("advertise"));
        // Every order body carries advertising data with a udid key.
        EXPECT_TRUE(extra["advertise"].contains("udid"));
    }
    EXPECT_EQ(purchases.orders().size(), cases.size());
}

TEST_F(PurchaseModelTest, StockRefusalCarriesTheRemainingStock)
{
    GenerateOrderParams params;
    // Asking for 121 of a package with 120 in stock is refused with code 2, and the remaining 120
    // comes back in the QR info's data.
    params.recharge_id = "rc-std-30"; // 120 in stock
    params.count = 121;
    params.goods.recharge.id = "rc-std-30";
    auto [result, res] = await<Purchase::GenerateOrder::Res>([&](auto cb) { model->generateOrder(params, cb); });
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(res.qrcode_info.data.remain, 120);

    // A refusal with any other code leaves remain at its default -1, and neither refusal creates
    // an order.
    purchases.fail(Service::Route::Order, 500, 40006, "prices changed");
    params.count = 1;
    auto [changed, none] = await<Purchase::GenerateOrder::Res>([&](auto cb) { model->generateOrder(params, cb); });
    EXPECT_FALSE(changed.success);
    EXPECT_EQ(changed.code, 40006);
    EXPECT_EQ(none.qrcode_info.data.remain, -1);
    EXPECT_TRUE(purchases.orders().empty());
}

TEST_F(PurchaseModelTest, CancelAnOpenOrderOnce)
{
    GenerateOrderParams params;
    params.recharge_id = "rc-std-90";
    params.count = 1;
    auto [made, order] = await<Purchase::GenerateOrder::Res>([&](auto cb) { model->generateOrder(params, cb); });
    ASSERT_TRUE(made.success);
    // The order is cancelled by its QR id; the second cancel of the same id is refused.
    auto [cancelled, r1] = await<Purchase::CancelOrder::Res>([&](auto cb) { model->cancelOrder(order.qrcode_info.id, cb); });
    EXPECT_TRUE(cancelled.success) << cancelled.message;
    EXPECT_EQ(purchases.lastOrder()->state, Service::Order::State::Cancelled);
    auto [again, r2] = await<Purchase::CancelOrder::Res>([&](auto cb) { model->cancelOrder(order.qrcode_info.id, cb); });
    EXPECT_FALSE(again.success);
    // A cancelled order can no longer be paid.
    EXPECT_FALSE(purchases.pay(order.qrcode_info.id));
}

TEST_F(PurchaseModelTest, CouponsForAnOrderAndTheReminder)
{
    auto [result, res] = await<Purchase::MyCoupons::Res>(
        [&](auto cb) { model->myCoupons(Purchase::MyCoupons::Param { "rc-std-30", 2 }, cb); });
    ASSERT_TRUE(result.success) << result.message;
    // With count 2 the order comes to 5380, so only the first coupon is enabled; the other two are
    // unusable and expired, the last with an expiry in the past.
    ASSERT_EQ(res.my_coupons.coupons.size(), 3u);
    // Usable (53.80 reaches its 50.00 minimum), unusable, expired.
    EXPECT_TRUE(res.my_coupons.coupons[0].enable);
    EXPECT_FALSE(res.my_coupons.coupons[1].enable);
    EXPECT_FALSE(res.my_coupons.coupons[2].enable);
    EXPECT_LT(res.my_coupons.coupons[2].expire_time, static_cast<uint64_t>(nowSeconds()));
    // The first-purchase price converts to no cents at all.
    EXPECT_EQ(PurchaseMoney::fromYuan(res.my_coupons.first_purchase.price), std::nullopt);
    EXPECT_EQ(param(last("/api/v2/my_coupons"), "count"), "2");

    auto [one, single] = await<Purchase::MyCoupons::Res>(
        [&](auto cb) { model->myCoupons(Purchase::MyCoupons::Param { "rc-std-30", 1 }, cb); });
    ASSERT_EQ(single.my_coupons.coupons.size(), 3u);
    // At count 1 the order is 2690, below the 5000 minimum, so the same coupon is disabled.
    EXPECT_FALSE(single.my_coupons.coupons[0].enable); // 26.90 is below the minimum

    auto [remindResult, remind] = await<Purchase::GetCouponRemind::Res>([&](auto cb) { model->getCouponRemind(cb); });
    ASSERT_TRUE(remindResult.success);
    // The reminder lists one new coupon and one about to expire.
    ASSERT_EQ(remind.coupon_remind.new_coupons.size(), 1u);
    EXPECT_EQ(remind.coupon_remind.new_coupons[0].name, "新用户立减10元");
    EXPECT_EQ(remind.coupon_remind.expiring_coupons.size(), 1u);

    // A refused coupon request carries the server's message and an empty coupon list.
    purchases.fail(Service::Route::MyCoupons, 400, 50200, "coupons down");
    auto [failed, empty] = await<Purchase::MyCoupons::Res>(
        [&](auto cb) { model->myCoupons(Purchase::MyCoupons::Param { "rc-std-30", 2 }, cb); });
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.message, "coupons down");
    EXPECT_TRUE(empty.my_coupons.coupons.empty());
}

TEST_F(PurchaseModelTest, CallbackRunsWhenTheModelIsGone)
{
    auto own = std::make_shared<PurchaseModel>();
    std::optional<ModelResult> out;
    // The callback captures only the local optional, so it stays valid after the model is dropped.
    own->getRechargesList("pay", [&out](ModelResult r, Purchase::GetRechargesList::Res) { out = r; });
    // The model is dropped before the answer arrives; the callback must still run with the
    // successful result.
    own.reset();
    ASSERT_TRUE(TestEnv::waitFor([&] { return out.has_value(); }, 15000));
    EXPECT_TRUE(out->success);
}

TEST_F(PurchaseModelTest, PaidOrderWithCodesOpensOneRedeemWindowEach)
{
    openPushChannel();
    LogCapture log;
    // Every paid purchase from here on carries these two exchange codes.
    purchases.setExchangeCodes({ "AAAA-1111", "BBBB-2222" });
    GenerateOrderParams params;
    params.recharge_id = "rc-std-90";
    params.count = 2;
    for (int i = 0; i < 2; ++i) {
        auto [made, order] = await<Purchase::GenerateOrder::Res>([&](auto cb) { model->generateOrder(params, cb); });
        ASSERT_TRUE(made.success);
        ASSERT_TRUE(purchases.pay(order.qrcode_info.id));
    }
    // Each paid order with codes logs one route to the redeem window, so two paid orders give
    // exactly two log lines.
    const std::string route = "route to 25, parent 0";
    EXPECT_TRUE(TestEnv::waitFor([&] { return log.count(route) == 2; }, 15000)) << log.text();

    // A renewal pays out no codes and opens nothing.
    params.count = 0;
    params.goods.device_ids = { "d1" };
    auto [renewed, renewal] = await<Purchase::GenerateOrder::Res>([&](auto cb) { model->generateOrder(params, cb); });
    ASSERT_TRUE(renewed.success);
    bool pushed = false;
    auto c = QObject::connect(ZorApplication::instance()->pushService().get(), &PushSrv::sigPushOrderPaid,
                              [&](PushDataType::OrderPaid) { pushed = true; });
    ASSERT_TRUE(purchases.pay(renewal.qrcode_info.id));
    EXPECT_TRUE(TestEnv::waitFor([&] { return pushed; }, 15000));
    QObject::disconnect(c);
    // After the paid push arrives, pending events are processed so a redeem window it might open
    // would already have been logged.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count(route), 2u);
}


TEST_F(PurchaseModelTest, OrderIsAnnouncedThenPaidAfterTheScriptedDelay)
{
    openPushChannel();
    std::vector<PushDataType::OrderCreated> created;
    std::vector<PushDataType::OrderPaid> paid;
    auto push = ZorApplication::instance()->pushService();
    connections.push_back(QObject::connect(push.get(), &PushSrv::sigPushOrderCreated,
                                           [&](PushDataType::OrderCreated o) { created.push_back(o); }));
    connections.push_back(
        QObject::connect(push.get(), &PushSrv::sigPushOrderPaid, [&](PushDataType::OrderPaid o) { paid.push_back(o); }));
    // The service pays the order by itself 300 ms after creating it, announcing the order first.
    purchases.setPayDelay(300);
    GenerateOrderParams params;
    params.recharge_id = "rc-std-90";
    params.count = 0;
    params.goods.device_ids = { "d1", "d2" };
    auto [made, order] = await<Purchase::GenerateOrder::Res>([&](auto cb) { model->generateOrder(params, cb); });
    ASSERT_TRUE(made.success);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !paid.empty(); }, 15000));
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].qrcode_id, order.qrcode_info.id);
    // The created and paid events name the same order, and the created one refers to the QR id the
    // model returned.
    EXPECT_EQ(paid[0].order_id, created[0].order_id);
    EXPECT_EQ(purchases.lastOrder()->state, Service::Order::State::Paid);
    // A renewal of two devices at 7990 cents each totals 15980 cents.
    EXPECT_EQ(purchases.lastOrder()->totalCents, 2 * 7990);
    // Paid once: a later pay() finds no open order.
    EXPECT_FALSE(purchases.pay(order.qrcode_info.id));
}

}
