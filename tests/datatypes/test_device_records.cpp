// The device record with its IP proxy, and the device details, group,
// identity, region and media-server records.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonDataType.h"
#include "LogCapture.h"
#include "RecordCases.h"

using nlohmann::json;
using CommonDataType::Device;
using CommonDataType::DeviceDetails;
using CommonDataType::IpAgent;
using RecordCases::ReadCase;

namespace {

// This is the expected expire_time after -1 is read into the unsigned Device member, where it
// wraps to the largest 64-bit value.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// The text holds every Device key plus two keys the reader does not know; the read must skip those
// without logging a line.
const char* const kDeviceText = R"({
  "port": 5555, "adb_proxy": "10.2.3.4:20001", "agent": "qam-agent/3.4", "color": "#2F6BFF",
  "container": "ctr-17", "container_status": "running", "group_id": "g7",
  "icon": "https://s.example.test/i.png", "recharge_type_icon": "https://s.example.test/r.png",
  "id": "d0001", "mobile_type": "vip", "name": "\u4e91\u624b\u673a 1", "region": "cn-east-1",
  "snapshot_url": "https://snap.example.test/d0001.jpg", "expire_time": 1767225600,
  "device_replace_remain_cnt": 2,
  "ip_agent": {"enabled": true, "expire_time": 1767229200, "ip": "203.0.113.9"},
  "is_accredit_device": true, "is_accredited_device": false, "user_id": "u42",
  "can_accredit": true, "pay_recharge_type_id": "rt3", "op_code": "E1003", "last_op": "reboot",
  "unknown_key": {"nested": [1, 2]}, "another": "ignored"
})";

// These are the values an IP proxy keeps when its keys are absent or null, or when its value is
// not an object.
void expectDefaults(const IpAgent& a)
{
    EXPECT_FALSE(a.enabled);
    EXPECT_EQ(a.expire_time, 0);
    EXPECT_EQ(a.ip, "");
}

// The 17 text members, port, expire_time, device_replace_remain_cnt, ip_agent and the three flags
// make 24 keys, which is why an empty or non-object input logs 24 missing lines.
void expectDefaults(const Device& d)
{
    EXPECT_EQ(d.port, 0);
    for (const std::string* text : { &d.adb_proxy, &d.agent, &d.color, &d.container, &d.container_status,
                                     &d.group_id, &d.icon, &d.recharge_type_icon, &d.id, &d.mobile_type,
                                     &d.name, &d.region, &d.snapshot_url, &d.user_id,
                                     &d.pay_recharge_type_id, &d.op_code, &d.last_op })
        EXPECT_EQ(*text, "");
    EXPECT_EQ(d.expire_time, 0u);
    EXPECT_EQ(d.device_replace_remain_cnt, 0);
    expectDefaults(d.ip_agent);
    EXPECT_FALSE(d.is_accredit_device);
    EXPECT_FALSE(d.is_accredited_device);
    EXPECT_FALSE(d.can_accredit);
}

}

TEST(DeviceRecord, ReadsEveryMemberAndIgnoresUnknownKeysSilently)
{
    LogCapture log;
    const Device d = json::parse(kDeviceText).get<Device>();
    // The log is checked before the members: a full record with extra keys must write nothing at
    // all.
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(d.port, 5555);
    EXPECT_EQ(d.adb_proxy, "10.2.3.4:20001");
    EXPECT_EQ(d.agent, "qam-agent/3.4");
    EXPECT_EQ(d.color, "#2F6BFF");
    EXPECT_EQ(d.container, "ctr-17");
    EXPECT_EQ(d.container_status, "running");
    EXPECT_EQ(d.group_id, "g7");
    EXPECT_EQ(d.icon, "https://s.example.test/i.png");
    EXPECT_EQ(d.recharge_type_icon, "https://s.example.test/r.png");
    EXPECT_EQ(d.id, "d0001");
    EXPECT_EQ(d.mobile_type, "vip");
    EXPECT_EQ(d.name, "\xe4\xba\x91\xe6\x89\x8b\xe6\x9c\xba 1");
    EXPECT_EQ(d.region, "cn-east-1");
    EXPECT_EQ(d.snapshot_url, "https://snap.example.test/d0001.jpg");
    EXPECT_EQ(d.expire_time, 1767225600u);
    EXPECT_EQ(d.device_replace_remain_cnt, 2);
    EXPECT_TRUE(d.ip_agent.enabled);
    EXPECT_EQ(d.ip_agent.expire_time, 1767229200);
    EXPECT_EQ(d.ip_agent.ip, "203.0.113.9");
    EXPECT_TRUE(d.is_accredit_device);
    EXPECT_FALSE(d.is_accredited_device);
    EXPECT_EQ(d.user_id, "u42");
    EXPECT_TRUE(d.can_accredit);
    EXPECT_EQ(d.pay_recharge_type_id, "rt3");
    EXPECT_EQ(d.op_code, "E1003");
    EXPECT_EQ(d.last_op, "reboot");
}

