// Thumbnails and screenshots of the device model against the stand-in's
// snapshot service: the queue and its limit of queries in flight, snapshot
// tokens and their expiry, failure counts, the batch record, screenshots
// saved to a folder, and what sign-out clears.
#include <algorithm>
#include <atomic>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "AnalyticsRecords.h"
#include "BehaviorModel.h"
#include "DeviceFixture.h"
#include "Log.h"
#include "LogCapture.h"
#include "SnapshotService.h"
#include "SystemStateModel.h"
#include "http.h"
#include "utils.h"

using nlohmann::json;
using StandIn::SnapshotService;

namespace {

const char kSettingsPath[] = "/api/v1/group-customize-settings";
const char kBehaviorPath[] = "/logsink/behavior";
const char kNowhere[] = "https://127.0.0.1:9";
constexpr int kWait = 15000;

// Every test here answers the concurrency setting with this limit: the
// settings cache lives as long as the process, so all tests of one process
// must agree. Other values run in a process of their own (ThumbnailLimit).
const char kTestLimit[] = "3";
const char kLimitCaseVar[] = "TALDRIX_THUMB_LIMIT_CASE";

std::string param(const StandIn::Request& r, const std::string& key)
{
    const auto it = r.params.find(key);
    return it == r.params.end() ? std::string("<none>") : it->second;
}

StandIn::DeviceRow row(const std::string& id, const std::string& status = "running")
{
    StandIn::DeviceRow r;
    r.id = id;
    r.name = "Phone " + id;
    r.status = status;
    return r;
}

std::vector<StandIn::DeviceRow> rows(const std::vector<std::string>& ids)
{
    std::vector<StandIn::DeviceRow> out;
    for (const auto& id : ids)
        out.push_back(row(id));
    return out;
}

struct Image {
    std::string id;
    QByteArray bytes;
};

// What one screenshot handed its callback.
struct Shot {
    int calls = 0;
    ModelResult result;
};

class Thumbnails : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // As start-up does: enough workers for a full batch of transfers.
        ensureThreadPoolSize();
        // A connectivity check that sees the network come up reloads the
        // list, which empties the token cache under the test's feet.
        getModel<SystemStateModel>()->setTickInterval(3600 * 1000);
        snapshots.install(server);
        answerSetting(200, { { "mobile_capture", { { "concurrent", kTestLimit } } } });
        AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, true, server.baseUrl() + kBehaviorPath);
        model = freshModel();
    }

    void TearDown() override
    {
        snapshots.release();
        getModel<SystemStateModel>()->setTickInterval(SystemStateModel::kDefaultTickMs);
        AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, true, kNowhere);
        DeviceFixture::TearDown();
    }

    // A model of its own: its limit and token cache start empty.
    std::shared_ptr<DeviceMgnModel> freshModel()
    {
        auto m = std::make_shared<DeviceMgnModel>();
        m->init();
        connections.push_back(QObject::connect(m.get(), &DeviceMgnModel::sigThumbnailUpdated,
                                               [this](std::string id, QByteArray bytes) {
                                                   images.push_back({ id, bytes });
                                               }));
        return m;
    }

    void answerSetting(int status, json body)
    {
        server.on("POST", kSettingsPath, [status, body](const StandIn::Request&) {
            return status == 200 ? StandIn::Reply::json(body) : StandIn::Reply::error(status, status, "busy");
        });
    }

    void load(const std::vector<StandIn::DeviceRow>& own, DeviceMgnModel* m = nullptr)
    {
        world.setOwn(own);
        ASSERT_TRUE(reload(m ? *m : *model).result.success);
    }

    void query(const std::vector<std::string>& ids, QSize size = QSize(120, 200), DeviceMgnModel* m = nullptr)
    {
        (m ? m : model.get())->queryThumbnails({ size, ids }, {});
    }

    // Thumbnail queries finished so far (each logs one line when it does).
    size_t finished() const { return log.count("thumb done id="); }
    bool waitFinished(size_t n) const
    {
        return TestEnv::waitFor([&] { return finished() >= n; }, kWait);
    }

    std::vector<std::string> imageIds() const
    {
        std::vector<std::string> ids;
        for (const auto& i : images)
            ids.push_back(i.id);
        return ids;
    }

    // The ids of each started batch, in the order the batches started.
    std::vector<std::string> batches() const
    {
        std::vector<std::string> out;
        const std::string text = log.text();
        static const std::regex line("thumb query, cnt=\\d+, ([^\\n]*)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
            out.push_back((*it)[1]);
        return out;
    }

    std::shared_ptr<Shot> shoot(DeviceMgnModel& m, const std::string& id, const std::string& dir,
                                const std::string& user = "u-owner")
    {
        auto out = std::make_shared<Shot>();
        m.snapshotDevice({ id, dir, "", user }, [out](ModelResult r, DeviceMgn::DownloadSnapshot::Res) {
            ++out->calls;
            out->result = r;
        });
        return out;
    }

    Shot waitShot(const std::shared_ptr<Shot>& shot)
    {
        EXPECT_TRUE(TestEnv::waitFor([&] { return shot->calls > 0; }, kWait)) << "no screenshot callback";
        QCoreApplication::processEvents();
        EXPECT_EQ(shot->calls, 1);
        return *shot;
    }

    // The log's error lines, for a failure's message.
    std::string errorLines() const
    {
        std::istringstream in(log.text());
        std::string line, out;
        while (std::getline(in, line))
            if (line.rfind("error|", 0) == 0)
                out += line + "\n";
        return out;
    }

    std::vector<json> batchRecords() const
    {
        return StandIn::analyticsRecords(server, kBehaviorPath, "query_snapshot");
    }

    LogCapture log;
    SnapshotService snapshots;
    std::shared_ptr<DeviceMgnModel> model;
    std::vector<Image> images;
};

