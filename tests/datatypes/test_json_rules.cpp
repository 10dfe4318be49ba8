// The shared reading and writing rules, exercised through a small record that
// carries every member type the rules know.
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "JsonRules.h"
#include "LogCapture.h"

using nlohmann::json;
using ::testing::StartsWith;

namespace ruletest {

// Every read in this file passes this name, and each trace line for a missing key carries it, so
// the expected log texts below ("trace|RuleTest::from_json|...") depend on it.
constexpr const char* kFn = "RuleTest::from_json";

// A nested record whose defaults, 7 and "dflt", differ from every test value, so a default still
// in place shows which keys were not read: {"a":3} gives {3,"dflt"} and one missing key.
struct Inner {
    int a = 7;
    std::string s = "dflt";
};

bool operator==(const Inner& l, const Inner& r) { return l.a == r.a && l.s == r.s; }

// Reads "a" before "s", and that is the order of the two trace lines when both keys are missing;
// nlohmann's conversions find it by argument-dependent lookup in ruletest.
void from_json(const json& j, Inner& r)
{
    JsonRules::read(j, "a", r.a, kFn);
    JsonRules::read(j, "s", r.s, kFn);
}

// Writes both members under its own tag; the writer test expects Inner {1,"s"} to appear as
// {"a":1,"s":"s"}.
void to_json(json& j, const Inner& r)
{
    JsonRules::write(j, "a", r.a, "RuleTest::to_json");
    JsonRules::write(j, "s", r.s, "RuleTest::to_json");
}

}

namespace {

// The type errors checked here all carry the library's id 302; runReadCases puts this prefix
// before each case's message, so the cases list only the text after it.
const std::string kTypeErrorPrefix = "[json.exception.type_error.302] ";

// One value under the key "k" and what reading it into a member gives: the
// expected member, or the start of the type error's message (after its
// "[json.exception.type_error.302] " prefix); and how many keys a nested
// record reported missing.
template <class T>
struct ReadCase {
    const char* value;
    // Left empty for cases that expect an error; a success case without it fails the ASSERT in
    // runReadCases.
    std::optional<T> expected;
    const char* error = nullptr;
    // Count of "key doesn't exist" trace lines the read must log; non-zero only for record
    // members, e.g. 2 when a nested Inner is read from a string.
    size_t missingKeys = 0;
};

template <class T>
void runReadCases(const std::vector<ReadCase<T>>& cases, const T& initial)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        json j = json::object();
        // A case whose value text is not valid JSON throws here from json::parse, before any of
        // the checks below.
        j["k"] = json::parse(c.value);
        T member = initial;
        LogCapture log;
        if (c.error) {
            try {
                JsonRules::read(j, "k", member, ruletest::kFn);
                ADD_FAILURE() << "no type error";
            } catch (const json::type_error& e) {
                EXPECT_EQ(e.id, 302);
                // Only the start is compared, so text the library appends after the message does
                // not fail the case.
                EXPECT_THAT(e.what(), StartsWith(kTypeErrorPrefix + c.error));
            }
            // A failed conversion leaves the member as it was.
            EXPECT_TRUE(member == initial);
        } else {
            JsonRules::read(j, "k", member, ruletest::kFn);
            ASSERT_TRUE(c.expected.has_value());
            EXPECT_TRUE(member == *c.expected);
        }
        // Each missing key gives exactly one such line, and counting newlines as well shows
        // nothing else was logged: "\"text\"" read into an Inner must give 2 lines and 2 newlines.
        EXPECT_EQ(log.count("trace|RuleTest::from_json|key doesn't exist "), c.missingKeys);
        EXPECT_EQ(log.count("\n"), c.missingKeys) << "nothing else is logged";
    }
}

// Saturation bounds that out-of-range floats reach in the 64-bit cases.
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

}

