// The two upload protocols against the stand-in file platform over real TLS:
// bytes arrive unchanged, chunks follow the server's offsets, drops and
// expiry are recovered, and the token never goes to a foreign address.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <QFile>
#include <gtest/gtest.h>

#include "FilePlatform.h"
#include "PatternBytes.h"
#include "FpTransfer.h"
#include "OperatorStandIn.h"
#include "TestEnv.h"
#include "http.h"

using StandIn::FilePlatform;

namespace {

// The same constant is compared verbatim with every Authorization header below, so the tests
// require the token to be passed through unchanged, with nothing added in front of it.
const char* const kToken = "fp-token-31e5";
// 1 << 20 = 1,048,576 bytes. Sizes such as 2 * kChunk + 1 then force a short final chunk without
// needing large files.
constexpr int64_t kChunk = 1 << 20;


// Each test gets a FilePlatform that SetUp starts and TearDown stops. makeFile sets path, job()
// reads it, and the job's progress callback appends to progress, which the test body then
// inspects.
class FpTransferTest : public ::testing::Test {
protected:
    // Runs once per suite, before any test. The certificate trust and HTTP global init must be in
    // place before an upload opens its first TLS connection.
    static void SetUpTestSuite()
    {
        StandIn::trustSharedCertificates();
        HTTP::globalInit();
    }

    // ASSERT_TRUE in SetUp ends the test if the platform fails to start, so no test body runs
    // without a server.
    void SetUp() override { ASSERT_TRUE(platform.start()); }
    void TearDown() override { platform.stop(); }

    // A local file of that size; its bytes are returned.
    std::string makeFile(int64_t size)
    {
        // The static counter gives each call its own file name for the whole process, so an upload
        // never reads a file written by an earlier test.
        static int counter = 0;
        // This overwrites path, which job() copies. makeFile must therefore run before job() in
        // each test.
        path = (TestEnv::root() + QStringLiteral("/fp-%1.bin").arg(++counter)).toStdString();
        const std::string data = patternBytes(size);
        QFile f(QString::fromStdString(path));
        // EXPECT rather than ASSERT, because the function returns a value. f closes when it leaves
        // scope, so the bytes are on disk before the caller uploads them.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data.data(), static_cast<qint64>(data.size()));
        return data;
    }

    // An empty resumeUrl makes uploadResumable create a new upload. A non-empty one makes it query
    // and continue that upload.
    FpTransfer::Job job(int64_t size, std::string resumeUrl = {})
    {
        FpTransfer::Job j;
        j.url = platform.uploadUrl();
        j.token = kToken;
        j.path = path;
        j.size = size;
        j.resumeUrl = std::move(resumeUrl);
        // The small test chunk replaces the product's own chunk size. LocationRules switches back
        // to FpTransfer::kChunkSize.
        j.chunkSize = kChunk;
        // Each job gets a fresh flag. It is held by shared_ptr so a test can keep a copy and set
        // it from inside a progress callback.
        j.cancel = std::make_shared<std::atomic<bool>>(false);
        // Every reported percentage is recorded in order, so tests can check both the last value
        // and that the values rise.
        j.onProgress = [this](int p) { progress.push_back(p); };
        return j;
    }

    FilePlatform platform;
    std::string path;
    std::vector<int> progress;
};

TEST_F(FpTransferTest, SingleRequestSendsTheRawFileAndReturnsItsUrl)
{
    // The sizes are one byte, a mid size, and exactly kSingleRequestLimit, the upper bound this
    // protocol is exercised at.
    for (int64_t size : { int64_t(1), int64_t(70000), FpTransfer::kSingleRequestLimit }) {
        SCOPED_TRACE(size);
        // The platform's request log and the progress vector persist across passes of the loop, so
        // both are reset at the start of each pass.
        platform.clearRequests();
        progress.clear();
        const std::string data = makeFile(size);
        const FpTransfer::Result r = FpTransfer::uploadSingle(job(size));
        ASSERT_EQ(r.outcome, FpTransfer::Outcome::Done);
        EXPECT_EQ(platform.singleFile(r.url), data);
        const auto posts = platform.requests("POST");
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].header("Authorization"), kToken);
        EXPECT_EQ(posts[0].header("Content-Type"), "application/x-www-form-urlencoded");
        // A Content-Length equal to the file size means the body is the raw bytes, whatever the
        // Content-Type says.
        EXPECT_EQ(posts[0].header("Content-Length"), std::to_string(size));
        EXPECT_EQ(posts[0].count("Tus-Resumable"), 0);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
        // The check is strictly increasing, so a repeated percentage fails here as well as a
        // falling one.
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_LT(progress[i - 1], progress[i]) << "equal or falling percentages are not repeated";
    }
}