// Conversions follow the JSON library's rules. A floating port is cut toward zero (5.9 gives 5),
// true reads as 1 and -1 wraps in the unsigned expire_time, but a number under a boolean or text
// under a number throws. Each case gives one key, so 23 of the 24 keys are missing unless an error
// ends the read early.
TEST(DeviceRecord, ReadRules)
{
    // A null ip_agent is one missing key like any other. A string is instead handed to the proxy
    // reader, which reports its own three keys, giving 23 + 3 lines. An error inside the proxy
    // comes after 16 outer lines, so ip_agent is read seventeenth; is_accredit_device, with 17
    // lines, comes right after it.
    RecordCases::run<Device>({
        { "empty object: every default", "{}", 24, [](const Device& d) { expectDefaults(d); } },
        { "not an object: every default", "[1,2]", 24, [](const Device& d) { expectDefaults(d); } },
        { "floating port truncates", R"({"port":5.9})", 23, [](const Device& d) { EXPECT_EQ(d.port, 5); } },
        { "boolean port reads 1", R"({"port":true})", 23, [](const Device& d) { EXPECT_EQ(d.port, 1); } },
        { "string port throws", R"({"port":"x"})", 12, [](const Device& d) { EXPECT_EQ(d.port, 0); },
          "type must be number, but is string" },
        { "negative expiry wraps", R"({"expire_time":-1})", 23,
          [](const Device& d) { EXPECT_EQ(d.expire_time, kU64Max); } },
        { "number under a boolean throws", R"({"is_accredit_device":1})", 17,
          [](const Device& d) { EXPECT_FALSE(d.is_accredit_device); }, "type must be boolean, but is number" },
        { "null boolean keeps false", R"({"is_accredit_device":null})", 24,
          [](const Device& d) { EXPECT_FALSE(d.is_accredit_device); } },
        { "null IP proxy: one line", R"({"ip_agent":null})", 24,
          [](const Device& d) { expectDefaults(d.ip_agent); } },
        { "string IP proxy: a line per proxy key", R"({"ip_agent":"on"})", 23 + 3,
          [](const Device& d) { expectDefaults(d.ip_agent); } },
        { "partial IP proxy", R"({"ip_agent":{"ip":"198.51.100.1"}})", 23 + 2, [](const Device& d) {
              // Only ip is inside the proxy, so the nested reader adds lines for enabled and
              // expire_time.
              EXPECT_FALSE(d.ip_agent.enabled);
              EXPECT_EQ(d.ip_agent.ip, "198.51.100.1");
          } },
        { "wrong type inside the IP proxy throws", R"({"ip_agent":{"enabled":"yes"}})", 16,
          [](const Device& d) { expectDefaults(d.ip_agent); }, "type must be boolean, but is string" },
        // Keys are read in a fixed order: those before the failing one are
        // set, those after it keep their defaults.
        { "error stops the reading at its key", R"({"adb_proxy":"a","region":"r","port":"5"})", 11,
          [](const Device& d) {
              // adb_proxy comes before port in the read order and region after it. Of the 12 keys
              // read before port only adb_proxy is present, which gives 11 lines, and region is
              // never reached.
              EXPECT_EQ(d.adb_proxy, "a");
              EXPECT_EQ(d.region, "");
          },
          "type must be number, but is string" },
        { "text under a text key only", R"({"name":7})", 11, nullptr, "type must be string, but is number" },
    });
}

