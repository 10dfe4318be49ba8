// Shut-down's drain of the GUI thread (drainGuiThread): once the main event
// loop has ended, the API calls the models start as they go, directly or
// from a task posted with runOnMain, still reach the server and are answered
// before the transfer layer is cleaned up; a server that does not answer
// holds the drain only for its bound, and what it left is dropped.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <curl/curl.h>

#include "test_http_common.h"

using StandIn::Reply;
using namespace std::chrono_literals;

namespace {

struct Sent {
    bool answered = false;
    HTTP::ApiResult result;
};

// Starts a POST of body to url on the GUI thread's loop; false when it did not start.
bool post(const std::string& url, const std::string& body, Sent& sent)
{
    return HTTP::startApi(HTTP::ApiMethod::Post, url, {}, body, [&sent](HTTP::ApiResult& r) {
        sent.answered = true;
        sent.result = std::move(r);
    });
}

}

// No event loop runs in these tests until the drain: like the client after
// its main loop ended, nothing else carries the transfers. Each test's
// stand-in is new, so the first call needs a connection of its own.
TEST_F(HttpTest, DrainCarriesOutRequestsStartedAtShutDown)
{
    server.on("POST", "/release", [](const StandIn::Request& r) { return Reply::text("got " + r.body, "text/plain"); });
    server.on("POST", "/after", [](const StandIn::Request& r) { return Reply::text("got " + r.body, "text/plain"); });

    const std::string release = url("/release");
    const std::string after = url("/after");
    struct Case {
        const char* name;
        // Starts the request(s) that must go out; true when started.
        std::function<bool(Sent&)> start;
        std::vector<std::string> reached; // bodies the stand-in must have received, in order
    };
    const Case cases[] = {
        { "started on the GUI thread", [&](Sent& s) { return post(release, "direct", s); }, { "direct" } },
        { "started by a task posted with runOnMain",
          [&](Sent& s) {
              runOnMain([&] { post(release, "posted", s); });
              return true;
          },
          { "posted" } },
        { "posted from a worker thread",
          [&](Sent& s) {
              std::thread worker([&] { runOnMain([&] { post(release, "from worker", s); }); });
              worker.join();
              return true;
          },
          { "from worker" } },
        { "started by the answer of another",
          [&](Sent& s) {
              return HTTP::startApi(HTTP::ApiMethod::Post, release, {}, "first",
                                    [&](HTTP::ApiResult&) { post(after, "second", s); });
          },
          { "first", "second" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        Sent sent;
        ASSERT_TRUE(c.start(sent));
        EXPECT_TRUE(drainGuiThread(20s));
        EXPECT_EQ(HTTP::runningApiCalls(), 0);
        EXPECT_EQ(pendingMainTasks(), 0);
        ASSERT_TRUE(sent.answered);
        EXPECT_TRUE(sent.result.ok) << sent.result.resp.errorText();
        EXPECT_EQ(sent.result.resp.httpCode(), 200);
        EXPECT_EQ(sent.result.answer, "got " + c.reached.back());
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), c.reached.size());
        for (size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].body, c.reached[i]);
    }
}

