// The crash handler's report parameters: what the client tells the handler
// at start-up, in order, and the user-related parameters after each fetched
// user record.
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QThreadPool>
#include <Trapwick/MyCrashHandler.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppDumpModel.h"
#include "AppEnvironment.h"
#include "LogCapture.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "UserSessionModel.h"
#include "utils.h"

using nlohmann::json;

namespace {

// The app key expected when the settings store holds none of its own.
const char kDefaultAppKey[] = "3e24e3135b7e7ec45c05a1e8f9179ac4";

// One recorded handler call; op names the method, and key stays empty for calls that take none.
struct Call {
    std::string op; // "setParam", "setAppName" or "start"
    std::string key;
    std::string value;
    // Comparing all three fields lets EXPECT_EQ compare whole call lists.
    bool operator==(const Call& o) const { return op == o.op && key == o.key && value == o.value; }
};

// Lets gtest print a mismatching call as op(key, value).
std::ostream& operator<<(std::ostream& os, const Call& c)
{
    return os << c.op << "(" << c.key << ", " << c.value << ")";
}

// A handler of its own that notes every call and keeps the parameters as the
// real one does, without installing signal handlers in the test process.
class RecordingHandler : public MyCrashHandler {
public:
    void setParam(const char* key, const char* value) override
    {
        // Null arguments are recorded as empty strings, then the base class stores the parameter,
        // so param() answers as it would on a real handler.
        calls.push_back({ "setParam", key ? key : "", value ? value : "" });
        MyCrashHandler::setParam(key, value);
    }
    // Unlike the other two overrides, start() is only recorded and is not forwarded to the base
    // class.
    void start() override { calls.push_back({ "start", "", "" }); }
    void setAppName(const char* name) override
    {
        calls.push_back({ "setAppName", "", name ? name : "" });
        MyCrashHandler::setAppName(name);
    }

    // Counts the recorded calls with the given op; for example, a single init records start once.
    size_t count(const std::string& op) const
    {
        size_t n = 0;
        for (const Call& c : calls)
            n += c.op == op;
        return n;
    }

    std::vector<Call> calls;
};

void drain()
{
    TestEnv::drain();
}

// The full sequence init() must produce: ten parameters, with both version fields set to the
// application version and every user field set to "unknown", then the app name, the channel
// parameter, and start last.
std::vector<Call> startUpCalls(const std::string& appKey)
{
    const std::string version = Util::appVersion();
    return {
        { "setParam", "os_type", "windesktop" },
        { "setParam", "project", "k71" },
        { "setParam", "engine_version", version },
        { "setParam", "res_version", version },
        { "setParam", "urs", "unknown" },
        { "setParam", "server_name", "unknown" },
        { "setParam", "uid", "unknown" },
        { "setParam", "username", "unknown" },
        { "setParam", "error_type", "WINDOWS_NATIVE_ERROR" },
        { "setParam", "appkey", appKey },
        { "setAppName", "", "taldrix" },
        { "setParam", "channel", "xxxxxx" },
        { "start", "", "" },
    };
}

TEST(AppDumpStartUp, ConfiguresTheHandlerInOrderThenStartsIt)
{
    // Clears any key left in the settings store, so the default key is used.
    CrashReportSettings::resetAppKey();
    RecordingHandler handler;
    // The second constructor argument injects the recording handler; the first is left null.
    auto model = std::make_shared<AppDumpModel>(nullptr, &handler);
    LogCapture log;
    model->init();
    // The whole list is compared, so any reordered, extra or missing call fails the test.
    EXPECT_EQ(handler.calls, startUpCalls(kDefaultAppKey));
    EXPECT_EQ(handler.param("engine_version"), handler.param("res_version"));
    EXPECT_EQ(handler.appName(), "taldrix");
    // The key must not appear in any captured log line.
    EXPECT_FALSE(log.contains(kDefaultAppKey));
}

TEST(AppDumpStartUp, AppKeyComesFromTheSettingsStore)
{
    const std::string key = "00112233445566778899aabbccddeeff";
    CrashReportSettings::setAppKey(key);
    RecordingHandler handler;
    auto model = std::make_shared<AppDumpModel>(nullptr, &handler);
    LogCapture log;
    model->init();
    // Reset before the checks, so a failing expectation cannot leave this key behind for later
    // tests; the last check confirms the reset took effect.
    CrashReportSettings::resetAppKey();
    EXPECT_EQ(handler.calls, startUpCalls(key));
    EXPECT_FALSE(log.contains(key));
    EXPECT_EQ(CrashReportSettings::appKey(), kDefaultAppKey);
}

TEST(AppDumpStartUp, TheProcessWideHandlerIsTheDefault)
{
    CrashReportSettings::resetAppKey();
    // With no handler injected, the model configures and starts the process-wide
    // MyCrashHandler::getInstance(), which is inspected below.
    auto model = std::make_shared<AppDumpModel>(nullptr);
    model->init();
    MyCrashHandler* handler = MyCrashHandler::getInstance();
    EXPECT_TRUE(handler->isStarted());
    EXPECT_EQ(handler->appName(), "taldrix");
    EXPECT_EQ(handler->param("project"), "k71");
    EXPECT_EQ(handler->param("appkey"), kDefaultAppKey);
    EXPECT_EQ(handler->param("engine_version"), Util::appVersion());
}

class AppDumpUser : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        session = getModel<UserSessionModel>();
        // Each test gets its own recording handler, already holding the start-up sequence once
        // init() has run.
        model = std::make_shared<AppDumpModel>(nullptr, &handler);
        model->init();
    }

    void TearDown() override
    {
        drain();
        model.reset();
        StandInFixture::TearDown();
    }

    // The session fetches this record from the stand-in and announces it.
    void fetchUser(const json& record)
    {
        // The record is served before fetching; a user still signed in is signed out first, so the
        // fetch below is a fresh one.
        server.reply("GET", "/api/v2/users/@me", StandIn::Reply::json(record));
        if (!session->userInfo().user_id.empty())
            signOut();
        bool fetched = false;
        session->getUserInfo([&fetched](ModelResult, UserSession::GetUserInfo::Res) { fetched = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, 15000));
        // value("user_id", "") makes a record without user_id expect an empty id.
        ASSERT_EQ(session->userInfo().user_id, record.value("user_id", ""));
    }

    void signOut()
    {
        session->logout();
        ASSERT_TRUE(TestEnv::waitFor([&] { return session->userInfo().user_id.empty(); }, 15000));
        // Signs in again after logout so a session is there for the next fetch.
        signIn(kOffset);
    }

    std::shared_ptr<UserSessionModel> session;
    RecordingHandler handler;
    std::shared_ptr<AppDumpModel> model;
};

