// Device lending operations against the local stand-in.
#include <gtest/gtest.h>

#include "OpsTableA.h"

using namespace OpsTable;

namespace {

// kTwo feeds the client calls and kTwoIds is the same pair as a JSON array for the expected
// bodies. The two must stay in step, or every body comparison that uses them fails.
const std::vector<std::string> kTwo = { "dev-1001", "dev-1002" };
const Json kTwoIds = { "dev-1001", "dev-1002" };

// Every accredit row makes the same call: phone 13900000011, captcha 246810, 24 hours and both
// devices. The rows differ only in the answer and in the check passed in.
Send accredit(std::function<void(const DeviceAccreditResp&)> check)
{
    return op<DeviceAccreditResp>(
        [](auto cb) { CommonRequest().deviceAccredit("13900000011", "246810", 24, kTwo, cb); }, std::move(check));
}

// page and perPage are captured by value so the lambda still holds them after this helper returns.
// The check is fixed, so the 1/20 row and the 0/0 row both expect the same two-order answer.
Send accreditOrders(int page, int perPage)
{
    return op<DeviceAccreditOrderRecordsResp>(
        [=](auto cb) { CommonRequest().deviceAccreditOrderRecords(page, perPage, cb); },
        [](const DeviceAccreditOrderRecordsResp& r) {
            // The paging arguments change only the query, not which answer the check expects.
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.total, 2);
            ASSERT_EQ(r.list.size(), 2u);
            EXPECT_EQ(r.list[0].order_no, "AC-20240612-0002");
            EXPECT_EQ(r.list[1].accredit_count, 2);
        });
}

// orderNo is copied into the lambda as well. The check assumes the default answer, one device of
// order AC-20240612-0002, whichever order number was asked for, including an empty one.
Send accreditRecords(int page, int perPage, std::string orderNo)
{
    return op<DeviceAccreditRecordsResp>(
        [=](auto cb) { CommonRequest().deviceAccreditRecords(page, perPage, orderNo, cb); },
        [](const DeviceAccreditRecordsResp& r) {
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.accredit_order.order_no, "AC-20240612-0002");
            EXPECT_EQ(r.accredit_order.accredited_phone, "13900000011");
            EXPECT_EQ(r.total, 1);
            // ASSERT guards the indexing of list[0] so that an empty list stops the row.
            ASSERT_EQ(r.list.size(), 1u);
            EXPECT_EQ(r.list[0].device_id, "dev-1001");
            EXPECT_EQ(r.list[0].left_time, 43200);
        });
}

}

// Adds nothing to OpsTableTest; it only gives TEST_F a group name for the lending rows.
class LendingOps : public OpsTableTest { };