// With nothing under way the drain returns at once, whatever its bound.
TEST_F(HttpTest, DrainWithNothingPendingReturnsAtOnce)
{
    // Whatever an earlier test of the binary left goes first.
    ASSERT_TRUE(drainGuiThread(20s));
    ASSERT_EQ(HTTP::runningApiCalls(), 0);
    ASSERT_EQ(pendingMainTasks(), 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(drainGuiThread(std::chrono::hours(1)));
    EXPECT_LT(clock.elapsed(), 60000);
}

// A server that takes the request and never answers holds the drain only for
// its bound; the clean-up then drops the call without calling its caller,
// and later calls work.
TEST_F(HttpTest, StalledServerDoesNotHoldTheDrainPastItsBound)
{
    Reply stalled = Reply::text("too late", "text/plain");
    stalled.delayMs = 10 * 60 * 1000; // ended by the stand-in's stop
    server.reply("POST", "/stalled", stalled);

    Sent sent;
    ASSERT_TRUE(post(url("/stalled"), "release", sent));
    // The quit's own bound among them: nothing but the bound may end these
    // waits, as libcurl's next timer is many seconds away.
    for (const std::chrono::milliseconds bound : { 300ms, 1000ms, kShutdownDrainTime }) {
        SCOPED_TRACE(bound.count());
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(drainGuiThread(bound));
        const qint64 waited = clock.elapsed();
        EXPECT_GE(waited, bound.count());
        // The bound, with a margin for a loaded machine; far below the
        // stall and the transfer's own time limit.
        EXPECT_LT(waited, bound.count() + 2500);
        EXPECT_EQ(HTTP::runningApiCalls(), 1);
        EXPECT_FALSE(sent.answered);
    }

    HTTP::globalCleanup();
    ASSERT_TRUE(HTTP::globalInit());
    EXPECT_EQ(HTTP::runningApiCalls(), 0);
    EXPECT_FALSE(sent.answered);

    server.on("POST", "/after", [](const StandIn::Request& r) { return Reply::text("got " + r.body, "text/plain"); });
    Sent later;
    ASSERT_TRUE(post(url("/after"), "later", later));
    EXPECT_TRUE(drainGuiThread(20s));
    ASSERT_TRUE(later.answered);
    EXPECT_EQ(later.result.answer, "got later");
}

// Off the GUI thread the drain runs nothing; it only says whether the GUI
// thread has anything left.
TEST_F(HttpTest, DrainOffTheGuiThreadOnlyTells)
{
    server.on("POST", "/release", [](const StandIn::Request&) { return Reply::text("ok", "text/plain"); });
    Sent sent;
    ASSERT_TRUE(post(url("/release"), "x", sent));
    bool drained = true;
    std::thread worker([&] { drained = drainGuiThread(20s); });
    worker.join();
    EXPECT_FALSE(drained);
    EXPECT_FALSE(sent.answered);
    EXPECT_TRUE(drainGuiThread(20s));
    EXPECT_TRUE(sent.answered);
}

// A server that takes the request and never answers holds the pool's stop
// only for its bound and the break-off after it, not for the transfer's own
// time limit (an API call's total limit, a file transfer's low-speed limit):
// every kind of blocking transfer still running is broken off, and later
// transfers work again.
TEST_F(HttpTest, StalledServerHoldsThePoolStopOnlyUntilItsTransfersAreBrokenOff)
{
    Reply stalled = Reply::text("too late", "text/plain");
    stalled.delayMs = 10 * 60 * 1000; // ended by the stand-in's stop
    server.reply("POST", "/stalled", stalled);
    server.reply("GET", "/stalled", stalled);
    const QString upload = path("upload.bin");
    ASSERT_TRUE(writeFile(upload, pattern(64 * 1024)));
    const std::string target = str(path("download.bin"));

    struct Case {
        const char* name;
        std::function<bool(HttpResponse&)> transfer;
    };
    const Case cases[] = {
        { "API call",
          [&](HttpResponse& r) {
              std::string answer;
              return HTTP::post(r, url("/stalled"), {}, "report", &answer);
          } },
        { "download",
          [&](HttpResponse& r) { return HTTP::getToFile(r, url("/stalled"), {}, target, {}, nullptr); } },
        { "upload",
          [&](HttpResponse& r) {
              std::string answer;
              return HTTP::postFile(r, url("/stalled"), {}, str(upload), &answer, {}, nullptr);
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        std::atomic<bool> done { false };
        std::atomic<bool> ok { true };
        auto resp = std::make_shared<HttpResponse>();
        runAsync([&, resp] {
            ok = c.transfer(*resp);
            done = true;
        });
        ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requests().empty(); }, 20000));

        constexpr auto kBound = 100ms;
        constexpr auto kBreakOffWait = 20s;
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(stopThreadPool(kBound, kBreakOffWait));
        const qint64 waited = clock.elapsed();
        EXPECT_GE(waited, kBound.count());
        // Far below the API call's total limit, which is the shortest.
        EXPECT_LT(waited, std::chrono::duration_cast<std::chrono::milliseconds>(HTTP::kTotalTimeout).count());
        ASSERT_TRUE(done.load());
        EXPECT_FALSE(ok.load());
        EXPECT_EQ(resp->curlCode(), CURLE_ABORTED_BY_CALLBACK) << resp->errorText();
        EXPECT_FALSE(HTTP::transfersBrokenOff());
        EXPECT_FALSE(QFile::exists(QFile::decodeName(target.c_str())));
    }

    server.on("GET", "/after", [](const StandIn::Request&) { return Reply::text("later", "text/plain"); });
    HttpResponse resp;
    std::string answer;
    EXPECT_TRUE(HTTP::get(resp, url("/after"), {}, &answer)) << resp.errorText();
    EXPECT_EQ(answer, "later");
}
