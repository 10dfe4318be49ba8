// The IP-proxy model against the stand-in: operations with what goes on the
// wire and what the callback gets, the detail record, and the relay of
// pushed device-info changes.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "IpProxyFixture.h"

using nlohmann::json;

namespace {

// What sigIpProxyChanged carried, in order.
struct Relayed {
    std::string id;
    PushDataType::IpAgent agent;
};

// Three owned devices, each with a proxy bought for a day; only d2 starts enabled with an address,
// which is why change_ip on d2 succeeds and the same operation on d1 is refused further down.
class IpProxyModelTest : public IpProxyFixture {
protected:
    // Connects a spy to sigIpProxyChanged and hands back the vector it fills; the shared_ptr lets
    // the lambda keep the vector alive after record returns, and the connection is stored in
    // connections with the fixture's others.
    std::shared_ptr<std::vector<Relayed>> record()
    {
        auto out = std::make_shared<std::vector<Relayed>>();
        connections.push_back(QObject::connect(model.get(), &IPProxyModel::sigIpProxyChanged,
                                               [out](std::string id, PushDataType::IpAgent a) {
                                                   // The agent is stored by value, so the record stays
                                                   // readable after the signal's arguments are gone.
                                                   out->push_back({ std::move(id), a });
                                               }));
        return out;
    }

    void SetUp() override
    {
        IpProxyFixture::SetUp();
        // The proxies bought below are keyed by these same ids.
        world.setOwn({ { "d1", "Phone 1" }, { "d2", "Phone 2" }, { "d3", "Phone 3" } });
        buyProxy("d1", 86400);
        buyProxy("d2", 86400, true, "198.51.100.2");
        buyProxy("d3", 86400);
    }
};

TEST_F(IpProxyModelTest, OperationsSendTheirTypeAndDevicesAndAnswerTheMainDevice)
{
    // One operation per row: the op type sent as the route target, the main device, the id list,
    // and what the callback's record should hold.
    struct Row {
        const char* what;
        std::string op;
        std::string main;
        std::vector<std::string> ids;
        bool enabled;
        bool newIp; // the main device's IP is one the stand-in handed out now
    };
    // Rows run in order on shared state: row 1 already switched d3 on, so the last row expects it
    // enabled without looking for a fresh address; row 3 switches off the d2 that row 2 just gave
    // a new IP.
    const std::vector<Row> rows = {
        { "switch on two devices", "switch_on", "d1", { "d1", "d3" }, true, true },
        { "change the IP of an enabled proxy", "change_ip", "d2", { "d2" }, true, true },
        { "switch off", "switch_off", "d2", { "d2" }, false, false },
        { "an empty list names the main device alone", "switch_on", "d3", {}, true, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Cleared per row so callsTo("op") below holds only this row's request.
        proxies.clearCalls();
        const auto out = operate(row.op, row.main, row.ids);
        // run keeps processing events after the first call, so a second invocation of the callback
        // would show up here as 2.
        EXPECT_EQ(out.calls, 1);
        EXPECT_TRUE(out.result.success) << out.result.message;
        EXPECT_EQ(out.res.enabled, row.enabled);
        if (row.newIp) {
            // rfind from position 0 is a prefix test: it returns 0 only when the address starts
            // with the block the service hands out.
            EXPECT_EQ(out.res.ip.rfind("198.51.100.", 0), 0u) << out.res.ip;
        }
        if (!row.enabled) {
            EXPECT_EQ(out.res.ip, "");
        }
        const auto calls = proxies.callsTo("op");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].target, row.op);
        // Exactly the two keys, the list sent even when empty.
        EXPECT_EQ(calls[0].body, (json { { "main_device_id", row.main }, { "device_ids", row.ids } }));
    }
}

TEST_F(IpProxyModelTest, RefusalsAndOddAnswersReachTheCallbackOnce)
{
    // The server's own refusal: the Chinese message, defaults in the record.
    {
        // d1 was bought but never switched on, so the server refuses change_ip with code 40021 and
        // the record keeps its defaults.
        const auto out = operate("change_ip", "d1", { "d1" });
        EXPECT_EQ(out.calls, 1);
        EXPECT_FALSE(out.result.success);
        EXPECT_EQ(out.result.code, 40021);
        EXPECT_EQ(out.result.message, "IP代理未开启");
        EXPECT_FALSE(out.res.enabled);
        EXPECT_EQ(out.res.ip, "");
    }
    // A scripted failure with an English message only.
    {
        // The scripted failure sets HTTP 500, code 50001 and two messages; the callback's message
        // is the second argument, as asserted below.
        proxies.fail("op", 500, 50001, "busy", "服务繁忙");
        const auto out = operate("switch_on", "d1", { "d1" });
        EXPECT_FALSE(out.result.success);
        EXPECT_EQ(out.result.code, 50001);
        EXPECT_EQ(out.result.message, "服务繁忙");
        // Removes the scripted failure for op; the later blocks override the route's answer with
        // server.reply anyway.
        proxies.succeed("op");
    }
    // A success without the main device's record keeps the defaults.
    {
        // The {op_type} pattern covers every operation type, so this reply answers whatever op is
        // sent.
        server.reply("POST", "/api/v2/ip_agent/operations/{op_type}", StandIn::Reply::json(json::object()));
        const auto out = operate("switch_on", "d1", { "d1" });
        EXPECT_TRUE(out.result.success);
        EXPECT_FALSE(out.res.enabled);
        EXPECT_EQ(out.res.ip, "");
    }
    // The connection dropped: a transport failure.
    {
        StandIn::Reply drop = StandIn::Reply::json(json::object());
        // With dropConnection the connection closes instead of answering, so no code comes back
        // and only the failure flag is checked.
        drop.dropConnection = true;
        server.reply("POST", "/api/v2/ip_agent/operations/{op_type}", drop);
        const auto out = operate("switch_on", "d1", { "d1" });
        EXPECT_EQ(out.calls, 1);
        EXPECT_FALSE(out.result.success);
    }
}

