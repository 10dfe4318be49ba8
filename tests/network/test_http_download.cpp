// getToFile against the local stand-in: the target is replaced whole and only
// by a complete 2xx answer; progress, cancel, the low-speed limit and open
// failures.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include <curl/curl.h>

#include "LogCapture.h"
#include "test_http_common.h"

using StandIn::Reply;

TEST_F(HttpTest, GetToFileWritesTheBodyAndReportsProgress)
{
    // The bytes depend on both index and seed, so a truncated, shifted or other-seed copy never
    // compares equal; 300 KiB plus 5 bytes is not a multiple of 1024.
    const QByteArray data = pattern(300 * 1024 + 5, 1);
    ASSERT_TRUE(writeFile(path("source.bin"), data));
    server.serveFile("/files/source.bin", str(path("source.bin")));

    std::vector<int> percents;
    LogCapture log;
    HttpResponse resp;
    // No extra headers, and a fresh cancel flag that stays false, so the transfer runs to its end
    // while every handed-on percentage is collected.
    ASSERT_TRUE(HTTP::getToFile(resp, url("/files/source.bin"), {}, str(path("copy.bin")),
                                [&](int p) { percents.push_back(p); }, flag()))
        << resp.errorText();
    EXPECT_EQ(resp.httpCode(), 200);
    EXPECT_GT(resp.totalTime(), 0.0);
    EXPECT_EQ(resp.contentType(), ""); // not read for downloads
    EXPECT_EQ(resp.headers(), "");
    EXPECT_TRUE(readFile(path("copy.bin")) == data);
    // Exactly these two names means no temporary file was left beside the target.
    EXPECT_EQ(entries(), (QStringList { "copy.bin", "source.bin" }));

    ASSERT_FALSE(percents.empty());
    // Percentages never go down and end at 100 once the whole body has arrived.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_GE(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    // Reports before the size is known are logged but not handed on.
    EXPECT_TRUE(log.contains("OnGotProgress 0/0")) << log.text();
    EXPECT_TRUE(log.contains("OnRawDataGotFile "));
    // The last logged report carries the full byte count on both sides, here 307205/307205.
    EXPECT_TRUE(log.contains("OnGotProgress " + std::to_string(data.size()) + "/" + std::to_string(data.size())));
}

