// Server-side settings against the local operator stand-in: one fetch per
// group, later lookups from memory, failures not kept, and settings whose
// joined names are equal kept apart.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CustomizeSettingsModel.h"
#include "StandInFixture.h"
#include "TestEnv.h"

using nlohmann::json;

namespace {

const char* kPath = "/api/v1/group-customize-settings";

struct Answer {
    ModelResult result;
    CustomizeSettings::GetConfig::Res res;
};

// Collects the one answer of a lookup.
struct Lookup {
    std::shared_ptr<std::optional<Answer>> out = std::make_shared<std::optional<Answer>>();
    std::shared_ptr<int> calls = std::make_shared<int>(0);

    CustomizeSettingsModel::GetConfigCallback callback() const
    {
        auto o = out;
        auto c = calls;
        return [o, c](ModelResult r, CustomizeSettings::GetConfig::Res res) {
            ++*c;
            *o = Answer { std::move(r), std::move(res) };
        };
    }
    bool done() const { return out->has_value(); }
    const Answer& answer() const { return out->value(); }
};

class CustomizeSettingsCache : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        // Answers the asked groups from the table below, like the operator:
        // {"<group>": {"<key>": "<text>", ...}, ...}.
        server.on("POST", kPath, [this](const StandIn::Request& r) {
            json body = json::object();
            const json req = r.json();
            if (req.is_object() && req.contains("groups") && req["groups"].is_array()) {
                for (const auto& g : req["groups"]) {
                    const std::string name = g.get<std::string>();
                    if (groups.count(name))
                        body[name] = groups[name];
                }
            }
            StandIn::Reply reply = StandIn::Reply::json(body);
            reply.delayMs = delayMs;
            return reply;
        });
        model = std::make_shared<CustomizeSettingsModel>();
    }

    // The lookup's answer, waiting for it when it has not come yet.
    Answer wait(const Lookup& l)
    {
        EXPECT_TRUE(TestEnv::waitFor([&] { return l.done(); }, 15000)) << "no answer";
        return l.done() ? l.answer() : Answer {};
    }

    std::vector<std::vector<std::string>> askedGroups()
    {
        std::vector<std::vector<std::string>> out;
        for (const auto& r : server.requestsTo(kPath))
            out.push_back(r.json().value("groups", std::vector<std::string> {}));
        return out;
    }

    std::map<std::string, json> groups {
        { "device_change", { { "limit_time_minimum", "30" }, { "rule", u8"每台设备每月可更换一次" } } },
        { "mobile_capture", { { "concurrent", "70" }, { "refresh_rate", "45" } } },
        { "pc_playing_setting", { { "quick_offer_v2", "1" } } },
    };
    int delayMs = 0;
    std::shared_ptr<CustomizeSettingsModel> model;
};

} // namespace

TEST_F(CustomizeSettingsCache, FetchesAGroupOnceAndAnswersLaterLookupsFromMemory)
{
    Lookup first;
    model->getConfig({ "device_change", "limit_time_minimum" }, first.callback());
    EXPECT_FALSE(first.done()) << "nothing is known yet, so the answer comes later";
    const Answer a = wait(first);
    EXPECT_TRUE(a.result.success);
    EXPECT_EQ(a.result.code, -1);
    EXPECT_EQ(a.result.message, "internal error");
    EXPECT_EQ(a.res.value, "30");

    // The request: clear JSON on the version-1 path, without the bearer token.
    const auto sent = server.requestsTo(kPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].json(), json({ { "groups", { "device_change" } } }));
    EXPECT_FALSE(sent[0].hasHeader("Authorization"));

    // The same setting and another of the same group come from memory, before
    // the call returns.
    Lookup again, rule;
    model->getConfig({ "device_change", "limit_time_minimum" }, again.callback());
    model->getConfig({ "device_change", "rule" }, rule.callback());
    ASSERT_TRUE(again.done());
    ASSERT_TRUE(rule.done());
    EXPECT_TRUE(again.answer().result.success);
    EXPECT_EQ(again.answer().result.code, -1);
    EXPECT_EQ(again.answer().result.message, "internal error");
    EXPECT_EQ(again.answer().res.value, "30");
    EXPECT_EQ(rule.answer().res.value, u8"每台设备每月可更换一次");
    EXPECT_EQ(model->getCachedConfig({ "device_change", "rule" }), u8"每台设备每月可更换一次");

    // A setting of another group is not known until that group is fetched.
    EXPECT_EQ(model->getCachedConfig({ "mobile_capture", "concurrent" }), "");

    TestEnv::waitFor([] { return false; }, 100);
    EXPECT_EQ(server.requestsTo(kPath).size(), 1u) << "later lookups reached the server";
}

