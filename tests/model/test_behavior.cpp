// Analytics and error reports as the receivers see them: behaviour records
// and network reports at a collector played by the local stand-in (reached
// through the analytics settings), client errors at the operator's API.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AnalyticsRecords.h"
#include "AppEnvironment.h"
#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "LogCapture.h"
#include "StandInFixture.h"
#include "SystemStateModel.h"
#include "TestEnv.h"
#include "UserSessionModel.h"
#include "http.h"
#include "utils.h"

using nlohmann::json;
using Outlet = AnalyticsSettings::Outlet;

namespace {

// Each outlet gets a separate path per environment, so the path a record arrives at shows which
// URL setting the model chose.
const char kBehaviorPath[] = "/logsink/behavior";
const char kBehaviorTestPath[] = "/logsink/behavior-test";
const char kNetworkPath[] = "/logsink/network";
const char kNetworkTestPath[] = "/logsink/network-test";
// Client errors are not routed through AnalyticsSettings; tests only read what the fixture's
// server received at this path.
const char kClientErrors[] = "/api/v2/client-errors";

// Credentials of the collector as an installation would store them.
const std::string kBehaviorToken(128, 'B');
// All four tokens are 128 characters long and differ from one another, so the X-Auth-Token header
// shows which outlet and environment a request used.
const std::string kBehaviorTokenTest(128, 'b');
const std::string kNetworkToken(128, 'N');
const std::string kNetworkTokenTest(128, 'n');
// The two secrets differ, so a record's "secret" member shows which environment built it.
const char kSecret[] = "Rel3aseSecret16c";
const char kSecretTest[] = "Te5tSecret16char";

// The device members that every behaviour record's extra_data carries besides any gpu_ members;
// tests compare against this set when the caller supplies nothing usable.
const std::set<std::string> kDeviceKeys = { "platform", "version", "mac_adress", "system_version",
                                            "cpu_type", "cpu_framework", "cpu_core_number" };

// Lets every report in flight finish and its completion run on this thread.
void drain()
{
    TestEnv::drain();
}

// The first log line holding the text, or "".
std::string lineWith(const std::string& log, const std::string& text)
{
    // Finds the first match, then widens it to the enclosing newline-delimited line; for "a\nxx
    // error yy\nb" and "error" the result is "xx error yy".
    const size_t at = log.find(text);
    if (at == std::string::npos)
        return {};
    // Searching backwards from the match finds the newline before it; npos means the match is on
    // the first line, so the line starts at 0.
    const size_t begin = log.rfind('\n', at);
    const size_t end = log.find('\n', at);
    // The length is end minus the line start, or npos when the match is on the last line with no
    // trailing newline, which substr clamps to the string's end.
    return log.substr(begin == std::string::npos ? 0 : begin + 1,
                      end == std::string::npos ? std::string::npos : end - (begin == std::string::npos ? 0 : begin + 1));
}

// Restores the production environment even when an assertion ends the test.
struct EnvironmentGuard {
    // Runs on scope exit, including when an ASSERT returns early from the test body, so a failure
    // cannot leave later tests in another environment.
    ~EnvironmentGuard() { AppEnvironment::instance()->setEnvironment(0); }
};

// Points both outlets, in both environments, at the fixture's local server with distinct
// credentials, and gives each test a freshly initialised BehaviorModel; the helpers below read
// back what the server received.
class BehaviorReports : public StandInFixture {
protected:
    void SetUp() override
    {
        // The base fixture runs first; the URLs below are built from its server's base URL.
        StandInFixture::SetUp();
        const std::string base = server.baseUrl();
        // The bool selects the environment: true is the production endpoint and false the test
        // one, as TestEnvironmentUsesItsOwnEndpointProjectAndSecret shows by where records arrive.
        AnalyticsSettings::setUrl(Outlet::Behavior, true, base + kBehaviorPath);
        AnalyticsSettings::setUrl(Outlet::Behavior, false, base + kBehaviorTestPath);
        AnalyticsSettings::setUrl(Outlet::Network, true, base + kNetworkPath);
        AnalyticsSettings::setUrl(Outlet::Network, false, base + kNetworkTestPath);
        AnalyticsSettings::setToken(Outlet::Behavior, true, kBehaviorToken);
        AnalyticsSettings::setToken(Outlet::Behavior, false, kBehaviorTokenTest);
        AnalyticsSettings::setToken(Outlet::Network, true, kNetworkToken);
        AnalyticsSettings::setToken(Outlet::Network, false, kNetworkTokenTest);
        AnalyticsSettings::setSecret(true, kSecret);
        AnalyticsSettings::setSecret(false, kSecretTest);
        // Created after every setting is stored; each test gets its own instance, which
        // PostThatStartsAfterTheModelIsGoneSendsNothing drops early.
        model = std::make_shared<BehaviorModel>();
        model->init();
    }

