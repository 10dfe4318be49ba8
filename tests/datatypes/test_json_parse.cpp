// The bounded parse that every text from outside goes through: nesting up to
// the bound is read, anything deeper is refused as unreadable text is, and
// the refusal holds for texts deep enough to overflow the stack of any
// recursive walk.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "JsonParse.h"
#include "JsonRules.h"
#include "NestedJson.h"

using nlohmann::json;
using ::testing::HasSubstr;

namespace {

using NestedJson::arrays;
using NestedJson::nested;
using NestedJson::objects;

// How many containers deep the first path through v goes.
int depthOf(const json& v)
{
    int depth = 0;
    const json* at = &v;
    while (at->is_structured()) {
        ++depth;
        if (at->empty())
            break;
        at = at->is_array() ? &at->front() : &at->begin().value();
    }
    return depth;
}

} // namespace

TEST(JsonParse, NestingUpToTheBoundIsRead)
{
    const int max = JsonRules::kMaxDepth;
    struct Case {
        const char* name;
        std::string text;
        int depth;
    };
    const std::vector<Case> cases {
        { "arrays at the bound", arrays(max), max },
        { "objects at the bound", objects(max), max },
        { "mixed at the bound", nested(max / 2, "[{\"k\":", "}]"), max },
        // Depth is nesting, not the number of containers: siblings each at
        // the bound are fine.
        { "siblings at the bound", "[" + arrays(max - 1) + "," + arrays(max - 1) + "]", max },
        // Brackets inside a string are text.
        { "brackets in a string", "[\"" + std::string(10000, '[') + "\"]", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json v = JsonRules::parse(c.text);
        EXPECT_EQ(depthOf(v), c.depth);
        // Copying and dumping, the walks that overflowed before, are safe.
        const json copy = v;
        EXPECT_EQ(copy.dump(), json::parse(c.text).dump());
    }
}

TEST(JsonParse, DeeperNestingIsRefusedAsUnreadable)
{
    const int max = JsonRules::kMaxDepth;
    struct Case {
        const char* name;
        std::string text;
    };
    const std::vector<Case> cases {
        { "arrays one over", arrays(max + 1) },
        { "objects one over", objects(max + 1) },
        { "one over inside a wide document",
          R"({"op":"news","data":[1,2,{"a":)" + arrays(max - 2) + "}]}" },
        // The frames that crashed the client: about 8,000 and 12,500 levels
        // in 16 and 30 KB, and far beyond.
        { "push frame 8,000 levels", R"({"op":"news","data":)" + objects(8000) + "}" },
        { "gateway frame 12,500 levels",
          R"({"op":"info","data":{"game_info":)" + nested(12500, "[", "]") + "}}" },
        { "a million levels", arrays(1000000) },
        // Refused before the rest is read: an unfinished text too.
        { "unterminated", std::string(500000, '[') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            JsonRules::parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const json::parse_error& e) {
            EXPECT_EQ(e.id, 101);
            EXPECT_THAT(e.what(), HasSubstr("nesting deeper than 128 levels"));
        }
        EXPECT_TRUE(JsonRules::parseOrDiscarded(c.text).is_discarded());
    }
}

TEST(JsonParse, UnreadableTextFailsAsTheLibrarysOwnParse)
{
    struct Case {
        const char* text;
        int id; // the library's exception id
    };
    const Case cases[] = {
        { "", 101 },
        { "hello", 101 },
        { R"({"a":1)", 101 },
        { R"({"a":1} trailing)", 101 },
        { "{\"a\":1 /* comment */}", 101 },
        { "[NaN]", 101 },
        { "[Infinity]", 101 },
        // A number beyond a double: the library's own overflow error.
        { "[1e400]", 406 },
        { "[-1e400]", 406 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            JsonRules::parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const json::exception& e) {
            EXPECT_EQ(e.id, c.id) << e.what();
            try {
                const json accepted = json::parse(c.text);
                ADD_FAILURE() << "the library accepts it: " << accepted.dump();
            } catch (const json::exception& own) {
                EXPECT_STREQ(e.what(), own.what());
            }
        }
        EXPECT_TRUE(JsonRules::parseOrDiscarded(c.text).is_discarded());
    }
}

TEST(JsonParse, ReadsWhatTheLibraryReads)
{
    for (const char* text : { "null", "0", "-1.5e3", "\"t\\u00e9xt\"", "[]", "{}", " {\"b\":[1,{\"c\":null}],\"a\":true} ",
                              "18446744073709551615", "-9223372036854775808" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(JsonRules::parse(text), json::parse(text));
        EXPECT_EQ(JsonRules::parseOrDiscarded(text), json::parse(text));
    }
}

// Huge numbers where an int is read: defined values, never a float-to-int
// conversion out of range.
TEST(JsonParse, HugeNumbersReadIntoIntsAreDefined)
{
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        { "1e10", 1410065408 },
        { "-1e10", -1410065408 },
        { "1e30", -1 },
        { "-1e30", 0 },
        { "1.7976931348623157e308", -1 },
        { "18446744073709551615", -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonRules::as<int>(JsonRules::parse(c.text)), c.expected);
    }
    EXPECT_THROW(JsonRules::as<int>(json("4001")), json::type_error);
    EXPECT_THROW(JsonRules::as<int>(json::array()), json::type_error);
}
