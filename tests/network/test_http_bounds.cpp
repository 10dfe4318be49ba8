// Bodies read into memory are bounded: a server that answers 16 MiB on a
// picture, a JSON call or an error has the transfer broken off at the bound,
// and this process's memory stays where it was.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QThreadPool>
#include <QElapsedTimer>
#include <curl/curl.h>

#include "LogCapture.h"
#include "MemoryGauge.h"
#include "test_http_common.h"

using StandIn::Reply;

namespace {

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kLarge = 16 * kMiB;

enum class Way { Get, Post, Loop };

struct Outcome {
    bool ok = false;
    HttpResponse resp;
    std::string answer;
};

Outcome transfer(Way way, const std::string& url)
{
    Outcome out;
    switch (way) {
    case Way::Get:
        out.ok = HTTP::get(out.resp, url, {}, &out.answer);
        break;
    case Way::Post:
        out.ok = HTTP::post(out.resp, url, {}, "{}", &out.answer);
        break;
    case Way::Loop: {
        bool called = false;
        EXPECT_TRUE(HTTP::startApi(HTTP::ApiMethod::Get, url, {}, {}, [&](HTTP::ApiResult& r) {
            called = true;
            out.ok = r.ok;
            out.resp = r.resp;
            out.answer = std::move(r.answer);
        }));
        EXPECT_TRUE(spinUntil([&] { return called; }));
        break;
    }
    }
    return out;
}

Reply largeReply(int status, const char* type, size_t size, bool unsized)
{
    Reply r;
    r.status = status;
    r.contentType = type;
    r.cipher = Reply::Cipher::Plain;
    r.largeBody = size;
    r.largeBodyUnsized = unsized;
    return r;
}

}

TEST_F(HttpTest, BodiesOverTheirBoundEndTheTransferAndAreNeverKept)
{
    // Warm: handles, TLS and the loop exist before memory is measured.
    server.reply("GET", "/warm", Reply::text("ok", "text/plain"));
    for (Way way : { Way::Get, Way::Loop })
        ASSERT_TRUE(transfer(way, url("/warm")).ok);

    struct Case {
        const char* name;
        Way way;
        int status;
        const char* type;
        size_t size;
        bool unsized;
        size_t bound;      // 0: within its bound, kept whole
        size_t keeps;      // the most of the body the transfer may hold at once
    };
    const Case cases[] = {
        // Declared lengths are refused before anything is kept.
        { "a picture, declared", Way::Get, 200, "image/jpeg", kLarge, false, HTTP::kMaxAnswerSize, 0 },
        { "a JSON answer, declared", Way::Post, 200, "application/json", kLarge, false, HTTP::kMaxAnswerSize, 0 },
        { "a JSON answer on the loop, declared", Way::Loop, 200, "application/json", kLarge, false,
          HTTP::kMaxAnswerSize, 0 },
        { "an error, declared", Way::Get, 401, "text/html", kLarge, false, HTTP::kMaxErrorAnswerSize, 0 },
        // Bodies of no declared length are counted as they come: each holds
        // at most its own bound before it is cut.
        { "an error, chunked", Way::Get, 401, "text/html", kLarge, true, HTTP::kMaxErrorAnswerSize,
          HTTP::kMaxErrorAnswerSize },
        { "an error on the loop, chunked", Way::Loop, 401, "application/json", kLarge, true,
          HTTP::kMaxErrorAnswerSize, HTTP::kMaxErrorAnswerSize },
        { "a server error just over its bound", Way::Post, 500, "text/html", HTTP::kMaxErrorAnswerSize + 1, true,
          HTTP::kMaxErrorAnswerSize, HTTP::kMaxErrorAnswerSize },
        { "a picture, chunked", Way::Get, 200, "image/png", kLarge, true, HTTP::kMaxAnswerSize,
          HTTP::kMaxAnswerSize },
        { "a JSON answer on the loop, chunked", Way::Loop, 200, "application/json", kLarge, true,
          HTTP::kMaxAnswerSize, HTTP::kMaxAnswerSize },
        // At the bound a body is still whole.
        { "an error of exactly its bound", Way::Get, 403, "text/html", HTTP::kMaxErrorAnswerSize, true, 0,
          HTTP::kMaxErrorAnswerSize },
        { "a picture of exactly its bound", Way::Get, 200, "image/jpeg", HTTP::kMaxAnswerSize, false, 0,
          HTTP::kMaxAnswerSize },
    };
    // Besides the body: the stand-in in this process relaying it, the TLS
    // buffers on both sides and the log line. Well under the 16 MiB a whole
    // body would take.
    constexpr long kBesidesKiB = 4 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(c.way == Way::Post ? "POST" : "GET", "/large", largeReply(c.status, c.type, c.size, c.unsized));
        LogCapture log;
        Outcome out;
        const long growth = MemoryGauge::peakGrowthKiB([&] { out = transfer(c.way, url("/large")); });
        EXPECT_LE(growth, static_cast<long>(c.keeps / 1024) + kBesidesKiB);
        if (c.bound == 0) {
            EXPECT_TRUE(out.ok) << out.resp.errorText();
            EXPECT_EQ(out.resp.httpCode(), c.status);
            EXPECT_EQ(out.answer.size(), c.size);
            continue;
        }
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.resp.httpCode(), -1);
        EXPECT_EQ(out.resp.curlCode(), CURLE_WRITE_ERROR);
        const std::string why = "the answer (HTTP " + std::to_string(c.status) + ") is over its bound of " +
            std::to_string(c.bound) + " bytes";
        EXPECT_EQ(out.resp.errorText(), why);
        EXPECT_TRUE(out.answer.empty()) << out.answer.size() << " bytes handed on";
        EXPECT_TRUE(log.contains("failed: 23 " + why)) << log.text();
    }
}

