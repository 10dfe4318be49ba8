// The session and domain records: their readers, writers and defaults.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonDataType.h"
#include "LogCapture.h"

using nlohmann::json;

// A default record has offset -1, the same value reading leaves when offset is absent or null, or
// when the JSON is not an object.
TEST(SavedToken, DefaultsToNoOffset)
{
    const CommonDataType::SavedToken t;
    EXPECT_EQ(t.offset, -1);
    EXPECT_EQ(t.token, "");
}

TEST(SavedToken, ReadCases)
{
    struct Case {
        const char* text;
        int offset;
        std::string token;
        size_t traceLines;
    };
    // traceLines counts only missing-key lines. A null offset counts as missing, extra keys are
    // skipped silently, 2.7 is cut to 2 and true reads as 1. The bare string "abc" is no object,
    // so both keys are reported missing and both keep their defaults.
    const std::vector<Case> cases = {
        { R"({"offset":3,"token":"abc"})", 3, "abc", 0 },
        { R"({"token":"abc"})", -1, "abc", 1 },
        { R"({"offset":null,"token":"abc","extra":1})", -1, "abc", 1 },
        { R"({"offset":2.7,"token":""})", 2, "", 0 },
        { R"({"offset":true})", 1, "", 1 },
        { R"({})", -1, "", 2 },
        { R"("abc")", -1, "", 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        const auto t = json::parse(c.text).get<CommonDataType::SavedToken>();
        EXPECT_EQ(t.offset, c.offset);
        EXPECT_EQ(t.token, c.token);
        EXPECT_EQ(log.count("trace|CommonDataType::from_json|key doesn't exist "), c.traceLines);
    }
}

// offset is read before token, so the throw on token leaves offset at 4 and token at its earlier
// value: a failed read can leave a half-filled record.
TEST(SavedToken, WrongTypeStopsAtThatKey)
{
    CommonDataType::SavedToken t;
    t.token = "before";
    try {
        CommonDataType::from_json(json::parse(R"({"offset":4,"token":5})"), t);
        FAIL() << "no type error";
    } catch (const json::type_error& e) {
        EXPECT_EQ(std::string(e.what()), "[json.exception.type_error.302] type must be string, but is number");
    }
    EXPECT_EQ(t.offset, 4) << "keys before the failing one are set";
    EXPECT_EQ(t.token, "before") << "the failing key's member is unchanged";
}

// The default record writes offset -1 as an integer, and the non-ASCII bytes in the token survive
// dump and parse. Writing into a fresh object logs nothing.
TEST(SavedToken, WriterAndReaderRoundTrip)
{
    for (const CommonDataType::SavedToken& t : { CommonDataType::SavedToken { 7, "tok\xc3\xa9n" },
                                                 CommonDataType::SavedToken {} }) {
        LogCapture log;
        const json j = t;
        EXPECT_TRUE(j["offset"].is_number_integer());
        EXPECT_TRUE(j["token"].is_string());
        const auto back = json::parse(j.dump()).get<CommonDataType::SavedToken>();
        EXPECT_EQ(back.offset, t.offset);
        EXPECT_EQ(back.token, t.token);
        EXPECT_EQ(log.text(), "");
    }
    // Keys come out sorted by name because the library's default object keeps them that way, so
    // offset precedes token.
    EXPECT_EQ(json(CommonDataType::SavedToken { 0, "x" }).dump(), R"({"offset":0,"token":"x"})");
}

// The writer overwrites the keys it owns, leaves other keys alone and logs one masked line for
// each key that was already there. offset was absent, so only token is logged.
TEST(SavedToken, WriterReplacesExistingKeysWithOneTraceLineEach)
{
    json j = { { "token", "old" }, { "keep", 1 } };
    LogCapture log;
    CommonDataType::to_json(j, CommonDataType::SavedToken { 2, "new" });
    EXPECT_EQ(j.dump(), R"({"keep":1,"offset":2,"token":"new"})");
    EXPECT_EQ(log.text(), "trace|CommonDataType::to_json|key already exist token, value \"***\"\n");
}

TEST(RepositoryDomain, ReadAndWrite)
{
    const CommonDataType::RepositoryDomain d { "h5.example.test/p", "api.example.test" };
    const json j = d;
    EXPECT_EQ(j.dump(), R"({"h5":"h5.example.test/p","logic":"api.example.test"})");

    LogCapture log;
    // Reading does not depend on the order of keys in the text.
    const auto back = json::parse(R"({"logic":"l","h5":"h"})").get<CommonDataType::RepositoryDomain>();
    EXPECT_EQ(back.h5, "h");
    EXPECT_EQ(back.logic, "l");
    EXPECT_EQ(log.text(), "");

    const auto partial = json::parse(R"({"logic":"l"})").get<CommonDataType::RepositoryDomain>();
    EXPECT_EQ(partial.h5, "");
    EXPECT_EQ(partial.logic, "l");
    EXPECT_EQ(log.text(), "trace|CommonDataType::from_json|key doesn't exist h5\n");
}

// h5 is read before logic, so the throw on logic leaves h5 set and logic empty.
TEST(RepositoryDomain, WrongTypeThrows)
{
    CommonDataType::RepositoryDomain d;
    EXPECT_THROW(CommonDataType::from_json(json::parse(R"({"h5":"x","logic":1})"), d), json::type_error);
    EXPECT_EQ(d.h5, "x");
    EXPECT_EQ(d.logic, "");
}

// The library reads the vector by calling this reader on each element. The string "junk" becomes a
// default token, with both keys missing and no error, and the third element's absent offset stays
// -1. Writing the vector back goes through the same per-element writer.
TEST(CommonRecords, ListsAndNestingGoThroughTheLibrary)
{
    const json j = json::parse(R"({"list":[{"offset":1,"token":"a"},"junk",{"token":"b"}],
                                  "pair":{"h5":"h","logic":"l"}})");
    const auto list = j["list"].get<std::vector<CommonDataType::SavedToken>>();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].offset, 1);
    EXPECT_EQ(list[0].token, "a");
    EXPECT_EQ(list[1].offset, -1);
    EXPECT_EQ(list[1].token, "");
    EXPECT_EQ(list[2].offset, -1);
    EXPECT_EQ(list[2].token, "b");

    json out;
    out["pair"] = j["pair"].get<CommonDataType::RepositoryDomain>();
    out["list"] = list;
    EXPECT_EQ(out["pair"].dump(), R"({"h5":"h","logic":"l"})");
    EXPECT_EQ(out["list"][1].dump(), R"({"offset":-1,"token":""})");
}
