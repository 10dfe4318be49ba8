// IP-proxy and ADB-lock requests against the stand-in.
#include <nlohmann/json.hpp>

#include "OpsTableB.h"

using nlohmann::json;

// Adds nothing to OpsTableB; the subclass exists only so that TEST_F can group the IP-proxy and
// ADB-lock rows under one name.
class IpProxyOps : public OpsTableB {
};

// Each row gives a name, the client call with a check on its parsed response, and the method,
// path, query and body the request is expected to carry. A row may also give an answer that
// replaces the default one and the log lines that parsing must write.
TEST_F(IpProxyOps, RequestsAndAnswers)
{
    const std::string services = "/api/v2/support_service/service_list";
    // This route keeps its {op_type} placeholder because the rows that replace the operation
    // answer pass this template. Each row's expected path instead names the concrete operation.
    const std::string operations = "/api/v2/ip_agent/operations/{op_type}";
    const std::string adb = "/api/v2/doruvidivaz/adb_status";

    // Rows that end after the body use the default answer. Their checks therefore pin what that
    // answer holds, such as two services or the IP 203.0.113.25.
    runRows({
        { "service list reads the bare array",
          op<IpAgentServiceListResp>(
              [](auto cb) { CommonRequest().ipAgentServiceList(cb); },
              [](const IpAgentServiceListResp& r) {
                  EXPECT_TRUE(r.ok);
                  // ASSERT stops the row before services[1] is indexed if fewer than two entries
                  // came back.
                  ASSERT_EQ(r.services.size(), 2u);
                  EXPECT_EQ(r.services[0].title, "静态IP代理");
                  // The price and its description arrive as text, so lowest_price is compared with
                  // the string "12.00", not with a number.
                  EXPECT_EQ(r.services[0].lowest_price, "12.00");
                  EXPECT_EQ(r.services[0].price_desc, "元/月起");
                  EXPECT_EQ(r.services[1].type, "ip_agent");
              }),
          "GET", services, {}, std::nullopt },

        { "service list answered with an error object: empty list, error fields from the base",
          op<IpAgentServiceListResp>(
              [](auto cb) { CommonRequest().ipAgentServiceList(cb); },
              [](const IpAgentServiceListResp& r) {
                  // The error object sits where the array belongs. ok stays false, the base error
                  // fields are read from the body, the array parse logs "type must be array", and
                  // services stays empty.
                  EXPECT_FALSE(r.ok);
                  EXPECT_TRUE(r.services.empty());
                  EXPECT_EQ(r.errcode, 401);
                  EXPECT_EQ(r.errmsg, "token expired");
                  EXPECT_EQ(r.errmsgcn, "登录已过期");
              }),
          "GET", services, {}, std::nullopt,
          errorAnswer(services, 401, 401, "token expired", "登录已过期"),
          { "error|IpAgentServiceListResp::parseResp|", "type must be array" } },

        { "a successful service list that is not an array is a failure",
          op<IpAgentServiceListResp>(
              [](auto cb) { CommonRequest().ipAgentServiceList(cb); },
              [](const IpAgentServiceListResp& r) {
                  // The answer is a success object that wraps an array under "services". The
                  // parser wants the bare array at the top, so the result fails although no error
                  // code was sent.
                  EXPECT_FALSE(r.ok);
                  EXPECT_TRUE(r.services.empty());
              }),
          "GET", services, {}, std::nullopt, jsonAnswer(services, json { { "services", json::array() } }),
          { "error|IpAgentServiceListResp::parseResp|" } },

        { "change_ip fills the path and sends exactly two keys",
          op<IpAgentOperationsResp>(
              [](auto cb) { CommonRequest().ipAgentOperations("change_ip", "dev-1001", { "dev-1001", "dev-1003" }, cb); },
              [](const IpAgentOperationsResp& r) {
                  // Only the operation name goes into the path, and the body holds exactly
                  // main_device_id and device_ids. The main device is also listed in device_ids
                  // because the caller passed it there.
                  EXPECT_TRUE(r.ok);
                  EXPECT_TRUE(r.main_device_ip_agent.enabled);
                  EXPECT_EQ(r.main_device_ip_agent.ip, "203.0.113.25");
              }),
          "POST", "/api/v2/ip_agent/operations/change_ip", {},
          json { { "main_device_id", "dev-1001" }, { "device_ids", { "dev-1001", "dev-1003" } } } },

        { "switch_off with no devices sends an empty array",
          op<IpAgentOperationsResp>(
              [](auto cb) { CommonRequest().ipAgentOperations("switch_off", "dev-1002", {}, cb); },
              [](const IpAgentOperationsResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", "/api/v2/ip_agent/operations/switch_off", {},
          json { { "main_device_id", "dev-1002" }, { "device_ids", json::array() } } },

        // Percent-encoded, the name stays one segment: no dot-segment folding,
        // no query; the stand-in has no route for such a name.
        { "an operation name cannot leave its path segment",
          op<IpAgentOperationsResp>(
              [](auto cb) { CommonRequest().ipAgentOperations("../../doruvidivaz/device_replace?x=1", "dev-1002", {}, cb); },
              [](const IpAgentOperationsResp& r) {
                  // The name goes out encoded as a single segment, matches no route, and the
                  // failure surfaces as errcode 404 with ok false.
                  EXPECT_FALSE(r.ok);
                  EXPECT_EQ(r.errcode, 404);
              }),
          "POST", "/api/v2/ip_agent/operations/../../doruvidivaz/device_replace?x=1", {},
          json { { "main_device_id", "dev-1002" }, { "device_ids", json::array() } } },

        { "an operation answer without main_device_ip_agent keeps the record's defaults",
          op<IpAgentOperationsResp>(
              [](auto cb) { CommonRequest().ipAgentOperations("switch_on", "dev-1004", { "dev-1004" }, cb); },
              [](const IpAgentOperationsResp& r) {
                  // An answer that carries only errcode 0 has no main_device_ip_agent. The missing
                  // key logs at trace level, not error, so ok stays true and enabled and ip keep
                  // their defaults of false and empty.
                  EXPECT_TRUE(r.ok);
                  EXPECT_FALSE(r.main_device_ip_agent.enabled);
                  EXPECT_EQ(r.main_device_ip_agent.ip, "");
              }),
          "POST", "/api/v2/ip_agent/operations/switch_on", {},
          json { { "main_device_id", "dev-1004" }, { "device_ids", { "dev-1004" } } },
          jsonAnswer(operations, json { { "errcode", 0 } }),
          { "trace|IpAgentOperationsResp::parseResp|key doesn't exist main_device_ip_agent" } },

        { "a refused operation reads the proxy state from data",
          op<IpAgentOperationsResp>(
              [](auto cb) { CommonRequest().ipAgentOperations("switch_on", "dev-1004", { "dev-1004" }, cb); },
              [](const IpAgentOperationsResp& r) {
                  // errorAnswer takes the HTTP status 403, errcode 6002, both messages and a data
                  // object. The proxy record is read from that data even though ok is false, which
                  // gives ip 198.51.100.7.
                  EXPECT_FALSE(r.ok);
                  EXPECT_EQ(r.errcode, 6002);
                  EXPECT_EQ(r.errmsgcn, "IP代理未购买");
                  EXPECT_FALSE(r.main_device_ip_agent.enabled);
                  EXPECT_EQ(r.main_device_ip_agent.ip, "198.51.100.7");
              }),
          "POST", "/api/v2/ip_agent/operations/switch_on", {},
          json { { "main_device_id", "dev-1004" }, { "device_ids", { "dev-1004" } } },
          errorAnswer(operations, 403, 6002, "not purchased", "IP代理未购买",
                      json { { "main_device_ip_agent", { { "enabled", false }, { "ip", "198.51.100.7" } } } }) },

        { "a successful operation whose proxy flag is text is a failure",
          op<IpAgentOperationsResp>(
              [](auto cb) { CommonRequest().ipAgentOperations("switch_on", "dev-1004", { "dev-1004" }, cb); },
              [](const IpAgentOperationsResp& r) {
                  // enabled given as the text "yes" breaks the boolean read. That logs an error
                  // and makes ok false, and enabled keeps its default of false.
                  EXPECT_FALSE(r.ok);
                  EXPECT_FALSE(r.main_device_ip_agent.enabled);
              }),
          "POST", "/api/v2/ip_agent/operations/switch_on", {},
          json { { "main_device_id", "dev-1004" }, { "device_ids", { "dev-1004" } } },
          jsonAnswer(operations, json { { "main_device_ip_agent", { { "enabled", "yes" } } } }),
          { "error|IpAgentOperationsResp::parseResp|" } },

        { "the demo account's ADB lock is free",
          op<GetAdbStatusResp>(
              [](auto cb) { CommonRequest().getAdbStatus(cb); },
              [](const GetAdbStatusResp& r) {
                  // The default lock answer yields an empty status, and these rows treat an empty
                  // status as a free lock.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.status, "");
              }),
          "GET", adb, {}, std::nullopt },

        { "a lock held by another client",
          op<GetAdbStatusResp>(
              [](auto cb) { CommonRequest().getAdbStatus(cb); },
              [](const GetAdbStatusResp& r) {
                  // Whatever text comes back in status is passed through as it is, here "taken".
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.status, "taken");
              }),
          "GET", adb, {}, std::nullopt, jsonAnswer(adb, json { { "status", "taken" } }) },

        { "a lock answer without status reads as free",
          op<GetAdbStatusResp>(
              [](auto cb) { CommonRequest().getAdbStatus(cb); },
              [](const GetAdbStatusResp& r) {
                  // An empty object still counts as success. The missing status only writes a
                  // trace line, and status stays empty, the same as a free lock.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.status, "");
              }),
          "GET", adb, {}, std::nullopt, jsonAnswer(adb, json::object()),
          { "trace|GetAdbStatusResp::parseResp|key doesn't exist status" } },

        { "giving the lock back sends an empty status text and the expiry as a number",
          op<PostAdbStatusResp>(
              [](auto cb) { CommonRequest().postAdbStatus("", 60, cb); },
              [](const PostAdbStatusResp& r) {
                  // Giving the lock back means writing an empty status. expire 60 travels in the
                  // body as a JSON number, not as text.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.last_status, "");
              }),
          "POST", adb, {}, json { { "status", "" }, { "expire", 60 } } },

        { "taking a lock that was held reports the previous text",
          op<PostAdbStatusResp>(
              [](auto cb) { CommonRequest().postAdbStatus("taken", 60, cb); },
              [](const PostAdbStatusResp& r) {
                  // last_status carries what was held before this write, here "taken". With the
                  // default answer it is empty, as in the row above.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.last_status, "taken");
              }),
          "POST", adb, {}, json { { "status", "taken" }, { "expire", 60 } },
          jsonAnswer(adb, json { { "last_status", "taken" } }) },
    });
}