TEST(ThumbnailTaskQueue, Operations)
{
    // p: push (expect "1" accepted / "0" refused), n: next (expect the id),
    // f: finish, c: clear.
    struct Step {
        char op;
        std::string id;
        std::string expect;
    };
    struct Case {
        const char* name;
        std::vector<std::string> waitingBefore, queryingBefore;
        std::vector<Step> steps;
        std::vector<std::string> waiting, querying;
        const char* errorLine;
    };
    const std::vector<Case> cases = {
        { "refuses empty, waiting and querying ids", {}, {},
          { { 'p', "a", "1" }, { 'p', "", "0" }, { 'p', "a", "0" }, { 'n', "", "a" }, { 'p', "a", "0" },
            { 'p', "b", "1" } },
          { "b" }, { "a" }, nullptr },
        { "next takes the oldest", {}, {},
          { { 'p', "a", "1" }, { 'p', "b", "1" }, { 'p', "c", "1" }, { 'n', "", "a" }, { 'n', "", "b" } },
          { "c" }, { "a", "b" }, nullptr },
        { "next with nothing waiting", {}, { "q" }, { { 'n', "", "" } }, {}, { "q" }, "waiting queue is empty" },
        { "an id already querying is dropped", { "x", "y" }, { "x" }, { { 'n', "", "" }, { 'n', "", "y" } },
          {}, { "x", "y" }, "querying queue contains x" },
        { "finish removes every occurrence", {}, { "a", "b", "a" }, { { 'f', "a", "" }, { 'f', "zz", "" } },
          {}, { "b" }, nullptr },
        { "clear empties both", {}, {},
          { { 'p', "a", "1" }, { 'n', "", "a" }, { 'p', "b", "1" }, { 'c', "", "" }, { 'p', "a", "1" } },
          { "a" }, {}, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ThumbnailTaskQueue q;
        q.waiting = c.waitingBefore;
        q.querying = c.queryingBefore;
        for (const auto& s : c.steps) {
            switch (s.op) {
            case 'p':
                EXPECT_EQ(q.pushTask(s.id) ? "1" : "0", s.expect) << "push " << s.id;
                break;
            case 'n':
                EXPECT_EQ(q.nextTask(), s.expect);
                break;
            case 'f':
                q.finishTask(s.id);
                break;
            default:
                q.clear();
            }
        }
        EXPECT_EQ(q.waiting, c.waiting);
        EXPECT_EQ(q.querying, c.querying);
        EXPECT_EQ(q.waitingCount(), c.waiting.size());
        EXPECT_EQ(q.waitingEmpty(), c.waiting.empty());
        EXPECT_EQ(q.queryingCount(), c.querying.size());
        if (c.errorLine)
            EXPECT_TRUE(hasLine(log, "error", c.errorLine)) << log.text();
        else
            EXPECT_FALSE(hasLine(log, "error", ""));
    }
}

// Running devices get their image at the requested size; a device in any
// other status is fetched but gets no signal, and its count is reset.
TEST_F(Thumbnails, ImagesReachRunningDevicesOnly)
{
    load({ row("a"), row("b"), row("off", "stopped") });
    snapshots.script("ctr-off", SnapshotService::Script::failing(500));
    query({ "off" });
    ASSERT_TRUE(waitFinished(1));
    EXPECT_EQ(model->thumbnailFailCount("off"), 1);
    snapshots.clearScripts();

    query({ "a", "b", "off" }, QSize(90, 160));
    ASSERT_TRUE(waitFinished(4));
    EXPECT_EQ(model->thumbnailFailCount("off"), 0);
    std::vector<std::string> got = imageIds();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string> { "a", "b" }));
    for (const auto& image : images) {
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(image.bytes, "JPG")) << image.id;
        EXPECT_EQ(decoded.size(), QSize(90, 160));
    }
    EXPECT_EQ(snapshots.requests("ctr-off"), 2);
    const auto sent = server.requestsTo(SnapshotService::kThumbPath);
    ASSERT_EQ(sent.size(), 4u);
    const auto& last = sent.back();
    EXPECT_EQ(param(last, "width"), "90");
    EXPECT_EQ(param(last, "height"), "160");
    EXPECT_EQ(last.params.size(), 4u);
    EXPECT_EQ(model->thumbnailFailCount("never-seen"), 0);
}