TEST_F(CustomizeSettingsCache, EmptyGroupOrKeyIsRefusedAtOnce)
{
    const ConfigKey bad[] = { { "", "rule" }, { "device_change", "" }, { "", "" } };
    for (const ConfigKey& key : bad) {
        SCOPED_TRACE(key.first + "/" + key.second);
        Lookup l;
        model->getConfig(key, l.callback());
        ASSERT_TRUE(l.done());
        EXPECT_FALSE(l.answer().result.success);
        EXPECT_EQ(l.answer().result.code, -1);
        EXPECT_EQ(l.answer().result.message, "param error");
        EXPECT_EQ(l.answer().res.value, "");
    }
    TestEnv::waitFor([] { return false; }, 100);
    EXPECT_TRUE(server.requestsTo(kPath).empty());
}

// Two lookups of one group while its fetch is under way: each sends its own
// fetch and each gets its own setting, exactly once.
TEST_F(CustomizeSettingsCache, ConcurrentLookupsOfOneGroupInFlight)
{
    delayMs = 300;
    Lookup rate, concurrent, rateAgain;
    model->getConfig({ "mobile_capture", "refresh_rate" }, rate.callback());
    model->getConfig({ "mobile_capture", "concurrent" }, concurrent.callback());
    model->getConfig({ "mobile_capture", "refresh_rate" }, rateAgain.callback());
    EXPECT_FALSE(rate.done());
    EXPECT_FALSE(concurrent.done());
    EXPECT_FALSE(rateAgain.done());

    EXPECT_EQ(wait(rate).res.value, "45");
    EXPECT_EQ(wait(concurrent).res.value, "70");
    EXPECT_EQ(wait(rateAgain).res.value, "45");
    EXPECT_TRUE(rate.answer().result.success);
    EXPECT_TRUE(concurrent.answer().result.success);
    EXPECT_TRUE(rateAgain.answer().result.success);

    TestEnv::waitFor([] { return false; }, 100);
    EXPECT_EQ(*rate.calls, 1);
    EXPECT_EQ(*concurrent.calls, 1);
    EXPECT_EQ(*rateAgain.calls, 1);
    EXPECT_EQ(askedGroups(), (std::vector<std::vector<std::string>> { { "mobile_capture" }, { "mobile_capture" }, { "mobile_capture" } }));
}

// A failed fetch reports the server's code and message and leaves nothing
// behind: the next lookup fetches again and succeeds.
TEST_F(CustomizeSettingsCache, FailedFetchIsReportedAndNotCached)
{
    struct Failure {
        const char* name;
        StandIn::Reply reply;
        bool serverAnswer; // the code and message come from the server's envelope
        int code;
        std::string message;
    };
    StandIn::Reply dropped = StandIn::Reply::json(json::object());
    dropped.dropConnection = true;
    const std::vector<Failure> failures = {
        { "error with Chinese message", StandIn::Reply::error(500, 1007, "server busy", u8"服务繁忙"), true, 1007, u8"服务繁忙" },
        { "error without Chinese message", StandIn::Reply::error(400, 12, "bad group"), true, 12, u8"请求失败" },
        { "error with the group's settings in its body",
          StandIn::Reply::json({ { "errcode", 3 }, { "errmsgcn", u8"失败" }, { "device_change", { { "rule", "stale" } } } }, 503),
          true, 3, u8"失败" },
        { "dropped connection", dropped, false, 0, "" },
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        model = std::make_shared<CustomizeSettingsModel>();
        server.clearRequests();
        server.reply("POST", kPath, f.reply);

        Lookup failed;
        model->getConfig({ "device_change", "rule" }, failed.callback());
        const Answer a = wait(failed);
        EXPECT_FALSE(a.result.success);
        EXPECT_EQ(a.res.value, "");
        if (f.serverAnswer) {
            EXPECT_EQ(a.result.code, f.code);
            EXPECT_EQ(a.result.message, f.message);
        } else {
            EXPECT_FALSE(a.result.message.empty());
        }
        EXPECT_EQ(model->getCachedConfig({ "device_change", "rule" }), "");

        server.reply("POST", kPath, StandIn::Reply::json({ { "device_change", { { "rule", "fresh" } } } }));
        Lookup retry;
        model->getConfig({ "device_change", "rule" }, retry.callback());
        EXPECT_FALSE(retry.done()) << "the failure was kept";
        const Answer b = wait(retry);
        EXPECT_TRUE(b.result.success);
        EXPECT_EQ(b.res.value, "fresh");
        EXPECT_EQ(server.requestsTo(kPath).size(), 2u);
    }
}

