// Device list, details and action operations against the local stand-in.
#include <gtest/gtest.h>

#include "OpsTableA.h"

using namespace OpsTable;

namespace {

// Builds a getDeviceList run. All three list rows share this check, so they differ only in the
// query the server decoded. In those rows, page_tag is sent as text, the bool as true or false,
// and empty mobileType or groupId leave their keys out.
Send deviceList(std::string mobileType, std::string groupId, int pageTag, bool filterAccredit)
{
    return op<GetDeviceListResp>(
        [=](auto cb) { CommonRequest().getDeviceList(mobileType, groupId, pageTag, filterAccredit, cb); },
        [](const GetDeviceListResp& r) {
            EXPECT_TRUE(r.ok);
            // total is checked apart from the vector size. Both are 6 with the default answer.
            EXPECT_EQ(r.total, 6);
            ASSERT_EQ(r.devices.size(), 6u);
            EXPECT_EQ(r.devices[0].id, "dev-1001");
            EXPECT_EQ(r.devices[0].group_id, "grp-1");
            // Reads into the nested ip_agent object of the first device.
            EXPECT_EQ(r.devices[0].ip_agent.ip, "203.0.113.25");
            EXPECT_EQ(r.devices[5].id, "dev-1006");
            // The last of the six devices is the one expected to be flagged accredited.
            EXPECT_TRUE(r.devices[5].is_accredited_device);
        });
}

// Every batch action answers a DeviceOpResp.
template <class Fire>
Send action(Fire fire)
{
    // Each action row accepts only ok with errcode 0. What a row really tests is the method, path
    // and body it expects.
    return op<DeviceOpResp>(fire, [](const DeviceOpResp& r) {
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.errcode, 0);
    });
}

// Both model-info rows expect the same parsed model. They differ only in the refresh query value,
// which is sent as the text false or true.
Send modelInfo(bool refresh)
{
    return op<GetDeviceModelInfoResp>([=](auto cb) { CommonRequest().getDeviceModelInfo("dev-1001", refresh, cb); },
                                      [](const GetDeviceModelInfoResp& r) {
                                          EXPECT_TRUE(r.ok);
                                          EXPECT_EQ(r.body.model_id, 1207);
                                          EXPECT_EQ(r.body.brand, "Xiaomi");
                                      });
}

// kTwo is the argument form and kTwoIds the matching JSON array expected in bodies, so the two
// must list the same ids in the same order.
const std::vector<std::string> kTwo = { "dev-1001", "dev-1002" };
const Json kTwoIds = { "dev-1001", "dev-1002" };

}

// An empty subclass of OpsTableTest, giving TEST_F its fixture.
class DeviceOps : public OpsTableTest { };