TEST_F(IpProxyModelTest, DetailsCopyTheRecordAndFailuresCarryTheMessage)
{
    // Details come from the device-ops routes, installed on the same server beside the proxy
    // service's.
    StandIn::DeviceOpsService ops;
    ops.install(server);
    ops.setDetails("d1", { { "id", "d1" },
                           { "container", "ctr-d1" },
                           { "region", "cn-east" },
                           { "container_status", "running" },
                           { "gateway_url", "wss://gw.example/d1" },
                           { "root", true },
                           { "expire_time", 1900000000 },
                           { "ip_agent", { { "enabled", true }, { "expire_time", 1800000000 }, { "ip", "198.51.100.7" } } },
                           { "is_accredit_device", true },
                           { "is_accredited_device", false },
                           { "user_id", "u-owner" } });
    // Each field set above is checked, including the nested ip_agent, whose expire_time differs
    // from the device's own.
    auto ok = run<IPProxy::DeviceDetails::Res>([&](auto cb) { model->queryDeviceDetails("d1", cb); });
    EXPECT_TRUE(ok.result.success);
    EXPECT_EQ(ok.res.id, "d1");
    EXPECT_EQ(ok.res.container, "ctr-d1");
    EXPECT_EQ(ok.res.region, "cn-east");
    EXPECT_EQ(ok.res.container_status, "running");
    EXPECT_EQ(ok.res.gateway_url, "wss://gw.example/d1");
    EXPECT_TRUE(ok.res.root);
    EXPECT_EQ(ok.res.expire_time, 1900000000);
    EXPECT_TRUE(ok.res.ip_agent.enabled);
    EXPECT_EQ(ok.res.ip_agent.expire_time, 1800000000);
    EXPECT_EQ(ok.res.ip_agent.ip, "198.51.100.7");
    EXPECT_TRUE(ok.res.is_accredit_device);
    EXPECT_FALSE(ok.res.is_accredited_device);
    EXPECT_EQ(ok.res.user_id, "u-owner");

    // An id with no details set: a failed result carrying the server's message, delivered in one
    // callback.
    auto missing = run<IPProxy::DeviceDetails::Res>([&](auto cb) { model->queryDeviceDetails("nope", cb); });
    EXPECT_EQ(missing.calls, 1);
    EXPECT_FALSE(missing.result.success);
    EXPECT_EQ(missing.result.message, "设备不存在");
}

TEST_F(IpProxyModelTest, EveryPushedDeviceInfoIsRelayed)
{
    // The channel must be open before any push; openPush also makes TearDown sign out.
    openPush();
    // Connected before the first push so no relay is missed.
    auto spy = record();
    const json info = { { "id", "foreign-9" },
                        { "name", "Not mine" },
                        { "expire_time", 1900000000 },
                        { "ip_agent", { { "enabled", true }, { "ip", "198.51.100.99" }, { "expire_time", 1800000000 } } },
                        { "user_id", "u-other" } };
    // Identical content twice, for a device the account does not hold.
    ASSERT_EQ(server.push("device_info", info), 1);
    // push returns how many clients received it; the repeat must still be relayed, since neither a
    // duplicate nor a device outside the account is filtered.
    ASSERT_EQ(server.push("device_info", info), 1);
    // A push without the proxy record carries the defaults.
    ASSERT_EQ(server.push("device_info", json { { "id", "d1" } }), 1);
    // Exactly three relays, one per push, in push order.
    ASSERT_TRUE(TestEnv::waitFor([&] { return spy->size() == 3; }, 15000)) << spy->size();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ((*spy)[i].id, "foreign-9");
        const auto agent = (*spy)[i].agent;
        EXPECT_TRUE(agent.enabled);
        EXPECT_EQ(agent.ip, "198.51.100.99");
        EXPECT_EQ(agent.expire_time, 1800000000);
    }
    // The bare push had no ip_agent, so the relayed agent holds defaults: disabled, empty ip,
    // expire_time 0.
    const auto bare = (*spy)[2].agent;
    EXPECT_EQ((*spy)[2].id, "d1");
    EXPECT_FALSE(bare.enabled);
    EXPECT_EQ(bare.ip, "");
    EXPECT_EQ(bare.expire_time, 0);

    // An operation: the stand-in pushes the new state of each device.
    spy->clear();
    // switch_on for d1 and d3 makes the server push each device's new state; the cleared spy
    // counts only these.
    const auto out = operate("switch_on", "d1", { "d1", "d3" });
    ASSERT_TRUE(out.result.success);
    ASSERT_TRUE(TestEnv::waitFor([&] { return spy->size() == 2; }, 15000)) << spy->size();
    std::vector<std::string> ids;
    for (const auto& r : *spy) {
        ids.push_back(r.id);
        EXPECT_TRUE(r.agent.enabled);
    }
    // Relayed in the order of device_ids.
    EXPECT_EQ(ids, (std::vector<std::string> { "d1", "d3" }));
    // The main device's pushed address equals the one the operation's callback returned.
    EXPECT_EQ((*spy)[0].agent.ip, out.res.ip);
}

}
