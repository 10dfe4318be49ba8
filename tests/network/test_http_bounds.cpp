// Bodies read into memory are bounded: a server that answers 16 MiB on a
// picture, a JSON call or an error has the transfer broken off at the bound,
// and this process's memory stays where it was.
#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QThreadPool>
#include <QElapsedTimer>
#include <curl/curl.h>

#include "LogCapture.h"
#include "test_http_common.h"

using StandIn::Reply;

namespace {

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kLarge = 16 * kMiB;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), or -1.
long statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// How far the peak of resident memory rises above where it is now, in KiB,
// while run runs.
long peakGrowthKiB(const std::function<void()>& run)
{
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5"; // the peak starts again from the current size
    }
    const long before = statusKiB("VmRSS");
    run();
    return statusKiB("VmHWM") - before;
}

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
        bool small;        // what may be kept is small: resident memory stays within a few MiB
    };
    const Case cases[] = {
        // Declared lengths are refused before anything is kept.
        { "a picture, declared", Way::Get, 200, "image/jpeg", kLarge, false, HTTP::kMaxAnswerSize, true },
        { "a JSON answer, declared", Way::Post, 200, "application/json", kLarge, false, HTTP::kMaxAnswerSize, true },
        { "a JSON answer on the loop, declared", Way::Loop, 200, "application/json", kLarge, false,
          HTTP::kMaxAnswerSize, true },
        { "an error, declared", Way::Get, 401, "text/html", kLarge, false, HTTP::kMaxErrorAnswerSize, true },
        // Bodies of no declared length are counted as they come: an error
        // holds at most its small bound, an answer at most its own (which
        // the allocator's own growth makes too loose a figure to measure).
        { "an error, chunked", Way::Get, 401, "text/html", kLarge, true, HTTP::kMaxErrorAnswerSize, true },
        { "an error on the loop, chunked", Way::Loop, 401, "application/json", kLarge, true,
          HTTP::kMaxErrorAnswerSize, true },
        { "a server error just over its bound", Way::Post, 500, "text/html", HTTP::kMaxErrorAnswerSize + 1, true,
          HTTP::kMaxErrorAnswerSize, true },
        { "a picture, chunked", Way::Get, 200, "image/png", kLarge, true, HTTP::kMaxAnswerSize, false },
        { "a JSON answer on the loop, chunked", Way::Loop, 200, "application/json", kLarge, true,
          HTTP::kMaxAnswerSize, false },
        // At the bound a body is still whole.
        { "an error of exactly its bound", Way::Get, 403, "text/html", HTTP::kMaxErrorAnswerSize, true, 0, true },
        { "a picture of exactly its bound", Way::Get, 200, "image/jpeg", HTTP::kMaxAnswerSize, false, 0, false },
    };
    // Well under the 16 MiB a whole body would take.
    constexpr long kFewMiB = 6 * 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(c.way == Way::Post ? "POST" : "GET", "/large", largeReply(c.status, c.type, c.size, c.unsized));
        LogCapture log;
        Outcome out;
        const long growth = peakGrowthKiB([&] { out = transfer(c.way, url("/large")); });
        if (c.small)
            EXPECT_LE(growth, kFewMiB);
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
    const long growth = peakGrowthKiB([&] { round(failed); });
    EXPECT_EQ(failed.load(), kPictures);
    EXPECT_LE(growth, 32 * 1024) << "twenty error bodies of 64 KiB at most";
}