// Whatever goes wrong, an existing target keeps its content and no temporary
// file is left; only a complete 2xx answer with content replaces it.
TEST_F(HttpTest, GetToFileReplacesTheTargetOnlyWhenComplete)
{
    const QByteArray fresh = pattern(200 * 1024, 2);
    const QByteArray old = "OLD CONTENT";

    // returns, httpCode and curlCode are what getToFile must give back, with -1 for a code that is
    // not set; replaced says whether the target must end up holding the fresh body.
    struct Case {
        const char* name;
        Reply reply;
        bool returns;
        int httpCode;
        int curlCode;
        bool replaced;
        bool cancelOnProgress = false;
        bool lowSpeed = false;
    };
    auto body = [&](int status) { return Reply::text(bytes(fresh), "application/octet-stream", status); };
    // Starts from a complete 200 answer and changes only how it is delivered.
    auto withFault = [&](std::function<void(Reply&)> change) {
        Reply r = body(200);
        change(r);
        return r;
    };
    // The cancelled case sends about 200 KiB at 50000 bytes per second, so the callback sees a
    // percentage of 1 or more and sets the flag. The too slow case stays at 2000 bytes per second,
    // below the limit set for it.
    const std::vector<Case> cases = {
        { "complete 200", body(200), true, 200, -1, true },
        { "complete 206", body(206), true, 206, -1, true },
        { "no content", Reply::empty(204), true, 204, -1, false },
        { "not found", Reply::error(404, 404, "not found"), true, 404, -1, false },
        { "server error", body(500), true, 500, -1, false },
        { "cut short", withFault([](Reply& r) { r.cutAfter = 1000; }), false, -1, CURLE_PARTIAL_FILE, false },
        { "dropped", withFault([](Reply& r) { r.dropConnection = true; }), false, -1, CURLE_PARTIAL_FILE, false },
        { "cancelled", withFault([](Reply& r) { r.bytesPerSecond = 50000; }), false, -1, CURLE_ABORTED_BY_CALLBACK,
          false, true },
        { "too slow", withFault([](Reply& r) { r.bytesPerSecond = 2000; }), false, -1, CURLE_OPERATION_TIMEDOUT, false,
          false, true },
    };

    for (const Case& c : cases) {
        server.reply("GET", "/download", c.reply);
        // Each case runs twice: once over an existing target and once with no file, so both the
        // keep-old and the leave-nothing rules are checked.
        for (const bool existing : { true, false }) {
            SCOPED_TRACE(std::string(c.name) + (existing ? ", over an existing file" : ", no file before"));
            const QString target = path("target.bin");
            // Clears what the previous run left, so the run with no file before starts without
            // one.
            QFile::remove(target);
            if (existing) {
                ASSERT_TRUE(writeFile(target, old));
            }
            if (c.lowSpeed)
                HTTP::setLowSpeedLimit(100000, 1);

            auto cancel = flag();
            auto onProgress = [&](int p) {
                if (c.cancelOnProgress && p >= 1)
                    cancel->store(true);
            };
            HttpResponse resp;
            const bool ok = HTTP::getToFile(resp, url("/download"), {}, str(target), onProgress, cancel);
            // Reset at once, so the limit set for one case never reaches the cases after it in
            // this loop.
            HTTP::setLowSpeedLimit();

            EXPECT_EQ(ok, c.returns) << resp.errorText();
            EXPECT_EQ(resp.httpCode(), c.httpCode);
            EXPECT_EQ(resp.curlCode(), c.curlCode) << resp.errorText();
            if (c.replaced) {
                EXPECT_TRUE(readFile(target) == fresh);
            } else if (existing) {
                EXPECT_EQ(readFile(target), old);
            } else {
                EXPECT_FALSE(QFile::exists(target));
            }
            // Whether or not a file is present, the folder must hold nothing else.
            const bool present = c.replaced || existing;
            EXPECT_EQ(entries(), present ? QStringList { "target.bin" } : QStringList {});
        }
    }
}

TEST_F(HttpTest, GetToFileFailsWhenTheTargetCannotBeOpened)
{
    server.reply("GET", "/download", Reply::text("data", "application/octet-stream"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("a-folder"));
    // One parent folder does not exist, and the other target is itself a folder; neither can be
    // opened for writing.
    for (const QString& target : { path("missing-folder/file.bin"), path("a-folder") }) {
        SCOPED_TRACE(target.toStdString());
        HttpResponse resp;
        EXPECT_FALSE(HTTP::getToFile(resp, url("/download"), {}, str(target), {}, nullptr));
        EXPECT_EQ(resp.errorText(), "can't open file");
        EXPECT_EQ(resp.curlCode(), -1);
        EXPECT_EQ(resp.httpCode(), -1);
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(entries(), QStringList { "a-folder" });
}

// A download that keeps receiving (here well above the product's low-speed
// limit) runs as long as it needs; the API calls' total limit does not apply.
TEST_F(HttpTest, SteadyDownloadOutlastsTheApiTimeLimit)
{
    // 30000 bytes at 20000 bytes per second take about 1.5 s, well past the 200 ms total limit set
    // below.
    const QByteArray data = pattern(30000, 4);
    Reply r = Reply::text(bytes(data), "application/octet-stream");
    r.bytesPerSecond = 20000;
    server.reply("GET", "/steady", r);
    HTTP::setTimeouts(HTTP::kConnectTimeout, std::chrono::milliseconds(200));
    HttpResponse resp;
    ASSERT_TRUE(HTTP::getToFile(resp, url("/steady"), {}, str(path("steady.bin")), {}, nullptr)) << resp.errorText();
    // More than 0.2 s shows the transfer ran past that limit instead of being ended by it.
    EXPECT_GT(resp.totalTime(), 0.2);
    EXPECT_TRUE(readFile(path("steady.bin")) == data);
}
