// The batch app operations model against the local operator stand-in: the
// body of each app job and of the app list, the apps handed back, failures
// that still reach the caller (also after the model is gone), and the pushed
// "app_status" frames of the account socket turned into one signal per app.
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BatchOperationModel.h"
#include "LogicWebSockModel.h"
#include "OpsAnswer.h"
#include "SessionSteps.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "TlsTrust.h"
#include "UserSessionModel.h"

using nlohmann::json;
using BatchOperation::BatchOpApp::Param;
using AppRes = BatchOperation::BatchOpApp::Res;
using ListRes = BatchOperation::ListApps::Res;

namespace {

// Every app job and the app list post to this one path, so the tests check the body to tell the
// requests apart and count requests here to catch a missing or repeated call.
const char* const kBatchApp = "/api/v2/doruvidivaz/batch/app";

// Two app rows, one with a non-ASCII app name and one with an empty launch activity. Replies serve
// this array and answers are compared with it whole, so every field, including the empty string,
// must come back unchanged.
const json kPackages = json::array({
    { { "app_name", "微信" }, { "package_name", "com.tencent.mm" }, { "launch_activity", "com.tencent.mm.ui.LauncherUI" } },
    { { "app_name", "Notes" }, { "package_name", "org.example.notes" }, { "launch_activity", "" } },
});

// Rebuilds the model's packages as JSON with the same three keys, keeping the list order. A whole
// answer can then be compared with kPackages in one EXPECT_EQ, and a reordered or shortened list
// fails it.
json dump(const std::vector<CommonDataType::BatchOpPackage>& list)
{
    json out = json::array();
    for (const auto& p : list)
        out.push_back({ { "app_name", p.app_name }, { "package_name", p.package_name },
                        { "launch_activity", p.launch_activity } });
    return out;
}

// One sigAppStatusChanged emission. Equality over all three fields lets a whole vector of
// emissions be compared, and order counts.
struct Signalled {
    std::string deviceId;
    BatchOpAppStatus status;
    std::string packageName;

    bool operator==(const Signalled& o) const
    {
        return deviceId == o.deviceId && status == o.status && packageName == o.packageName;
    }
};

// gtest uses this to print a Signalled in failure messages. The status is printed as its integer
// value.
void PrintTo(const Signalled& s, std::ostream* os)
{
    *os << "{" << s.deviceId << ", " << static_cast<int>(s.status) << ", " << s.packageName << "}";
}

// Gives each test a new BatchOperationModel, created and initialised only after the base fixture's
// SetUp has run.
class BatchOperationTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        model = std::make_shared<BatchOperationModel>();
        model->init();
    }

    // Which job runs which operation, and the body it must send.
    struct JobCase {
        // Shown through SCOPED_TRACE, so a failure names the job.
        const char* name;
        // A pointer to the model member that runs the job. It takes the parameters and the
        // callback by value.
        void (BatchOperationModel::*run)(Param, ModelCallback<AppRes>);
        // The exact JSON body the job must post, compared as a whole.
        json body;
    };

    // All three jobs share the same two device ids and the same package. Only the "action" value
    // and whether "launch_activity" is sent differ.
    std::vector<JobCase> jobs() const
    {
        const json ids = { "dev-1001", "dev-1002" };
        return {
            { "launch", &BatchOperationModel::launchApp,
              { { "device_ids", ids }, { "package_name", "com.tencent.mm" },
                { "launch_activity", "com.tencent.mm.ui.LauncherUI" }, { "action", "start" } } },
            // Stopping and uninstalling send no launch activity, even when given one.
            { "terminate", &BatchOperationModel::terminateApp,
              { { "device_ids", ids }, { "package_name", "com.tencent.mm" }, { "action", "stop" } } },
            { "uninstall", &BatchOperationModel::uninstallApp,
              { { "device_ids", ids }, { "package_name", "com.tencent.mm" }, { "action", "uninstall" } } },
        };
    }

    // Every job gets the same parameters, launch activity included. The terminate and uninstall
    // bodies in jobs() therefore show that the model drops it for those two actions.
    static Param jobParam() { return { { "dev-1001", "dev-1002" }, "com.tencent.mm", "com.tencent.mm.ui.LauncherUI" }; }

    // Calls the member pointer on the current model and waits through answerOf. If no answer
    // arrives within 15 s, the wait's EXPECT fails and a default OpsAnswer is returned.
    OpsAnswer<AppRes> runJob(const JobCase& job)
    {
        return answerOf<AppRes>([&](ModelCallback<AppRes> done) { ((*model).*job.run)(jobParam(), std::move(done)); });
    }

    // Lists the apps of the two fixed devices, with `next` as the job the list is for.
    OpsAnswer<ListRes> listApps(std::string next)
    {
        return answerOf<ListRes>([&](ModelCallback<ListRes> done) {
            model->listApps({ { "dev-1001", "dev-1002" }, std::move(next) }, std::move(done));
        });
    }

    // Held as a shared_ptr so that a test can drop it while answers are still pending.
    std::shared_ptr<BatchOperationModel> model;
};

}

