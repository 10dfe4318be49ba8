// The media-server speed test against the stand-in: the server list, TCP
// pings to listeners on 127.0.0.1 (one answering, one refusing, one silent
// whose time-out runs), the stored per-region delays with their expiry, the
// report sent to the server, the list's failures, and a superseded run whose
// late answers are dropped.
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "LogCapture.h"
#include "RepositoryModel.h"
#include "SpeedTestModel.h"
#include "SpeedTestService.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "ToastWindow.h"

using nlohmann::json;
using StandIn::SpeedTestService;

namespace {

// A short ping time-out keeps the silent listener's wait brief, and it is also the delay a run
// records for every server that never answers.
constexpr int kTimeoutMs = 150;
// A generous bound on how long the tests wait for a run to finish, far above the 150 ms time-out
// so that slow machines do not fail.
constexpr int kRunDeadlineMs = 20000;
// The run posts its report here; reports() reads back every request that arrived on this path.
const char* const kReportPath = "/api/v2/network-tests";

// Installs the speed-test routes on the fixture's server and shortens the ping time-out. It also
// empties the stored delays and records each OnNetworkTestFinished signal, so every test starts
// with nothing stored and sees only its own finishes.
class SpeedTestTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        // The routes must exist before any test asks the model for the media-server list.
        service.install(server);
        model = getModel<SpeedTestModel>();
        repository = getModel<RepositoryModel>();
        ASSERT_TRUE(model && repository);
        // Set before any run so that pings give up after 150 ms; TearDown puts the default back,
        // since the model comes from getModel and later tests may use it too.
        model->setPingTimeout(kTimeoutMs);
        // An empty string means nothing is stored, so the failure cases can check isEmpty() and
        // stored() sees only this test's run.
        repository->setMediasDelay(QString());
        // The connection is kept so that TearDown can cut it: the model may outlive the fixture,
        // and a later signal would otherwise push into a destroyed vector through the captured
        // this.
        finishedConnection = QObject::connect(model.get(), &SpeedTestModel::OnNetworkTestFinished,
                                              [this](bool ok, bool noMedias) { finished.emplace_back(ok, noMedias); });
    }

    void TearDown() override
    {
        QObject::disconnect(finishedConnection);
        model->setPingTimeout(SpeedTestModel::kDefaultPingTimeoutMs);
        StandInFixture::TearDown();
    }

    // Pumps events until at least count finishes are recorded; it returns false once
    // kRunDeadlineMs has passed without them.
    bool waitFinished(size_t count)
    {
        return TestEnv::waitFor([&] { return finished.size() >= count; }, kRunDeadlineMs);
    }

    // Parsing with exceptions off turns empty or malformed text into a discarded value instead of
    // throwing, so regionsOf then returns an empty list.
    json stored() const { return json::parse(repository->mediasDelay().toStdString(), nullptr, false); }

    // Gives the regions in stored order, with "?" for an entry that has none; anything that is not
    // an array yields an empty vector.
    static std::vector<std::string> regionsOf(const json& list)
    {
        std::vector<std::string> out;
        if (list.is_array()) {
            for (const auto& e : list)
                out.push_back(e.value("region", "?"));
        }
        return out;
    }

    // The bodies of all report requests, parsed as JSON, in the order the server received them.
    std::vector<json> reports() const
    {
        std::vector<json> out;
        for (const auto& r : server.requestsTo(kReportPath))
            out.push_back(r.json());
        return out;
    }

    // Returns the text of the child label named "lbl" in the first top-level ToastWindow found, or
    // an empty string when no toast is open.
    static QString toastText()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* toast = qobject_cast<ToastWindow*>(w)) {
                if (auto* label = toast->findChild<QLabel*>("lbl"))
                    return label->text();
            }
        }
        return QString();
    }

    SpeedTestService service;
    std::shared_ptr<SpeedTestModel> model;
    std::shared_ptr<RepositoryModel> repository;
    // One (ok, noMedias) pair per finished signal, in arrival order.
    std::vector<std::pair<bool, bool>> finished;
    QMetaObject::Connection finishedConnection;
};