// Fractions truncate toward zero and booleans read as 1 and 0. Wide values keep the low 32 bits of
// the 64-bit reading: 4294967298 is 2^32 + 2, giving 2; 1e10 is 2 x 2^32 + 1410065408; 1e30
// saturates to INT64_MAX, whose low half is all ones, giving -1; -1e30 saturates to INT64_MIN,
// whose low half is 0.
TEST(JsonRulesRead, Int32Conversions)
{
    runReadCases<int>({
        { "5", 5 },
        { "-5", -5 },
        { "18", 18 },
        { "5.9", 5 },
        { "-5.9", -5 },
        { "0.2", 0 },
        { "true", 1 },
        { "false", 0 },
        // Beyond 32 bits: the low 32 bits of the 64-bit reading, whether the
        // number was written as an integer or a float.
        { "4294967298", 2 },
        { "1e10", 1410065408 },
        { "10000000000", 1410065408 },
        { "1e30", -1 },
        { "-1e30", 0 },
        { "\"5\"", std::nullopt, "type must be number, but is string" },
        { "[]", std::nullopt, "type must be number, but is array" },
        { "{}", std::nullopt, "type must be number, but is object" },
    }, 42);
}

// 9007199254740993 is 2^53 + 1, which a double cannot hold, so reading it exactly shows the
// integer is not passed through a double. Unlike the 32-bit read, a boolean here is a type error.
TEST(JsonRulesRead, Int64Conversions)
{
    runReadCases<std::int64_t>({
        { "-1", -1 },
        { "9007199254740993", 9007199254740993LL },
        { "9223372036854775807", kI64Max },
        { "1.5e3", 1500 },
        { "-2.5", -2 },
        // Out of range floats saturate instead of being undefined.
        { "1e300", kI64Max },
        { "-1e300", kI64Min },
        { "true", std::nullopt, "type must be number, but is boolean" },
        { "\"1\"", std::nullopt, "type must be number, but is string" },
    }, 42);
}

// Negative integers wrap, so -1 gives the maximum and -2 the value one below it; -1.5 and 1e30
// also read as the maximum, and 1e19, above the int64 range, fits exactly.
TEST(JsonRulesRead, UInt64Conversions)
{
    runReadCases<std::uint64_t>({
        { "-1", kU64Max },
        { "-2", kU64Max - 1 },
        { "18446744073709551615", kU64Max },
        { "5.9", 5 },
        { "1e19", 10000000000000000000ULL },
        { "-1.5", kU64Max },
        { "1e30", kU64Max },
        { "false", std::nullopt, "type must be number, but is boolean" },
        { "\"x\"", std::nullopt, "type must be number, but is string" },
    }, 42);
}

// The largest unsigned integer becomes the nearest double; booleans and strings are refused and
// must leave 0.5.
TEST(JsonRulesRead, DoubleConversions)
{
    runReadCases<double>({
        { "1", 1.0 },
        { "-2.5", -2.5 },
        { "18446744073709551615", 18446744073709551615.0 },
        { "true", std::nullopt, "type must be number, but is boolean" },
        { "\"2.5\"", std::nullopt, "type must be number, but is string" },
    }, 0.5);
}

// Numbers are refused even when they are 0 or 1, though the int read accepts true and false.
TEST(JsonRulesRead, BoolIsStrict)
{
    runReadCases<bool>({
        { "true", true },
        { "false", false },
        { "1", std::nullopt, "type must be boolean, but is number" },
        { "0", std::nullopt, "type must be boolean, but is number" },
        { "\"true\"", std::nullopt, "type must be boolean, but is string" },
    }, false);
}

TEST(JsonRulesRead, StringConversions)
{
    runReadCases<std::string>({
        { "\"h\\u00e9llo \\u4e2d\"", std::string("h\xc3\xa9llo \xe4\xb8\xad") },
        { "\"\"", std::string() },
        { "5", std::nullopt, "type must be string, but is number" },
        { "true", std::nullopt, "type must be string, but is boolean" },
        { "{}", std::nullopt, "type must be string, but is object" },
    }, std::string("keep"));
}

// Duplicates and order are kept. One bad element fails the whole list and leaves {"old"}, and a
// null element is an error, not skipped.
TEST(JsonRulesRead, TextListConversions)
{
    using L = std::vector<std::string>;
    runReadCases<L>({
        { "[\"a\",\"b\",\"a\"]", L { "a", "b", "a" } },
        { "[]", L {} },
        { "\"a\"", std::nullopt, "type must be array, but is string" },
        { "{}", std::nullopt, "type must be array, but is object" },
        { "[\"a\",1]", std::nullopt, "type must be string, but is number" },
        { "[null]", std::nullopt, "type must be string, but is null" },
    }, L { "old" });
}

