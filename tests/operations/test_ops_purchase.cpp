// Price, order, payment and coupon requests against the stand-in.
#include <nlohmann/json.hpp>

#include "OpsTableB.h"

using nlohmann::json;

namespace {

// The package record copied into both order requests. Apart from stock, the fields set here must
// match packageExtra() key for key, since the extra object in the order body is compared with that
// JSON.
CommonDataType::Recharge monthlyPackage()
{
    CommonDataType::Recharge r;
    r.days = 30;
    r.id = "rc-std-30";
    r.name = "月卡";
    r.original_price = 29.9;
    r.preferential_price = 26.9;
    r.preferential_type = "discount";
    r.preferential_prompt = "限时9折";
    r.stock = 120; // not part of the order
    return r;
}

// The device and app description passed to generateOrder. It is expected nested inside extra under
// advertise, not at the top of the body.
const json kAdvertise = { { "udid", "pc-7f3a" }, { "os_name", "Linux" }, { "os_ver", "6.1" }, { "app_channel", "official" } };

// Each call builds a fresh object, so each order row can add its own keys, regions or device_ids
// and trade_price, without touching the other.
json packageExtra()
{
    return { { "days", 30 }, { "id", "rc-std-30" }, { "name", "月卡" }, { "original_price", 29.9 },
             { "preferential_price", 26.9 }, { "preferential_type", "discount" },
             { "preferential_prompt", "限时9折" }, { "advertise", kAdvertise } };
}

}

// Adds nothing to OpsTableB; it only gives TEST_F a group name for the purchase rows.
class PurchaseOps : public OpsTableB {
};