// The vector reader calls the Device reader on every element, and none of the non-object elements
// throws.
TEST(DeviceRecord, ListElementsThatAreNotObjectsAreAllDefaultDevices)
{
    LogCapture log;
    const auto list = json::parse(R"([{"id":"a","port":1},"junk",null,7,{"id":"b"}])").get<std::vector<Device>>();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0].id, "a");
    EXPECT_EQ(list[0].port, 1);
    // Indices 1 to 3 are the string, the null and the number.
    for (size_t i : { 1u, 2u, 3u }) {
        SCOPED_TRACE(i);
        expectDefaults(list[i]);
    }
    EXPECT_EQ(list[4].id, "b");
    // Each of the three non-object elements logs all 24 keys, the first element lacks 22 and the
    // last lacks 23, so 22 + 72 + 23 = 117 lines.
    EXPECT_EQ(RecordCases::missingKeys(log, RecordCases::kCommonRead).size(), 22u + 3 * 24 + 23);
}

// Unlike Device, IpAgent keeps a signed expire_time: -1 stays -1, and -2.5 is cut toward zero to
// -2.
TEST(IpAgentRecord, ReadRules)
{
    RecordCases::run<IpAgent>({
        { "all keys", R"({"enabled":true,"expire_time":1700000000,"ip":"192.0.2.1"})", 0, [](const IpAgent& a) {
              EXPECT_TRUE(a.enabled);
              EXPECT_EQ(a.expire_time, 1700000000);
              EXPECT_EQ(a.ip, "192.0.2.1");
          } },
        { "signed expiry keeps -1", R"({"expire_time":-1})", 2,
          [](const IpAgent& a) { EXPECT_EQ(a.expire_time, -1); } },
        { "floating expiry truncates", R"({"expire_time":-2.5})", 2,
          [](const IpAgent& a) { EXPECT_EQ(a.expire_time, -2); } },
        { "empty", "{}", 3, [](const IpAgent& a) { expectDefaults(a); } },
    });
}

// All eleven keys are present, including the nested proxy, so nothing is logged.
TEST(DeviceDetailsRecord, ReadsEveryMember)
{
    LogCapture log;
    const auto d = json::parse(R"({"id":"d1","container":"c1","region":"cn-south-2","container_status":"idled",
        "gateway_url":"wss://gw.example.test/d1","root":true,"expire_time":1767225600,
        "ip_agent":{"enabled":true,"expire_time":1767000000,"ip":"203.0.113.2"},
        "is_accredit_device":false,"is_accredited_device":true,"user_id":"u7"})").get<DeviceDetails>();
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(d.id, "d1");
    EXPECT_EQ(d.container, "c1");
    EXPECT_EQ(d.region, "cn-south-2");
    EXPECT_EQ(d.container_status, "idled");
    EXPECT_EQ(d.gateway_url, "wss://gw.example.test/d1");
    EXPECT_TRUE(d.root);
    EXPECT_EQ(d.expire_time, 1767225600);
    EXPECT_TRUE(d.ip_agent.enabled);
    EXPECT_EQ(d.ip_agent.expire_time, 1767000000);
    EXPECT_EQ(d.ip_agent.ip, "203.0.113.2");
    EXPECT_FALSE(d.is_accredit_device);
    EXPECT_TRUE(d.is_accredited_device);
    EXPECT_EQ(d.user_id, "u7");
}

// With only id given there are ten lines: an absent ip_agent is one line, not three from the proxy
// reader. root is read sixth, so its error follows five lines. expire_time is signed here, as in
// IpAgent, so -1 is kept.
TEST(DeviceDetailsRecord, EdgeCases)
{
    RecordCases::run<DeviceDetails>({
        { "no IP proxy: off, no address, no expiry", R"({"id":"d1"})", 10, [](const DeviceDetails& d) {
              EXPECT_EQ(d.id, "d1");
              expectDefaults(d.ip_agent);
          } },
        { "signed expiry keeps -1", R"({"expire_time":-1})", 10,
          [](const DeviceDetails& d) { EXPECT_EQ(d.expire_time, -1); } },
        { "root must be a boolean", R"({"root":1})", 5, nullptr, "type must be boolean, but is number" },
    });
}