// Each of the five non-object elements (string, number, null, array, empty object) becomes a
// default Inner and logs both its keys: 5 x 2 = 10 missing keys. A wrong type inside an element
// throws and leaves {{99,"old"}}.
TEST(JsonRulesRead, RecordListElementsThatAreNotObjectsKeepDefaults)
{
    using L = std::vector<ruletest::Inner>;
    runReadCases<L>({
        { "[{\"a\":1,\"s\":\"x\"},\"text\",5,null,[],{}]",
          L { { 1, "x" }, {}, {}, {}, {}, {} }, nullptr, 10 },
        { "[{\"a\":\"1\"}]", std::nullopt, "type must be number, but is string" },
        { "{\"a\":1}", std::nullopt, "type must be array, but is object" },
    }, L { { 99, "old" } });
}

// Unknown keys are ignored, and {"a":true} gives a = 1 through the int read. A present value is
// read into a default Inner, not into the member: "text" yields {7,"dflt"}, not the initial
// {0,""}.
TEST(JsonRulesRead, NestedRecord)
{
    runReadCases<ruletest::Inner>({
        { "{\"a\":3,\"s\":\"x\",\"unknown\":true}", ruletest::Inner { 3, "x" } },
        { "{\"a\":3}", ruletest::Inner { 3, "dflt" }, nullptr, 1 },
        { "{\"a\":true}", ruletest::Inner { 1, "dflt" }, nullptr, 1 },
        { "\"text\"", ruletest::Inner {}, nullptr, 2 },
    }, ruletest::Inner { 0, "" });
}

// Captures the library's own message for reading a string as an int; the error from
// JsonRules::read must carry exactly that text.
TEST(JsonRulesRead, TypeErrorMatchesTheLibrarysOwn)
{
    const json value = "text";
    std::string library;
    try {
        (void)value.get<int>();
    } catch (const json::type_error& e) {
        library = e.what();
    }
    json j = { { "k", value } };
    int member = 0;
    try {
        JsonRules::read(j, "k", member, ruletest::kFn);
        FAIL() << "no type error";
    } catch (const json::type_error& e) {
        EXPECT_EQ(e.what(), library);
    }
}