// The order requests are built before the table, and each generateOrder lambda captures its own
// copy by value.
TEST_F(PurchaseOps, RequestsAndAnswers)
{
    const std::string discount = "/api/v2/doruvidivaz/user_order_discount_cal";
    const std::string recharges = "/api/v2/doruvidivaz/recharges_list";

    // For new devices, count 2 and invite_code are expected at the top level of the body, next to
    // recharge_id and extra.
    GenerateOrderRequest newDevices;
    newDevices.rechargeId = "rc-std-30";
    newDevices.inviteCode = "INV-8842";
    newDevices.count = 2;
    newDevices.regions = { "gd", "sh" };
    newDevices.deviceIds = { "dev-1001" }; // ignored for new devices
    newDevices.recharge = monthlyPackage();
    json newDevicesExtra = packageExtra();
    // The expected extra is the package JSON plus regions. count stays outside extra.
    newDevicesExtra["regions"] = { "gd", "sh" };

    // A renewal sets no count and no invite code, and its expected body has neither key. The
    // device ids and the trade price go into extra.
    GenerateOrderRequest renewal;
    renewal.rechargeId = "rc-std-30";
    renewal.deviceIds = { "dev-1002", "dev-1005" };
    renewal.recharge = monthlyPackage();
    // tradePrice is set to 0.0 and is expected as trade_price 0.0 inside extra, so a zero price is
    // still sent rather than dropped.
    renewal.tradePrice = 0.0;
    json renewalExtra = packageExtra();
    renewalExtra["device_ids"] = { "dev-1002", "dev-1005" };
    renewalExtra["trade_price"] = 0.0;

    runRows({
        { "price query with a preference type: five keys, six decimals",
          op<CalOrderPriceResp>(
              [](auto cb) { CommonRequest().calOrderPrice("rc-std-30", 3, 9.9, "coupon", true, cb); },
              [](const CalOrderPriceResp& r) {
                  // Query values are strings: count 3 becomes "3", 9.9 becomes "9.900000" with six
                  // decimals, and true becomes include_coupons "1". preferential_type is sent only
                  // when it is not empty.
                  EXPECT_TRUE(r.ok);
                  // EXPECT_DOUBLE_EQ tolerates a few units of rounding, which plain equality on
                  // doubles would not.
                  EXPECT_DOUBLE_EQ(r.discount.price, 79.7);
                  EXPECT_DOUBLE_EQ(r.discount.unit_price, 29.9);
                  EXPECT_TRUE(r.discount.has_preferential);
                  EXPECT_EQ(r.discount.prompt, "满50减10");
              }),
          "GET", discount,
          { { "recharge_id", "rc-std-30" }, { "count", "3" }, { "recharge_price", "9.900000" },
            { "include_coupons", "1" }, { "preferential_type", "coupon" } },
          std::nullopt },

        { "price query without a preference type leaves the key out; no coupons is \"0\"",
          op<CalOrderPriceResp>(
              [](auto cb) { CommonRequest().calOrderPrice("rc-ip-30", 1, 12.5, "", false, cb); },
              [](const CalOrderPriceResp& r) { EXPECT_TRUE(r.ok); }),
          "GET", discount,
          { { "recharge_id", "rc-ip-30" }, { "count", "1" }, { "recharge_price", "12.500000" },
            { "include_coupons", "0" } },
          std::nullopt },

        { "a zero price is still six decimals",
          op<CalOrderPriceResp>(
              [](auto cb) { CommonRequest().calOrderPrice("rc-std-6h", 10, 0, "", true, cb); },
              [](const CalOrderPriceResp& r) { EXPECT_TRUE(r.ok); }),
          "GET", discount,
          { { "recharge_id", "rc-std-6h" }, { "count", "10" }, { "recharge_price", "0.000000" },
            { "include_coupons", "1" } },
          std::nullopt },

        { "a price answer without price keeps -1",
          op<CalOrderPriceResp>(
              [](auto cb) { CommonRequest().calOrderPrice("rc-std-30", 1, 29.9, "", true, cb); },
              [](const CalOrderPriceResp& r) {
                  // The answer holds only origin_price. price keeps its default of -1,
                  // origin_price reads 29.9, and ok stays true.
                  EXPECT_TRUE(r.ok);
                  EXPECT_DOUBLE_EQ(r.discount.price, -1.0);
                  EXPECT_DOUBLE_EQ(r.discount.origin_price, 29.9);
              }),
          "GET", discount,
          { { "recharge_id", "rc-std-30" }, { "count", "1" }, { "recharge_price", "29.900000" },
            { "include_coupons", "1" } },
          std::nullopt, jsonAnswer(discount, json { { "origin_price", 29.9 } }) },

        { "a refused price query still reads the record from the whole error body",
          op<CalOrderPriceResp>(
              [](auto cb) { CommonRequest().calOrderPrice("rc-std-30", 1, 29.9, "", true, cb); },
              [](const CalOrderPriceResp& r) {
                  // The 400 answer has no data object, so the discount record is read from the
                  // whole error body. hint is found at the top level, and price, being absent,
                  // stays -1.
                  EXPECT_FALSE(r.ok);
                  EXPECT_EQ(r.errcode, 7001);
                  EXPECT_EQ(r.discount.hint, "库存不足");
                  EXPECT_DOUBLE_EQ(r.discount.price, -1.0);
              }),
          "GET", discount,
          { { "recharge_id", "rc-std-30" }, { "count", "1" }, { "recharge_price", "29.900000" },
            { "include_coupons", "1" } },
          std::nullopt,
          jsonAnswer(discount, json { { "errcode", 7001 }, { "errmsg", "out of stock" }, { "hint", "库存不足" } }, 400) },

        { "a successful price answer whose price is text is a failure",
          op<CalOrderPriceResp>(
              [](auto cb) { CommonRequest().calOrderPrice("rc-std-30", 1, 29.9, "", true, cb); },
              [](const CalOrderPriceResp& r) { EXPECT_FALSE(r.ok); }),
          "GET", discount,
          { { "recharge_id", "rc-std-30" }, { "count", "1" }, { "recharge_price", "29.900000" },
            { "include_coupons", "1" } },
          std::nullopt, jsonAnswer(discount, json { { "price", "free" } }),
          { "error|CalOrderPriceResp::parseResp|" } },

        { "cancel deletes the order's QR code, no query and no body",
          op<CancelOrderResp>(
              [](auto cb) { CommonRequest().cancelOrder("qr-20240611-0001", cb); },
              [](const CancelOrderResp& r) {
                  // Cancelling is a DELETE on the QR-code resource named by the order id, with no
                  // query and no body.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.errcode, 0);
              }),
          "DELETE", "/api/v2/unionpay-qrcodes/qr-20240611-0001", {}, std::nullopt },

        // Percent-encoded, the id stays one segment: no dot-segment folding
        // onto another resource, no query; the stand-in has no route for it.
        { "an order id cannot leave its path segment",
          op<CancelOrderResp>(
              [](auto cb) { CommonRequest().cancelOrder("qr-1/../../coupon-remind?all=1", cb); },
              [](const CancelOrderResp& r) {
                  // The encoded id matches no route, so the call fails with errcode 404 and ok
                  // false.
                  EXPECT_FALSE(r.ok);
                  EXPECT_EQ(r.errcode, 404);
              }),
          "DELETE", "/api/v2/unionpay-qrcodes/qr-1/../../coupon-remind?all=1", {}, std::nullopt },

        { "order for new devices: count on top, regions in extra, no device ids",
          op<GenerateOrderResp>(
              [newDevices](auto cb) { CommonRequest().generateOrder(newDevices, kAdvertise, cb); },
              [](const GenerateOrderResp& r) {
                  // The qrcode_info fields come from the default answer; time_left 900 and remain
                  // 3 are compared as integers.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.qrcode_info.id, "qr-20240611-0001");
                  EXPECT_EQ(r.qrcode_info.time_left, 900);
                  EXPECT_EQ(r.qrcode_info.qrcode, "https://pay.standin.test/qr/qr-20240611-0001");
                  EXPECT_EQ(r.qrcode_info.data.remain, 3);
              }),
          "POST", "/api/v2/unionpay-qrcodes", {},
          json { { "count", 2 }, { "invite_code", "INV-8842" }, { "extra", newDevicesExtra },
                 { "recharge_id", "rc-std-30" } } },

        { "order for existing devices: device ids in extra, no count, no invite code, trade price 0 sent",
          op<GenerateOrderResp>(
              [renewal](auto cb) { CommonRequest().generateOrder(renewal, kAdvertise, cb); },
              [](const GenerateOrderResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", "/api/v2/unionpay-qrcodes", {},
          json { { "extra", renewalExtra }, { "recharge_id", "rc-std-30" } } },

        { "coupon reminder sends no query and no body",
          op<GetCouponRemindResp>(
              [](auto cb) { CommonRequest().getCouponRemind(cb); },
              [](const GetCouponRemindResp& r) {
                  EXPECT_TRUE(r.ok);
                  // Both ASSERTs guard the indexing that follows, so an empty coupon list stops
                  // the row.
                  ASSERT_EQ(r.coupon_remind.new_coupons.size(), 1u);
                  EXPECT_EQ(r.coupon_remind.new_coupons[0].name, "新人满减券");
                  ASSERT_EQ(r.coupon_remind.expiring_coupons.size(), 1u);
                  EXPECT_EQ(r.coupon_remind.expiring_coupons[0].expire_time, 1718236800u);
              }),
          "GET", "/api/v2/coupon-remind", {}, std::nullopt },

        { "coupons for an order",
          op<MyCouponsResp>(
              [](auto cb) { CommonRequest().myCoupons("rc-std-30", 2, cb); },
              [](const MyCouponsResp& r) {
                  // myCoupons expects recharge_id and count in the query, with count 2 as the
                  // string "2". Coupon values arrive as text, such as "0.9".
                  EXPECT_TRUE(r.ok);
                  EXPECT_DOUBLE_EQ(r.my_coupons.first_purchase.reduce_price, 5.0);
                  EXPECT_FALSE(r.my_coupons.group_purchase.enable);
                  ASSERT_EQ(r.my_coupons.coupons.size(), 2u);
                  EXPECT_EQ(r.my_coupons.coupons[1].value, "0.9");
              }),
          "GET", "/api/v2/my_coupons", { { "recharge_id", "rc-std-30" }, { "count", "2" } }, std::nullopt },

        { "device packages: pay type and the four fixed flags",
          op<RechargesListResp>(
              [](auto cb) { CommonRequest().getRechargesList("pay", cb); },
              [](const RechargesListResp& r) {
                  // getRechargesList adds four fixed flags, each "1", next to pay_type. The
                  // default answer has two types, the first with three packages.
                  EXPECT_TRUE(r.ok);
                  ASSERT_EQ(r.recharge_types.size(), 2u);
                  EXPECT_EQ(r.recharge_types[0].pay_recharge_type_id, "prt-standard");
                  ASSERT_EQ(r.recharge_types[0].recharges.size(), 3u);
                  EXPECT_EQ(r.recharge_types[0].recharges[0].stock, 120);
                  // A package sent without stock keeps -1, which sets it apart from a real stock
                  // such as 120.
                  EXPECT_EQ(r.recharge_types[0].recharges[1].stock, -1) << "no stock sent";
                  EXPECT_EQ(r.recharge_types[0].recharges[2].hours, 6);
              }),
          "GET", recharges,
          { { "pay_type", "pay" }, { "exchange_code_tag", "1" }, { "time_desc", "1" }, { "include_coupons", "1" },
            { "multi_recharge_types", "1" } },
          std::nullopt },

        { "an empty pay type is still sent",
          op<RechargesListResp>(
              [](auto cb) { CommonRequest().getRechargesList("", cb); },
              [](const RechargesListResp& r) { EXPECT_TRUE(r.ok); }),
          "GET", recharges,
          { { "pay_type", "" }, { "exchange_code_tag", "1" }, { "time_desc", "1" }, { "include_coupons", "1" },
            { "multi_recharge_types", "1" } },
          std::nullopt },

        { "IP-proxy packages: product types, no coupon or multi-type flags",
          op<RechargesListResp>(
              [](auto cb) { CommonRequest().getIpAgentRechargesList("repay", "ip_agent_static", cb); },
              [](const RechargesListResp& r) {
                  // The IP-proxy list shares the route with the device list but replaces
                  // include_coupons and multi_recharge_types with product_types.
                  EXPECT_TRUE(r.ok);
                  EXPECT_FALSE(r.recharge_types.empty());
              }),
          "GET", recharges,
          { { "pay_type", "repay" }, { "exchange_code_tag", "1" }, { "time_desc", "1" },
            { "product_types", "ip_agent_static" } },
          std::nullopt },

        { "a price list answered with an error object: empty list, error fields, one type error",
          op<RechargesListResp>(
              [](auto cb) { CommonRequest().getRechargesList("pay", cb); },
              [](const RechargesListResp& r) {
                  // An error object stands where the array of types belongs. ok is false and the
                  // list empty, errcode and errmsg come from the body, and the log must show the
                  // array type error.
                  EXPECT_FALSE(r.ok);
                  EXPECT_TRUE(r.recharge_types.empty());
                  EXPECT_EQ(r.errcode, 500);
                  EXPECT_EQ(r.errmsg, "internal error");
              }),
          "GET", recharges,
          { { "pay_type", "pay" }, { "exchange_code_tag", "1" }, { "time_desc", "1" }, { "include_coupons", "1" },
            { "multi_recharge_types", "1" } },
          std::nullopt, errorAnswer(recharges, 500, 500, "internal error", ""),
          { "error|RechargesListResp::parseResp|", "type must be array" } },

        { "a package whose valid flag is a number makes the price list a failure",
          op<RechargesListResp>(
              [](auto cb) { CommonRequest().getRechargesList("pay", cb); },
              [](const RechargesListResp& r) {
                  // valid given as 1 in one nested package fails the whole list. Nothing is kept,
                  // not even the surrounding type rt-1.
                  EXPECT_FALSE(r.ok);
                  EXPECT_TRUE(r.recharge_types.empty());
              }),
          "GET", recharges,
          { { "pay_type", "pay" }, { "exchange_code_tag", "1" }, { "time_desc", "1" }, { "include_coupons", "1" },
            { "multi_recharge_types", "1" } },
          std::nullopt,
          jsonAnswer(recharges, json::array({ json { { "id", "rt-1" }, { "recharges", json::array({ json { { "valid", 1 } } }) } } })),
          { "error|RechargesListResp::parseResp|" } },
    });
}
