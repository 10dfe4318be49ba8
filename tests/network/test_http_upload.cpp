// File uploads (postFile, patchFile) against the local stand-in: whole files,
// slices (also beyond 4 GiB), progress, cancel and refused input.
#include <algorithm>
#include <functional>
#include <vector>

#include <curl/curl.h>

#include "test_http_common.h"

using StandIn::Reply;

namespace {

// Percentages as the transfer reported them.
struct Progress {
    // Percentages are appended in the order the callback fires; nonDecreasing uses std::is_sorted,
    // so repeated equal values still count as in order.
    std::vector<int> values;
    std::function<void(int)> callback()
    {
        // The lambda captures this, so the Progress must outlive the transfer that calls it; each
        // test keeps it on the stack across the whole upload call.
        return [this](int p) { values.push_back(p); };
    }
    bool nonDecreasing() const { return std::is_sorted(values.begin(), values.end()); }
};

Reply uploadAnswer()
{
    Reply r = Reply::text("{\"stored\":true}", "application/json", 200);
    r.headers = { { "Upload-Offset", "1200" } };
    return r;
}

}

TEST_F(HttpTest, PostFileSendsTheWholeFile)
{
    const QByteArray data = pattern(300 * 1024 + 7);
    ASSERT_TRUE(writeFile(path("whole.bin"), data));
    server.reply("POST", "/upload", uploadAnswer());

    Progress progress;
    HttpResponse resp;
    std::string answer;
    ASSERT_TRUE(HTTP::postFile(resp, url("/upload"), { "Content-Type:application/octet-stream" }, str(path("whole.bin")),
                               &answer, progress.callback(), flag()))
        << resp.errorText();
    EXPECT_EQ(resp.httpCode(), 200);
    EXPECT_EQ(resp.contentType(), "application/json");
    EXPECT_EQ(answer, "{\"stored\":true}");
    EXPECT_NE(resp.headers().find("Upload-Offset: 1200\r\n"), std::string::npos);

    const auto got = server.lastRequest();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->method, "POST");
    // The bodies are compared byte for byte; if they differ, the received size is printed to show
    // how much arrived.
    EXPECT_TRUE(got->body == bytes(data)) << got->body.size();
    EXPECT_EQ(got->header("Content-Length"), std::to_string(data.size()));
    EXPECT_EQ(got->header("Content-Type"), "application/octet-stream");

    ASSERT_FALSE(progress.values.empty());
    EXPECT_TRUE(progress.nonDecreasing());
    // The whole file was sent, so the last report must reach 100.
    EXPECT_EQ(progress.values.back(), 100);
}

TEST_F(HttpTest, PostFileOfAnEmptyFileSendsNoBody)
{
    ASSERT_TRUE(writeFile(path("empty.bin"), {}));
    server.reply("POST", "/upload", uploadAnswer());
    HttpResponse resp;
    std::string answer;
    // Neither a progress callback nor a cancel flag is given, so both may be absent.
    ASSERT_TRUE(HTTP::postFile(resp, url("/upload"), {}, str(path("empty.bin")), &answer, {}, nullptr));
    ASSERT_TRUE(server.lastRequest());
    EXPECT_EQ(server.lastRequest()->body, "");
    // An empty file still sends an explicit Content-Length of 0.
    EXPECT_EQ(server.lastRequest()->header("Content-Length"), "0");
}

// An upload goes out as bytes unless the caller names its type.
TEST_F(HttpTest, UploadsAreLabelledAsBytesUnlessTyped)
{
    ASSERT_TRUE(writeFile(path("file.bin"), pattern(100)));
    server.reply("POST", "/upload", uploadAnswer());
    server.reply("PATCH", "/upload", uploadAnswer());
    struct Case {
        std::list<std::string> headers;
        const char* sent;
    };
    // The last case uses a lower-case name and a space after the colon, and it still counts as the
    // caller's type, so no octet-stream default is added.
    const Case cases[] = {
        { {}, "application/octet-stream" },
        { { "X-Other:1" }, "application/octet-stream" },
        { { "Content-Type:image/png" }, "image/png" },
        { { "content-type: text/plain" }, "text/plain" },
    };
    for (const Case& c : cases) {
        for (const bool patch : { false, true }) {
            SCOPED_TRACE(std::string(c.sent) + (patch ? " patchFile" : " postFile"));
            server.clearRequests();
            HttpResponse resp;
            std::string answer;
            // patchFile takes offset 0 and length 100, which is the whole 100-byte file, so both
            // calls send the same body.
            ASSERT_TRUE(patch ? HTTP::patchFile(resp, url("/upload"), c.headers, str(path("file.bin")), &answer, {}, nullptr, 0, 100)
                              : HTTP::postFile(resp, url("/upload"), c.headers, str(path("file.bin")), &answer, {}, nullptr))
                << resp.errorText();
            const auto got = server.lastRequest();
            ASSERT_TRUE(got);
            EXPECT_EQ(got->header("Content-Type"), c.sent);
            // Exactly one Content-Type header means the default is never sent beside the caller's
            // own.
            EXPECT_EQ(headerCount(*got, "Content-Type"), 1);
        }
    }
}

