// Recharge types and packages, order prices, payment QR codes and coupons.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonDataType.h"
#include "LogCapture.h"
#include "RecordCases.h"

using nlohmann::json;

namespace {

// One recharge type that sends all 11 of its keys, holding two packages: the first sends all 18
// package keys, the second only id, hours and original_price, so every read default shows up on
// that sparse package.
const char* const kPriceListText = R"([{
  "desc":"Standard phones","id":"rt1","pc_image":"https://s.example.test/rt1.png","name":"Standard",
  "mobile_type":"standard","rank":2,"create_time":1700000000,"update_time":1700000100,"valid":true,
  "pay_recharge_type_id":"prt1",
  "recharges":[
    {"days":30,"hours":0,"id":"p30","name":"30 days","original_price":59.9,"preferential_price":49.9,
     "preferential_prompt":"-10","preferential_type":"discount","invite_price":45,"rank":1,
     "recharge_type_id":"rt1","create_time":1700000000,"update_time":1700000200,"valid":true,
     "minimum_purchase":1,"stock":120,"product_type":"device","exchange_code_days":30},
    {"id":"p1","hours":6,"original_price":2}
  ]}])";

}

TEST(PurchaseRecords, PriceListReadsEveryMember)
{
    // The missing-key count checked at the end is taken from what this capture holds for the parse
    // below.
    LogCapture log;
    // Reading into a vector runs the RechargeType reader on each array element, and that reader
    // reads each element of recharges as a package.
    const auto types = json::parse(kPriceListText).get<std::vector<CommonDataType::RechargeType>>();
    ASSERT_EQ(types.size(), 1u);
    const auto& t = types[0];
    EXPECT_EQ(t.desc, "Standard phones");
    EXPECT_EQ(t.id, "rt1");
    EXPECT_EQ(t.pc_image, "https://s.example.test/rt1.png");
    EXPECT_EQ(t.name, "Standard");
    EXPECT_EQ(t.mobile_type, "standard");
    EXPECT_EQ(t.rank, 2);
    EXPECT_EQ(t.create_time, 1700000000u);
    EXPECT_EQ(t.update_time, 1700000100u);
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.pay_recharge_type_id, "prt1");
    ASSERT_EQ(t.recharges.size(), 2u);

    const auto& p = t.recharges[0];
    EXPECT_EQ(p.days, 30);
    EXPECT_EQ(p.hours, 0);
    EXPECT_EQ(p.id, "p30");
    EXPECT_EQ(p.name, "30 days");
    EXPECT_DOUBLE_EQ(p.original_price, 59.9);
    EXPECT_DOUBLE_EQ(p.preferential_price, 49.9);
    EXPECT_EQ(p.preferential_prompt, "-10");
    EXPECT_EQ(p.preferential_type, "discount");
    EXPECT_DOUBLE_EQ(p.invite_price, 45.0);
    EXPECT_EQ(p.rank, 1);
    EXPECT_EQ(p.recharge_type_id, "rt1");
    EXPECT_EQ(p.create_time, 1700000000u);
    EXPECT_EQ(p.update_time, 1700000200u);
    EXPECT_TRUE(p.valid);
    EXPECT_EQ(p.minimum_purchase, 1);
    EXPECT_EQ(p.stock, 120);
    EXPECT_EQ(p.product_type, "device");
    EXPECT_EQ(p.exchange_code_days, 30);

    // A sparse package starts from the defaults: no stock sent reads -1.
    const auto& sparse = t.recharges[1];
    EXPECT_EQ(sparse.id, "p1");
    EXPECT_EQ(sparse.hours, 6);
    EXPECT_DOUBLE_EQ(sparse.original_price, 2.0);
    // The defaults differ per member: an absent preferential_price reads 0.0 and an absent valid
    // reads false, while an absent stock reads -1.
    EXPECT_DOUBLE_EQ(sparse.preferential_price, 0.0);
    EXPECT_EQ(sparse.stock, -1);
    EXPECT_FALSE(sparse.valid);
    // 15 is the sparse package's 18 keys less the three it sends; the full package and the type
    // itself report none.
    EXPECT_EQ(RecordCases::missingKeys(log, RecordCases::kCommonRead).size(), 15u);
}