    void TearDown() override
    {
        // Drains before reset, so reports still in flight reach the local server while the
        // settings still point at it.
        drain();
        // Later tests in this binary report to nobody again.
        AnalyticsSettings::reset();
        StandInFixture::TearDown();
    }

    // Makes the session fetch the user record afresh from the stand-in.
    void freshUser(const json& record)
    {
        // Registered before the fetch, so the session's GET of the current user receives this
        // record.
        server.reply("GET", "/api/v2/users/@me", StandIn::Reply::json(record));
        auto session = getModel<UserSessionModel>();
        // When a user is already signed in, logs out, waits up to 15 s for user_id to clear, then
        // signs in again with the base fixture's kOffset.
        if (!session->userInfo().user_id.empty()) {
            session->logout();
            ASSERT_TRUE(TestEnv::waitFor([&] { return session->userInfo().user_id.empty(); }, 15000));
            signIn(kOffset);
        }
        bool done = false;
        // getUserInfo completes asynchronously; its callback sets the flag that is polled, and the
        // stored user_id must then equal the record's, or "" if the record has none.
        session->getUserInfo([&done](ModelResult, UserSession::GetUserInfo::Res) { done = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return done; }, 15000));
        ASSERT_EQ(session->userInfo().user_id, record.value("user_id", ""));
        // The sign-out and the session's own "open" are not the test's records.
        drain();
        // Clearing only after the drain leaves only the requests that the test body itself causes.
        server.clearRequests();
    }

    // Every record of that action received at the path, in arrival order.
    std::vector<json> records(const std::string& path, const std::string& action)
    {
        return StandIn::analyticsRecords(server, path, action);
    }

    // The one request that carried the action.
    StandIn::Request requestWith(const std::string& path, const std::string& action)
    {
        // Scans in arrival order and returns the first request whose body is a non-empty JSON
        // array with the action in its first element; parsing without exceptions turns a non-JSON
        // body into a discarded value, which is skipped.
        for (const auto& r : server.requestsTo(path)) {
            const json body = json::parse(r.body, nullptr, false);
            if (body.is_array() && !body.empty() && body[0].value("action", "") == action)
                return r;
        }
        // ADD_FAILURE marks the test failed but still returns, so callers get an empty Request and
        // their header checks fail as well.
        ADD_FAILURE() << "no request with action " << action;
        return {};
    }

    // Polls up to 15 s for the first record with the action at the path; on timeout the EXPECT
    // fails and a null json is returned, which is why callers check is_object or contains before
    // reading members.
    json waitRecord(const std::string& action, const std::string& path = kBehaviorPath)
    {
        EXPECT_TRUE(TestEnv::waitFor([&] { return !records(path, action).empty(); }, 15000))
            << "no record " << action << " at " << path;
        const auto found = records(path, action);
        return found.empty() ? json() : found.front();
    }

    // The fixed user record whose members the first test expects to find copied into the behaviour
    // record.
    json demoUser() const
    {
        return { { "debug", false }, { "nickname", "演示用户" }, { "phone", "13800000000" },
                 { "user_id", "u-10001" }, { "register_time", 1704067200 }, { "user_type", "normal" },
                 { "exclusive_customer_service", false } };
    }

    // Held by shared pointer so a test can drop the model while one of its posts is still queued.
    std::shared_ptr<BehaviorModel> model;
};

// ---- behaviour records -----------------------------------------------------