// The round that met this: twenty thumbnails at once on the worker pool,
// each answered 401 with 16 MiB. Each transfer keeps at most the error
// bound: the process grows by a few MiB (the stand-in in this process
// streaming twenty answers among them), not by twenty bodies (320 MiB).
TEST_F(HttpTest, ManyLargeErrorBodiesAtOnceKeepMemoryFlat)
{
    constexpr int kPictures = 20;
    ensureThreadPoolSize();
    server.reply("GET", "/snap", Reply::text("ok", "image/jpeg"));
    auto round = [&](std::atomic<int>& failed) {
        for (int i = 0; i < kPictures; ++i) {
            runAsync([&] {
                HttpResponse resp;
                std::string picture;
                if (!HTTP::get(resp, url("/snap?token=t"), {}, &picture) && picture.empty())
                    ++failed;
            });
        }
        QThreadPool::globalInstance()->waitForDone();
    };
    // The pool's threads, their handles and TLS sessions first, with small
    // answers.
    std::atomic<int> none { 0 };
    round(none);
    ASSERT_EQ(none.load(), 0);

    server.reply("GET", "/snap", largeReply(401, "text/html", kLarge, true));
    std::atomic<int> failed { 0 };
    const long growth = MemoryGauge::peakGrowthKiB([&] { round(failed); });
    EXPECT_EQ(failed.load(), kPictures);
    EXPECT_LE(growth, 32 * 1024) << "twenty error bodies of 64 KiB at most";
}

namespace {

// What one transfer of a round returned, and the size of what it kept.
struct Answer {
    bool ok = false;
    int curlCode = -1;
    std::string errorText;
    size_t kept = 0;
};

// count transfers at once on the worker pool, each as way (Get or Post).
std::vector<Answer> atOnce(int count, Way way, const std::string& url)
{
    std::vector<Answer> answers(static_cast<size_t>(count));
    for (Answer& a : answers) {
        runAsync([&a, way, url] {
            Outcome out = transfer(way, url);
            a.ok = out.ok;
            a.curlCode = out.resp.curlCode();
            a.errorText = out.resp.errorText();
            a.kept = out.answer.size();
        });
    }
    QThreadPool::globalInstance()->waitForDone();
    return answers;
}

// A round of large answers at once, all with status 200.
struct Round {
    const char* name;
    Way way;
    const char* type;
    bool unsized;
    int count;
    size_t size;
};

// What the bodies may hold together at the peak of a round, plus the
// stand-in in this process relaying every answer, the transfers' own
// buffers and the bodies just handed to callers that a loaded machine has
// not yet let go on: well under what the rounds would hold without the
// shared bound (twenty bodies of 8 MiB and more).
constexpr long kRoundPeakKiB = static_cast<long>(HTTP::kMaxAnswersInFlight / 1024) + 80 * 1024;
// What a round may leave behind once its answers are gone.
constexpr long kRoundLeftKiB = 20 * 1024;

// Runs the round and checks its memory and its answers; returns how many
// the shared bound refused.
int runRound(StandIn::OperatorStandIn& server, const Round& r, const std::string& url)
{
    server.reply(r.way == Way::Post ? "POST" : "GET", "/large", largeReply(200, r.type, r.size, r.unsized));
    const long before = MemoryGauge::nowKiB();
    std::vector<Answer> answers;
    const long peak = MemoryGauge::peakGrowthKiB([&] { answers = atOnce(r.count, r.way, url); });
    const long left = MemoryGauge::nowKiB() - before;
    EXPECT_LE(peak, kRoundPeakKiB) << "the bodies in flight held more than their shared bound";
    EXPECT_LE(left, kRoundLeftKiB) << "the round left the process larger";
    const std::string overBound = "the answer (HTTP 200) is over its bound of " + std::to_string(HTTP::kMaxAnswerSize) +
        " bytes";
    const std::string overShared = "the answer (HTTP 200) would take the answers in flight over their bound of " +
        std::to_string(HTTP::kMaxAnswersInFlight) + " bytes";
    int whole = 0;
    int bounded = 0;
    int shared = 0;
    for (const Answer& a : answers) {
        if (a.ok) {
            ++whole;
            EXPECT_EQ(a.kept, r.size);
        } else if (a.curlCode == CURLE_WRITE_ERROR) {
            ++bounded;
            EXPECT_TRUE(a.errorText == overBound || a.errorText == overShared) << a.errorText;
            shared += a.errorText == overShared;
            EXPECT_EQ(a.kept, 0u) << a.errorText;
        }
        // Anything else is the stand-in giving up on a reader that a loaded
        // machine let fall behind: a failed transfer like any other.
    }
    if (r.size > HTTP::kMaxAnswerSize) {
        EXPECT_EQ(whole, 0);
        EXPECT_GT(bounded, 0);
    }
    return shared;
}

}