TEST(RechargeRecord, StockAndValidCases)
{
    using R = CommonDataType::Recharge;
    // Each case gives a label, the input text, the number of keys reported missing, an optional
    // check of the record and, where reading must throw, the exception text. A JSON null stock is
    // reported like an absent one, so it counts 18 where an absent stock counts 17. A throwing
    // case counts only the keys read before the bad one: valid is the 14th key, so 13 come first,
    // and original_price is the 5th, so 4. The valid case also checks that valid is still false
    // after the throw.
    RecordCases::run<R>({
        { "no stock keeps -1", R"({"id":"p"})", 17, [](const R& r) { EXPECT_EQ(r.stock, -1); } },
        { "stock 0 reads 0", R"({"stock":0})", 17, [](const R& r) { EXPECT_EQ(r.stock, 0); } },
        { "null stock keeps -1", R"({"stock":null})", 18, [](const R& r) { EXPECT_EQ(r.stock, -1); } },
        { "valid given as 1 throws", R"({"valid":1})", 13, [](const R& r) { EXPECT_FALSE(r.valid); },
          "type must be boolean, but is number" },
        { "price as text throws", R"({"original_price":"59.9"})", 4, nullptr, "type must be number, but is string" },
    });
}

TEST(UserOrderDiscountRecord, ReadsEveryMemberAndKeepsMinusOneForMissingPrices)
{
    using D = CommonDataType::UserOrderDiscount;
    // UserOrderDiscount reads 8 keys, so sending only hint or only price reports the other 7. All
    // four prices stay -1 when absent, so -1 marks a price that was not sent, while an explicit 0
    // reads as 0.
    RecordCases::run<D>({
        { "full", R"({"hint":"h","origin_price":100,"price":79.5,"unit_price":26.5,"preferential_type":"coupon",
                     "prompt":"save 20.5","reduce_price":20.5,"has_preferential":true})", 0,
          [](const D& d) {
              EXPECT_EQ(d.hint, "h");
              EXPECT_DOUBLE_EQ(d.origin_price, 100.0);
              EXPECT_DOUBLE_EQ(d.price, 79.5);
              EXPECT_DOUBLE_EQ(d.unit_price, 26.5);
              EXPECT_EQ(d.preferential_type, "coupon");
              EXPECT_EQ(d.prompt, "save 20.5");
              EXPECT_DOUBLE_EQ(d.reduce_price, 20.5);
              EXPECT_TRUE(d.has_preferential);
          } },
        { "no price keeps -1", R"({"hint":"h"})", 7, [](const D& d) {
              EXPECT_DOUBLE_EQ(d.price, -1.0);
              EXPECT_DOUBLE_EQ(d.origin_price, -1.0);
              EXPECT_DOUBLE_EQ(d.unit_price, -1.0);
              EXPECT_DOUBLE_EQ(d.reduce_price, -1.0);
          } },
        { "price 0 reads 0", R"({"price":0})", 7, [](const D& d) { EXPECT_DOUBLE_EQ(d.price, 0.0); } },
    });
}

TEST(QrcodeInfoRecord, RemainCases)
{
    using Q = CommonDataType::QrcodeInfo;
    // QrcodeInfo reads 5 keys. When data is absent or null, only data itself is reported. When
    // data is an empty object, the inner remain is reported instead. Either way the count is 1 and
    // remain stays -1.
    RecordCases::run<Q>({
        { "full", R"({"id":"q1","expires":1760000900,"time_left":900,"qrcode":"weixin://wxpay/x?pr=abc",
                     "data":{"remain":2}})", 0,
          [](const Q& q) {
              EXPECT_EQ(q.id, "q1");
              EXPECT_EQ(q.expires, 1760000900);
              EXPECT_EQ(q.time_left, 900);
              EXPECT_EQ(q.qrcode, "weixin://wxpay/x?pr=abc");
              EXPECT_EQ(q.data.remain, 2);
          } },
        { "no data keeps -1", R"({"id":"q1","expires":1,"time_left":2,"qrcode":"c"})", 1,
          [](const Q& q) { EXPECT_EQ(q.data.remain, -1); } },
        { "null data keeps -1", R"({"id":"q1","expires":1,"time_left":2,"qrcode":"c","data":null})", 1,
          [](const Q& q) { EXPECT_EQ(q.data.remain, -1); } },
        { "data without remain keeps -1", R"({"id":"q1","expires":1,"time_left":2,"qrcode":"c","data":{}})", 1,
          [](const Q& q) { EXPECT_EQ(q.data.remain, -1); } },
    });
}

