// Device transfer and replacement requests against the stand-in.
#include <nlohmann/json.hpp>

#include "OpsTableB.h"

using nlohmann::json;

// TransferOps adds nothing to OpsTableB; it exists so that these rows run under a fixture name of
// their own, which TEST_F needs.
class TransferOps : public OpsTableB {
};

// All rows run in this one test. Each row gives a title, the call with its checks on the parsed
// reply, and then what the request must look like: method, path, query pairs, and the JSON body
// (std::nullopt when there is none). Some rows also give their own answer and a list of log text
// that the row expects.
TEST_F(TransferOps, RequestsAndAnswers)
{
    // This is the template with {page} and {page_size}, handed to jsonAnswer and errorAnswer. The
    // expected request paths below carry the filled-in values instead, such as "/2/20".
    const std::string records = "/api/v2/doruvidivaz/device_transfer_record_list/{page}/{page_size}";
    // Replacement history keeps one fixed path and sends its paging as query pairs. Transfer
    // history instead puts paging into the path, as records does.
    const std::string replaceList = "/api/v2/doruvidivaz/device_replace_list";
    const std::string replace = "/api/v2/doruvidivaz/device_replace";

    runRows({
        { "transfer check carries the receiver and the devices in order",
          op<DeviceTransferCheckResp>(
              [](auto cb) { CommonRequest().deviceTransferCheck("13900000011", { "dev-1002", "dev-1001" }, cb); },
              [](const DeviceTransferCheckResp& r) {
                  // The body below keeps the device ids in the order they were passed (dev-1002
                  // before dev-1001), not sorted.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.errcode, 0);
              }),
          "POST", "/api/v2/doruvidivaz/device_transfer_check", {},
          json { { "to_phone", "13900000011" }, { "device_ids", { "dev-1002", "dev-1001" } } } },

        { "transfer adds the SMS code",
          op<DeviceTransferResp>(
              [](auto cb) { CommonRequest().deviceTransfer("13900000011", { "dev-1004" }, "864209", cb); },
              [](const DeviceTransferResp& r) {
                  // The SMS code travels as a third body field, "captcha", beside to_phone and
                  // device_ids.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.errmsg, "OK");
              }),
          "POST", "/api/v2/doruvidivaz/device_transfer", {},
          json { { "to_phone", "13900000011" }, { "device_ids", { "dev-1004" } }, { "captcha", "864209" } } },

        { "transfer history puts page and size into the path and reads the bare array",
          op<DeviceTransferRecordsResp>(
              [](auto cb) { CommonRequest().deviceTransferRecords(2, 20, cb); },
              [](const DeviceTransferRecordsResp& r) {
                  // The reply for this path is a bare JSON array of records, not an object
                  // wrapping them.
                  EXPECT_TRUE(r.ok);
                  ASSERT_EQ(r.records.size(), 2u);
                  EXPECT_EQ(r.records[0].id, "tr-5002");
                  EXPECT_EQ(r.records[0].to_phone, "13900000011");
                  // transfer_detail is a nested list inside each record; the second entry's
                  // remain_time is checked as a plain integer.
                  ASSERT_EQ(r.records[0].transfer_detail.size(), 2u);
                  EXPECT_EQ(r.records[0].transfer_detail[1].device_id, "dev-0992");
                  EXPECT_EQ(r.records[0].transfer_detail[1].remain_time, 864000);
                  EXPECT_EQ(r.records[1].create_time, 1715241600);
              }),
          "GET", "/api/v2/doruvidivaz/device_transfer_record_list/2/20", {}, std::nullopt },

        { "transfer history answered with an error object: empty list, error fields, logged type error",
          op<DeviceTransferRecordsResp>(
              [](auto cb) { CommonRequest().deviceTransferRecords(1, 20, cb); },
              [](const DeviceTransferRecordsResp& r) {
                  // The error object stands where an array is expected. parseResp logs "type must
                  // be array", so records stays empty, but errcode 4003 and errmsgcn are still
                  // read from the object.
                  EXPECT_FALSE(r.ok);
                  EXPECT_TRUE(r.records.empty());
                  EXPECT_EQ(r.errcode, 4003);
                  EXPECT_EQ(r.errmsgcn, "页码错误");
              }),
          "GET", "/api/v2/doruvidivaz/device_transfer_record_list/1/20", {}, std::nullopt,
          errorAnswer(records, 400, 4003, "bad page", "页码错误"),
          { "error|DeviceTransferRecordsResp::parseResp|", "type must be array" } },

        { "a successful transfer history that is not an array is a failure",
          op<DeviceTransferRecordsResp>(
              [](auto cb) { CommonRequest().deviceTransferRecords(1, 20, cb); },
              [](const DeviceTransferRecordsResp& r) {
                  // A reply that is an object holding "records", rather than the array itself, is
                  // not accepted: ok becomes false and an error is logged.
                  EXPECT_FALSE(r.ok);
                  EXPECT_TRUE(r.records.empty());
              }),
          "GET", "/api/v2/doruvidivaz/device_transfer_record_list/1/20", {}, std::nullopt,
          jsonAnswer(records, json { { "records", json::array() } }),
          { "error|DeviceTransferRecordsResp::parseResp|" } },

        { "a transfer whose time is text makes the whole history a failure, not a partial list",
          op<DeviceTransferRecordsResp>(
              [](auto cb) { CommonRequest().deviceTransferRecords(1, 20, cb); },
              [](const DeviceTransferRecordsResp& r) {
                  // The first element parses, but the second's create_time is the text
                  // "yesterday". The whole parse then fails, so records ends up empty instead of
                  // holding one entry.
                  EXPECT_FALSE(r.ok);
                  EXPECT_TRUE(r.records.empty());
              }),
          "GET", "/api/v2/doruvidivaz/device_transfer_record_list/1/20", {}, std::nullopt,
          jsonAnswer(records, json::array({ json { { "id", "tr-1" } }, json { { "create_time", "yesterday" } } })),
          { "error|DeviceTransferRecordsResp::parseResp|" } },

        { "replacement without keeping data sends the JSON literal false",
          op<DeviceReplaceResp>(
              [](auto cb) { CommonRequest().deviceReplace({ "dev-1003" }, false, cb); },
              [](const DeviceReplaceResp& r) {
                  // keep_data false must reach the body as the JSON literal false, not as 0 or as
                  // text.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.msg, "更换已提交，新设备将在几分钟内就绪");
              }),
          "POST", replace, {}, json { { "device_ids", { "dev-1003" } }, { "keep_data", false } } },

        { "replacement keeping data, two devices in one request",
          op<DeviceReplaceResp>(
              [](auto cb) { CommonRequest().deviceReplace({ "dev-1003", "dev-1001" }, true, cb); },
              [](const DeviceReplaceResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", replace, {}, json { { "device_ids", { "dev-1003", "dev-1001" } }, { "keep_data", true } } },

        { "replacement answer without msg leaves it empty",
          op<DeviceReplaceResp>(
              [](auto cb) { CommonRequest().deviceReplace({ "dev-1003" }, true, cb); },
              [](const DeviceReplaceResp& r) {
                  // The reply is an empty object. The missing msg is only traced, not logged as an
                  // error, so ok stays true while msg is empty and errcode and errmsg keep -1 and
                  // "Request Error".
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.msg, "");
                  EXPECT_EQ(r.errcode, -1);
                  EXPECT_EQ(r.errmsg, "Request Error");
              }),
          "POST", replace, {}, json { { "device_ids", { "dev-1003" } }, { "keep_data", true } },
          jsonAnswer(replace, json::object()),
          { "trace|DeviceReplaceResp::parseResp|key doesn't exist msg" } },

        { "refused replacement reads msg from data",
          op<DeviceReplaceResp>(
              [](auto cb) { CommonRequest().deviceReplace({ "dev-1003" }, true, cb); },
              [](const DeviceReplaceResp& r) {
                  // errorAnswer is given status 409, code 3001, and an extra data object. msg
                  // comes from that data object, not from errmsg "busy".
                  EXPECT_FALSE(r.ok);
                  EXPECT_EQ(r.errcode, 3001);
                  EXPECT_EQ(r.msg, "设备正在更换中");
              }),
          "POST", replace, {}, json { { "device_ids", { "dev-1003" } }, { "keep_data", true } },
          errorAnswer(replace, 409, 3001, "busy", "", json { { "msg", "设备正在更换中" } }) },

        { "replacement history sends page and page_size as query text",
          op<DeviceReplaceRecordsResp>(
              [](auto cb) { CommonRequest().deviceReplaceRecords(1, 20, cb); },
              [](const DeviceReplaceRecordsResp& r) {
                  // page and page_size go as query text ("1", "20"); total and the records come
                  // from the default reply for replaceList.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.total, 2);
                  ASSERT_EQ(r.records.size(), 2u);
                  EXPECT_EQ(r.records[0].device_name, "云手机-03");
                  EXPECT_EQ(r.records[1].create_time, 1716192000);
              }),
          "GET", replaceList, { { "page", "1" }, { "page_size", "20" } }, std::nullopt },

        { "replacement history without total keeps 0 and still reads records",
          op<DeviceReplaceRecordsResp>(
              [](auto cb) { CommonRequest().deviceReplaceRecords(3, 20, cb); },
              [](const DeviceReplaceRecordsResp& r) {
                  // The reply has records but no total. The missing key is only traced, total
                  // stays 0, and the single record is still read.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.total, 0);
                  ASSERT_EQ(r.records.size(), 1u);
                  EXPECT_EQ(r.records[0].device_name, "云手机-02");
              }),
          "GET", replaceList, { { "page", "3" }, { "page_size", "20" } }, std::nullopt,
          jsonAnswer(replaceList, json { { "records", json::array({ json { { "device_name", "云手机-02" } } }) } }),
          { "trace|DeviceReplaceRecordsResp::parseResp|key doesn't exist total" } },

        { "failed replacement history without data keeps the defaults and logs one error",
          op<DeviceReplaceRecordsResp>(
              [](auto cb) { CommonRequest().deviceReplaceRecords(1, 20, cb); },
              [](const DeviceReplaceRecordsResp& r) {
                  // Status 500 and no data object: the top-level "total": 9 is not read, so total
                  // stays 0. errmsgcn is absent from the reply, so its expected text is one the
                  // client supplies.
                  EXPECT_FALSE(r.ok);
                  EXPECT_EQ(r.errcode, 5000);
                  EXPECT_EQ(r.errmsgcn, "请求失败");
                  EXPECT_EQ(r.total, 0);
                  EXPECT_TRUE(r.records.empty());
              }),
          "GET", replaceList, { { "page", "1" }, { "page_size", "20" } }, std::nullopt,
          jsonAnswer(replaceList, json { { "errcode", 5000 }, { "errmsg", "internal" }, { "total", 9 } }, 500),
          { "error|DeviceReplaceRecordsResp::parseResp|" } },

        { "a successful replacement history whose total is text is a failure",
          op<DeviceReplaceRecordsResp>(
              [](auto cb) { CommonRequest().deviceReplaceRecords(1, 20, cb); },
              [](const DeviceReplaceRecordsResp& r) {
                  // total given as the text "two" fails the whole reply with a logged error, even
                  // though records is a well-formed empty array.
                  EXPECT_FALSE(r.ok);
                  EXPECT_TRUE(r.records.empty());
              }),
          "GET", replaceList, { { "page", "1" }, { "page_size", "20" } }, std::nullopt,
          jsonAnswer(replaceList, json { { "total", "two" }, { "records", json::array() } }),
          { "error|DeviceReplaceRecordsResp::parseResp|" } },
    });
}