TEST_F(BehaviorReports, RecordCarriesUserMachineProgramAndCallerData)
{
    freshUser(demoUser());
    // before and after bracket the call. The millisecond timestamp must lie between them, and
    // create_time in seconds between timestamp/1000 and after/1000; for example, timestamp 5123
    // allows create_time 5.
    const int64_t before = Util::currentMSecs();
    // The caller sends its own platform and version, which device members must overwrite, and
    // non-ASCII text, which must arrive unescaped.
    model->OnBehavior(CommonKeys::kFaqTabClick,
                      { { "page", "home" }, { "note", "中文" }, { "platform", "caller" }, { "version", "0" } });
    const json rec = waitRecord("FAQ_tab_click");
    const int64_t after = Util::currentMSecs();
    ASSERT_TRUE(rec.is_object());

    std::set<std::string> keys;
    for (auto it = rec.begin(); it != rec.end(); ++it)
        keys.insert(it.key());
    // The exact key set: nothing may be added or dropped, and caller data may appear only inside
    // extra_data.
    EXPECT_EQ(keys, (std::set<std::string> { "action", "timestamp", "create_time", "user_id", "register_time",
                                             "user_type", "channel", "event", "source", "unique_id", "phone",
                                             "ctcode", "extra_data", "project", "secret" }));

    EXPECT_EQ(rec["action"], "FAQ_tab_click");
    EXPECT_EQ(rec["event"], "cm_behavior");
    EXPECT_EQ(rec["source"], "client");
    EXPECT_EQ(rec["ctcode"], "86");
    EXPECT_EQ(rec["channel"], AppEnvironment::instance()->channel());
    EXPECT_EQ(rec["user_id"], "u-10001");
    EXPECT_EQ(rec["phone"], "13800000000");
    EXPECT_EQ(rec["register_time"], 1704067200);
    EXPECT_EQ(rec["user_type"], "normal");
    EXPECT_EQ(rec["project"], "k71");
    // The production secret from SetUp, because this test never switches the environment.
    EXPECT_EQ(rec["secret"], kSecret);

    ASSERT_TRUE(rec["timestamp"].is_number_integer());
    ASSERT_TRUE(rec["create_time"].is_number_integer());
    const int64_t ms = rec["timestamp"].get<int64_t>();
    const int64_t secs = rec["create_time"].get<int64_t>();
    EXPECT_GE(ms, before);
    EXPECT_LE(ms, after);
    EXPECT_GE(secs, ms / 1000);
    EXPECT_LE(secs, after / 1000);
    // unique_id must be a lowercase, hyphenated 8-4-4-4-12 hex string with no braces.
    const QRegularExpression uuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    EXPECT_TRUE(uuid.match(QString::fromStdString(rec["unique_id"].get<std::string>())).hasMatch())
        << rec["unique_id"];

    // Caller members stay; device members replace callers' of the same name.
    const json& extra = rec["extra_data"];
    EXPECT_EQ(extra["page"], "home");
    EXPECT_EQ(extra["note"], "中文");
    // The number 8 and the model's own version string, though the caller sent "caller" and "0".
    EXPECT_EQ(extra["platform"], 8);
    EXPECT_EQ(extra["version"], "1.6.31.1335");
    EXPECT_EQ(extra["mac_adress"], Util::macAddress());
    EXPECT_EQ(extra["system_version"], Util::osName().toStdString());
    const Util::CpuInfo cpu = Util::cpuArchitecture();
    EXPECT_EQ(extra["cpu_type"], cpu.brand.toStdString());
    EXPECT_EQ(extra["cpu_framework"], cpu.architecture.toStdString());
    EXPECT_EQ(extra["cpu_core_number"], cpu.processorCount);
    // The expected gpu_ members are built with the same helper from the same adapter list, so this
    // checks only that they reach the record; their format is covered by BehaviorAdapters.
    json adapters = json::object();
    BehaviorModel::addAdapterMembers(adapters, Util::gpuName());
    for (auto it = adapters.begin(); it != adapters.end(); ++it)
        EXPECT_EQ(extra[it.key()], it.value()) << it.key();

    // Sent as one compact array; non-ASCII text as UTF-8, not escaped.
    const StandIn::Request req = requestWith(kBehaviorPath, "FAQ_tab_click");
    const json body = json::parse(req.body, nullptr, false);
    ASSERT_TRUE(body.is_array());
    EXPECT_EQ(body.size(), 1u);
    // No newline means a compact dump rather than a pretty-printed one.
    EXPECT_EQ(req.body.find('\n'), std::string::npos);
    EXPECT_NE(req.body.find("中文"), std::string::npos);
    EXPECT_EQ(req.body.find("\\u"), std::string::npos);

    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.header("User-Agent"), AppEnvironment::instance()->userAgent());
    EXPECT_EQ(req.header("X-Platform"), "8");
    EXPECT_EQ(req.header("X-Ver"), "1.6.31.1335");
    EXPECT_EQ(req.header("X-Auth-Token"), kBehaviorToken);
    EXPECT_EQ(req.header("X-Auth-User"), "k71");
    EXPECT_EQ(req.header("X-Content-Type"), "application/list");
}

