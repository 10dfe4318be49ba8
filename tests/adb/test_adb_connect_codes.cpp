// A proxy client's "ConnectNotify" codes of every JSON shape: read by the
// shared JSON rules, never by an undefined float-to-int conversion.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AdbPipe.h"

using nlohmann::json;

TEST(AdbPipeConnectCodes, HostileCodesReadByTheSharedRules)
{
    struct Case {
        const char* code; // JSON text of the "code" value
        bool throws;
        int expected;
    };
    const std::vector<Case> cases {
        { "0", false, 0 },
        { "-1", false, -1 },
        { "3.7", false, 3 },
        { "-3.7", false, -3 },
        { "null", false, 0 },
        { "true", false, 1 },
        { "false", false, 0 },
        // Beyond 32 bits: the low 32 bits of the 64-bit reading, never 0 (open).
        { "1e10", false, 1410065408 },
        { "4294967297", false, 1 },
        { "1e300", false, -1 },
        { "18446744073709551615", false, -1 },
        { "\"5\"", true, 0 },
        { "\"0\"", true, 0 },
        { "[0]", true, 0 },
        { "{}", true, 0 },
    };
    for (const Case& c : cases) {
        const json data = json::parse(std::string(R"({"connect_infos":[{"code":)") + c.code +
                                      R"(,"destination_addr":"10.0.0.1:5555","local_port":"40001"}]})");
        if (c.throws) {
            EXPECT_ANY_THROW(AdbPipe::parseConnectInfos(data)) << c.code;
            continue;
        }
        std::vector<AdbPipe::ProxyConnectInfo> infos;
        ASSERT_NO_THROW(infos = AdbPipe::parseConnectInfos(data)) << c.code;
        ASSERT_EQ(infos.size(), 1u) << c.code;
        EXPECT_EQ(infos[0].code, c.expected) << c.code;
        EXPECT_EQ(infos[0].local_port, "40001") << c.code;
    }
}