// An answer without the asked setting fails the lookup with "get key fail",
// but the settings it did carry are kept.
TEST_F(CustomizeSettingsCache, AnswerWithoutTheKeyStillFillsTheGroup)
{
    Lookup l;
    model->getConfig({ "device_change", "switch" }, l.callback());
    const Answer a = wait(l);
    EXPECT_FALSE(a.result.success);
    EXPECT_EQ(a.result.code, -1);
    EXPECT_EQ(a.result.message, "get key fail");
    EXPECT_EQ(a.res.value, "");
    EXPECT_EQ(model->getCachedConfig({ "device_change", "limit_time_minimum" }), "30");
    EXPECT_EQ(model->getCachedConfig({ "device_change", "rule" }), u8"每台设备每月可更换一次");

    // An unknown group answers with an empty object: the same failure.
    Lookup none;
    model->getConfig({ "no_such_group", "x" }, none.callback());
    EXPECT_EQ(wait(none).result.message, "get key fail");
}

// A value that is not a text ends the reading of the answer; what was read
// before it is kept.
TEST_F(CustomizeSettingsCache, NonTextValueEndsTheAnswer)
{
    groups["sync"] = { { "a_first", "1" }, { "image_frequency", 500 }, { "z_last", "3" } };
    Lookup l;
    model->getConfig({ "sync", "z_last" }, l.callback());
    const Answer a = wait(l);
    EXPECT_FALSE(a.result.success);
    EXPECT_EQ(a.result.message, "get key fail");
    EXPECT_EQ(model->getCachedConfig({ "sync", "a_first" }), "1");
    EXPECT_EQ(model->getCachedConfig({ "sync", "image_frequency" }), "");
    EXPECT_EQ(model->getCachedConfig({ "sync", "z_last" }), "");
}

// The cache is keyed by the joined text: group "a_b" with key "c" and group
// "a" with key "b_c" both read "a_b_c" and share one entry.
TEST_F(CustomizeSettingsCache, PairsWithTheSameJoinedTextShareOneEntry)
{
    EXPECT_EQ(CustomizeSettingsModel::makeKey("mobile_capture", "refresh_rate"), "mobile_capture_refresh_rate");
    groups["a_b"] = { { "c", "from group a_b" } };
    groups["a"] = { { "b_c", "from group a" } };

    Lookup first;
    model->getConfig({ "a_b", "c" }, first.callback());
    EXPECT_EQ(wait(first).res.value, "from group a_b");

    Lookup second;
    model->getConfig({ "a", "b_c" }, second.callback());
    ASSERT_TRUE(second.done()) << "answered from memory";
    EXPECT_EQ(second.answer().res.value, "from group a_b");
    EXPECT_EQ(model->getCachedConfig({ "a", "b_c" }), "from group a_b");
    EXPECT_EQ(askedGroups(), (std::vector<std::vector<std::string>> { { "a_b" } }));
}

// Initialisation prefetches the quick-connect flag; until the answer is in,
// the flag reads as empty (off).
TEST_F(CustomizeSettingsCache, InitPrefetchesTheQuickConnectFlag)
{
    delayMs = 200;
    model->init();
    EXPECT_EQ(model->getCachedConfig({ "pc_playing_setting", "quick_offer_v2" }), "");
    ASSERT_TRUE(TestEnv::waitFor([&] { return !model->getCachedConfig({ "pc_playing_setting", "quick_offer_v2" }).empty(); }, 15000));
    EXPECT_EQ(model->getCachedConfig({ "pc_playing_setting", "quick_offer_v2" }), "1");
    EXPECT_EQ(askedGroups(), (std::vector<std::vector<std::string>> { { "pc_playing_setting" } }));
    model->uninit();
}

// A fetch answered after the model is gone does nothing: the callback is
// never called.
TEST_F(CustomizeSettingsCache, AnswerAfterTheModelIsGoneDoesNothing)
{
    delayMs = 200;
    bool called = false;
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> callbackHeld = alive;
    model->getConfig({ "device_change", "rule" },
                     [&called, alive](ModelResult, CustomizeSettings::GetConfig::Res) { called = true; });
    alive.reset();
    model.reset();
    // The completion, with the callback it holds, is released once the
    // request is finished with.
    ASSERT_TRUE(TestEnv::waitFor([&] { return callbackHeld.expired(); }, 15000));
    EXPECT_FALSE(called);
    EXPECT_EQ(server.requestsTo(kPath).size(), 1u);
}