TEST_F(BehaviorReports, HeaderLinesInOrderWithoutBlanks)
{
    // Static, so no model is needed; each line is "Name:value" with no space after the colon.
    const std::list<std::string> lines = BehaviorModel::logHubHeaders("tok");
    const std::vector<std::string> got(lines.begin(), lines.end());
    const std::vector<std::string> want = {
        "User-Agent:" + AppEnvironment::instance()->userAgent(),
        "X-Platform:8",
        "X-Ver:1.6.31.1335",
        "X-Auth-Token:tok",
        "X-Auth-User:k71",
        "X-Content-Type:application/list",
    };
    EXPECT_EQ(got, want);
}

TEST_F(BehaviorReports, NullOrNonObjectExtraGivesOnlyDeviceMembers)
{
    // warned says whether a warning about the extra's type is expected: null passes silently,
    // while an array or a string is logged.
    struct Case {
        const char* action;
        json extra;
        bool warned;
    };
    const std::vector<Case> cases = {
        { "case_null", json(), false },
        { "case_array", json::array({ 1, 2 }), true },
        { "case_text", json("text"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // A fresh capture for each case, so one case's warning cannot satisfy another's check.
        LogCapture log;
        model->OnBehavior(c.action, c.extra);
        const json rec = waitRecord(c.action);
        ASSERT_TRUE(rec.contains("extra_data"));
        std::set<std::string> keys;
        for (auto it = rec["extra_data"].begin(); it != rec["extra_data"].end(); ++it) {
            // gpu_ members depend on the machine's adapters, so they are left out, and the rest
            // must equal kDeviceKeys exactly.
            if (it.key().rfind("gpu_", 0) != 0)
                keys.insert(it.key());
        }
        EXPECT_EQ(keys, kDeviceKeys);
        EXPECT_EQ(log.contains("extra is a JSON"), c.warned);
    }
}

TEST_F(BehaviorReports, EachEventIsItsOwnRequestWithItsOwnId)
{
    model->OnBehavior("twice", nullptr);
    model->OnBehavior("twice", nullptr);
    // Two records are awaited, then the requests mentioning the action are counted, which shows
    // the two events were not batched into one array.
    ASSERT_TRUE(TestEnv::waitFor([&] { return records(kBehaviorPath, "twice").size() == 2; }, 15000));
    const auto recs = records(kBehaviorPath, "twice");
    EXPECT_NE(recs[0]["unique_id"], recs[1]["unique_id"]);
    size_t requests = 0;
    for (const auto& r : server.requestsTo(kBehaviorPath))
        requests += r.body.find("\"twice\"") != std::string::npos;
    EXPECT_EQ(requests, 2u);
}

TEST_F(BehaviorReports, LogoutIsReportedWithTheUserThenRecordsAreAnonymous)
{
    freshUser(demoUser());
    auto session = getModel<UserSessionModel>();
    // Logging out posts a "logout" behaviour record itself, and that record must still carry the
    // signed-in user's id and phone.
    session->logout();
    const json out = waitRecord("logout");
    EXPECT_EQ(out["user_id"], "u-10001");
    EXPECT_EQ(out["phone"], "13800000000");

    // Only once user_id is cleared do new records carry empty strings and a register_time of 0.
    ASSERT_TRUE(TestEnv::waitFor([&] { return session->userInfo().user_id.empty(); }, 15000));
    model->OnBehavior("after_logout", nullptr);
    const json anon = waitRecord("after_logout");
    EXPECT_EQ(anon["user_id"], "");
    EXPECT_EQ(anon["phone"], "");
    EXPECT_EQ(anon["user_type"], "");
    EXPECT_EQ(anon["register_time"], 0);
}

TEST_F(BehaviorReports, TestEnvironmentUsesItsOwnEndpointProjectAndSecret)
{
    {
        EnvironmentGuard guard;
        AppEnvironment::instance()->setEnvironment(1);
        // The record and its destination are fixed when the event is reported.
        model->OnBehavior("in_test_env", nullptr);
        // Nothing is awaited inside this scope, so the guard switches back before either request
        // can be counted on to have been sent.
        model->postNetworkReport(json::array({ { { "rtt", 12 } } }));
    }
    // A test-environment record carries the "_debug" project and the test secret, and each outlet
    // uses its test token.
    const json rec = waitRecord("in_test_env", kBehaviorTestPath);
    EXPECT_EQ(rec["project"], "k71_debug");
    EXPECT_EQ(rec["secret"], kSecretTest);
    EXPECT_EQ(requestWith(kBehaviorTestPath, "in_test_env").header("X-Auth-Token"), kBehaviorTokenTest);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kNetworkTestPath).empty(); }, 15000));
    EXPECT_EQ(server.requestsTo(kNetworkTestPath).front().header("X-Auth-Token"), kNetworkTokenTest);

    // Back in production, the next record goes to the production endpoint.
    model->OnBehavior("back_in_release", nullptr);
    const json back = waitRecord("back_in_release", kBehaviorPath);
    EXPECT_EQ(back["project"], "k71");
    EXPECT_EQ(back["secret"], kSecret);
    // Drains before checking for absence, so a late request cannot arrive after the check.
    drain();
    EXPECT_TRUE(records(kBehaviorPath, "in_test_env").empty());
    EXPECT_TRUE(records(kBehaviorTestPath, "back_in_release").empty());
}

