// Redeem-code requests against the stand-in.
#include <nlohmann/json.hpp>

#include "OpsTableB.h"

using nlohmann::json;

// Adds nothing to OpsTableB; the empty fixture only gives the redeem rows a test name of their
// own.
class RedeemOps : public OpsTableB {
};

// Every redeem case is one row of a single table run by runRows, so all rows share one fixture
// instance and one test server.
TEST_F(RedeemOps, RequestsAndAnswers)
{
    // Each path is used twice: as the request path a row expects, and as the route given to
    // errorAnswer or jsonAnswer when a row brings its own canned answer.
    const std::string newDevices = "/api/v2/doruvidivaz/exchange/new-devices";
    const std::string renewal = "/api/v2/doruvidivaz/exchange/postpone-devices";
    const std::string records = "/api/v2/doruvidivaz/exchange/records";

    // A row holds its name, the op that sends the request and checks the response, then the
    // expected method, path, query and JSON body, with std::nullopt meaning no body. An optional
    // canned answer and a list of text expected in the log may follow. Rows without an answer are
    // checked against the test server's default answer, which is where the messages and records
    // checked below come from.
    runRows({
        { "new devices: codes and regions, in order, unchanged",
          op<ExchangeNewDevicesResp>(
              [](auto cb) {
                  // The duplicate and the padded lower-case code go out exactly as given, as this
                  // row's expected body shows: codes and regions are neither trimmed, deduplicated
                  // nor reordered.
                  CommonRequest().exchangeNewDevices({ "RDM1-AAAA-BBBB", " rdm2 ", "RDM1-AAAA-BBBB" }, { "gd", "sh" }, cb);
              },
              [](const ExchangeNewDevicesResp& r) {
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.msg, "兑换成功，新设备正在创建");
                  EXPECT_TRUE(r.invalid_codes.empty());
              }),
          "POST", newDevices, {},
          json { { "codes", { "RDM1-AAAA-BBBB", " rdm2 ", "RDM1-AAAA-BBBB" } }, { "regions", { "gd", "sh" } } } },

        { "an empty code list is sent as an empty array",
          op<ExchangeNewDevicesResp>(
              [](auto cb) { CommonRequest().exchangeNewDevices({}, { "gd" }, cb); },
              [](const ExchangeNewDevicesResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", newDevices, {}, json { { "codes", json::array() }, { "regions", { "gd" } } } },

        { "a refused redeem reads the invalid codes from data and leaves msg empty",
          op<ExchangeNewDevicesResp>(
              [](auto cb) { CommonRequest().exchangeNewDevices({ "RDM1-AAAA-BBBB", "RDM0-USED" }, { "gd" }, cb); },
              [](const ExchangeNewDevicesResp& r) {
                  // errcode and errmsgcn come from the error answer's own fields, while
                  // invalid_codes is read from its data object; data carries no msg, so msg stays
                  // empty and the trace line names the missing key.
                  EXPECT_FALSE(r.ok);
                  EXPECT_EQ(r.errcode, 8001);
                  EXPECT_EQ(r.errmsgcn, "兑换码无效");
                  EXPECT_EQ(r.msg, "");
                  EXPECT_EQ(r.invalid_codes, std::vector<std::string>({ "RDM0-USED" }));
              }),
          "POST", newDevices, {}, json { { "codes", { "RDM1-AAAA-BBBB", "RDM0-USED" } }, { "regions", { "gd" } } },
          errorAnswer(newDevices, 400, 8001, "invalid code", "兑换码无效",
                      json { { "invalid_codes", { "RDM0-USED" } } }),
          { "trace|ExchangeNewDevicesResp::parseResp|key doesn't exist msg" } },

        { "a refused redeem without data keeps both members at their defaults",
          op<ExchangeNewDevicesResp>(
              [](auto cb) { CommonRequest().exchangeNewDevices({ "RDM0-USED" }, { "gd" }, cb); },
              [](const ExchangeNewDevicesResp& r) {
                  // This answer has errcode and a top-level msg but no data object. msg stays
                  // empty despite "not here", so msg is read only from data, and the parse logs an
                  // error line.
                  EXPECT_FALSE(r.ok);
                  EXPECT_EQ(r.errcode, 8002);
                  EXPECT_EQ(r.msg, "");
                  EXPECT_TRUE(r.invalid_codes.empty());
              }),
          "POST", newDevices, {}, json { { "codes", { "RDM0-USED" } }, { "regions", { "gd" } } },
          jsonAnswer(newDevices, json { { "errcode", 8002 }, { "msg", "not here" } }, 400),
          { "error|ExchangeNewDevicesResp::parseResp|" } },

        { "renewing one device is merged",
          op<ExchangeRenealDevicesResp>(
              [](auto cb) { CommonRequest().exchangeRenealDevices({ "RDM5-CCCC" }, { "dev-1002" }, "standard", true, cb); },
              [](const ExchangeRenealDevicesResp& r) {
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.msg, "兑换成功，设备时长已延长");
              }),
          "POST", renewal, {},
          json { { "codes", { "RDM5-CCCC" } }, { "device_ids", { "dev-1002" } }, { "mobile_type", "standard" },
                 { "merged", true } } },

        { "renewing three devices is not merged",
          op<ExchangeRenealDevicesResp>(
              [](auto cb) {
                  // merged false is still sent as a JSON boolean rather than left out, and codes
                  // and device ids keep their given order.
                  CommonRequest().exchangeRenealDevices({ "RDM5-CCCC", "RDM6-DDDD", "RDM7-EEEE" },
                                                        { "dev-1001", "dev-1002", "dev-1003" }, "pro", false, cb);
              },
              [](const ExchangeRenealDevicesResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", renewal, {},
          json { { "codes", { "RDM5-CCCC", "RDM6-DDDD", "RDM7-EEEE" } },
                 { "device_ids", { "dev-1001", "dev-1002", "dev-1003" } }, { "mobile_type", "pro" },
                 { "merged", false } } },

        { "a refused renewal marks the refused codes",
          op<ExchangeRenealDevicesResp>(
              [](auto cb) { CommonRequest().exchangeRenealDevices({ "RDM5-CCCC" }, { "dev-1002" }, "standard", true, cb); },
              [](const ExchangeRenealDevicesResp& r) {
                  // The answer's errmsgcn is empty and msg sits only inside data, yet r.msg
                  // carries it, so a refused renewal also takes msg and invalid_codes from data.
                  EXPECT_FALSE(r.ok);
                  EXPECT_EQ(r.msg, "部分兑换码无效");
                  EXPECT_EQ(r.invalid_codes, std::vector<std::string>({ "RDM5-CCCC" }));
              }),
          "POST", renewal, {},
          json { { "codes", { "RDM5-CCCC" } }, { "device_ids", { "dev-1002" } }, { "mobile_type", "standard" },
                 { "merged", true } },
          errorAnswer(renewal, 400, 8001, "invalid code", "",
                      json { { "msg", "部分兑换码无效" }, { "invalid_codes", { "RDM5-CCCC" } } }) },

        { "records page 2 of 20 as query text",
          op<ExchangeRecordsResp>(
              [](auto cb) { CommonRequest().exchangeRecords(2, 20, cb); },
              [](const ExchangeRecordsResp& r) {
                  // The integers 2 and 20 travel as the query strings "2" and "20" with no body;
                  // total and the three records come from the default answer.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.total, 3);
                  ASSERT_EQ(r.records.size(), 3u);
                  EXPECT_EQ(r.records[0].code, "RDM7-K2Q9-XW4P");
                  EXPECT_EQ(r.records[0].days, 30);
                  EXPECT_EQ(r.records[1].exchange_type, "new_device");
                  EXPECT_EQ(r.records[2].exchange_time, 1714521600);
              }),
          "GET", records, { { "page", "2" }, { "per_page", "20" } }, std::nullopt },

        { "records whose total is text stop before records and fail",
          op<ExchangeRecordsResp>(
              [](auto cb) { CommonRequest().exchangeRecords(1, 20, cb); },
              [](const ExchangeRecordsResp& r) {
                  // total arrives as the text "3", so reading it throws a type error that fails
                  // the whole response. records stays empty even though the answer holds one,
                  // because total is read first and the error ends the parse.
                  EXPECT_FALSE(r.ok);
                  EXPECT_EQ(r.total, 0);
                  EXPECT_TRUE(r.records.empty());
              }),
          "GET", records, { { "page", "1" }, { "per_page", "20" } }, std::nullopt,
          jsonAnswer(records, json { { "total", "3" }, { "records", json::array({ json { { "code", "X" } } }) } }),
          { "error|ExchangeRecordsResp::parseResp|", "type must be number" } },
    });
}