TEST(CouponRecords, ReadEveryMember)
{
    LogCapture log;
    // CouponRemind holds two lists, and each element of new_coupons and expiring_coupons is read
    // with the Coupon reader.
    const auto remind = json::parse(R"({
      "new_coupons":[{"enable":true,"expire_time":1761000000,"hint":"new","name":"10 off","price":100,
                      "reduce_price":10,"preferential_type":"full_reduce","value":"10"}],
      "expiring_coupons":[{"enable":false,"expire_time":1760500000,"hint":"soon","name":"5 off","price":50,
                           "reduce_price":5,"preferential_type":"full_reduce","value":"5"}]})")
                            .get<CommonDataType::CouponRemind>();
    ASSERT_EQ(remind.new_coupons.size(), 1u);
    const auto& c = remind.new_coupons[0];
    EXPECT_TRUE(c.enable);
    EXPECT_EQ(c.expire_time, 1761000000u);
    EXPECT_EQ(c.hint, "new");
    EXPECT_EQ(c.name, "10 off");
    EXPECT_DOUBLE_EQ(c.price, 100.0);
    EXPECT_DOUBLE_EQ(c.reduce_price, 10.0);
    EXPECT_EQ(c.preferential_type, "full_reduce");
    EXPECT_EQ(c.value, "10");
    ASSERT_EQ(remind.expiring_coupons.size(), 1u);
    EXPECT_FALSE(remind.expiring_coupons[0].enable);
    EXPECT_EQ(remind.expiring_coupons[0].name, "5 off");

    // MyCoupons holds two nested single offers, first_purchase and group_purchase, next to a
    // coupon list. The first-purchase offer sends no enable key.
    const auto mine = json::parse(R"({
      "first_purchase":{"hint":"first","name":"First order","preferential_type":"first","price":9.9,
                        "reduce_price":50},
      "group_purchase":{"enable":true,"hint":"group","name":"Five or more","preferential_type":"group",
                        "price":0.88,"reduce_price":12},
      "coupons":[{"enable":true,"expire_time":1761000000,"hint":"","name":"c","price":20,
                  "reduce_price":2,"preferential_type":"full_reduce","value":"2"}]})")
                          .get<CommonDataType::MyCoupons>();
    EXPECT_EQ(mine.first_purchase.hint, "first");
    EXPECT_EQ(mine.first_purchase.name, "First order");
    EXPECT_EQ(mine.first_purchase.preferential_type, "first");
    EXPECT_DOUBLE_EQ(mine.first_purchase.price, 9.9);
    EXPECT_DOUBLE_EQ(mine.first_purchase.reduce_price, 50.0);
    EXPECT_TRUE(mine.group_purchase.enable);
    EXPECT_EQ(mine.group_purchase.hint, "group");
    EXPECT_EQ(mine.group_purchase.name, "Five or more");
    EXPECT_EQ(mine.group_purchase.preferential_type, "group");
    EXPECT_DOUBLE_EQ(mine.group_purchase.price, 0.88);
    EXPECT_DOUBLE_EQ(mine.group_purchase.reduce_price, 12.0);
    ASSERT_EQ(mine.coupons.size(), 1u);
    EXPECT_EQ(mine.coupons[0].value, "2");
    // The log stays empty, which covers the first-purchase offer too: its reader has no enable key
    // to report, unlike GroupPurchase.
    EXPECT_EQ(log.text(), "");
}

TEST(CouponRecords, MissingPricesKeepMinusOne)
{
    // Coupon reads 8 keys; sending name and enable leaves 6 reported, and both prices fall back to
    // -1.
    RecordCases::run<CommonDataType::Coupon>({
        { "coupon without prices", R"({"name":"c","enable":true})", 6, [](const CommonDataType::Coupon& c) {
              EXPECT_DOUBLE_EQ(c.price, -1.0);
              EXPECT_DOUBLE_EQ(c.reduce_price, -1.0);
              EXPECT_TRUE(c.enable);
          } },
    });
    // 2 + 7: the absent first_purchase and group_purchase are each reported once as whole keys,
    // and their members are not read. The one coupon, sending only name, reports its other 7 keys.
    RecordCases::run<CommonDataType::MyCoupons>({
        { "overview without offers", R"({"coupons":[{"name":"c"}]})", 2 + 7,
          [](const CommonDataType::MyCoupons& m) {
              EXPECT_DOUBLE_EQ(m.first_purchase.price, -1.0);
              EXPECT_DOUBLE_EQ(m.first_purchase.reduce_price, -1.0);
              EXPECT_FALSE(m.group_purchase.enable);
              EXPECT_DOUBLE_EQ(m.group_purchase.price, -1.0);
              EXPECT_DOUBLE_EQ(m.group_purchase.reduce_price, -1.0);
              ASSERT_EQ(m.coupons.size(), 1u);
              EXPECT_DOUBLE_EQ(m.coupons[0].price, -1.0) << "list elements start from the defaults";
          } },
    });
}