TEST_F(BatchOperationTest, EachJobSendsItsBody)
{
    for (const JobCase& job : jobs()) {
        SCOPED_TRACE(job.name);
        // Clears the recorded requests so each job's count starts at zero.
        server.clearRequests();
        auto a = runJob(job);
        EXPECT_TRUE(a.result.success) << a.result.message;
        const auto reqs = server.requestsTo(kBatchApp);
        // Exactly one request. A retry or a doubled send fails here, before the body is looked at.
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0].method, "POST");
        EXPECT_EQ(reqs[0].json(), job.body) << reqs[0].plainBody;
    }
}

TEST_F(BatchOperationTest, AppListSendsTheNextJobAndHandsBackTheApps)
{
    // One reply serves all three list calls. The loop then shows the "next" text is passed through
    // unchanged, e.g. "stop" gives "next": "stop".
    server.reply("POST", kBatchApp, StandIn::Reply::json({ { "package_list", kPackages } }));
    for (const char* next : { "start", "stop", "uninstall" }) {
        SCOPED_TRACE(next);
        server.clearRequests();
        auto a = listApps(next);
        EXPECT_TRUE(a.result.success) << a.result.message;
        // The packages come from the reply's "package_list", in the same order.
        EXPECT_EQ(dump(a.res.packages), kPackages);
        const auto reqs = server.requestsTo(kBatchApp);
        ASSERT_EQ(reqs.size(), 1u);
        // The list always uses the action "list_by_phones", whatever job it is for.
        EXPECT_EQ(reqs[0].json(),
                  json({ { "device_ids", { "dev-1001", "dev-1002" } }, { "action", "list_by_phones" }, { "next", next } }))
            << reqs[0].plainBody;
    }
}