// A full batch of sixty reports goes with no Content-Type of its own, so
// libcurl labels it as a form; the collector still takes it whole.
TEST_F(BehaviorReports, NetworkReportIsPostedUnchanged)
{
    json report = json::array({ { { "device_id", "d-1" }, { "rtt", 35 }, { "loss", 0.25 } },
                                { { "device_id", "d-2" }, { "rtt", 80 }, { "loss", 0 } } });
    // 58 more entries, each with a 200-character note, push the dump past 12000 bytes; the ASSERT
    // makes sure the test really covers a large body.
    for (int i = 2; i < 60; ++i)
        report.push_back({ { "device_id", "device-" + std::to_string(i) }, { "rtt", i }, { "loss", 0 },
                           { "note", std::string(200, 'x') } });
    ASSERT_GT(report.dump().size(), 12000u);
    model->postNetworkReport(report);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kNetworkPath).empty(); }, 15000));
    const StandIn::Request req = server.requestsTo(kNetworkPath).front();
    // The parsed body must equal the array, so no member is renamed, dropped or reordered.
    EXPECT_EQ(json::parse(req.body, nullptr, false), report);
    // The whole report goes in one request.
    EXPECT_EQ(server.requestsTo(kNetworkPath).size(), 1u);
    // A fraction is written the JSON way whatever the locale says.
    EXPECT_NE(req.body.find("0.25"), std::string::npos);
    EXPECT_EQ(req.header("X-Auth-Token"), kNetworkToken);
    EXPECT_EQ(req.header("X-Content-Type"), "application/list");
    EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");
}

// ---- failures --------------------------------------------------------------

