// API calls run on the GUI thread's event loop (HTTP::startApi) against the
// local stand-in over verified TLS: answers come later and on the GUI thread,
// failures answer too, connections are kept, shut-down drops running calls.
#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QThread>
#include <curl/curl.h>

#include "Ports.h"
#include "test_http_common.h"

using StandIn::Reply;
using namespace std::chrono_literals;

namespace {

bool onGuiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

struct Answer {
    bool called = false;
    bool onGui = false;
    HTTP::ApiResult result;
};

HTTP::ApiDone keep(Answer& a)
{
    return [&a](HTTP::ApiResult& r) {
        a.called = true;
        a.onGui = onGuiThread();
        a.result = std::move(r);
    };
}

}

TEST_F(HttpTest, LoopCallsAnswerLaterOnTheGuiThreadForEveryMethod)
{
    struct Case {
        HTTP::ApiMethod method;
        const char* wire;
        bool sendsBody;
    };
    const Case cases[] = {
        { HTTP::ApiMethod::Get, "GET", false },
        { HTTP::ApiMethod::Delete, "DELETE", false },
        { HTTP::ApiMethod::Post, "POST", true },
        { HTTP::ApiMethod::Patch, "PATCH", true },
    };
    for (const Case& c : cases)
        server.on(c.wire, "/echo", [](const StandIn::Request& r) {
            return Reply::text(r.method + ":" + r.body, "application/json", 201);
        });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire);
        server.clearRequests();
        Answer a;
        ASSERT_TRUE(HTTP::startApi(c.method, url("/echo"), { "X-Test: 1" }, "{\"k\":1}", keep(a)));
        EXPECT_FALSE(a.called); // never inside the call
        ASSERT_TRUE(spinUntil([&] { return a.called; }));
        EXPECT_TRUE(a.onGui);
        EXPECT_TRUE(a.result.ok) << a.result.resp.errorText();
        EXPECT_EQ(a.result.resp.httpCode(), 201);
        EXPECT_EQ(a.result.resp.contentType(), "application/json");
        EXPECT_EQ(a.result.answer, std::string(c.wire) + ":" + (c.sendsBody ? "{\"k\":1}" : ""));
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].header("X-Test"), "1");
    }
}

// Many calls at once each get their own answer; one after another they keep
// one connection.
TEST_F(HttpTest, LoopCallsRunTogetherAndKeepTheirConnection)
{
    server.on("GET", "/n/{n}", [](const StandIn::Request& r) { return Reply::text("n=" + r.pathParams.at("n"), "text/plain"); });
    constexpr int kAtOnce = 40;
    std::vector<Answer> answers(kAtOnce);
    for (int i = 0; i < kAtOnce; ++i)
        ASSERT_TRUE(HTTP::startApi(HTTP::ApiMethod::Get, url("/n/" + std::to_string(i)), {}, {}, keep(answers[i])));
    ASSERT_TRUE(spinUntil([&] {
        for (const Answer& a : answers)
            if (!a.called)
                return false;
        return true;
    }));
    for (int i = 0; i < kAtOnce; ++i) {
        EXPECT_TRUE(answers[i].result.ok) << i;
        EXPECT_EQ(answers[i].result.answer, "n=" + std::to_string(i));
    }

    server.clearRequests();
    for (int i = 0; i < 5; ++i) {
        Answer a;
        ASSERT_TRUE(HTTP::startApi(HTTP::ApiMethod::Get, url("/n/" + std::to_string(i)), {}, {}, keep(a)));
        ASSERT_TRUE(spinUntil([&] { return a.called; }));
        EXPECT_TRUE(a.result.ok);
    }
    std::set<std::string> ports;
    for (const auto& r : server.requests())
        ports.insert(r.header("REMOTE_PORT"));
    EXPECT_EQ(ports.size(), 1u);
}

