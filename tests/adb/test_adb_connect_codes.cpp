// A proxy client's "ConnectNotify" codes of every JSON shape: any number,
// boolean, null or missing code is read as an int as far as one can hold it;
// only a number beyond int's range is a refusal (never wrapped to 0, open),
// and a code of the wrong JSON type drops the message.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AdbPipe.h"

using nlohmann::json;

TEST(AdbPipeConnectCodes, HostileCodesReadAsRefusals)
{
    struct Case {
        const char* code; // JSON text of the "code" value; null: no "code" key
        bool throws;
        int expected;
    };
    constexpr int kRefused = AdbPipe::kOutOfRangeCode;
    const std::vector<Case> cases {
        { "0", false, 0 },
        { "-0", false, 0 },
        { "-1", false, -1 },
        { "7", false, 7 },
        { "2147483647", false, 2147483647 },
        { "-2147483648", false, -2147483647 - 1 },
        // Fractions are truncated toward zero, booleans read as 1 and 0.
        { "0.5", false, 0 },
        { "0.0", false, 0 },
        { "-0.0", false, 0 },
        { "3.7", false, 3 },
        { "-3.7", false, -3 },
        { "-0.9", false, 0 },
        { "2147483647.9", false, 2147483647 },
        { "-2147483648.9", false, -2147483647 - 1 },
        { "true", false, 1 },
        { "false", false, 0 },
        // A null or missing code leaves the zeroed field.
        { "null", false, 0 },
        { nullptr, false, 0 },
        // Beyond int's range, or beyond any integer: never wrapped or saturated.
        { "2147483648.0", false, kRefused },
        { "-2147483649.0", false, kRefused },
        { "1e10", false, kRefused },
        { "4294967296", false, kRefused },
        { "4294967297", false, kRefused },
        { "2147483648", false, kRefused },
        { "-2147483649", false, kRefused },
        { "1e300", false, kRefused },
        { "-1e300", false, kRefused },
        { "18446744073709551615", false, kRefused },
        { "-9223372036854775808", false, kRefused },
        { "\"5\"", true, 0 },
        { "\"0\"", true, 0 },
        { "[0]", true, 0 },
        { "{}", true, 0 },
    };
    for (const Case& c : cases) {
        const std::string code = c.code ? std::string(R"("code":)") + c.code + "," : std::string();
        const json data = json::parse(R"({"connect_infos":[{)" + code +
                                      R"("destination_addr":"10.0.0.1:5555","local_port":"40001"}]})");
        const char* name = c.code ? c.code : "(no code)";
        if (c.throws) {
            EXPECT_ANY_THROW(AdbPipe::parseConnectInfos(data)) << name;
            continue;
        }
        std::vector<AdbPipe::ProxyConnectInfo> infos;
        ASSERT_NO_THROW(infos = AdbPipe::parseConnectInfos(data)) << name;
        ASSERT_EQ(infos.size(), 1u) << name;
        EXPECT_EQ(infos[0].code, c.expected) << name;
        EXPECT_EQ(infos[0].local_port, "40001") << name;
    }
}