TEST_F(Thumbnails, LimitHoldsAndWaitingIdsStartInArrivalOrder)
{
    load(rows({ "a", "b", "c", "d", "e", "f" }));
    snapshots.hold();
    query({ "a", "b", "c", "d", "e" });
    ASSERT_TRUE(TestEnv::waitFor([&] { return snapshots.inFlight() == 3; }, kWait));
    // Already querying, already waiting, empty: refused; a new id waits.
    query({ "a", "d", "", "f" });
    EXPECT_EQ(log.count("querythumb drop id="), 3u);
    EXPECT_TRUE(hasLine(log, "debug", "querythumb drop id=a"));
    EXPECT_TRUE(hasLine(log, "debug", "querythumb drop id=d"));
    EXPECT_TRUE(hasLine(log, "trace", "thisBatchCnt 0"));
    EXPECT_EQ(snapshots.requests("ctr-d"), 0);

    snapshots.release();
    ASSERT_TRUE(waitFinished(6));
    EXPECT_EQ(snapshots.maxInFlight(), 3);
    for (const char* c : { "ctr-a", "ctr-b", "ctr-c", "ctr-d", "ctr-e", "ctr-f" })
        EXPECT_EQ(snapshots.requests(c), 1) << c;
    EXPECT_EQ(batches(), (std::vector<std::string> { "a,b,c", "d", "e", "f" }));
    EXPECT_EQ(images.size(), 6u);

    // A call without ids starts nothing.
    query({});
    EXPECT_EQ(batches().size(), 4u);
}

// A cached token serves the account's thumbnails until its expiry; one that
// expires in the current second is not used. Each user id has its own, and
// a refreshed list starts afresh.
TEST_F(Thumbnails, TokenReusedUntilExpiry)
{
    struct Case {
        long long lifetime;
        size_t tokensAfterTwoRounds;
    };
    for (const Case& c : { Case { 3600, 1 }, Case { 0, 2 } }) {
        SCOPED_TRACE(c.lifetime);
        snapshots.setTokenLifetime(c.lifetime);
        const size_t before = snapshots.issuedTokens().size();
        const size_t done = finished();
        auto m = freshModel();
        load(rows({ "a", "b" }), m.get());
        query({ "a" }, QSize(120, 200), m.get());
        ASSERT_TRUE(waitFinished(done + 1));
        query({ "b" }, QSize(120, 200), m.get());
        ASSERT_TRUE(waitFinished(done + 2));
        const auto tokens = snapshots.issuedTokens();
        ASSERT_EQ(tokens.size() - before, c.tokensAfterTwoRounds);
        EXPECT_EQ(tokens.back().scene, "snapshot");
        EXPECT_EQ(tokens.back().mainUid, "u-owner");
    }

    snapshots.setTokenLifetime(3600);
    load(rows({ "a" }));
    world.setLent({ row("lent") });
    ASSERT_TRUE(reload(*model).result.success);
    const size_t before = snapshots.issuedTokens().size();
    query({ "a" });
    ASSERT_TRUE(waitFinished(finished() + 1));
    query({ "lent" });
    ASSERT_TRUE(waitFinished(finished() + 1));
    query({ "a" });
    ASSERT_TRUE(waitFinished(finished() + 1));
    auto tokens = snapshots.issuedTokens();
    ASSERT_EQ(tokens.size() - before, 2u);
    EXPECT_EQ(tokens.back().mainUid, "u-lender");

    ASSERT_TRUE(reload(*model).result.success);
    query({ "a" });
    ASSERT_TRUE(waitFinished(finished() + 1));
    EXPECT_EQ(snapshots.issuedTokens().size() - before, 3u);
}