// The error body's "data" carries a list: the caller still gets none.
TEST_F(BatchOperationTest, FailuresReachTheCallerWithAnEmptyRes)
{
    // A code of -1 marks a case with no server code to check. Only the failure and the empty list
    // are expected.
    struct Case {
        const char* name;
        StandIn::Reply reply;
        int code;
        std::string message;
    };
    // The same successful body, but the connection is dropped. Success must therefore depend on
    // the transport and not on whether a body could be read.
    StandIn::Reply dropped = StandIn::Reply::json({ { "package_list", kPackages } });
    dropped.dropConnection = true;
    // The server error carries an HTTP status of 409 and a code of 40911. The model is expected to
    // hand back 40911 and the fourth argument's text as its code and message.
    const std::vector<Case> cases {
        { "server error",
          StandIn::Reply::error(409, 40911, "device busy", "设备正忙", { { "package_list", kPackages } }), 40911,
          "设备正忙" },
        { "lost connection", dropped, -1, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply replaces the earlier one for the path, so the list and all three jobs of this
        // case meet the same failure.
        server.reply("POST", kBatchApp, c.reply);
        auto list = listApps("start");
        EXPECT_FALSE(list.result.success);
        // No packages even though the error's data holds a full package_list.
        EXPECT_TRUE(list.res.packages.empty());
        for (const JobCase& job : jobs()) {
            SCOPED_TRACE(job.name);
            auto a = runJob(job);
            EXPECT_FALSE(a.result.success);
            // A dropped connection has no server code or message to compare, so only the failure
            // itself is checked.
            if (c.code != -1) {
                EXPECT_EQ(a.result.code, c.code);
                EXPECT_EQ(a.result.message, c.message);
                EXPECT_EQ(list.result.message, c.message);
            }
        }
    }
}

// The caller waits for its answer, not the model: a late answer still calls back.
TEST_F(BatchOperationTest, ALateAnswerStillCallsBackAfterTheModelIsGone)
{
    // The 300 ms delay makes every answer arrive after the model has been reset below.
    StandIn::Reply slow = StandIn::Reply::json({ { "package_list", kPackages } });
    slow.delayMs = 300;
    server.reply("POST", kBatchApp, slow);

    // Local vectors captured by reference. They live until the wait below ends, which is after all
    // four callbacks have run.
    std::vector<std::string> answered;
    std::vector<json> apps;
    for (const JobCase& job : jobs()) {
        const std::string name = job.name;
        ((*model).*job.run)(jobParam(), [&answered, name](ModelResult r, AppRes) {
            if (r.success)
                answered.push_back(name);
        });
    }
    model->listApps({ { "dev-1001" }, "start" }, [&](ModelResult r, ListRes res) {
        if (r.success)
            answered.push_back("list");
        // Recorded whether or not the list succeeded. A failed list would show up as an empty
        // array in the comparison below.
        apps.push_back(dump(res.packages));
    });
    // Drops the fixture's pointer while all four requests are still waiting on the delayed reply.
    model.reset();

    // Four answers: the three jobs plus the list.
    ASSERT_TRUE(TestEnv::waitFor([&] { return answered.size() == 4; }, 15000));
    // Sorted because the four answers may arrive in any order.
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (std::vector<std::string> { "launch", "list", "terminate", "uninstall" }));
    // Exactly one list answer, carrying both packages.
    EXPECT_EQ(apps, std::vector<json> { kPackages });
}

// ---- pushed progress ------------------------------------------------------------

class BatchPushTest : public BatchOperationTest {
protected:
    // The order matters. TLS trust is set before any connection is made. Sign-out and sign-in give
    // a session without a user record. Fetching that record opens the push socket. The signal is
    // connected only once that socket is open.
    void SetUp() override
    {
        BatchOperationTest::SetUp();
        ASSERT_TRUE(Platform::TlsTrust::applyToQt());
        session = getModel<UserSessionModel>();
        ASSERT_TRUE(session && getModel<LogicWebSockModel>());
        // The registry's session outlives a test: start without a user
        // record, so that the next fetch opens the push socket.
        if (!session->userInfo().user_id.empty()) {
            signOut();
            signIn(kOffset);
        }
        ASSERT_TRUE(SessionSteps::fetchUserRecord(*session)) << "no user record";
        // Exactly one push socket must be open, so a frame pushed in the tests reaches the model
        // once.
        ASSERT_TRUE(TestEnv::waitFor([&] { return server.openSockets(StandIn::SocketKind::Push) == 1; }, 15000))
            << "the push socket did not open";
        // Kept so that TearDown can cut the connection. An emission after the fixture is gone
        // would otherwise write into `got`.
        connection = QObject::connect(model.get(), &BatchOperationModel::sigAppStatusChanged,
                                      [this](std::string id, BatchOpAppStatus st, std::string pkg) {
                                          got.push_back({ id, st, pkg });
                                      });
    }