TEST_F(DeviceOps, RequestsAndAnswers)
{
    // Paths in rows are compared decoded. The row with a space in the id expects the server to see
    // dev 1001, while its log check requires the encoded dev%201001.
    const std::vector<Row> rows = {
        { "getDeviceList as the device model asks it sends only the two fixed keys", deviceList("", "", 6, false),
          "GET", "/api/v2/doruvidivaz/devices", { { "page_tag", "6" }, { "filter_device_accredit", "false" } },
          kNoBody },
        { "getDeviceList of the lent-to-me group", deviceList("", "accredit_group", 6, false), "GET",
          "/api/v2/doruvidivaz/devices",
          { { "group_id", "accredit_group" }, { "page_tag", "6" }, { "filter_device_accredit", "false" } }, kNoBody },
        { "getDeviceList with every filter and a negative page tag", deviceList("pro", "grp-2", -1, true), "GET",
          "/api/v2/doruvidivaz/devices",
          { { "mobile_type", "pro" },
            { "group_id", "grp-2" },
            { "page_tag", "-1" },
            { "filter_device_accredit", "true" } },
          kNoBody },
        { "deviceDetails",
          op<DeviceDetailsResp>([](auto cb) { CommonRequest().deviceDetails("dev-1001", cb); },
                                [](const DeviceDetailsResp& r) {
                                    EXPECT_TRUE(r.ok);
                                    EXPECT_EQ(r.body.id, "dev-1001");
                                    // The gateway URL from the default answer must come through
                                    // exactly as sent.
                                    EXPECT_EQ(r.body.gateway_url, "wss://127.0.0.1/gateway/cn-east");
                                    // expire_time is compared as a plain integer.
                                    EXPECT_EQ(r.body.expire_time, 1720000000);
                                    EXPECT_TRUE(r.body.ip_agent.enabled);
                                }),
          "GET", "/api/v2/doruvidivaz/devices/dev-1001", {}, kNoBody },
        { "device details are read from the top level, never from a data wrapper",
          op<DeviceDetailsResp>([](auto cb) { CommonRequest().deviceDetails("dev-1002", cb); },
                                [](const DeviceDetailsResp& r) {
                                    // The scripted answer puts id and container inside data. The
                                    // check expects both to stay empty, with only the top-level
                                    // region read.
                                    EXPECT_TRUE(r.ok);
                                    EXPECT_EQ(r.body.id, "");
                                    EXPECT_EQ(r.body.region, "cn-south");
                                    EXPECT_EQ(r.body.container, "");
                                }),
          "GET", "/api/v2/doruvidivaz/devices/dev-1002", {}, kNoBody,
          answer("GET", "/api/v2/doruvidivaz/devices/{device_id}",
                 { { "region", "cn-south" }, { "data", { { "id", "dev-1002" }, { "container", "ctr-1002" } } } }) },
        { "a device id stays one path segment",
          op<DeviceDetailsResp>([](auto cb) { CommonRequest().deviceDetails("dev 1001", cb); },
                                [](const DeviceDetailsResp& r) { EXPECT_TRUE(r.ok); }),
          "GET", "/api/v2/doruvidivaz/devices/dev 1001", {}, kNoBody, nullptr,
          [](const LogCapture& log) { EXPECT_TRUE(log.contains("/api/v2/doruvidivaz/devices/dev%201001")); } },
        { "deviceOpSwitchStream",
          action([](auto cb) { CommonRequest().deviceOpSwitchStream("dev-1001", "hd", cb); }), "POST",
          "/api/v2/doruvidivaz/batch/switch_stream", {},
          Json { { "quality", "hd" }, { "device_ids", { "dev-1001" } } } },
        { "deviceReboot", action([](auto cb) { CommonRequest().deviceReboot(kTwo, cb); }), "POST",
          "/api/v2/doruvidivaz/batch/reboot", {}, Json { { "device_ids", kTwoIds } } },
        { "deviceReboot with no ids still posts an empty array",
          action([](auto cb) { CommonRequest().deviceReboot({}, cb); }), "POST", "/api/v2/doruvidivaz/batch/reboot",
          {}, Json { { "device_ids", Json::array() } } },
        { "deviceRecover", action([](auto cb) { CommonRequest().deviceRecover(kTwo, cb); }), "POST",
          "/api/v2/doruvidivaz/batch/recover", {}, Json { { "device_ids", kTwoIds } } },
        { "deviceRestore", action([](auto cb) { CommonRequest().deviceRestore(kTwo, cb); }), "POST",
          "/api/v2/doruvidivaz/batch/restore", {}, Json { { "device_ids", kTwoIds } } },
        { "deviceRoot off", action([](auto cb) { CommonRequest().deviceRoot(kTwo, false, cb); }), "POST",
          "/api/v2/doruvidivaz/batch/root", {}, Json { { "operation", "close" }, { "device_ids", kTwoIds } } },
        { "deviceRoot on", action([](auto cb) { CommonRequest().deviceRoot({ "dev-1003" }, true, cb); }), "POST",
          "/api/v2/doruvidivaz/batch/root", {}, Json { { "operation", "open" }, { "device_ids", { "dev-1003" } } } },
        { "deviceOp replaces the caller's device_ids with its own",
          action([](auto cb) {
              // The caller's params carry device_ids dev-9999 and force. The expected body keeps
              // force but takes device_ids dev-1003 from the third argument.
              CommonRequest().deviceOp("reboot", { { "device_ids", { "dev-9999" } }, { "force", true } }, { "dev-1003" },
                                       cb);
          }),
          "POST", "/api/v2/doruvidivaz/batch/reboot", {}, Json { { "device_ids", { "dev-1003" } }, { "force", true } } },
        { "deviceOp with a body that is not an object fails without a request",
          op<DeviceOpResp>([](auto cb) { CommonRequest().deviceOp("reboot", Json::array({ 1, 2 }), kTwo, cb); },
                           [](const DeviceOpResp& r) {
                               // An array body is rejected. The check expects ok false with this
                               // errmsg, and the row gives an empty method and path with no body.
                               EXPECT_FALSE(r.ok);
                               EXPECT_EQ(r.errmsg, "invalid request body");
                           }),
          "", "", {}, kNoBody },
        { "getDeviceModelInfo without refresh still sends the key", modelInfo(false), "GET",
          "/api/v2/doruvidivaz/models/dev-1001", { { "refresh", "false" } }, kNoBody },
        { "getDeviceModelInfo with refresh", modelInfo(true), "GET", "/api/v2/doruvidivaz/models/dev-1001",
          { { "refresh", "true" } }, kNoBody },
        { "saveDeviceModelInfo sends the model id as a number",
          op<SaveDeviceModelInfoResp>([](auto cb) { CommonRequest().saveDeviceModelInfo("dev-1001", 1207, cb); },
                                      [](const SaveDeviceModelInfoResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", "/api/v2/doruvidivaz/models/dev-1001", {}, Json { { "model_id", 1207 } } },
        { "getRegionInfo",
          op<GetRegionInfoResp>([](auto cb) { CommonRequest().getRegionInfo(cb); },
                                [](const GetRegionInfoResp& r) {
                                    EXPECT_TRUE(r.ok);
                                    // ASSERT stops before index 1 is read if fewer than two
                                    // regions were parsed.
                                    ASSERT_EQ(r.body.size(), 2u);
                                    EXPECT_EQ(r.body[1].region, "cn-south");
                                    EXPECT_EQ(r.body[1].gateway, "wss://127.0.0.1/gateway/cn-south");
                                }),
          "GET", "/api/v2/doruvidivaz/region_info", {}, kNoBody },
        { "an error answer to the region list keeps its envelope and an empty list",
          op<GetRegionInfoResp>([](auto cb) { CommonRequest().getRegionInfo(cb); },
                                [](const GetRegionInfoResp& r) {
                                    // Status 503 with an envelope-only object. errcode, errmsg and
                                    // errmsgcn are expected from that object, while body stays
                                    // empty because it is not an array.
                                    EXPECT_FALSE(r.ok);
                                    EXPECT_EQ(r.errcode, 503);
                                    EXPECT_EQ(r.errmsg, "busy");
                                    EXPECT_EQ(r.errmsgcn, "服务繁忙");
                                    EXPECT_TRUE(r.body.empty());
                                }),
          "GET", "/api/v2/doruvidivaz/region_info", {}, kNoBody,
          answer("GET", "/api/v2/doruvidivaz/region_info",
                 { { "errcode", 503 }, { "errmsg", "busy" }, { "errmsgcn", "服务繁忙" } }, 503),
          [](const LogCapture& log) {
              // Exactly one parseResp error line is expected, and it must carry the type-mismatch
              // text checked next.
              EXPECT_EQ(log.count("error|GetRegionInfoResp::parseResp|"), 1u);
              EXPECT_TRUE(log.contains("type must be array, but is object"));
          } },
    };
    // Rows run in the order listed.
    runRows(rows);
}