TEST_F(BehaviorReports, CollectorAnswersOutsideTwoHundredToThreeHundredAreLogged)
{
    struct Case {
        int status;
        bool logged;
    };
    // The cases straddle both bounds: 200, 299 and 300 pass quietly, while 301 and above are
    // logged, so 300 counts as success.
    for (const Case& c : { Case { 200, false }, Case { 299, false }, Case { 300, false }, Case { 301, true },
                           Case { 404, true }, Case { 500, true } }) {
        SCOPED_TRACE(c.status);
        // Each case sets the status the server answers this path with before posting.
        server.reply("POST", kBehaviorPath, StandIn::Reply::json({ { "code", c.status } }, c.status));
        LogCapture log;
        const std::string action = "status_" + std::to_string(c.status);
        model->OnBehavior(action, nullptr);
        // The record arriving does not mean the completion has run; drain lets it run so any log
        // line exists before the check.
        waitRecord(action);
        drain();
        // A logged failure names the URL and shows the status between spaces, for example " 404 ".
        EXPECT_EQ(log.contains("request error https://127.0.0.1"), c.logged) << log.text();
        if (c.logged) {
            EXPECT_TRUE(log.contains(" " + std::to_string(c.status) + " ")) << log.text();
        }
    }
}

TEST_F(BehaviorReports, TransferErrorIsLoggedWithTheAddressAndWithoutToken)
{
    // A closed local port: the transfer itself fails.
    AnalyticsSettings::setUrl(Outlet::Behavior, true, "https://127.0.0.1:9/logsink/behavior?key=k-123");
    LogCapture log;
    model->OnBehavior("unreachable", nullptr);
    // Polls the log rather than the server, since nothing arrives there.
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("request error https://127.0.0.1:9"); }, 30000))
        << log.text();
    const std::string line = lineWith(log.text(), "request error https://127.0.0.1:9");
    // The curl code of a refused connection, then no HTTP status.
    EXPECT_EQ(line.rfind("error|", 0), 0u) << line;
    EXPECT_NE(line.find(" 7 "), std::string::npos) << line;
    EXPECT_NE(line.find(" -1 "), std::string::npos) << line;
    EXPECT_EQ(line.find("k-123"), std::string::npos) << "a query is masked: " << line;
    EXPECT_FALSE(log.contains(kBehaviorToken));
}

TEST_F(BehaviorReports, LogsNeitherSecretNorPhoneNorCredentials)
{
    freshUser(demoUser());
    LogCapture log;
    model->OnBehavior("logged_masked", nullptr);
    waitRecord("logged_masked");
    drain();
    // The post is logged with its action name, but without the secret, the user's phone or the
    // token.
    EXPECT_TRUE(log.contains("post behavior ")) << log.text();
    EXPECT_TRUE(log.contains("logged_masked"));
    EXPECT_FALSE(log.contains(kSecret));
    EXPECT_FALSE(log.contains("13800000000"));
    EXPECT_FALSE(log.contains(kBehaviorToken));
}

TEST_F(BehaviorReports, RecordThatIsNotUtf8IsNotSent)
{
    LogCapture log;
    // A lone \xe9 byte is not valid UTF-8, so the record cannot be serialised; the model must log
    // an error and post nothing.
    model->OnBehavior("bad_text", { { "name", std::string("caf\xe9") } });
    drain();
    EXPECT_TRUE(log.contains("error|")) << log.text();
    EXPECT_TRUE(records(kBehaviorPath, "bad_text").empty());
    // Raw bodies are scanned too, since a record that failed to parse would never be returned by
    // records().
    for (const auto& r : server.requestsTo(kBehaviorPath))
        EXPECT_EQ(r.body.find("bad_text"), std::string::npos);
}

TEST_F(BehaviorReports, PostThatStartsAfterTheModelIsGoneSendsNothing)
{
    // Drains first, so no earlier report is holding the pool.
    drain();
    // One worker, kept busy, so the post is still queued when the model goes.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int savedMax = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore started;
    QSemaphore release;
    // started confirms the only worker is busy before the event is reported; release frees it only
    // after the model is dropped.
    runAsync([&] {
        started.release();
        release.acquire();
    });
    started.acquire();
    model->OnBehavior("after_destroy", nullptr);
    // Drops the test's pointer to the model before its queued post can run; that post must then
    // send nothing.
    model.reset();
    release.release();
    drain();
    // Restores the pool size so later tests run with their usual concurrency.
    pool->setMaxThreadCount(savedMax);
    EXPECT_TRUE(records(kBehaviorPath, "after_destroy").empty());
}