// Groups, regions and media servers are read as lists through the library's vector reader. One
// capture covers all four reads and must stay empty.
TEST(DeviceSideRecords, ReadEveryMember)
{
    LogCapture log;
    const auto groups = json::parse(R"([{"id":"g1","name":"\u5de5\u4f5c","devices_count":12},
                                        {"id":"g2","name":"b","devices_count":3.0}])")
                            .get<std::vector<CommonDataType::DeviceGroup>>();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id, "g1");
    EXPECT_EQ(groups[0].name, "\xe5\xb7\xa5\xe4\xbd\x9c");
    EXPECT_EQ(groups[0].devices_count, 12);
    EXPECT_EQ(groups[1].devices_count, 3) << "a floating count reads as an integer";

    const auto m = json::parse(R"({"brand":"Xiaomi","device_model":"M2102K1C","serial_num":"SN1",
        "android_id":"a1b2","phone_num":"+8613800000000","imei":"860000000000001","imsi":"460000000000001",
        "iccid":"8986000000000000001","wifi":"home","wifimac":"02:00:00:aa:bb:cc","model_id":31})")
                       .get<CommonDataType::DeviceModelInfo>();
    EXPECT_EQ(m.brand, "Xiaomi");
    EXPECT_EQ(m.device_model, "M2102K1C");
    EXPECT_EQ(m.serial_num, "SN1");
    EXPECT_EQ(m.android_id, "a1b2");
    EXPECT_EQ(m.phone_num, "+8613800000000");
    EXPECT_EQ(m.imei, "860000000000001");
    EXPECT_EQ(m.imsi, "460000000000001");
    EXPECT_EQ(m.iccid, "8986000000000000001");
    EXPECT_EQ(m.wifi, "home");
    EXPECT_EQ(m.wifimac, "02:00:00:aa:bb:cc");
    EXPECT_EQ(m.model_id, 31);

    const auto regions = json::parse(R"([{"region":"cn-east-1","gateway":"gw1.example.test"}])")
                             .get<std::vector<CommonDataType::RegionInfo>>();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].region, "cn-east-1");
    EXPECT_EQ(regions[0].gateway, "gw1.example.test");

    const auto servers = json::parse(R"([{"region":"cn-east-1","ip":"198.51.100.7","name":"East",
        "ping_url":"https://p.example.test/ping","speed_url":"https://p.example.test/10m",
        "latency_recommended":60,"latency_required":150,"no_speed_test":true,"no_latency_block":true}])")
                             .get<std::vector<CommonDataType::MediaServer>>();
    ASSERT_EQ(servers.size(), 1u);
    const auto& s = servers[0];
    EXPECT_EQ(s.region, "cn-east-1");
    EXPECT_EQ(s.ip, "198.51.100.7");
    EXPECT_EQ(s.name, "East");
    EXPECT_EQ(s.ping_url, "https://p.example.test/ping");
    EXPECT_EQ(s.speed_url, "https://p.example.test/10m");
    EXPECT_EQ(s.latency_recommended, 60);
    EXPECT_EQ(s.latency_required, 150);
    EXPECT_TRUE(s.no_speed_test);
    EXPECT_TRUE(s.no_latency_block);
    EXPECT_EQ(log.text(), "");
}

// A media server has nine keys, so giving two leaves seven lines. Both absent switches stay false,
// so neither the speed test nor the latency block is switched off.
TEST(MediaServerRecord, MissingSwitchesTakePartInTheTests)
{
    RecordCases::run<CommonDataType::MediaServer>({
        { "no switches", R"({"ip":"198.51.100.7","latency_required":150})", 7,
          [](const CommonDataType::MediaServer& s) {
              EXPECT_FALSE(s.no_speed_test);
              EXPECT_FALSE(s.no_latency_block);
              EXPECT_EQ(s.latency_required, 150);
          } },
    });
}