TEST_F(Thumbnails, FailedFetchesCountUntilASuccess)
{
    snapshots.setTokenLifetime(0); // a token request per query
    load(rows({ "a" }));
    struct Case {
        const char* name;
        SnapshotService::Script script;
    };
    const std::vector<Case> cases = { { "server error", SnapshotService::Script::failing(500) },
                                      { "not found", SnapshotService::Script::failing(404) },
                                      { "cut", SnapshotService::Script::cut() } };
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        snapshots.script("ctr-a", c.script);
        query({ "a" });
        ASSERT_TRUE(waitFinished(static_cast<size_t>(++expected)));
        EXPECT_EQ(model->thumbnailFailCount("a"), expected);
    }
    EXPECT_TRUE(images.empty());
    EXPECT_TRUE(hasLine(log, "error", "request error"));

    // A token that cannot be had leaves the count alone, and fetches nothing.
    // (A cut on a kept connection may have been tried twice by libcurl, so
    // the fetches are counted from here.)
    const int fetched = snapshots.requests("ctr-a");
    server.reply("GET", SnapshotService::kTokenPath, StandIn::Reply::error(500, 500, "busy"));
    query({ "a" });
    ASSERT_TRUE(waitFinished(static_cast<size_t>(expected + 1)));
    EXPECT_EQ(model->thumbnailFailCount("a"), expected);
    EXPECT_EQ(snapshots.requests("ctr-a"), fetched);
    snapshots.install(server);

    snapshots.setTokenLifetime(3600);
    snapshots.clearScripts();
    query({ "a" });
    ASSERT_TRUE(waitFinished(static_cast<size_t>(expected + 2)));
    EXPECT_EQ(model->thumbnailFailCount("a"), 0);
    EXPECT_EQ(imageIds(), (std::vector<std::string> { "a" }));
}

// Queries that start before an account's first token has arrived each ask
// for one of their own: token requests are not merged, and each answer
// replaces the cached token. Once one is cached, the next round asks none.
TEST_F(Thumbnails, QueriesStartedTogetherEachAskForAToken)
{
    load(rows({ "a", "b", "c" }));
    query({ "a", "b", "c" });
    ASSERT_TRUE(waitFinished(3));
    ASSERT_EQ(images.size(), 3u) << errorLines();
    const auto tokens = snapshots.issuedTokens();
    ASSERT_EQ(tokens.size(), 3u);
    for (const auto& t : tokens)
        EXPECT_EQ(t.mainUid, "u-owner");

    server.clearRequests();
    query({ "a", "b", "c" });
    ASSERT_TRUE(waitFinished(6));
    EXPECT_EQ(snapshots.issuedTokens().size(), 3u) << "a cached token was not used";
    const auto sent = server.requestsTo(SnapshotService::kThumbPath);
    ASSERT_EQ(sent.size(), 3u);
    // One of the answers, the same for every image.
    const std::string kept = param(sent[0], "token");
    EXPECT_TRUE(std::any_of(tokens.begin(), tokens.end(), [&](const auto& t) { return t.token == kept; }));
    for (const auto& r : sent)
        EXPECT_EQ(param(r, "token"), kept);
}

// The snapshot tokens an account receives stay out of every later log line.
TEST_F(Thumbnails, SnapshotTokensNeverReachTheLog)
{
    load(rows({ "a", "b" }));
    query({ "a", "b" });
    ASSERT_TRUE(waitFinished(2));
    const auto tokens = snapshots.issuedTokens();
    ASSERT_FALSE(tokens.empty());
    for (const auto& t : tokens) {
        LOG_INFO("careless {} ?token={}", t.token, Util::urlEncode(t.token));
        EXPECT_FALSE(holdsValue(log.text(), t.token)) << log.text();
    }
    EXPECT_TRUE(log.contains("careless *** ?token=***")) << log.text();
}

// The snapshot service restarted (as after an outage of the operator's
// servers): it knows none of the tokens it issued before and refuses them
// with 401. Each refused image is asked for once more with a fresh token
// (a tile refused after another's fresh token came uses that one), and the
// images come again without a list reload.
TEST_F(Thumbnails, TokenRefusedAfterARestartIsFetchedAgain)
{
    load(rows({ "a", "b", "c" }));
    query({ "a" });
    ASSERT_TRUE(waitFinished(1));
    query({ "a", "b", "c" });
    ASSERT_TRUE(waitFinished(4));
    ASSERT_EQ(images.size(), 4u);
    ASSERT_EQ(snapshots.issuedTokens().size(), 1u);

    SnapshotService restarted;
    restarted.install(server);
    images.clear();
    query({ "a", "b", "c" });
    ASSERT_TRUE(waitFinished(7));
    std::vector<std::string> got = imageIds();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string> { "a", "b", "c" })) << errorLines();
    for (const char* id : { "a", "b", "c" }) {
        EXPECT_EQ(model->thumbnailFailCount(id), 0) << id;
        // Refused once with the stale token, then served with a fresh one.
        EXPECT_EQ(restarted.requests(std::string("ctr-") + id), 2) << id;
    }
    const size_t fresh = restarted.issuedTokens().size();
    EXPECT_GE(fresh, 1u);
    EXPECT_LE(fresh, 3u) << "more than one token per refused image";

    // A fresh token is kept: the next round asks for none.
    query({ "a" });
    ASSERT_TRUE(waitFinished(8));
    EXPECT_EQ(restarted.issuedTokens().size(), fresh);
    EXPECT_EQ(restarted.requests("ctr-a"), 3);

    // A screenshot after a restart gets its fresh token the same way.
    SnapshotService again;
    again.install(server);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Shot shot = waitShot(shoot(*model, "a", dir.path().toStdString()));
    EXPECT_TRUE(shot.result.success) << shot.result.message;
    EXPECT_EQ(again.issuedTokens().size(), 1u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    snapshots.install(server);
}