// A missing key, a null value and any source that is not an object (an array of objects too) are
// handled alike: the member is untouched and exactly one line "trace|<name>|key doesn't exist
// <key>" is logged.
TEST(JsonRulesRead, MissingNullAndNonObjectLeaveTheMemberAndLogOneTraceLine)
{
    struct Case {
        const char* name;
        json source;
    };
    const std::vector<Case> cases = {
        { "missing key", json::object({ { "other", 1 } }) },
        { "null value", json::object({ { "k", nullptr } }) },
        { "empty object", json::object() },
        { "null", json() },
        { "string", json("k") },
        { "number", json(1) },
        { "boolean", json(true) },
        { "array", json::array({ json::object({ { "k", 1 } }) }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        int member = 42;
        JsonRules::read(c.source, "k", member, ruletest::kFn);
        EXPECT_EQ(member, 42);
        EXPECT_EQ(log.text(), "trace|RuleTest::from_json|key doesn't exist k\n");
    }
}

// Both keys are traced in from_json's order, a then s, and the record keeps its defaults.
TEST(JsonRulesRead, NonObjectRecordCountsEveryKeyAsMissing)
{
    for (const json& source : { json("text"), json(3), json::array(), json() }) {
        SCOPED_TRACE(source.dump());
        LogCapture log;
        ruletest::Inner inner;
        ruletest::from_json(source, inner);
        EXPECT_TRUE(inner == ruletest::Inner {});
        EXPECT_EQ(log.text(),
                  "trace|RuleTest::from_json|key doesn't exist a\n"
                  "trace|RuleTest::from_json|key doesn't exist s\n");
    }
}

// Null under the record's key counts as one missing key, "inner", not as the two keys inside it,
// and the member keeps {5,"x"} instead of being reset to defaults.
TEST(JsonRulesRead, NullUnderANestedRecordKeyIsOneMissingKey)
{
    LogCapture log;
    ruletest::Inner inner { 5, "x" };
    JsonRules::read(json { { "inner", nullptr } }, "inner", inner, ruletest::kFn);
    EXPECT_TRUE(inner == (ruletest::Inner { 5, "x" }));
    EXPECT_EQ(log.count("key doesn't exist"), 1u);
    EXPECT_TRUE(log.contains("key doesn't exist inner"));
}

// dump orders keys by byte, so "B" (0x42) comes before "a" (0x61). Ints stay integers, doubles
// stay floats, the uint64 maximum is kept exactly, and writing new keys is silent.
TEST(JsonRulesWrite, WritesEveryTypeAndListsKeysInByteOrder)
{
    LogCapture log;
    json j;
    JsonRules::write(j, "z", std::string("t\xc3\xa9"), "W");
    JsonRules::write(j, "b", 5, "W");
    JsonRules::write(j, "a", std::uint64_t { 18446744073709551615ULL }, "W");
    JsonRules::write(j, "B", 2.5, "W");
    JsonRules::write(j, "l", std::vector<std::string> { "x", "y" }, "W");
    JsonRules::write(j, "n", ruletest::Inner { 1, "s" }, "W");
    JsonRules::write(j, "f", false, "W");
    EXPECT_TRUE(j["b"].is_number_integer());
    EXPECT_TRUE(j["B"].is_number_float());
    EXPECT_EQ(j.dump(),
              "{\"B\":2.5,\"a\":18446744073709551615,\"b\":5,\"f\":false,\"l\":[\"x\",\"y\"],"
              "\"n\":{\"a\":1,\"s\":\"s\"},\"z\":\"t\xc3\xa9\"}");
    EXPECT_EQ(log.text(), "") << "writing into new keys logs nothing";
}

// The new value always replaces the old one; only a non-null old value under the same key is
// logged, as its dump.
TEST(JsonRulesWrite, ReplacingAKeyLogsItsOldValue)
{
    struct Case {
        const char* name;
        json before;
        std::string expectedLog;
    };
    const std::vector<Case> cases = {
        { "string", json { { "k", "old" } }, "trace|W::to_json|key already exist k, value \"old\"\n" },
        { "object", json { { "k", { { "x", 1 } } } }, "trace|W::to_json|key already exist k, value {\"x\":1}\n" },
        { "null keeps quiet", json { { "k", nullptr } }, "" },
        { "other key", json { { "j", 1 } }, "" },
        // The log line never throws, even on text that is not UTF-8.
        { "invalid UTF-8", json { { "k", std::string("\xff") } },
          "trace|W::to_json|key already exist k, value \"\xef\xbf\xbd\"\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json j = c.before;
        LogCapture log;
        JsonRules::write(j, "k", 3, "W::to_json");
        EXPECT_EQ(j["k"], 3);
        EXPECT_EQ(log.text(), c.expectedLog);
        if (c.before.contains("j")) {
            EXPECT_EQ(j["j"], 1) << "other keys stay";
        }
    }
}

namespace {

// Keys read in an order that is not their byte order, some the start of
// others, one past every other key.
struct Wide {
    // Each default differs from every source value, so a member the read never reached still shows
    // its default.
    std::string zz = "z";
    std::string ab = "d";
    int a = 1;
    bool b = false;
    int abc = 2;
    std::int64_t q = 3;
};

bool operator==(const Wide& l, const Wide& r)
{
    return l.zz == r.zz && l.ab == r.ab && l.a == r.a && l.b == r.b && l.abc == r.abc && l.q == r.q;
}

// The reference reading: one JsonRules::read per key, in the order kInOrder lists.
void readByKey(const json& j, Wide& w)
{
    JsonRules::read(j, "zz", w.zz, ruletest::kFn);
    JsonRules::read(j, "ab", w.ab, ruletest::kFn);
    JsonRules::read(j, "a", w.a, ruletest::kFn);
    JsonRules::read(j, "b", w.b, ruletest::kFn);
    JsonRules::read(j, "abc", w.abc, ruletest::kFn);
    JsonRules::read(j, "q", w.q, ruletest::kFn);
}

// The same calls made through a Reader built on a KeyOrder; the test requires the result to match
// readByKey whatever the key order.
void readWith(const JsonRules::KeyOrder& keys, const json& j, Wide& w)
{
    JsonRules::Reader in(keys, j, ruletest::kFn);
    in("zz", w.zz);
    in("ab", w.ab);
    in("a", w.a);
    in("b", w.b);
    in("abc", w.abc);
    in("q", w.q);
}

// What one way of reading gave: the record as far as it got, the log, and
// the error it threw, if any.
struct Outcome {
    Wide record;
    std::string log;
    std::string error;
};

template <class F>
Outcome outcomeOf(F&& read)
{
    // The record is filled in place, so members read before a throw stay visible to the
    // comparison.
    Outcome o;
    LogCapture log;
    try {
        read(o.record);
    } catch (const json::exception& e) {
        o.error = e.what();
    }
    o.log = log.text();
    return o;
}

}

// The one-walk reader gives what one read per key gives, in the same order:
// values, the trace lines of missing keys, and where a wrong type stops it.
// So does a reader whose calls do not follow its key order (found by search).
TEST(JsonRulesReader, ReadsAsOneReadPerKey)
{
    // Lists the keys in exactly readWith's call order.
    static const JsonRules::KeyOrder kInOrder { "zz", "ab", "a", "b", "abc", "q" };
    // Holds only three of the keys, in an order readWith does not follow.
    static const JsonRules::KeyOrder kOutOfOrder { "q", "a", "zz" };
    // The second source adds keys around the read ones, some of them prefixes ("a", "aa", "ab",
    // "abb", "abc") and "zzz" past "zz", so a walk that matched partial keys would differ.
    const char* const sources[] = {
        R"({"zz":"Z","ab":"AB","a":5,"b":true,"abc":7,"q":-9})",
        R"({"0":1,"a":5,"aa":"x","ab":"AB","abb":0,"abc":7,"abd":[],"b":true,"q":1.5,"z":0,"zz":"Z","zzz":0})",
        R"({})",
        R"({"abc":7})",
        R"({"zz":null,"ab":null,"a":null,"b":null,"abc":null,"q":null})",
        R"({"zz":"Z","ab":"AB","a":5,"b":1,"abc":7})",  // wrong type at "b": stops there
        R"({"zz":3})",                                  // wrong type first
        R"({"q":"x","zz":"Z"})",                        // wrong type last
        R"([{"a":5}])",
        R"("a")",
        R"(null)",
    };
    for (const char* text : sources) {
        SCOPED_TRACE(text);
        const json j = json::parse(text);
        const Outcome byKey = outcomeOf([&](Wide& w) { readByKey(j, w); });
        // Each source is read three ways, and both walks must equal the per-key result in record,
        // log and error.
        for (const JsonRules::KeyOrder* keys : { &kInOrder, &kOutOfOrder }) {
            const Outcome walked = outcomeOf([&](Wide& w) { readWith(*keys, j, w); });
            EXPECT_TRUE(walked.record == byKey.record);
            EXPECT_EQ(walked.log, byKey.log);
            EXPECT_EQ(walked.error, byKey.error);
        }
    }
}

TEST(JsonRulesReader, KeyOrderRefusesMoreKeysThanItHolds)
{
    // 41 keys, k0 to k40, are refused with std::length_error; the largest count accepted is not
    // tested here.
    EXPECT_THROW(JsonRules::KeyOrder({ "k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k10", "k11", "k12",
                                       "k13", "k14", "k15", "k16", "k17", "k18", "k19", "k20", "k21", "k22", "k23",
                                       "k24", "k25", "k26", "k27", "k28", "k29", "k30", "k31", "k32", "k33", "k34",
                                       "k35", "k36", "k37", "k38", "k39", "k40" }),
                 std::length_error);
}