TEST(SpeedTestPingAddress, HostAndPortFromThePingAddress)
{
    struct Case {
        const char* url;
        const char* host;
        int port;
    };
    const std::vector<Case> cases = {
        { "https://media.example:7443/ping/x", "media.example", 7443 },
        { "media.example", "media.example", 6443 },
        { "https://10.1.2.3", "10.1.2.3", 6443 },
        { "media.example:abc", "media.example", 0 },
        { "http://media.example:7443/ping", "http", 0 }, // split at the scheme's colon
        { "https://media.example:/ping", "media.example", 0 },
    };
    for (const auto& c : cases) {
        // Tags every failure inside the loop with the address under test.
        SCOPED_TRACE(c.url);
        const auto target = SpeedTestModel::pingTarget(c.url);
        EXPECT_EQ(target.host.toStdString(), c.host);
        EXPECT_EQ(target.port, c.port);
    }
}

TEST_F(SpeedTestTest, DelaysAreStoredFastestFirstWithTheirExpiryAndReported)
{
    // fast answers the ping, silent accepts the connection but never replies so the time-out runs,
    // and closedPort has nothing listening, so the connection is refused.
    const int fast = service.addPingListener();
    const int silent = service.addSilentListener();
    const int refused = SpeedTestService::closedPort();
    // A zero port means a listener could not be set up, which would make the run meaningless.
    ASSERT_TRUE(fast && silent && refused);
    // The servers are listed slowest first, so the stored order can only come from sorting by
    // delay.
    service.setServers(json::array({
        SpeedTestService::mediaServer("silent", SpeedTestService::pingUrl(silent)),
        SpeedTestService::mediaServer("refused", SpeedTestService::pingUrl(refused)),
        SpeedTestService::mediaServer("fast", SpeedTestService::pingUrl(fast)),
    }));
    // before and after bracket the run, so the expiry must lie between before + kExpiryMs and
    // after + kExpiryMs.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    model->getMediaServers();
    ASSERT_TRUE(waitFinished(1));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(finished, (std::vector<std::pair<bool, bool>> { { true, false } }));
    // The fast listener saw exactly kPingsPerServer connections: each ping of that server reached
    // it once.
    EXPECT_EQ(service.accepted(fast), SpeedTestModel::kPingsPerServer);

    // Compact, members in alphabetical order.
    const std::string text = repository->mediasDelay().toStdString();
    const std::string entry = R"(\{"delay":\d+,"expire":\d+,"region":"\w+"\})";
    // Exactly three entries with no whitespace anywhere, matching the compact form described
    // above.
    EXPECT_TRUE(std::regex_match(text, std::regex("\\[" + entry + "," + entry + "," + entry + "\\]"))) << text;
    const json list = stored();
    // Unreachable servers count as the time-out each; among equals the one
    // that finished first comes first.
    ASSERT_EQ(regionsOf(list), (std::vector<std::string> { "fast", "refused", "silent" }));
    EXPECT_LT(list[0]["delay"].get<int>(), kTimeoutMs);
    EXPECT_EQ(list[1]["delay"], kTimeoutMs);
    EXPECT_EQ(list[2]["delay"], kTimeoutMs);
    const qint64 expire = list[0]["expire"].get<qint64>();
    // The expiry is the run's clock time plus kExpiryMs, taken once per run; the next two checks
    // show all three entries share it.
    EXPECT_GE(expire, before + SpeedTestModel::kExpiryMs);
    EXPECT_LE(expire, after + SpeedTestModel::kExpiryMs);
    EXPECT_EQ(list[1]["expire"], expire);
    EXPECT_EQ(list[2]["expire"], expire);

    // The report follows the stored result asynchronously, so the test waits until exactly one has
    // arrived.
    ASSERT_TRUE(TestEnv::waitFor([&] { return reports().size() == 1; }));
    // The report carries a zero bandwidth, the whole stored list as details, the first (fastest)
    // entry's delay and region, and the application's user agent.
    const json expected = { { "bandwidth", 0 },
                            { "details", list },
                            { "latency", list[0]["delay"] },
                            { "region", "fast" },
                            { "ua", AppEnvironment::instance()->userAgent() } };
    EXPECT_EQ(reports()[0], expected);
}