TEST(BehaviorAdapters, SoftwareRendererIsLeftOutAndNumbersStayConsecutive)
{
    auto gpu = [](const char* name, int vendor, int mb) {
        Util::GpuInfo g;
        g.description = QString::fromUtf8(name);
        g.vendorId = vendor;
        g.dedicatedMemoryMb = mb;
        return g;
    };
    struct Case {
        const char* name;
        std::vector<Util::GpuInfo> adapters;
        json want;
    };
    // An adapter whose description contains "Microsoft Basic Render Driver" in that letter case is
    // skipped, and the rest are numbered from 0 with no gaps; in "basic first", NVIDIA becomes
    // index 0 and AMD index 1.
    const std::vector<Case> cases = {
        { "none", {}, json::object() },
        { "real then basic",
          { gpu("Intel(R) UHD Graphics 630", 0x8086, 128), gpu("Microsoft Basic Render Driver", 0x1414, 0) },
          { { "gpu_type0", "Intel(R) UHD Graphics 630" }, { "gpu_menufacture_id0", 0x8086 }, { "gpu_memory0", 128 } } },
        { "basic first",
          { gpu("Microsoft Basic Render Driver", 0x1414, 0), gpu("NVIDIA GeForce RTX 3060", 0x10de, 12288),
            gpu("AMD Radeon", 0x1002, 4096) },
          { { "gpu_type0", "NVIDIA GeForce RTX 3060" }, { "gpu_menufacture_id0", 0x10de }, { "gpu_memory0", 12288 },
            { "gpu_type1", "AMD Radeon" }, { "gpu_menufacture_id1", 0x1002 }, { "gpu_memory1", 4096 } } },
        { "name inside a longer description",
          { gpu("Microsoft Basic Render Driver (WDDM)", 0x1414, 0) }, json::object() },
        { "other case is another adapter",
          { gpu("microsoft basic render driver", 1, 2) },
          { { "gpu_type0", "microsoft basic render driver" }, { "gpu_menufacture_id0", 1 }, { "gpu_memory0", 2 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The existing member "kept" must survive, which shows the helper adds to extra rather
        // than replacing it.
        json extra = { { "kept", true } };
        BehaviorModel::addAdapterMembers(extra, c.adapters);
        json want = c.want;
        want["kept"] = true;
        EXPECT_EQ(extra, want);
    }
}

// ---- client errors and the device description ------------------------------

TEST_F(BehaviorReports, ClientErrorGoesToTheServerWithItsCode)
{
    struct Case {
        int code;
        json extra;
        json want;
    };
    // The code overrides a "code" in extra (5 becomes 1287), other members stay, and a non-object
    // extra such as null or an array yields only the code.
    const std::vector<Case> cases = {
        { 1000, { { "ws_errorcode", 1006 }, { "url", "wss://127.0.0.1/push/ws" } },
          { { "ws_errorcode", 1006 }, { "url", "wss://127.0.0.1/push/ws" }, { "code", 1000 } } },
        { 1998, json(), { { "code", 1998 } } },
        { 1287, { { "code", 5 }, { "step", "connect" } }, { { "code", 1287 }, { "step", "connect" } } },
        { 1001, json::array({ 1 }), { { "code", 1001 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Cleared for each case, so an earlier case's request cannot match.
        server.clearRequests();
        model->postErrorCode(c.code, c.extra);
        // Other parts of the client may report errors of their own meanwhile.
        auto mine = [&]() -> std::optional<StandIn::Request> {
            for (const auto& r : server.requestsTo(kClientErrors)) {
                if (r.json() == c.want)
                    return r;
            }
            return std::nullopt;
        };
        // On timeout, the message shows the last deciphered body received, or "nothing".
        ASSERT_TRUE(TestEnv::waitFor([&] { return mine().has_value(); }, 15000))
            << "received: " << (server.requestsTo(kClientErrors).empty()
                                    ? std::string("nothing")
                                    : server.requestsTo(kClientErrors).back().plainBody);
        const StandIn::Request req = *mine();
        EXPECT_EQ(req.method, "POST");
        // An authorised request: the session's token, the body enciphered.
        EXPECT_FALSE(req.token.empty());
        EXPECT_NE(req.body, req.plainBody);
    }
}

TEST_F(BehaviorReports, ClientErrorThatIsNotUtf8IsNotSent)
{
    LogCapture log;
    // \xff never occurs in UTF-8, so the extra cannot be serialised; nothing carrying code 4242
    // may be posted.
    model->postErrorCode(4242, { { "url", std::string("wss://\xff") } });
    drain();
    EXPECT_TRUE(log.contains("error|")) << log.text();
    for (const auto& r : server.requestsTo(kClientErrors))
        EXPECT_NE(r.json().value("code", 0), 4242) << r.plainBody;
}

TEST_F(BehaviorReports, AdvertiseInfoDescribesTheMachine)
{
    auto state = getModel<SystemStateModel>();
    ASSERT_TRUE(state);
    // Four members, taken from SystemStateModel and the app channel; udid must also be 32
    // uppercase hex characters.
    const json info = model->advertiseInfo();
    EXPECT_EQ(info, (json { { "udid", state->udid() }, { "os_name", state->osName() },
                            { "os_ver", state->osVersion() },
                            { "app_channel", AppEnvironment::instance()->channel() } }));
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$")
                    .match(QString::fromStdString(info["udid"].get<std::string>()))
                    .hasMatch());
}

// ---- settings --------------------------------------------------------------

TEST(AnalyticsSettingsStore, DefaultsReachNobodyAndCarryNoCredential)
{
    // After reset, every URL is https on the reserved .invalid domain, which never resolves, and
    // every token and secret is empty.
    AnalyticsSettings::reset();
    for (bool production : { true, false }) {
        for (Outlet outlet : { Outlet::Behavior, Outlet::Network }) {
            const std::string url = AnalyticsSettings::url(outlet, production);
            EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
            EXPECT_NE(url.find(".invalid"), std::string::npos) << url;
            EXPECT_TRUE(AnalyticsSettings::token(outlet, production).empty());
        }
        EXPECT_TRUE(AnalyticsSettings::secret(production).empty());
    }
    // The four endpoints are distinct.
    EXPECT_NE(AnalyticsSettings::url(Outlet::Behavior, true), AnalyticsSettings::url(Outlet::Behavior, false));
    EXPECT_NE(AnalyticsSettings::url(Outlet::Network, true), AnalyticsSettings::url(Outlet::Network, false));
    EXPECT_NE(AnalyticsSettings::url(Outlet::Behavior, true), AnalyticsSettings::url(Outlet::Network, true));
}

TEST(AnalyticsSettingsStore, StoredValuesArePerEnvironmentAndOutlet)
{
    // Each value is stored under its own outlet and environment; the empty expectations assume the
    // settings were at their defaults on entry, as the fixture's TearDown and the previous test's
    // reset leave them.
    AnalyticsSettings::setUrl(Outlet::Network, false, "https://collector.example.test/n");
    AnalyticsSettings::setToken(Outlet::Behavior, true, "tb");
    AnalyticsSettings::setSecret(false, "st");
    EXPECT_EQ(AnalyticsSettings::url(Outlet::Network, false), "https://collector.example.test/n");
    EXPECT_NE(AnalyticsSettings::url(Outlet::Network, true), "https://collector.example.test/n");
    EXPECT_EQ(AnalyticsSettings::token(Outlet::Behavior, true), "tb");
    EXPECT_EQ(AnalyticsSettings::token(Outlet::Behavior, false), "");
    EXPECT_EQ(AnalyticsSettings::token(Outlet::Network, true), "");
    EXPECT_EQ(AnalyticsSettings::secret(false), "st");
    EXPECT_EQ(AnalyticsSettings::secret(true), "");
    // reset also clears stored values, so later tests start from the defaults.
    AnalyticsSettings::reset();
    EXPECT_EQ(AnalyticsSettings::token(Outlet::Behavior, true), "");
}

}