TEST_F(AppDumpUser, UserParametersFollowEachFetchedRecord)
{
    // Before any fetch, the user fields hold the start-up value "unknown".
    EXPECT_EQ(handler.param("urs"), "unknown");
    EXPECT_EQ(handler.param("server_name"), "unknown");

    fetchUser({ { "nickname", "演示用户" }, { "phone", "13800000000" }, { "user_id", "u-10001" },
                { "register_time", 1704067200 }, { "user_type", "normal" } });
    EXPECT_EQ(handler.param("urs"), "13800000000");
    // server_name is the environment's base URL, which here is the server's own address.
    EXPECT_EQ(handler.param("server_name"), AppEnvironment::instance()->baseUrl());
    EXPECT_EQ(handler.param("server_name"), server.baseUrl());
    EXPECT_EQ(handler.param("uid"), "u-10001");
    EXPECT_EQ(handler.param("username"), "演示用户");
    // The last four calls must be exactly these user parameters in this order, so a fetch sends
    // nothing else to the handler.
    const std::vector<Call> tail(handler.calls.end() - 4, handler.calls.end());
    EXPECT_EQ(tail, (std::vector<Call> { { "setParam", "urs", "13800000000" },
                                        { "setParam", "server_name", server.baseUrl() },
                                        { "setParam", "uid", "u-10001" },
                                        { "setParam", "username", "演示用户" } }));

    // Another user: overwritten; the version and project stay as they were.
    fetchUser({ { "nickname", "second" }, { "phone", "13900000001" }, { "user_id", "u-20002" } });
    EXPECT_EQ(handler.param("urs"), "13900000001");
    EXPECT_EQ(handler.param("uid"), "u-20002");
    EXPECT_EQ(handler.param("username"), "second");
    EXPECT_EQ(handler.param("project"), "k71");
    EXPECT_EQ(handler.param("engine_version"), Util::appVersion());
    EXPECT_EQ(handler.count("start"), 1u) << "updates never restart the handler";
}

TEST_F(AppDumpUser, SignOutKeepsTheLastUsersParameters)
{
    fetchUser({ { "nickname", "kept" }, { "phone", "13700000002" }, { "user_id", "u-30003" } });
    // Call count taken after the fetch, to compare with after the logout.
    const size_t before = handler.calls.size();
    session->logout();
    ASSERT_TRUE(TestEnv::waitFor([&] { return session->userInfo().user_id.empty(); }, 15000));
    drain();
    // Logout adds no handler calls, so the last user's uid and urs remain.
    EXPECT_EQ(handler.calls.size(), before);
    EXPECT_EQ(handler.param("uid"), "u-30003");
    EXPECT_EQ(handler.param("urs"), "13700000002");
    signIn(kOffset);
}

TEST_F(AppDumpUser, FailedFetchChangesNothing)
{
    if (!session->userInfo().user_id.empty())
        signOut();
    // A 500 answer to the user-record request; the callback still runs, but the handler must
    // receive no calls and keep uid at its start-up value.
    server.reply("GET", "/api/v2/users/@me", StandIn::Reply::error(500, 5000, "internal error"));
    const size_t before = handler.calls.size();
    bool fetched = false;
    session->getUserInfo([&fetched](ModelResult, UserSession::GetUserInfo::Res) { fetched = true; });
    ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, 15000));
    drain();
    EXPECT_EQ(handler.calls.size(), before);
    EXPECT_EQ(handler.param("uid"), "unknown");
}

}