// A service that refuses even fresh tokens is not asked for one on every
// image: a refused token is replaced once, and not again within a while.
TEST_F(Thumbnails, ATokenThatKeepsBeingRefusedIsNotFetchedInALoop)
{
    load(rows({ "a" }));
    snapshots.script("ctr-a", SnapshotService::Script::failing(401));
    const size_t before = snapshots.issuedTokens().size();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        query({ "a" });
        ASSERT_TRUE(waitFinished(static_cast<size_t>(round)));
        EXPECT_EQ(model->thumbnailFailCount("a"), round);
    }
    EXPECT_TRUE(images.empty());
    // The first token, and one fresh one after its refusal.
    EXPECT_EQ(snapshots.issuedTokens().size() - before, 2u);
    // The first round asked twice (stale, fresh), the later ones once.
    EXPECT_EQ(snapshots.requests("ctr-a"), 4);
}

// An id no longer in the list and a device without a user id finish with
// time 0 and no transfer, on a later turn of the event loop, and still count
// towards the batch.
TEST_F(Thumbnails, QueriesThatCannotStartFinishWithoutATransfer)
{
    json records = json::array({ world.record(row("nouser"), false) });
    records[0]["user_id"] = "";
    world.setOwnRecords(records);
    ASSERT_TRUE(reload(*model).result.success);

    query({ "ghost", "nouser", "ghost2" });
    EXPECT_EQ(finished(), 0u) << "finished inside the call";
    ASSERT_TRUE(waitFinished(3));
    for (const char* id : { "ghost", "nouser", "ghost2" })
        EXPECT_TRUE(log.contains(std::string("thumb done id=") + id + ", ms=0")) << id;
    EXPECT_TRUE(hasLine(log, "warning", "queryThumbnail of non-exist id ghost"));
    EXPECT_TRUE(snapshots.issuedTokens().empty());
    EXPECT_EQ(snapshots.totalRequests(), 0);
    EXPECT_EQ(model->thumbnailFailCount("nouser"), 0);
    ASSERT_TRUE(TestEnv::waitFor([&] { return batchRecords().size() == 1; }, kWait));
    const json extra = batchRecords()[0]["extra_data"];
    EXPECT_EQ(extra["max_res_device"], "");
    EXPECT_EQ(extra["max_res_time"], 0);
    EXPECT_EQ(extra["batch_count"], 3);
}

// Every limit's worth of finished queries sends one record with the slowest
// device of that batch, then starts counting afresh.
TEST_F(Thumbnails, EachFullBatchSendsOneRecord)
{
    load(rows({ "slow", "a", "b", "c", "d", "e" }));
    // Far slower than a plain answer takes even on a loaded machine.
    constexpr int kSlowMs = 2000;
    snapshots.script("ctr-slow", SnapshotService::Script::slow(kSlowMs));
    query({ "slow", "a", "b" });
    ASSERT_TRUE(waitFinished(3));
    ASSERT_TRUE(TestEnv::waitFor([&] { return batchRecords().size() == 1; }, kWait));
    query({ "c", "d", "e" });
    ASSERT_TRUE(waitFinished(6));
    ASSERT_TRUE(TestEnv::waitFor([&] { return batchRecords().size() == 2; }, kWait));

    const auto records = batchRecords();
    const json first = records[0]["extra_data"];
    EXPECT_EQ(first["max_res_device"], "slow");
    EXPECT_GE(first["max_res_time"].get<int>(), kSlowMs);
    EXPECT_LT(first["max_res_time"].get<int>(), 60000);
    EXPECT_EQ(first["batch_count"], 3);
    const json second = records[1]["extra_data"];
    EXPECT_LT(second["max_res_time"].get<int>(), kSlowMs);
    EXPECT_NE(second["max_res_device"], "slow");
    EXPECT_EQ(second["batch_count"], 3);
}