TEST_F(SpeedTestTest, AFailedOrEmptyListEndsTheRunWithNothingStored)
{
    struct Case {
        const char* name;
        std::function<void(SpeedTestService&)> script;
        std::pair<bool, bool> outcome;
        const char* toast;  // when one is expected
        const char* logged; // an error line expected, when set
    };
    const std::vector<Case> cases = {
        { "the server refuses",
          [](SpeedTestService& s) { s.fail(500, 50001, "busy", "服务繁忙"); },
          { false, false }, "服务繁忙", "get media servers error!!" },
        { "no media server listed",
          [](SpeedTestService& s) { s.succeed(); s.setServers(json::array()); },
          { false, true }, nullptr, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so that each case expects exactly one outcome of its own.
        finished.clear();
        c.script(service);
        // Created before the call so that the run's error line is captured.
        LogCapture log;
        model->getMediaServers();
        ASSERT_TRUE(waitFinished(1));
        // A refused list ends with (false, false); an empty list ends with (false, true), the
        // second flag marking that there were no media servers.
        EXPECT_EQ(finished, (std::vector<std::pair<bool, bool>> { c.outcome }));
        EXPECT_TRUE(repository->mediasDelay().isEmpty());
        if (c.toast) {
            EXPECT_EQ(toastText().toStdString(), c.toast);
        }
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
        }
    }
    // Neither failure sends a report, checked once for both cases together.
    EXPECT_TRUE(reports().empty());
}

TEST_F(SpeedTestTest, ASupersededRunsDelaysAreDropped)
{
    // The silent listener is shared by both runs, so the first run's time-out ends while the
    // second run is still waiting on its own ping to it.
    const int oldFast = service.addPingListener();
    const int silent = service.addSilentListener();
    const int newFast = service.addPingListener();
    service.setServers(json::array({
        SpeedTestService::mediaServer("old-fast", SpeedTestService::pingUrl(oldFast)),
        SpeedTestService::mediaServer("old-silent", SpeedTestService::pingUrl(silent)),
    }));
    LogCapture log;
    model->getMediaServers();
    // The first run has one of its two delays when the second run starts.
    ASSERT_TRUE(TestEnv::waitFor([&] { return service.accepted(oldFast) == SpeedTestModel::kPingsPerServer; }));
    // The second run waits on the silent server too, so the first run's
    // silent delay arrives while the second still collects.
    service.setServers(json::array({
        SpeedTestService::mediaServer("new", SpeedTestService::pingUrl(newFast)),
        SpeedTestService::mediaServer("new-silent", SpeedTestService::pingUrl(silent)),
    }));
    // Starting a run while another is collecting makes the earlier one superseded.
    model->getMediaServers();
    ASSERT_TRUE(waitFinished(1));
    // Only the second run's regions are stored, in its own fast-then-timed-out order.
    EXPECT_EQ(regionsOf(stored()), (std::vector<std::string> { "new", "new-silent" }));
    // The first run's silent delay comes in late and is logged and dropped instead of being mixed
    // into the stored list.
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("region old-silent from superseded run"); },
                                 kRunDeadlineMs))
        << log.text();
    // Even after the late delay there is still a single finish: a superseded run never signals.
    EXPECT_EQ(finished, (std::vector<std::pair<bool, bool>> { { true, false } }));
    EXPECT_EQ(regionsOf(stored()), (std::vector<std::string> { "new", "new-silent" }));
    // The finished run's report travels on its own; the superseded one sends none.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !reports().empty(); }));
    // Drains pending work so that any second report would have arrived before the count is
    // checked.
    TestEnv::drain();
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0]["region"], "new");
}

TEST_F(SpeedTestTest, ASupersededRunsServerListIsDropped)
{
    const int port = service.addPingListener();
    service.setServers(json::array({ SpeedTestService::mediaServer("late", SpeedTestService::pingUrl(port)) }));
    // Holds the first list's answer back for 800 ms, so that the second run's list arrives first.
    service.setDelay(800);
    LogCapture log;
    model->getMediaServers();
    // The first list request has reached the server before the second run begins, so both are in
    // flight together.
    ASSERT_TRUE(TestEnv::waitFor([&] { return service.listRequests() == 1; }));
    service.setDelay(0);
    service.setServers(json::array({ SpeedTestService::mediaServer("current", SpeedTestService::pingUrl(port)) }));
    model->getMediaServers();
    ASSERT_TRUE(waitFinished(1));
    // The held-back first list arrives after the second run has finished, and it is logged as
    // superseded and dropped.
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("media-server list of superseded run"); }, kRunDeadlineMs))
        << log.text();
    EXPECT_EQ(finished, (std::vector<std::pair<bool, bool>> { { true, false } }));
    EXPECT_EQ(regionsOf(stored()), (std::vector<std::string> { "current" }));
    // Both lists name the same port, so exactly kPingsPerServer connections show that the late
    // list started no pings.
    EXPECT_EQ(service.accepted(port), SpeedTestModel::kPingsPerServer);
}

}