    // Disconnects first, then signs out only when a session is logged in, and then runs the base
    // teardown.
    void TearDown() override
    {
        QObject::disconnect(connection);
        if (session && session->isLoggedIn())
            signOut();
        BatchOperationTest::TearDown();
    }

    void signOut() { SessionSteps::signOut(*session); }

    // Builds one pushed app. A null status leaves the "status" key out entirely. The app name is
    // never part of the signal, as Signalled shows.
    static json app(const std::string& device, const std::string& pkg, const json& status)
    {
        json a = { { "device_id", device }, { "package_name", pkg }, { "app_name", "ignored" } };
        if (!status.is_null())
            a["status"] = status;
        return a;
    }

    std::shared_ptr<UserSessionModel> session;
    QMetaObject::Connection connection;
    std::vector<Signalled> got;
};

// One push with an app per case: one signal each, in record order.
TEST_F(BatchPushTest, EachPushedAppBecomesOneSignalInOrder)
{
    struct Case {
        json text; // null: no "status" key at all
        BatchOpAppStatus status;
    };
    const std::vector<Case> cases {
        { "starting", BatchOpAppStatus::Starting },
        { "start_done", BatchOpAppStatus::StartDone },
        { "start_failed", BatchOpAppStatus::StartFailed },
        { "stopping", BatchOpAppStatus::Stopping },
        { "stop_done", BatchOpAppStatus::StopDone },
        { "stop_failed", BatchOpAppStatus::StopFailed },
        { "uninstalling", BatchOpAppStatus::Uninstalling },
        { "uninstall_done", BatchOpAppStatus::UninstallDone },
        { "uninstall_failed", BatchOpAppStatus::UninstallFailed },
        // Exact texts only.
        { "Start_Done", BatchOpAppStatus::Unrecognised },
        { "STOPPING", BatchOpAppStatus::Unrecognised },
        { "start done", BatchOpAppStatus::Unrecognised },
        { "start_done ", BatchOpAppStatus::Unrecognised },
        { "installing", BatchOpAppStatus::Unrecognised },
        { "", BatchOpAppStatus::Unrecognised },
        { nullptr, BatchOpAppStatus::Unrecognised },
    };
    json apps = json::array();
    std::vector<Signalled> expected;
    // Each case gets its own device and package from its index, e.g. i = 0 gives dev-1000 and
    // pkg.0, and the last case, i = 15, gives dev-1015 and pkg.15. A signal mixed up between apps
    // therefore fails the comparison.
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string device = "dev-" + std::to_string(1000 + i);
        const std::string pkg = "pkg." + std::to_string(i);
        apps.push_back(app(device, pkg, cases[i].text));
        expected.push_back({ device, cases[i].status, pkg });
    }
    // All sixteen apps travel in a single "app_status" frame.
    ASSERT_EQ(server.push("app_status", { { "apps", apps } }), 1);
    // Waits for at least as many signals as expected. The exact comparison below then also catches
    // extra or reordered signals.
    ASSERT_TRUE(TestEnv::waitFor([&] { return got.size() >= expected.size(); }, 15000)) << got.size();
    EXPECT_EQ(got, expected);
}

TEST_F(BatchPushTest, APushWithoutAppsSignalsNothing)
{
    // One frame with an empty "apps" array and one with no "apps" key at all.
    ASSERT_EQ(server.push("app_status", { { "apps", json::array() } }), 1);
    ASSERT_EQ(server.push("app_status", json::object()), 1);
    // Frames arrive in order: once the next one is signalled, the empty ones
    // have been handled.
    ASSERT_EQ(server.push("app_status", { { "apps", { app("dev-1", "com.tencent.mm", "stop_done") } } }), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !got.empty(); }, 15000));
    // Only the app of the third frame is signalled. The two empty frames added nothing.
    EXPECT_EQ(got, (std::vector<Signalled> { { "dev-1", BatchOpAppStatus::StopDone, "com.tencent.mm" } }));
}