TEST_F(FpTransferTest, SingleRequestFailures)
{
    struct Case {
        const char* name;
        FilePlatform::Fault fault;
    };
    // dropAfter = 1000 cuts the connection after 1000 of the 50000 body bytes.
    FilePlatform::Fault drop;
    drop.dropAfter = 1000;
    FilePlatform::Fault error;
    error.status = 503;
    const Case cases[] = { { "dropped mid-body", drop }, { "5xx", error } };
    // One file serves both cases, since neither upload changes it.
    makeFile(50000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.addFault(FilePlatform::Step::Single, c.fault);
        const FpTransfer::Result r = FpTransfer::uploadSingle(job(50000));
        EXPECT_EQ(r.outcome, FpTransfer::Outcome::Failed);
        EXPECT_TRUE(r.url.empty());
    }
}

TEST_F(FpTransferTest, ResumableSendsChunksAtTheServersOffsets)
{
    // 2 * kChunk + 1 = 2,097,153 bytes: two full chunks and a one-byte tail. That gives the three
    // PATCH requests checked below.
    const int64_t size = 2 * kChunk + 1;
    const std::string data = makeFile(size);
    const FpTransfer::Result r = FpTransfer::uploadResumable(job(size));
    ASSERT_EQ(r.outcome, FpTransfer::Outcome::Done);
    const auto upload = platform.upload(r.url);
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->data, data);
    // The returned URL is the upload URL followed by the server's id for this upload.
    EXPECT_EQ(r.url, platform.uploadUrl() + upload->id);

    const auto posts = platform.requests("POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].header("Upload-Length"), std::to_string(size));
    EXPECT_EQ(posts[0].header("Tus-Resumable"), "1.0.0");
    EXPECT_EQ(posts[0].header("Authorization"), kToken);
    // A freshly created upload is known to start at offset 0, so no HEAD query is made.
    EXPECT_TRUE(platform.requests("HEAD").empty());
    const auto patches = platform.requests("PATCH");
    ASSERT_EQ(patches.size(), 3u);
    // These offsets are the server's reported offsets. A server that keeps every byte reports the
    // running total: 0, then 1,048,576, then 2,097,152.
    const int64_t offsets[] = { 0, kChunk, 2 * kChunk };
    const int64_t lengths[] = { kChunk, kChunk, 1 };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(patches[i].count("Upload-Offset"), 1);
        EXPECT_EQ(patches[i].header("Upload-Offset"), std::to_string(offsets[i]));
        EXPECT_EQ(patches[i].header("Content-Length"), std::to_string(lengths[i]));
        EXPECT_EQ(patches[i].header("Content-Type"), "application/offset+octet-stream");
        EXPECT_EQ(patches[i].header("Authorization"), kToken);
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // Percentages span the whole file. A reset to a low value at each chunk start would fail this
    // check.
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LT(progress[i - 1], progress[i]) << "progress never restarts for a new chunk";
}

