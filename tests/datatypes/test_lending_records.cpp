// Lending orders and records, device transfers, replacements and redeemed codes.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonDataType.h"
#include "LogCapture.h"
#include "RecordCases.h"

using nlohmann::json;

namespace {

// One sample of each record kind, with every key present except in the second transfer_detail
// entry, which has only device_id.
const char* const kHistoryText = R"({
  "orders": [{"id":"o1","order_no":"AC2025000001","create_time":1760000000,"accredit_count":3}],
  "order": {"id":"o1","order_no":"AC2025000001","create_time":1760000000,"accredit_count":3,
            "accredit_phone":"138****0000","accredited_phone":"139****1111",
            "start_time":1760000100,"end_time":1760600100},
  "records": [{"id":"r1","device_name":"phone 1","device_id":"d1","canceled":true,"left_time":3600,
               "create_time":1760000000,"end_time":1760600100,"cancel_time":1760300000}],
  "transfers": [{"from_user_id":"u1","to_user_id":"u2","to_phone":"139****1111","id":"t1",
                 "create_time":1760000000,"update_time":1760000500,
                 "transfer_detail":[{"mobile_type":"vip","device_id":"d1","name":"phone 1",
                                     "mobile_type_code":"V2","remain_time":86400},
                                    {"device_id":"d2"}]}],
  "replacements": [{"device_name":"phone 3","create_time":1760001000}],
  "exchanges": [{"code":"RDM-XXXX-1","device_name":"phone 4","days":30,"exchange_time":1760002000,
                 "exchange_type":"new_device"}]
})";

}

TEST(LendingRecords, ReadEveryMember)
{
    const json j = json::parse(kHistoryText);
    LogCapture log;

    // Lists convert element by element through each record type's from_json.
    const auto orders = j["orders"].get<std::vector<CommonDataType::AccreditOrderRecord>>();
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].id, "o1");
    EXPECT_EQ(orders[0].order_no, "AC2025000001");
    EXPECT_EQ(orders[0].create_time, 1760000000);
    EXPECT_EQ(orders[0].accredit_count, 3);

    const auto order = j["order"].get<CommonDataType::AccreditOrder>();
    EXPECT_EQ(order.id, "o1");
    EXPECT_EQ(order.order_no, "AC2025000001");
    EXPECT_EQ(order.create_time, 1760000000);
    EXPECT_EQ(order.accredit_count, 3);
    EXPECT_EQ(order.accredit_phone, "138****0000");
    EXPECT_EQ(order.accredited_phone, "139****1111");
    EXPECT_EQ(order.start_time, 1760000100);
    EXPECT_EQ(order.end_time, 1760600100);

    const auto records = j["records"].get<std::vector<CommonDataType::AccreditRecord>>();
    ASSERT_EQ(records.size(), 1u);
    const auto& r = records[0];
    EXPECT_EQ(r.id, "r1");
    EXPECT_EQ(r.device_name, "phone 1");
    EXPECT_EQ(r.device_id, "d1");
    EXPECT_TRUE(r.canceled);
    EXPECT_EQ(r.left_time, 3600);
    EXPECT_EQ(r.create_time, 1760000000);
    EXPECT_EQ(r.end_time, 1760600100);
    EXPECT_EQ(r.cancel_time, 1760300000);

    const auto replacements = j["replacements"].get<std::vector<CommonDataType::DeviceReplaceRecord>>();
    ASSERT_EQ(replacements.size(), 1u);
    EXPECT_EQ(replacements[0].device_name, "phone 3");
    EXPECT_EQ(replacements[0].create_time, 1760001000);

    const auto exchanges = j["exchanges"].get<std::vector<CommonDataType::ExchangeRecord>>();
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].code, "RDM-XXXX-1");
    EXPECT_EQ(exchanges[0].device_name, "phone 4");
    EXPECT_EQ(exchanges[0].days, 30);
    EXPECT_EQ(exchanges[0].exchange_time, 1760002000);
    EXPECT_EQ(exchanges[0].exchange_type, "new_device");
    // The first five kinds have every key present, so nothing may be logged before the transfers
    // are read.
    EXPECT_EQ(log.text(), "");

    const auto transfers = j["transfers"].get<std::vector<CommonDataType::DeviceTransferRecord>>();
    ASSERT_EQ(transfers.size(), 1u);
    const auto& t = transfers[0];
    EXPECT_EQ(t.from_user_id, "u1");
    EXPECT_EQ(t.to_user_id, "u2");
    EXPECT_EQ(t.to_phone, "139****1111");
    EXPECT_EQ(t.id, "t1");
    EXPECT_EQ(t.create_time, 1760000000);
    EXPECT_EQ(t.update_time, 1760000500);
    ASSERT_EQ(t.transfer_detail.size(), 2u);
    EXPECT_EQ(t.transfer_detail[0].mobile_type, "vip");
    EXPECT_EQ(t.transfer_detail[0].device_id, "d1");
    EXPECT_EQ(t.transfer_detail[0].name, "phone 1");
    EXPECT_EQ(t.transfer_detail[0].mobile_type_code, "V2");
    EXPECT_EQ(t.transfer_detail[0].remain_time, 86400);
    // The second device starts from the defaults.
    EXPECT_EQ(t.transfer_detail[1].device_id, "d2");
    EXPECT_EQ(t.transfer_detail[1].name, "");
    EXPECT_EQ(t.transfer_detail[1].remain_time, 0);
    // The second device's four absent keys, in the order its members are read.
    EXPECT_EQ(RecordCases::missingKeys(log, RecordCases::kCommonRead),
              (std::vector<std::string> { "mobile_type", "name", "mobile_type_code", "remain_time" }));
}

TEST(DeviceTransferRecord, DeviceListCases)
{
    using T = CommonDataType::DeviceTransferRecord;
    // Each case gives a name, the text, the expected count of missing keys, a check, and
    // optionally the start of the expected error. The first case lacks only transfer_detail; the
    // others give only transfer_detail, so the six other keys are missing and are logged even when
    // transfer_detail then throws, which shows they are read before it.
    RecordCases::run<T>({
        { "no device list: empty, one line", R"({"id":"t1","from_user_id":"u1","to_user_id":"u2",
            "to_phone":"p","create_time":1,"update_time":2})", 1,
          [](const T& t) {
              EXPECT_EQ(t.id, "t1");
              EXPECT_TRUE(t.transfer_detail.empty());
          } },
        { "object instead of a list throws", R"({"transfer_detail":{"device_id":"d1"}})", 6,
          [](const T& t) { EXPECT_TRUE(t.transfer_detail.empty()); }, "type must be array, but is object" },
        { "empty list", R"({"transfer_detail":[]})", 6, [](const T& t) { EXPECT_TRUE(t.transfer_detail.empty()); } },
    });
}

TEST(ExchangeRecord, DaysCases)
{
    using E = CommonDataType::ExchangeRecord;
    // "days" is read before exchange_time and exchange_type: the string "7" throws with no key
    // logged missing and days stays 0, while 7.9 truncates to 7 with the four other keys missing.
    RecordCases::run<E>({
        { "text days throw", R"({"code":"c","device_name":"n","days":"7"})", 0,
          [](const E& e) { EXPECT_EQ(e.days, 0); }, "type must be number, but is string" },
        { "floating days truncate", R"({"days":7.9})", 4, [](const E& e) { EXPECT_EQ(e.days, 7); } },
    });
}
