// Reading a device list answer of 10,000 devices into records (parse plus
// conversion) as a ratio to a bare parse of the same text, both measured in
// this run on this machine, in this thread's CPU time (one thread does all
// the work, and its CPU time is steadier than the wall clock on a busy
// machine).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "BenchStats.h"
#include "CommonDataType.h"

namespace {

constexpr int kDevices = 10000;

// A device list as the server sends it: every key present, values of the
// sizes a real account shows.
std::string deviceListText()
{
    static const char* const kStatus[] = { "running", "running", "running", "rebooting", "idled", "restoring" };
    static const char* const kRegion[] = { "cn-east-1", "cn-south-2", "cn-north-1" };
    static const char* const kLastOp[] = { "reboot", "restore", "device_replace", "" };
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < kDevices; ++i) {
        const std::string id = fmt::format("d{:08x}{:08x}", 0x5a17u * static_cast<unsigned>(i) + 7u, i);
        list.push_back({
            { "id", id },
            { "adb_proxy", fmt::format("10.{}.{}.{}:{}", i % 200, (i / 7) % 250, i % 251, 20000 + i % 9000) },
            { "agent", "qam-agent/3.4.12" },
            { "color", i % 3 == 0 ? "#2F6BFF" : "#FFB020" },
            { "container", fmt::format("ctr-{}-{:06d}", kRegion[i % 3], i) },
            { "container_status", kStatus[i % 6] },
            { "expire_time", 1767225600 + 3600LL * i },
            { "group_id", fmt::format("g{:04d}", i % 37) },
            { "icon", "https://static.example.test/icons/phone/standard_v2.png" },
            { "recharge_type_icon", "https://static.example.test/icons/recharge/vip.png" },
            { "mobile_type", i % 4 == 0 ? "vip" : "standard" },
            { "name", fmt::format("\xe4\xba\x91\xe6\x89\x8b\xe6\x9c\xba-{:05d}", i) },
            { "port", 5555 + i % 100 },
            { "region", kRegion[i % 3] },
            { "snapshot_url", fmt::format("https://snap.example.test/v1/{}/latest.jpg?w=360&h=640", id) },
            { "device_replace_remain_cnt", i % 4 },
            { "ip_agent", { { "enabled", i % 5 == 0 }, { "expire_time", i % 5 == 0 ? 1767225600 : 0 },
                            { "ip", i % 5 == 0 ? fmt::format("203.0.113.{}", i % 254 + 1) : "" } } },
            { "is_accredit_device", i % 11 == 0 },
            { "is_accredited_device", i % 13 == 0 },
            { "user_id", "u9f3c27a1b6e84d05" },
            { "can_accredit", i % 2 == 0 },
            { "pay_recharge_type_id", fmt::format("rt{:03d}", i % 6) },
            { "op_code", i % 9 == 0 ? "E1003" : "" },
            { "last_op", kLastOp[i % 4] },
        });
    }
    return list.dump();
}

}

using BenchStats::median;
using BenchStats::cpuMilliseconds;

int main(int argc, char** argv)
{
    // As in the product: the trace lines of the readers cost only a level check.
    spdlog::set_level(spdlog::level::info);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

    const std::string text = deviceListText();
    std::size_t sink = 0; // keeps the work observable

    // One untimed round of each to warm caches and the allocator.
    sink += nlohmann::json::parse(text).size();
    sink += nlohmann::json::parse(text).get<std::vector<CommonDataType::Device>>().size();

    std::vector<double> bare, records;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(cpuMilliseconds([&] { sink += nlohmann::json::parse(text).size(); }));
        records.push_back(cpuMilliseconds([&] {
            std::vector<CommonDataType::Device> devices;
            nlohmann::json::parse(text).get_to(devices);
            sink += devices.size() + devices.back().name.size();
        }));
    }
    if (sink == 0)
        return 1;

    const double mb = median(bare), mr = median(records);
    fmt::print("device_list_bytes: {}\n", text.size());
    fmt::print("device_list_bare_parse_cpu_ms: {:.2f}\n", mb);
    fmt::print("device_list_read_records_cpu_ms: {:.2f}\n", mr);
    fmt::print("device_list_vs_bare_parse_ratio: {:.2f} (goal <= 1.20)\n", mr / mb);
    return 0;
}