TEST_F(FpTransferTest, ADroppedChunkResumesFromWhatTheServerKept)
{
    // 2 * kChunk + 5 bytes: three chunks if nothing fails.
    const int64_t size = 2 * kChunk + 5;
    const std::string data = makeFile(size);
    FilePlatform::Fault drop;
    drop.dropAfter = 300000;
    // The empty fault lets the first PATCH through unchanged. The drop therefore hits the second
    // PATCH, and the server ends up holding kChunk + 300000 = 1,348,576 bytes, which the assertion
    // below checks.
    platform.addFault(FilePlatform::Step::Patch, {});
    platform.addFault(FilePlatform::Step::Patch, drop);
    const FpTransfer::Result first = FpTransfer::uploadResumable(job(size));
    ASSERT_EQ(first.outcome, FpTransfer::Outcome::Failed);
    ASSERT_FALSE(first.url.empty()) << "the upload URL is kept for the next attempt";
    ASSERT_EQ(platform.upload(first.url)->data.size(), static_cast<size_t>(kChunk + 300000));

    platform.clearRequests();
    // Passing first.url as resumeUrl makes the transfer send HEAD to learn the offset instead of
    // sending POST.
    const FpTransfer::Result second = FpTransfer::uploadResumable(job(size, first.url));
    ASSERT_EQ(second.outcome, FpTransfer::Outcome::Done);
    EXPECT_EQ(second.url, first.url);
    EXPECT_EQ(platform.upload(first.url)->data, data);
    EXPECT_TRUE(platform.requests("POST").empty()) << "no new upload";
    ASSERT_EQ(platform.requests("HEAD").size(), 1u);
    const auto patches = platform.requests("PATCH");
    ASSERT_FALSE(patches.empty());
    // The resume starts at the byte count the HEAD reported (1,348,576), not at the last chunk
    // boundary (1,048,576).
    EXPECT_EQ(patches[0].header("Upload-Offset"), std::to_string(kChunk + 300000));
}

TEST_F(FpTransferTest, AServerThatKeepsLessThanSentGetsTheRestAgain)
{
    const int64_t size = kChunk + 10;
    const std::string data = makeFile(size);
    FilePlatform::Fault partial;
    // keepAtMost = 4096 makes the server store only 4096 bytes of the first PATCH and answer with
    // offset 4096.
    partial.keepAtMost = 4096;
    platform.addFault(FilePlatform::Step::Patch, partial);
    const FpTransfer::Result r = FpTransfer::uploadResumable(job(size));
    ASSERT_EQ(r.outcome, FpTransfer::Outcome::Done);
    EXPECT_EQ(platform.upload(r.url)->data, data);
    const auto patches = platform.requests("PATCH");
    ASSERT_GE(patches.size(), 2u);
    // The client resends from 4096, the offset the server reported, rather than from kChunk, where
    // its own count would put it.
    EXPECT_EQ(patches[1].header("Upload-Offset"), "4096");
}

TEST_F(FpTransferTest, AnExpiredUploadStartsANewOne)
{
    // HEAD answers of 404 and 410 must both make the transfer abandon the old URL.
    for (int status : { 404, 410 }) {
        SCOPED_TRACE(status);
        const int64_t size = kChunk + 3;
        // Each pass uses a new file and a new first upload, so the second status expires an upload
        // of its own.
        const std::string data = makeFile(size);
        FilePlatform::Fault drop;
        drop.dropAfter = 1000;
        platform.addFault(FilePlatform::Step::Patch, drop);
        const FpTransfer::Result first = FpTransfer::uploadResumable(job(size));
        ASSERT_FALSE(first.url.empty());
        // From here the platform answers requests for first.url with this status.
        platform.expire(first.url, status);

        platform.clearRequests();
        const FpTransfer::Result second = FpTransfer::uploadResumable(job(size, first.url));
        ASSERT_EQ(second.outcome, FpTransfer::Outcome::Done);
        EXPECT_NE(second.url, first.url);
        EXPECT_EQ(platform.upload(second.url)->data, data);
        // Exactly one HEAD finds the upload gone. Then one POST creates a replacement, and its
        // first chunk starts again at 0.
        ASSERT_EQ(platform.requests("HEAD").size(), 1u);
        EXPECT_EQ(platform.requests("POST").size(), 1u);
        EXPECT_EQ(platform.requests("PATCH")[0].header("Upload-Offset"), "0");
    }
}

