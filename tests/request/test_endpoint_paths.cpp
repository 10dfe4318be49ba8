/*
 * Tests EndpointPaths::format, which fills "{name}" placeholders in a path template from a map of
 * values.
 */
#include <gtest/gtest.h>

#include "EndpointPaths.h"

TEST(EndpointPaths, FillsPlaceholdersAndEncodesTextAsOneSegment)
{
    using EndpointPaths::format;
    struct Case {
        std::string got, expected;
    };
    // Each value becomes one segment: "/", "?", "=", "#", spaces and UTF-8 bytes are
    // percent-encoded, ".." becomes %2E%2E, numbers print in decimal, "~-_." stay, and an unknown
    // or unclosed placeholder is left as written.
    const Case cases[] = {
        { format("/api/v1/phone-captchas/{ctcode}-{phone}", { { "ctcode", "86" }, { "phone", "555" } }),
          "/api/v1/phone-captchas/86-555" },
        { format("/api/v2/devices/{device_id}", { { "device_id", "a/../b?x=1#f" } }),
          "/api/v2/devices/a%2F..%2Fb%3Fx%3D1%23f" },
        { format("/api/v2/devices/{device_id}", { { "device_id", ".." } }), "/api/v2/devices/%2E%2E" },
        { format("/api/v2/msgs/{page}/{page_size}", { { "page", 2 }, { "page_size", int64_t(50) } }),
          "/api/v2/msgs/2/50" },
        { format("/api/v2/groups/{group_id}", { { "group_id", "组 1" } }), "/api/v2/groups/%E7%BB%84%201" },
        { format("/api/v2/x/{missing}", {}), "/api/v2/x/{missing}" },
        { format("/api/v2/unclosed/{x", { { "x", "1" } }), "/api/v2/unclosed/{x" },
        { format("/api/v2/{a}{a}", { { "a", "~-_." } }), "/api/v2/~-_.~-_." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}