TEST_F(LendingOps, RequestsAndAnswers)
{
    // Rows with kNoBody expect a request without a body. GET rows carry page and per_page in the
    // query as strings, so page 1 is expected as "1".
    const std::vector<Row> rows = {
        { "deviceAccreditPrecheck sends hours as a number",
          op<DeviceAccreditPrecheckResp>(
              [](auto cb) { CommonRequest().deviceAccreditPrecheck("13900000011", 24, kTwo, cb); },
              [](const DeviceAccreditPrecheckResp& r) {
                  // hours 24 must reach the body as a JSON number, not as "24". The precheck body
                  // carries phone, hours and device_ids and no captcha.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.errcode, 0);
              }),
          "POST", "/api/v2/doruvidivaz/accredit/pre_check", {},
          Json { { "phone", "13900000011" }, { "hours", 24 }, { "device_ids", kTwoIds } } },
        { "deviceAccredit",
          accredit([](const DeviceAccreditResp& r) {
              EXPECT_TRUE(r.ok);
              EXPECT_EQ(r.success_num, 2);
              EXPECT_EQ(r.failed_num, 0);
          }),
          "POST", "/api/v2/doruvidivaz/accredit/create", {},
          Json { { "phone", "13900000011" }, { "captcha", "246810" }, { "hours", 24 }, { "device_ids", kTwoIds } } },
        { "a lending answer without failed_num keeps 0 for it",
          accredit([](const DeviceAccreditResp& r) {
              // The answer holds only success_num, so failed_num is never found and keeps its
              // default of 0 while ok stays true.
              EXPECT_TRUE(r.ok);
              EXPECT_EQ(r.success_num, 1);
              EXPECT_EQ(r.failed_num, 0);
          }),
          "POST", "/api/v2/doruvidivaz/accredit/create", {},
          Json { { "phone", "13900000011" }, { "captcha", "246810" }, { "hours", 24 }, { "device_ids", kTwoIds } },
          answer("POST", "/api/v2/doruvidivaz/accredit/create", { { "success_num", 1 } }) },
        { "a refused lending reads its counts from data",
          accredit([](const DeviceAccreditResp& r) {
              // answer() gives HTTP status 400 and errcode 4003. The counts are read from the
              // nested data object, so success_num and failed_num are 1 each although ok is false.
              EXPECT_FALSE(r.ok);
              EXPECT_EQ(r.errcode, 4003);
              EXPECT_EQ(r.errmsgcn, "部分设备不可授权");
              EXPECT_EQ(r.success_num, 1);
              EXPECT_EQ(r.failed_num, 1);
          }),
          "POST", "/api/v2/doruvidivaz/accredit/create", {},
          Json { { "phone", "13900000011" }, { "captcha", "246810" }, { "hours", 24 }, { "device_ids", kTwoIds } },
          answer("POST", "/api/v2/doruvidivaz/accredit/create",
                 { { "errcode", 4003 },
                   { "errmsg", "partly refused" },
                   { "errmsgcn", "部分设备不可授权" },
                   { "data", { { "success_num", 1 }, { "failed_num", 1 } } } },
                 400) },
        { "cancelDeviceAccredit",
          op<CancelDeviceAccreditResp>([](auto cb) { CommonRequest().cancelDeviceAccredit("ar-9001", cb); },
                                       [](const CancelDeviceAccreditResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", "/api/v2/doruvidivaz/accredit/cancel", {}, Json { { "accredit_record_id", "ar-9001" } } },
        { "deviceAccreditOrderRecords", accreditOrders(1, 20), "GET", "/api/v2/doruvidivaz/accredit/list",
          { { "page", "1" }, { "per_page", "20" } }, kNoBody },
        { "page 0 and page size 0 are sent like any value", accreditOrders(0, 0), "GET",
          "/api/v2/doruvidivaz/accredit/list", { { "page", "0" }, { "per_page", "0" } }, kNoBody },
        { "deviceAccreditRecords", accreditRecords(0, 50, "AC-20240612-0002"), "GET",
          "/api/v2/doruvidivaz/accredit/record_list",
          { { "page", "0" }, { "per_page", "50" }, { "order_no", "AC-20240612-0002" } }, kNoBody },
        { "deviceAccreditRecords with an empty order number still sends the key", accreditRecords(1, 20, ""), "GET",
          "/api/v2/doruvidivaz/accredit/record_list", { { "page", "1" }, { "per_page", "20" }, { "order_no", "" } },
          kNoBody },
        { "a device list without accredit_order keeps the order's defaults",
          op<DeviceAccreditRecordsResp>([](auto cb) { CommonRequest().deviceAccreditRecords(1, 20, "AC-1", cb); },
                                        [](const DeviceAccreditRecordsResp& r) {
                                            // The answer has list and total but no accredit_order.
                                            // id stays empty and end_time stays 0, while the
                                            // single list entry and total 7 still parse.
                                            EXPECT_TRUE(r.ok);
                                            EXPECT_EQ(r.accredit_order.id, "");
                                            EXPECT_EQ(r.accredit_order.end_time, 0);
                                            ASSERT_EQ(r.list.size(), 1u);
                                            EXPECT_EQ(r.list[0].id, "ar-1");
                                            EXPECT_EQ(r.total, 7);
                                        }),
          "GET", "/api/v2/doruvidivaz/accredit/record_list",
          { { "page", "1" }, { "per_page", "20" }, { "order_no", "AC-1" } }, kNoBody,
          answer("GET", "/api/v2/doruvidivaz/accredit/record_list",
                 { { "list", { { { "id", "ar-1" } } } }, { "total", 7 } }) },
        { "deviceAccreditedOrderRecords",
          op<DeviceAccreditedOrderRecordsResp>(
              [](auto cb) { CommonRequest().deviceAccreditedOrderRecords(2, 20, cb); },
              [](const DeviceAccreditedOrderRecordsResp& r) {
                  // The borrowing side uses the accredited routes, and page 2 is expected in the
                  // query as the string "2".
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.total, 1);
                  ASSERT_EQ(r.list.size(), 1u);
                  EXPECT_EQ(r.list[0].id, "ao-4105");
              }),
          "GET", "/api/v2/doruvidivaz/accredited/list", { { "page", "2" }, { "per_page", "20" } }, kNoBody },
        { "deviceAccreditedRecords",
          op<DeviceAccreditedRecordsResp>(
              [](auto cb) { CommonRequest().deviceAccreditedRecords(1, 20, "AC-20240610-0105", cb); },
              [](const DeviceAccreditedRecordsResp& r) {
                  EXPECT_TRUE(r.ok);
                  // On this side the lender field is named accredit_phone, not accredited_phone as
                  // in the lending records above.
                  EXPECT_EQ(r.accredit_order.accredit_phone, "13700000022");
                  ASSERT_EQ(r.list.size(), 1u);
                  EXPECT_EQ(r.list[0].device_id, "dev-1006");
              }),
          "GET", "/api/v2/doruvidivaz/accredited/record_list",
          { { "page", "1" }, { "per_page", "20" }, { "order_no", "AC-20240610-0105" } }, kNoBody },
    };
    runRows(rows);
}