// Twenty pictures or JSON answers of 16 MiB at once, with and without a
// declared length: the bodies in flight never hold more than their shared
// bound together, a body of no declared length never holds a doubled copy of
// itself, and when the round is over the process is back within a few MiB of
// where it was.
TEST_F(HttpTest, ManyLargeAnswersAtOnceLeaveMemoryWhereItWas)
{
    ensureThreadPoolSize();
    HTTP::setTimeouts(HTTP::kConnectTimeout, std::chrono::minutes(2)); // twenty streams on a loaded machine
    const Round rounds[] = {
        { "pictures, declared", Way::Get, "image/jpeg", false, 20, kLarge },
        { "pictures, chunked", Way::Get, "image/jpeg", true, 20, kLarge },
        { "JSON answers, declared", Way::Post, "application/json", false, 20, kLarge },
        { "JSON answers, chunked", Way::Post, "application/json", true, 20, kLarge },
    };
    // Handles, TLS sessions and the pool's threads exist before anything is
    // measured.
    server.reply("GET", "/large", Reply::text("ok", "text/plain"));
    server.reply("POST", "/large", Reply::text("ok", "text/plain"));
    for (Way way : { Way::Get, Way::Post }) {
        for (const Answer& a : atOnce(20, way, url("/large")))
            ASSERT_TRUE(a.ok) << a.errorText;
    }
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        runRound(server, r, url("/large"));
    }
}

// Forty answers of exactly the bound at once: each may come whole, but
// together they hold no more than the shared bound; those that would pass it
// fail like a body over its own bound, and the bound is free again after.
TEST_F(HttpTest, AnswersAtTheirBoundAtOnceShareOneBound)
{
    ensureThreadPoolSize();
    HTTP::setTimeouts(HTTP::kConnectTimeout, std::chrono::minutes(2));
    const Round rounds[] = {
        { "pictures, declared", Way::Get, "image/png", false, 40, HTTP::kMaxAnswerSize },
        { "JSON answers, chunked", Way::Post, "application/json", true, 40, HTTP::kMaxAnswerSize },
    };
    server.reply("GET", "/large", Reply::text("ok", "text/plain"));
    server.reply("POST", "/large", Reply::text("ok", "text/plain"));
    for (Way way : { Way::Get, Way::Post }) {
        for (const Answer& a : atOnce(40, way, url("/large")))
            ASSERT_TRUE(a.ok) << a.errorText;
    }
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.name);
        const int refused = runRound(server, r, url("/large"));
        // A declared length is taken from the shared bound whole as the
        // answer starts, so forty cannot all fit; on a busy machine the
        // stand-in may drop some slow readers, so only one refusal is certain.
        if (!r.unsized) {
            EXPECT_GE(refused, 1);
        }
    }
    server.reply("GET", "/large", largeReply(200, "image/jpeg", HTTP::kMaxAnswerSize, true));
    const Outcome alone = transfer(Way::Get, url("/large"));
    EXPECT_TRUE(alone.ok) << alone.resp.errorText();
    EXPECT_EQ(alone.answer.size(), HTTP::kMaxAnswerSize);
}