TEST_F(Thumbnails, ScreenshotSavedUnderTheIdAndTheSeconds)
{
    load(rows({ "a" }));
    struct Case {
        SnapshotService::Format format;
        std::string contentType; // "" : the format's own
        const char* ext;
        const char* decodeAs;
    };
    const std::vector<Case> cases = {
        { SnapshotService::Format::Png, "", "png", "PNG" },
        { SnapshotService::Format::Jpeg, "", "jpg", "JPG" },
        { SnapshotService::Format::Png, "IMAGE/PNG", "png", "PNG" },
        { SnapshotService::Format::Png, "image/png; charset=binary", "jpg", "PNG" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType + c.ext);
        snapshots.setFormat(c.format);
        snapshots.script("ctr-a", SnapshotService::Script::typed(c.contentType));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const long long before = nowSeconds();
        const Shot shot = waitShot(shoot(*model, "a", dir.path().toStdString()));
        const long long after = nowSeconds();
        ASSERT_TRUE(shot.result.success) << shot.result.message;

        const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        ASSERT_EQ(files.size(), 1) << files.join(",").toStdString();
        const std::string name = files[0].toStdString();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(name, m, std::regex(std::string("a-(\\d+)\\.") + c.ext))) << name;
        const long long secs = std::stoll(m[1]);
        EXPECT_GE(secs, before);
        EXPECT_LE(secs, after);
        // Asked at 1280 x 720; the phone's picture comes upright.
        QImage saved;
        ASSERT_TRUE(saved.load(dir.filePath(files[0]), c.decodeAs));
        EXPECT_EQ(saved.size(), QSize(720, 1280));

        const auto hd = server.requestsTo(SnapshotService::kHdPath);
        ASSERT_FALSE(hd.empty());
        EXPECT_EQ(param(hd.back(), "mobile"), "ctr-a");
        EXPECT_EQ(param(hd.back(), "width"), "1280");
        EXPECT_EQ(param(hd.back(), "height"), "720");
        EXPECT_EQ(param(hd.back(), "token"), snapshots.issuedTokens().back().token);
    }
    // Screenshots and thumbnails of one account share the cached token.

}

TEST_F(Thumbnails, ScreenshotFailures)
{
    const std::string noDir = "Directory not exist";
    const std::string saveFailed = "Failed to save screenshot, please try again";
    const std::string shotFailed = "Screenshot failed, please try again";
    struct Case {
        const char* name;
        std::string id;
        std::string subdir; // under the temporary folder; "<empty>" passes ""
        std::function<void(const QString& dir)> arrange;
        std::string message;
        bool requests; // whether anything reached the server
    };
    const std::vector<Case> cases = {
        { "missing folder", "a", "nope", nullptr, noDir, false },
        { "no folder given", "a", "<empty>", nullptr, noDir, false },
        { "token refused", "a", "",
          [this](const QString&) {
              server.reply("GET", SnapshotService::kTokenPath, StandIn::Reply::error(500, 500, "busy"));
          },
          saveFailed, true },
        { "device not in the list", "ghost", "", nullptr, shotFailed, true },
        { "fetch failed", "a", "", [this](const QString&) { snapshots.script("ctr-a", SnapshotService::Script::failing(503)); }, shotFailed,
          true },
        // Folders stand where the file would be written in the next seconds.
        { "file cannot be written", "a", "",
          [](const QString& dir) {
              for (long long s = nowSeconds() - 1; s < nowSeconds() + 30; ++s)
                  QDir(dir).mkdir(QString("a-%1.jpg").arg(s));
          },
          saveFailed, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = freshModel();
        load(rows({ "a" }), m.get());
        server.clearRequests();
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString base = tmp.path();
        const std::string dir = c.subdir == "<empty>" ? std::string()
            : c.subdir.empty()                       ? base.toStdString()
                                                     : QDir(base).filePath(QString::fromStdString(c.subdir)).toStdString();
        if (c.arrange)
            c.arrange(tmp.path());
        auto pending = shoot(*m, c.id, dir);
        EXPECT_EQ(pending->calls, 0) << "called back inside the call";
        const Shot shot = waitShot(pending);
        EXPECT_FALSE(shot.result.success);
        EXPECT_EQ(shot.result.code, -1);
        EXPECT_EQ(shot.result.message, c.message);
        const size_t sent = server.requestsTo("/api/v2/doruvidivaz/tokens/snapshot").size() +
            server.requestsTo(SnapshotService::kHdPath).size();
        EXPECT_EQ(sent > 0, c.requests);
        EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
        snapshots.install(server);
        snapshots.clearScripts();
    }
    EXPECT_TRUE(hasLine(log, "error", "Directory not exist. "));
    EXPECT_TRUE(hasLine(log, "warning", "downloadSnapshot of non-exist id ghost"));
}

// A file name built from a server id stays inside the chosen folder, and
// server text in the image address cannot add or change query keys.
TEST_F(Thumbnails, ServerTextIsMadeSafe)
{
    struct Case {
        std::string id;
        std::string prefix; // of the saved file's name
    };
    const std::vector<Case> cases = {
        { "../up", ".._up-" },
        { "sub/../../x", "sub_.._.._x-" },
        { "tab\there", "tab_here-" },
        { "a&width=1 b", "a&width=1 b-" },
    };
    std::vector<StandIn::DeviceRow> own;
    for (const auto& c : cases)
        own.push_back(row(c.id));
    load(own);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString parent = QDir(tmp.path()).filePath("p");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString dir = QDir(parent).filePath("shots");
        ASSERT_TRUE(QDir().mkpath(dir));
        const Shot shot = waitShot(shoot(*model, c.id, dir.toStdString()));
        ASSERT_TRUE(shot.result.success) << shot.result.message;
        const QStringList files = QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files[0].toStdString().rfind(c.prefix, 0), 0u) << files[0].toStdString();
        EXPECT_EQ(QDir(parent).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList { "shots" });
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList { "p" });
        EXPECT_EQ(param(server.requestsTo(SnapshotService::kHdPath).back(), "mobile"), "ctr-" + c.id);
        QDir(dir).removeRecursively();
    }

    // A token with reserved characters travels as one value.
    const std::string odd = "t k+&mobile=x/=%";
    server.reply("GET", SnapshotService::kTokenPath, StandIn::Reply::json({ { "token", odd }, { "expire", 3600 } }));
    auto m = freshModel();
    load(rows({ "a" }), m.get());
    query({ "a" }, QSize(120, 200), m.get());
    ASSERT_TRUE(waitFinished(1));
    const auto sent = server.requestsTo(SnapshotService::kThumbPath).back();
    EXPECT_EQ(param(sent, "token"), odd);
    EXPECT_EQ(param(sent, "mobile"), "ctr-a");
    EXPECT_EQ(sent.params.size(), 4u);
}