// The slice is cut to the file's end, its length is the declared body size,
// and the percentage refers to the position in the whole file.
TEST_F(HttpTest, PatchFileSendsTheSlice)
{
    const QByteArray data = pattern(1200, 3);
    ASSERT_TRUE(writeFile(path("slice.bin"), data));
    server.reply("PATCH", "/upload/{id}", uploadAnswer());

    struct Case {
        qint64 offset;
        qint64 length;
        int sent;
        // With -1, progress is not checked, because an empty slice reads nothing.
        int lastPercent; // -1: the file is never read
    };
    // The percentage is (offset + sent) * 100 / 1200, truncated. For example, 600+300 gives
    // 900/1200 = 75, and 0+100 gives 8.33, which becomes 8. A slice at 1000 of length 500 is cut
    // to 200 and ends at 1200, which is 100.
    const Case cases[] = {
        { 0, 5000, 1200, 100 },   // longer than the file: all of it
        { 1000, 500, 200, 100 },  // cut at the end
        { 0, 100, 100, 8 },
        { 600, 300, 300, 75 },
        { 1200, 10, 0, -1 },      // offset at the end: an empty slice
        { 200, 0, 0, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        server.clearRequests();
        Progress progress;
        HttpResponse resp;
        std::string answer;
        ASSERT_TRUE(HTTP::patchFile(resp, url("/upload/7"), {}, str(path("slice.bin")), &answer, progress.callback(),
                                    flag(), c.offset, c.length))
            << resp.errorText();
        EXPECT_EQ(resp.httpCode(), 200);
        EXPECT_NE(resp.headers().find("Upload-Offset: 1200"), std::string::npos);
        const auto got = server.lastRequest();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->method, "PATCH");
        // The expected body is the same offset and cut length taken from the source data; at
        // offset 1200 this is empty.
        EXPECT_TRUE(got->body == bytes(data.mid(static_cast<int>(c.offset), c.sent))) << got->body.size();
        EXPECT_EQ(got->header("Content-Length"), std::to_string(c.sent));
        if (c.lastPercent >= 0) {
            ASSERT_FALSE(progress.values.empty());
            EXPECT_EQ(progress.values.back(), c.lastPercent);
        }
    }
}

// Offsets and lengths are 64-bit: a slice past 4 GiB of a sparse 5 GiB file.
TEST_F(HttpTest, PatchFileSliceBeyondFourGiB)
{
    // 5 GiB = 5368709120 bytes; kMarked is 4 GiB = 4294967296, one past the largest unsigned
    // 32-bit value.
    constexpr qint64 kSize = 5LL << 30;
    constexpr qint64 kMarked = 1LL << 32;
    const QByteArray marked = pattern(16 * 1024, 9);
    const QString file = path("sparse.bin");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Growing the file leaves all but the marked block unwritten; if the file system refuses 5
        // GiB, the test is skipped instead of failing.
        if (!f.resize(kSize))
            GTEST_SKIP() << "no sparse 5 GiB file here: " << f.errorString().toStdString();
        ASSERT_TRUE(f.seek(kMarked));
        ASSERT_EQ(f.write(marked), marked.size());
    }
    server.reply("PATCH", "/upload/{id}", uploadAnswer());

    Progress progress;
    HttpResponse resp;
    std::string answer;
    // The offset kMarked + 10 lies inside the 16 KiB marked block, so the expected 4096 bytes are
    // marked.mid(10, 4096).
    const bool ok = HTTP::patchFile(resp, url("/upload/big"), {}, str(file), &answer, progress.callback(), nullptr,
                                    kMarked + 10, 4096);
    // The file is removed before the assertion, so a failed upload does not leave 5 GiB behind.
    QFile::remove(file);
    ASSERT_TRUE(ok) << resp.errorText();
    const auto got = server.lastRequest();
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->body == bytes(marked.mid(10, 4096))) << got->body.size();
    EXPECT_EQ(got->header("Content-Length"), "4096");
    ASSERT_FALSE(progress.values.empty());
    // (4294967296 + 10 + 4096) * 100 / 5368709120 is just over 80, so the expected value is 80.
    // The sum is computed in 64-bit before the cast to int.
    EXPECT_EQ(progress.values.back(), static_cast<int>((kMarked + 10 + 4096) * 100 / kSize));
}