// Each case shapes the Location header of the creation answer. Only an https URL on the same host
// and port, without user information, is accepted, and then it may be relative or have a
// lower-case header name.
TEST_F(FpTransferTest, LocationRules)
{
    struct Case {
        const char* name;
        bool relative;
        bool lowerCase;
        std::string location; // scripted value; "" = the platform's own
        bool noLocation;
        bool accepted;
    };
    // The rejected absolute URLs reuse the server's real port, so each one differs from the
    // accepted form in exactly one respect.
    const std::string port = std::to_string(platform.port());
    const Case cases[] = {
        { "absolute", false, false, "", false, true },
        { "relative to the request", true, false, "", false, true },
        { "lower-case header names", false, true, "", false, true },
        { "plain http", false, false, "http://127.0.0.1:" + port + "/ux-image/file/new/x", false, false },
        { "another host", false, false, "https://localhost:" + port + "/ux-image/file/new/x", false, false },
        { "another port", false, false, "https://127.0.0.1:1/ux-image/file/new/x", false, false },
        { "user information", false, false, "https://a@127.0.0.1:" + port + "/ux-image/file/new/x", false, false },
        { "no Location", false, false, "", true, false },
    };
    // One byte above kSingleRequestLimit, so the file is larger than anything the single-request
    // test sends.
    const int64_t size = FpTransfer::kSingleRequestLimit + 1;
    const std::string data = makeFile(size);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.clearRequests();
        platform.setRelativeLocation(c.relative);
        platform.setLowerCaseHeaders(c.lowerCase);
        FilePlatform::Fault f;
        f.location = c.location;
        f.noLocation = c.noLocation;
        // The Create fault applies to the POST that creates the upload, the answer carrying
        // Location.
        platform.addFault(FilePlatform::Step::Create, f);
        FpTransfer::Job j = job(size);
        // With the product's chunk size the file goes in one PATCH, which the accepted branch
        // counts.
        j.chunkSize = FpTransfer::kChunkSize;
        const FpTransfer::Result r = FpTransfer::uploadResumable(j);
        if (c.accepted) {
            ASSERT_EQ(r.outcome, FpTransfer::Outcome::Done);
            EXPECT_EQ(platform.upload(r.url)->data, data);
            ASSERT_EQ(platform.requests("PATCH").size(), 1u) << "one chunk of the product's size";
        } else {
            EXPECT_EQ(r.outcome, FpTransfer::Outcome::Failed);
            EXPECT_TRUE(r.url.empty());
            // Zero PATCH requests reached the platform. A rejected Location is never followed, so
            // the token is not sent on.
            EXPECT_TRUE(platform.requests("PATCH").empty()) << "the token goes nowhere else";
        }
    }
    platform.setRelativeLocation(false);
    platform.setLowerCaseHeaders(false);
}

TEST_F(FpTransferTest, ResumableFailures)
{
    // kChunk + 1 bytes: a creation plus two chunks when nothing fails.
    const int64_t size = kChunk + 1;
    makeFile(size);
    FilePlatform::Fault error;
    error.status = 502;
    FilePlatform::Fault noOffset;
    noOffset.noOffset = true;

    // The creation fails: nothing to resume.
    platform.addFault(FilePlatform::Step::Create, error);
    // r is reused by each step. The fault added just before each call applies to that call's
    // request of the named step.
    FpTransfer::Result r = FpTransfer::uploadResumable(job(size));
    EXPECT_EQ(r.outcome, FpTransfer::Outcome::Failed);
    EXPECT_TRUE(r.url.empty());

    // A chunk fails: the upload URL is kept.
    platform.addFault(FilePlatform::Step::Patch, error);
    r = FpTransfer::uploadResumable(job(size));
    EXPECT_EQ(r.outcome, FpTransfer::Outcome::Failed);
    ASSERT_FALSE(r.url.empty());
    // url is kept so the following steps all resume this same upload rather than creating new
    // ones.
    const std::string url = r.url;

    // A chunk answer without the server's offset cannot be trusted.
    platform.addFault(FilePlatform::Step::Patch, noOffset);
    // The noOffset fault strips the offset from the PATCH answer. The URL is still returned for a
    // later resume.
    r = FpTransfer::uploadResumable(job(size, url));
    EXPECT_EQ(r.outcome, FpTransfer::Outcome::Failed);
    EXPECT_EQ(r.url, url);

    // The offset query fails.
    platform.addFault(FilePlatform::Step::Head, error);
    r = FpTransfer::uploadResumable(job(size, url));
    EXPECT_EQ(r.outcome, FpTransfer::Outcome::Failed);
    EXPECT_EQ(r.url, url);

    // A HEAD without an offset starts at 0; the server refuses that once it
    // holds bytes, and the attempt fails rather than corrupting the upload.
    const size_t held = platform.upload(url)->data.size();
    platform.clearRequests();
    platform.addFault(FilePlatform::Step::Head, noOffset);
    r = FpTransfer::uploadResumable(job(size, url));
    ASSERT_EQ(platform.requests("PATCH").size(), 1u);
    EXPECT_EQ(platform.requests("PATCH")[0].header("Upload-Offset"), "0");
    // With nothing held, a PATCH at 0 is valid and may succeed, so the outcome is checked only
    // when bytes were already stored.
    if (held > 0) {
        EXPECT_EQ(r.outcome, FpTransfer::Outcome::Failed);
        EXPECT_EQ(platform.upload(url)->data.size(), held);
    }
}