// Tokens travel in the image addresses, and none reaches the log, whether
// the fetch works or fails.
TEST_F(Thumbnails, TokensNeverReachTheLog)
{
    load(rows({ "a", "bad" }));
    snapshots.script("ctr-bad", SnapshotService::Script::failing(500));
    snapshots.setTokenLifetime(0); // a token per query
    query({ "a", "bad" });
    ASSERT_TRUE(waitFinished(2));
    snapshots.setTokenLifetime(3600);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    EXPECT_TRUE(waitShot(shoot(*model, "a", tmp.path().toStdString())).result.success);
    EXPECT_FALSE(waitShot(shoot(*model, "bad", tmp.path().toStdString())).result.success);

    const auto tokens = snapshots.issuedTokens();
    ASSERT_GE(tokens.size(), 2u);
    const std::string text = log.text();
    for (const auto& t : tokens) {
        EXPECT_EQ(text.find(t.token), std::string::npos) << t.token;
        EXPECT_EQ(text.find(Util::urlEncode(t.token)), std::string::npos) << t.token;
    }
    EXPECT_GE(log.count("request error"), 2u);
    EXPECT_TRUE(log.contains("/app/v1/snapshot?***"));
}

// Sign-out forgets the failure counts and every queued id; queries already
// out finish without a signal, and nothing waiting starts.
TEST_F(Thumbnails, SignOutClearsCountsAndQueue)
{
    load(rows({ "a", "b", "c", "d", "e" }));
    snapshots.script("ctr-e", SnapshotService::Script::failing(500));
    query({ "e" });
    ASSERT_TRUE(waitFinished(1));
    ASSERT_EQ(model->thumbnailFailCount("e"), 1);
    snapshots.clearScripts();

    snapshots.hold();
    query({ "a", "b", "c", "d" });
    ASSERT_TRUE(TestEnv::waitFor([&] { return snapshots.inFlight() == 3; }, kWait));
    signOut();
    EXPECT_EQ(model->thumbnailFailCount("e"), 0);
    snapshots.release();
    ASSERT_TRUE(waitFinished(4));
    EXPECT_TRUE(images.empty());
    EXPECT_EQ(batches().size(), 2u) << "a waiting id started after sign-out";
    EXPECT_EQ(snapshots.requests("ctr-d"), 0);

    // The next account starts with an empty queue: d is taken again.
    signIn(kOffset);
    ASSERT_TRUE(reload(*model).result.success);
    query({ "d", "a" });
    ASSERT_TRUE(waitFinished(6));
    std::vector<std::string> got = imageIds();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string> { "a", "d" }));
}

// Late results for a model that is gone are dropped; a screenshot whose
// token has arrived still reports to its caller.
TEST_F(Thumbnails, AGoneModelDropsThumbnailsButScreenshotsStillReport)
{
    load(rows({ "a", "b" }));
    snapshots.hold();
    query({ "a" });
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    auto shot = shoot(*model, "b", tmp.path().toStdString());
    ASSERT_TRUE(TestEnv::waitFor([&] { return snapshots.inFlight() == 2; }, kWait));
    model.reset();
    snapshots.release();
    const Shot got = waitShot(shot);
    EXPECT_TRUE(got.result.success) << got.result.message;
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return snapshots.inFlight() == 0; }, kWait));
    EXPECT_EQ(finished(), 0u);
    EXPECT_TRUE(images.empty());
}

// The concurrency setting in a process of its own (the settings cache lives
// as long as the process); the case comes from the environment.
class ThumbnailLimitChild : public Thumbnails {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty(kLimitCaseVar))
            GTEST_SKIP() << "runs in the child processes of ThumbnailLimit";
        Thumbnails::SetUp();
    }
};