// Bad slices and missing files fail before anything is sent.
TEST_F(HttpTest, UploadInputIsCheckedBeforeSending)
{
    ASSERT_TRUE(writeFile(path("small.bin"), pattern(1200)));
    server.reply("PATCH", "/upload", uploadAnswer());
    server.reply("POST", "/upload", uploadAnswer());

    struct Case {
        const char* name;
        std::function<bool(HttpResponse&, std::string*)> run;
        const char* error;
    };
    const std::string small = str(path("small.bin"));
    const std::string missing = str(path("no-such-folder/none.bin"));
    const std::string u = url("/upload");
    // Offset 1201 is past the 1200-byte file. Offset 1200 was accepted as an empty slice above, so
    // only offsets beyond the end are refused. An offset past 4 GiB must be refused in the same
    // way, not wrapped to a small value.
    const Case cases[] = {
        { "offset past end", [&](HttpResponse& r, std::string* t) { return HTTP::patchFile(r, u, {}, small, t, {}, nullptr, 1201, 10); },
          "offset beyond end of file" },
        { "offset past 4 GiB", [&](HttpResponse& r, std::string* t) { return HTTP::patchFile(r, u, {}, small, t, {}, nullptr, (1LL << 32) + 5, 10); },
          "offset beyond end of file" },
        { "negative offset", [&](HttpResponse& r, std::string* t) { return HTTP::patchFile(r, u, {}, small, t, {}, nullptr, -1, 10); },
          "invalid file range" },
        { "negative length", [&](HttpResponse& r, std::string* t) { return HTTP::patchFile(r, u, {}, small, t, {}, nullptr, 0, -5); },
          "invalid file range" },
        { "patch missing file", [&](HttpResponse& r, std::string* t) { return HTTP::patchFile(r, u, {}, missing, t, {}, nullptr, 0, 10); },
          "can't open file" },
        { "post missing file", [&](HttpResponse& r, std::string* t) { return HTTP::postFile(r, u, {}, missing, t, {}, nullptr); },
          "can't open file" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpResponse resp;
        std::string answer;
        EXPECT_FALSE(c.run(resp, &answer));
        EXPECT_EQ(resp.errorText(), c.error);
        // A curl code of -1, an HTTP code of -1 and a total time of 0 show that no transfer was
        // started.
        EXPECT_EQ(resp.curlCode(), -1);
        EXPECT_EQ(resp.httpCode(), -1);
        EXPECT_EQ(resp.totalTime(), 0.0);
    }
    EXPECT_TRUE(server.requests().empty());
}

// Setting the cancel flag mid-upload makes the next read abort the transfer.
TEST_F(HttpTest, UploadsStopWhenCancelled)
{
    // 4 MiB is large enough that the transfer is still running after the first progress report.
    const QByteArray data = pattern(4 * 1024 * 1024);
    ASSERT_TRUE(writeFile(path("large.bin"), data));
    server.reply("POST", "/upload", uploadAnswer());
    server.reply("PATCH", "/upload", uploadAnswer());

    for (const bool patch : { false, true }) {
        SCOPED_TRACE(patch ? "patchFile" : "postFile");
        auto cancel = flag();
        int calls = 0;
        auto onProgress = [&](int) {
            ++calls;
            // The flag is set on the first report, so any later read sees it.
            cancel->store(true); // as the owner would, from any thread
        };
        HttpResponse resp;
        std::string answer;
        const bool ok = patch
            ? HTTP::patchFile(resp, url("/upload"), {}, str(path("large.bin")), &answer, onProgress, cancel, 0, data.size())
            : HTTP::postFile(resp, url("/upload"), {}, str(path("large.bin")), &answer, onProgress, cancel);
        EXPECT_FALSE(ok);
        // The transfer ends through curl's callback abort, not through a network error, and no
        // HTTP status is recorded.
        EXPECT_EQ(resp.curlCode(), CURLE_ABORTED_BY_CALLBACK) << resp.errorText();
        EXPECT_EQ(resp.httpCode(), -1);
        // Exactly one progress call means the read after the flag was set aborted instead of
        // reporting again.
        EXPECT_EQ(calls, 1); // nothing was read after the flag was set
    }
}