TEST_F(FpTransferTest, AHeadAtTheFullSizeSendsNothing)
{
    // Half a chunk, so the first upload finishes with one PATCH.
    const int64_t size = kChunk / 2;
    makeFile(size);
    const FpTransfer::Result first = FpTransfer::uploadResumable(job(size));
    ASSERT_EQ(first.outcome, FpTransfer::Outcome::Done);
    platform.clearRequests();
    // Resuming a finished upload: HEAD reports the full size, so there is nothing left to send.
    const FpTransfer::Result again = FpTransfer::uploadResumable(job(size, first.url));
    EXPECT_EQ(again.outcome, FpTransfer::Outcome::Done);
    EXPECT_TRUE(platform.requests("PATCH").empty());
}

TEST_F(FpTransferTest, Cancel)
{
    const int64_t size = 3 * kChunk;
    makeFile(size);
    // Before the start: nothing is sent.
    FpTransfer::Job before = job(size);
    // The flag is set before the call, so the transfer must stop before any request.
    before.cancel->store(true);
    EXPECT_EQ(FpTransfer::uploadResumable(before).outcome, FpTransfer::Outcome::Cancelled);
    // requests() without a method lists every request of any kind.
    EXPECT_TRUE(platform.requests().empty());

    // During a chunk: the transfer stops, no further chunk.
    FpTransfer::Job during = job(size);
    auto flag = during.cancel;
    // The callback sets the flag at the first progress report, which arrives while the first chunk
    // is being sent.
    during.onProgress = [flag](int) { flag->store(true); };
    const FpTransfer::Result r = FpTransfer::uploadResumable(during);
    EXPECT_EQ(r.outcome, FpTransfer::Outcome::Cancelled);
    // The upload was created before the cancel, and its URL is returned so a later attempt can
    // resume it.
    EXPECT_FALSE(r.url.empty());
    // At most the PATCH that was under way when the flag was set.
    EXPECT_LE(platform.requests("PATCH").size(), 1u);

    FpTransfer::Job single = job(size);
    auto singleFlag = single.cancel;
    single.onProgress = [singleFlag](int) { singleFlag->store(true); };
    // For the single request, the test requires only that an upload cancelled from its own
    // progress callback does not report Done.
    EXPECT_NE(FpTransfer::uploadSingle(single).outcome, FpTransfer::Outcome::Done);
}

// headerValue takes a raw header dump that may hold several response blocks. It returns a header
// from the final block only, with names matched case-insensitively.
TEST(FpHeaders, HeaderValueReadsTheFinalBlockCaseInsensitively)
{
    struct Case {
        const char* raw;
        const char* name;
        const char* want;
    };
    // The cases cover each rule. The 100 Continue block's offset is ignored, giving "". In one
    // block the later of two headers wins, giving "9". A name must match whole, so X-Location does
    // not count as Location.
    const Case cases[] = {
        { "HTTP/1.1 201 Created\r\nLocation: https://h/a\r\n\r\n", "Location", "https://h/a" },
        { "HTTP/2 201\r\nlocation: https://h/b\r\n\r\n", "Location", "https://h/b" },
        { "HTTP/1.1 100 Continue\r\nUpload-Offset: 5\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n", "Upload-Offset", "" },
        { "HTTP/1.1 204 No Content\r\nupload-offset:  7 \r\nUpload-Offset: 9\r\n\r\n", "Upload-Offset", "9" },
        { "HTTP/1.1 200 OK\r\nX-Location: nope\r\n\r\n", "Location", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FpTransfer::headerValue(c.raw, c.name), c.want) << c.raw;
}

}