TEST_F(ThumbnailLimitChild, ObservedAtTheStandIn)
{
    const json c = json::parse(qEnvironmentVariable(kLimitCaseVar).toStdString());
    const int expected = c["limit"];
    answerSetting(c["status"], c["body"]);
    std::vector<std::string> ids;
    for (int i = 0; i < expected + 5; ++i)
        ids.push_back("d" + std::to_string(i));
    load(rows(ids));
    // One query first, so that the rest share its token instead of each
    // asking for one.
    query({ ids[0] });
    ASSERT_TRUE(waitFinished(1)) << errorLines();
    snapshots.resetCounters();
    snapshots.hold();
    query(ids);
    ASSERT_TRUE(TestEnv::waitFor([&] { return snapshots.inFlight() == expected; }, 60000))
        << "in flight: " << snapshots.inFlight() << "\n" << errorLines();
    EXPECT_TRUE(hasLine(log, "debug", "thumb query, cnt=" + std::to_string(expected) + ", "));
    snapshots.release();
    ASSERT_TRUE(waitFinished(ids.size() + 1));
    EXPECT_EQ(snapshots.maxInFlight(), expected) << errorLines();
    EXPECT_GE(snapshots.totalRequests(), expected);

}

TEST(ThumbnailLimit, SettingGivesTheLimitAndAnythingElseTheDefault)
{
    struct Case {
        const char* name;
        int status;
        json body;
        int limit;
    };
    auto value = [](const char* v) { return json { { "mobile_capture", { { "concurrent", v } } } }; };
    const std::vector<Case> cases = {
        { "a number", 200, value("3"), 3 },
        { "zero", 200, value("0"), 70 },
        { "negative", 200, value("-1"), 70 },
        { "not a number", 200, value("abc"), 70 },
        { "empty", 200, value(""), 70 },
        { "missing", 200, json { { "mobile_capture", { { "refresh_rate", "30" } } } }, 70 },
        { "lookup failed", 500, json::object(), 70 },
    };
    std::vector<std::unique_ptr<QProcess>> children;
    for (const auto& c : cases) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kLimitCaseVar,
                   QString::fromStdString(json { { "status", c.status }, { "body", c.body }, { "limit", c.limit } }.dump()));
        // The child makes and trusts a stand-in CA of its own.
        env.remove("TALDRIX_EXTRA_CA_FILE");
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QCoreApplication::applicationFilePath(), { "--gtest_filter=ThumbnailLimitChild.ObservedAtTheStandIn" });
        children.push_back(std::move(child));
    }
    // The event loop reads every child's output while they run side by side.
    const bool allDone = TestEnv::waitFor(
        [&] {
            return std::all_of(children.begin(), children.end(),
                               [](const auto& p) { return p->state() == QProcess::NotRunning; });
        },
        110000);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        QProcess& child = *children[i];
        if (!allDone && child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
            ADD_FAILURE() << "still running";
        }
        const std::string output = QString::fromUtf8(child.readAll()).toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(child.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
    }
}

}

// The snapshot token travels in the image address's query: an address from
// the device list that is not https gets no token sent to it, for a
// thumbnail or a screenshot, and the refusal names the field.
TEST_F(Thumbnails, SnapshotTokenNeverLeavesOverPlainHttp)
{
    // A plain-http listener that records whatever reaches it.
    httplib::Server plain;
    std::atomic<int> plainHits { 0 };
    plain.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++plainHits;
        res.set_content("not an image", "image/png");
    });
    const int plainPort = plain.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { plain.listen_after_bind(); });
    const std::string plainBase = "127.0.0.1:" + std::to_string(plainPort);
    QTemporaryDir dir;

    const std::vector<std::pair<const char*, std::string>> cases {
        { "plain http", "http://" + plainBase },
        { "plain http, upper case", "HTTP://" + plainBase },
        { "no scheme", "//" + plainBase },
        { "bare host", plainBase },
        { "empty", "" },
        { "ftp", "ftp://" + plainBase },
        { "local file", "file:///tmp" },
        { "script", "javascript:fetch('http://" + plainBase + "/x')//" },
    };
    for (const auto& [name, base] : cases) {
        SCOPED_TRACE(name);
        log.clear();
        json records = json::array({ world.record(row("plain"), false) });
        records[0]["snapshot_url"] = base;
        world.setOwnRecords(records);
        auto fresh = freshModel();
        ASSERT_TRUE(reload(*fresh).result.success);

        query({ "plain" }, QSize(120, 200), fresh.get());
        ASSERT_TRUE(waitFinished(1));
        const Shot shot = waitShot(shoot(*fresh, "plain", dir.path().toStdString()));
        EXPECT_FALSE(shot.result.success);
        EXPECT_EQ(fresh->thumbnailFailCount("plain"), 1);
        EXPECT_TRUE(log.contains("device snapshot_url refused")) << log.text();
        EXPECT_TRUE(imageIds().empty());
    }
    EXPECT_EQ(plainHits.load(), 0);
    plain.stop();
    serving.join();
}