// Calls whose connection the server cut, alternating with calls on a kept
// one, all answer: the loop's socket watches follow libcurl's sockets as they
// close and new ones (often with the same number) open.
TEST_F(HttpTest, LoopCallsAnswerAcrossCutConnections)
{
    server.on("GET", "/n/{n}", [](const StandIn::Request& r) { return Reply::text("n=" + r.pathParams.at("n"), "text/plain"); });
    Reply cut = Reply::text("never", "text/plain");
    cut.dropConnection = true;
    server.reply("GET", "/cut", cut);

    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const bool cutNow = i % 3 == 2;
        Answer a;
        ASSERT_TRUE(HTTP::startApi(HTTP::ApiMethod::Get, url(cutNow ? "/cut" : "/n/" + std::to_string(i)), {}, {},
                                   keep(a)));
        EXPECT_FALSE(a.called);
        ASSERT_TRUE(spinUntil([&] { return a.called; }));
        EXPECT_EQ(a.result.ok, !cutNow) << a.result.resp.errorText();
        if (!cutNow) {
            EXPECT_EQ(a.result.answer, "n=" + std::to_string(i));
        }
    }
    EXPECT_EQ(HTTP::runningApiCalls(), 0);
}

// A closed port, the total time limit and an untrusted peer answer as the
// blocking calls do, later and on the GUI thread.
TEST_F(HttpTest, LoopCallFailuresAnswerToo)
{
    Reply slow = Reply::text("late", "text/plain");
    slow.delayMs = 1500;
    server.reply("GET", "/slow", slow);
    const std::string closed = "https://127.0.0.1:" + std::to_string(StandIn::unusedPort()) + "/x";
    HTTP::setTimeouts(HTTP::kConnectTimeout, 300ms);

    struct Case {
        std::string url;
        int curlCode;
    };
    // A scheme libcurl does not speak fails while the call is being started:
    // it still answers later, not inside the call.
    const Case cases[] = { { closed, CURLE_COULDNT_CONNECT },
                           { url("/slow"), CURLE_OPERATION_TIMEDOUT },
                           { "nope://127.0.0.1/x", CURLE_UNSUPPORTED_PROTOCOL } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curlCode);
        Answer a;
        ASSERT_TRUE(HTTP::startApi(HTTP::ApiMethod::Get, c.url, {}, {}, keep(a)));
        EXPECT_FALSE(a.called);
        ASSERT_TRUE(spinUntil([&] { return a.called; }));
        EXPECT_TRUE(a.onGui);
        EXPECT_FALSE(a.result.ok);
        EXPECT_EQ(a.result.resp.curlCode(), c.curlCode);
        EXPECT_FALSE(a.result.resp.errorText().empty());
        EXPECT_EQ(a.result.resp.httpCode(), -1);
    }
}

TEST_F(HttpTest, LoopCallsStartOnlyOnTheGuiThread)
{
    bool started = true;
    std::thread worker([&] { started = HTTP::startApi(HTTP::ApiMethod::Get, url("/x"), {}, {}, [](HTTP::ApiResult&) {}); });
    worker.join();
    EXPECT_FALSE(started);
}

// Shut-down drops a running call without calling its caller; calls made
// afterwards work.
TEST_F(HttpTest, GlobalCleanupDropsRunningLoopCalls)
{
    Reply slow = Reply::text("late", "text/plain");
    slow.delayMs = 300;
    server.reply("GET", "/slow", slow);

    Answer dropped;
    ASSERT_TRUE(HTTP::startApi(HTTP::ApiMethod::Get, url("/slow"), {}, {}, keep(dropped)));
    ASSERT_TRUE(spinUntil([&] { return !server.requests().empty(); }));
    HTTP::globalCleanup();
    ASSERT_TRUE(HTTP::globalInit());

    // Started after the dropped one with the same delay, so its answer comes
    // after the dropped one's would have.
    Answer later;
    ASSERT_TRUE(HTTP::startApi(HTTP::ApiMethod::Get, url("/slow"), {}, {}, keep(later)));
    ASSERT_TRUE(spinUntil([&] { return later.called; }));
    EXPECT_EQ(later.result.answer, "late");
    EXPECT_FALSE(dropped.called);
}
