// The cloud-disk upload road against the operator stand-in and the stand-in
// file platform: refusals, the hash check and token steps, both transfers
// with the take-over request, the repeat and resume rules, and cancel at
// every step.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ApkBadging.h"
#include "FilePlatform.h"
#include "PatternBytes.h"
#include "FpTransfer.h"
#include "Log.h"
#include "LogCapture.h"
#include "RemoteStorageModel.h"
#include "RepositoryModel.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "ZorApplication.h"
#include "utils.h"

using nlohmann::json;
using StandIn::FilePlatform;

namespace {

// The token the upload-token route hands out. Every request the platform receives must carry it as
// its Authorization header, and no log line may contain it in any spelling.
const char* const kFileToken = "fp-token-8c1d";
const char* const kCheckPath = "/api/v2/doruvidivaz/share_file";
const char* const kTokenPath = "/api/v2/upload-tokens";
const char* const kStoragePath = "/api/v2/doruvidivaz/share_storage/file";
// One MiB chunks, set on the model in SetUp. The six-PATCH expectation for a file one byte over
// the single-request limit and the offset arithmetic in the repeat tests both rest on this size.
constexpr int64_t kChunk = 1 << 20;
// Only a hang reaches it: a whole upload under the sanitizers on a busy machine
// takes tens of seconds.
constexpr int kWait = 2 * TestEnv::kArrivalMs;


// Holds a stand-in answer until the test opens it, so that a step can be
// caught while its request is out.
struct Gate {
    // Atomic because wait() runs on the server's request thread while the test thread flips the
    // flag.
    std::atomic<bool> open { false };
    void wait() const
    {
        // Bounded at 15 seconds, so a test that fails before opening the gate still lets the held
        // answer go out instead of blocking the server thread for good.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // Spins with yield rather than sleeping, so the answer leaves as soon as the test opens
        // the gate.
        while (!open && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
};

// Shared by the upload callback and the test through a shared_ptr, so a callback that fires after
// the test body has moved on still writes to live memory. result stays empty until the callback
// runs.
struct Outcome {
    std::optional<ModelResult> result;
    RemoteStorage::UploadFile::Res res;
};

class UploadPipelineTest : public StandInFixture {
protected:
    // The platform must be started before its host:port is handed to the model. The three default
    // replies make a plain upload go all the way: hash check code 1 (upload needed), a token, and
    // an empty object for the take-over.
    void SetUp() override
    {
        StandInFixture::SetUp();
        ASSERT_TRUE(platform.start());
        model = getModel<RemoteStorageModel>();
        ASSERT_TRUE(model);
        model->setUploadHost(platform.hostPort());
        model->setChunkSize(kChunk);
        server.reply("POST", kCheckPath, StandIn::Reply::json({ { "code", 1 } }));
        server.reply("POST", kTokenPath, StandIn::Reply::json({ { "token", kFileToken } }));
        server.reply("POST", kStoragePath, StandIn::Reply::json(json::object()));

        // The lambdas capture this and push into the fixture's vectors. Tying them to context lets
        // TearDown cut them off by resetting it, before those vectors are destroyed.
        context = std::make_unique<QObject>();
        QObject::connect(model.get(), &RemoteStorageModel::sigFileUploadResult, context.get(),
                         [this](CommonDataType::UploadFileInfo info, bool ok) { results.push_back({ info, ok }); });
        QObject::connect(model.get(), &RemoteStorageModel::sigFileUploadFpProgress, context.get(),
                         [this](std::string name, int p) { progress.push_back({ name, p }); });
        QObject::connect(model.get(), &RemoteStorageModel::sigUpdateFileInfo, context.get(),
                         [this](std::string, CommonDataType::UploadFileInfo info) { updates.push_back(info); });
        // The counter is static across all tests in the process, so each test gets its own
        // directory and names such as a/same.bin never meet a file left by an earlier test.
        static int counter = 0;
        dir = TestEnv::root() + QStringLiteral("/pipeline-%1").arg(++counter);
        ASSERT_TRUE(QDir().mkpath(dir + "/a"));
        ASSERT_TRUE(QDir().mkpath(dir + "/b"));
    }

    void TearDown() override
    {
        // Order matters: cancel first, then open the gate so held routes answer, then wait for
        // pool work. Queued signals are then delivered while context still exists, and only after
        // that are the connections dropped.
        model->cancelAllUploads();
        gate.open = true;
        QThreadPool::globalInstance()->waitForDone(30000);
        QCoreApplication::processEvents();
        context.reset();
        // The model comes from getModel and outlives the test, so host and chunk size go back to
        // their built-in values for whatever runs next.
        model->setUploadHost(RemoteStorageModel::kDefaultUploadHost);
        model->setChunkSize(FpTransfer::kChunkSize);
        platform.stop();
        StandInFixture::TearDown();
    }

    // Deterministic content: the same size and seed give the same bytes. WriteOnly truncates, so
    // calling this again on an existing path replaces the content. The QFile closes when it leaves
    // scope, before the path is returned.
    std::string makeFile(const QString& relative, int64_t size, uint32_t seed = 7)
    {
        const QString path = dir + "/" + relative;
        const std::string data = patternBytes(size, seed);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data.data(), static_cast<qint64>(data.size()));
        return path.toStdString();
    }

    static std::string bytesOf(const std::string& path)
    {
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        return std::string(data.constData(), static_cast<size_t>(data.size()));
    }

    std::shared_ptr<Outcome> upload(const std::string& path)
    {
        auto out = std::make_shared<Outcome>();
        // The callback may run before uploadFile returns (the refusals) or later on another path;
        // either way it must run exactly once, which the EXPECT checks.
        model->uploadFile(path, [out](ModelResult r, RemoteStorage::UploadFile::Res res) {
            EXPECT_FALSE(out->result) << "the callback runs once";
            out->result = r;
            out->res = res;
        });
        return out;
    }

    bool answered(const std::shared_ptr<Outcome>& out, int ms = kWait)
    {
        // True once the callback has run, false if kWait passes first.
        return TestEnv::waitFor([&] { return out->result.has_value(); }, ms);
    }

    // The take-over requests the client sent, as their "files"[0] records.
    std::vector<json> takeOvers() const
    {
        std::vector<json> out;
        // The storage route also gets other requests; only those whose action is "download" count
        // as a take-over.
        for (const auto& r : server.requestsTo(kStoragePath)) {
            const json body = r.json();
            // value() with a default means a body without "action" is skipped rather than
            // throwing.
            if (body.value("action", "") == "download")
                out.push_back(body.at("files").at(0));
        }
        return out;
    }

    // An APK tool that prints this badging text (printf escapes).
    QString badgingTool(const char* badging)
    {
        // Static counter, so each call in the process writes a new script and an earlier tool is
        // never overwritten.
        static int n = 0;
        const QString tool = dir + QStringLiteral("/badging-%1").arg(++n);
        QFile f(tool);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The text goes inside printf's double quotes, so a C++ "\\n" arrives in the script as \n
        // and printf turns it into a newline.
        f.write(QByteArray("#!/bin/sh\nprintf \"") + badging + "\"\n");
        f.close();
        // Owner read and execute only; the model must be able to run the script as a program.
        QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return tool;
    }

    // A route whose answer waits for the gate.
    void holdRoute(const char* path, StandIn::Reply reply)
    {
        // The handler captures a raw pointer to the fixture's gate; TearDown opens the gate and
        // waits for the pool before the fixture is destroyed.
        Gate* g = &gate;
        // Replaces any fixed reply for this route. The handler blocks the answer, not the
        // request's arrival, so requestsTo() already counts it while it is held.
        server.on("POST", path, [g, reply](const StandIn::Request&) {
            g->wait();
            return reply;
        });
    }

    FilePlatform platform;
    std::shared_ptr<RemoteStorageModel> model;
    std::unique_ptr<QObject> context;
    QString dir;
    Gate gate;
    // Each sigFileUploadResult with its success flag. Filled only for uploads that end without a
    // take-over.
    std::vector<std::pair<CommonDataType::UploadFileInfo, bool>> results;
    // File name and percentage, in arrival order; the last entry of a finished upload is expected
    // to be 100.
    std::vector<std::pair<std::string, int>> progress;
    // Every sigUpdateFileInfo record. The first comes before the transfer without a URL, the last
    // carries the URL.
    std::vector<CommonDataType::UploadFileInfo> updates;
};

TEST_F(UploadPipelineTest, SmallAndLargeFilesReachThePlatformAndAreTakenOver)
{
    struct Case {
        const char* name;
        int64_t size;
        bool resumable;
    };
    // The boundary: exactly kSingleRequestLimit bytes goes as one request, one byte more switches
    // to the resumable chunked protocol.
    const Case cases[] = {
        { "single request at the limit", FpTransfer::kSingleRequestLimit, false },
        { "resumable one byte above", FpTransfer::kSingleRequestLimit + 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both request logs and the signal vectors are cleared so each case's counts cover only
        // its own upload.
        platform.clearRequests();
        server.clearRequests();
        updates.clear();
        progress.clear();
        // The case name with spaces turned to underscores gives each case its own file.
        const std::string path = makeFile(QString::fromLatin1(c.name).replace(' ', '_') + ".bin", c.size);
        auto out = upload(path);
        ASSERT_TRUE(answered(out));
        ASSERT_TRUE(out->result->success) << out->result->message;
        EXPECT_TRUE(out->res.started);
        // The callback answers once the transfer has started; the take-over request follows
        // asynchronously, hence the wait.
        ASSERT_TRUE(TestEnv::waitFor([&] { return !takeOvers().empty(); }, kWait));

        const json record = takeOvers().at(0);
        const std::string data = bytesOf(path);
        const std::string url = record.value("download_url", "");
        if (c.resumable) {
            // A resumable upload is recorded by its upload URL, a single request by its file URL;
            // each case looks in its own store.
            ASSERT_TRUE(platform.upload(url));
            EXPECT_EQ(platform.upload(url)->data, data);
            // One byte over the limit in 1 MiB chunks gives six PATCH requests under this chunk
            // size.
            EXPECT_EQ(platform.requests("PATCH").size(), 6u) << "1 MiB chunks";
        } else {
            ASSERT_TRUE(platform.singleFile(url));
            EXPECT_EQ(*platform.singleFile(url), data);
            EXPECT_TRUE(platform.requests("PATCH").empty());
        }
        const QByteArray md5 =
            QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5).toHex();
        EXPECT_EQ(record.value("file_hash", ""), md5.toStdString());
        EXPECT_EQ(record.value("size", int64_t(0)), c.size);
        EXPECT_FALSE(record.contains("status"));
        // The hash check carried the same record without a URL; the token
        // was asked for the cloud disk's scene.
        ASSERT_EQ(server.requestsTo(kCheckPath).size(), 1u);
        // The default "x" makes a missing key fail; the check request must carry download_url as
        // an empty string.
        EXPECT_EQ(server.requestsTo(kCheckPath)[0].json().value("download_url", "x"), "");
        ASSERT_EQ(server.requestsTo(kTokenPath).size(), 1u);
        EXPECT_EQ(server.requestsTo(kTokenPath)[0].json().value("scene", ""), "share_storage");
        for (const auto& r : platform.requests())
            EXPECT_EQ(r.header("Authorization"), kFileToken);

        // At least two updates: one before the transfer and one after it.
        ASSERT_TRUE(TestEnv::waitFor([&] { return updates.size() >= 2; }, kWait));
        EXPECT_TRUE(updates.front().download_url.empty());
        EXPECT_EQ(updates.back().download_url, url);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().second, 100);
        // Once taken over, the path is no longer running, so cancel finds nothing and returns
        // false.
        EXPECT_FALSE(model->cancelUpload(path)) << "over: the same file may go again";
    }
    EXPECT_TRUE(results.empty()) << "only the server's pushed status ends a taken-over upload";
}

// The upload token stays out of every later log line, however it is spelled.
TEST_F(UploadPipelineTest, TheUploadTokenNeverReachesTheLog)
{
    LogCapture log;
    auto out = upload(makeFile("token.bin", 1000));
    ASSERT_TRUE(answered(out));
    ASSERT_TRUE(out->result->success) << out->result->message;
    ASSERT_TRUE(TestEnv::waitFor([&] { return !takeOvers().empty(); }, kWait));
    // The token raw, URL-encoded twice, and after an Authorization label; each of the three must
    // come out as ***.
    LOG_INFO("careless {} {} Authorization: {}", kFileToken, Util::urlEncode(Util::urlEncode(kFileToken)), kFileToken);
    EXPECT_FALSE(holdsValue(log.text(), kFileToken)) << log.text();
    EXPECT_TRUE(log.contains("careless *** *** Authorization: ***")) << log.text();
}

// A video's duration comes from the file platform's media facts before the
// take-over; an answer without it leaves 0 and the file is still taken over.
TEST_F(UploadPipelineTest, AVideoCarriesItsDurationFromThePlatform)
{
    struct Case {
        const char* name;
        std::optional<std::string> duration;
        int64_t expected;
    };
    // Seconds in, milliseconds out: "12.5" gives 12500. "3.0009" gives 3000.9, and the fraction of
    // a millisecond is dropped, giving 3000. No duration gives 0.
    const std::vector<Case> cases {
        { "duration given", std::string("12.5"), 12500 },
        { "fraction truncated", std::string("3.0009"), 3000 },
        { "no duration", std::nullopt, 0 },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        platform.setVideoDuration(c.duration);
        ++n;
        // n seeds the content as well as the name, so each clip differs and no hash check matches
        // an earlier one.
        const std::string path = makeFile(QStringLiteral("clip-%1.mp4").arg(n), 4096, n);
        auto out = upload(path);
        ASSERT_TRUE(answered(out));
        ASSERT_TRUE(out->result->success) << out->result->message;
        ASSERT_TRUE(TestEnv::waitFor([&] { return !takeOvers().empty(); }, kWait));
        const json record = takeOvers().at(0);
        EXPECT_EQ(record.value("mime_type", ""), "video/mp4");
        // The default -1 makes a missing field fail; a video without a duration must still send 0.
        EXPECT_EQ(record.value("video_duration", int64_t(-1)), c.expected);
        const std::string url = record.value("download_url", "");
        bool asked = false;
        for (const auto& r : platform.requests("GET"))
            asked = asked || r.target == url.substr(url.find('/', 8)) + "/info?avinfo";
        EXPECT_TRUE(asked) << url;
    }
    // Puts a duration back in the platform's video answers so later tests see one.
    platform.setVideoDuration(std::string("12.5"));
}

// The file platform's host comes from the settings when it is a bare host
// (the stand-in program writes its own there); anything that could change
// the scheme or the path keeps the built-in host.
TEST(UploadHostSetting, ABareHostReplacesTheBuiltInOne)
{
    // No fixture here: the setting lives in the repository model and is read when a
    // RemoteStorageModel is initialised.
    auto repo = getModel<RepositoryModel>();
    ASSERT_TRUE(repo);
    const std::string builtIn = RemoteStorageModel::kDefaultUploadHost;
    struct Case {
        const char* setting;
        std::string host;
    };
    // Surrounding spaces are trimmed ("  files.example.net  " becomes files.example.net). An empty
    // value, a scheme, a path, user info or an inner space all keep the built-in host.
    const std::vector<Case> cases {
        { "127.0.0.1:7443", "127.0.0.1:7443" },
        { "  files.example.net  ", "files.example.net" },
        { "", builtIn },
        { "https://files.example.net", builtIn },
        { "files.example.net/other/path", builtIn },
        { "user@files.example.net", builtIn },
        { "files example", builtIn },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        repo->setUploadHost(QString::fromUtf8(c.setting));
        // A fresh model per case, because the host is taken from the setting in init().
        RemoteStorageModel model;
        model.init();
        EXPECT_EQ(model.uploadHost(), c.host);
        model.uninit();
    }
    // Clears the setting so later models start from the built-in host.
    repo->setUploadHost({});
}

TEST_F(UploadPipelineTest, Refusals)
{
    const std::string first = makeFile("a/same.bin", 2000);
    const std::string other = makeFile("b/same.bin", 2000);
    const std::string big = (dir + "/big.bin").toStdString();
    {
        QFile f(QString::fromStdString(big));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize() grows the file without writing data, so a file one byte over the limit costs no
        // real disk space.
        ASSERT_TRUE(f.resize(RemoteStorageModel::kMaxFileSize + 1)); // sparse
    }
    // Holding the hash check keeps the first upload in progress while the refusals are tried.
    holdRoute(kCheckPath, StandIn::Reply::json({ { "code", 1 } }));
    auto running = upload(first);
    // Wait until the first upload is actually in its check step before trying the duplicates.
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kCheckPath).size() == 1; }, kWait));

    struct Case {
        const char* name;
        std::string path;
        const char* message;
    };
    // A file with the same name in another folder counts as the same upload while the first is
    // running. A folder is refused like a missing file. The size limit is reported as 2.3G.
    const Case cases[] = {
        { "same name in another folder, still checking", other, "same file is uploading" },
        { "the same path again", first, "same file is uploading" },
        { "missing file", (dir + "/nothing.bin").toStdString(), "file don't exist" },
        { "a folder", (dir + "/a").toStdString(), "file don't exist" },
        { "one byte over the limit", big, "file size exceeds limit, maximum size is 2.3G" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = upload(c.path);
        // Refusals answer before uploadFile returns, so result is already set with no waiting.
        ASSERT_TRUE(out->result) << "refused at once";
        EXPECT_FALSE(out->result->success);
        EXPECT_EQ(out->result->message, c.message);
        EXPECT_FALSE(out->res.started);
        // A refused upload carries status -1 and never starts.
        EXPECT_EQ(out->res.fileInfo.status, -1);
    }
    // None of the refused uploads reached the server: the only check request is the held one.
    EXPECT_EQ(server.requestsTo(kCheckPath).size(), 1u);
    // Releasing the gate lets the held upload go on to its transfer.
    gate.open = true;
    ASSERT_TRUE(answered(running));
    EXPECT_TRUE(running->res.started);
}

TEST_F(UploadPipelineTest, AnApkCarriesItsFactsToTheServer)
{
    // The label carries a space and non-ASCII text, so quoting and UTF-8 must survive the trip
    // from the tool's output into the JSON record.
    const QString tool = badgingTool("package: name='com.example.pad' versionName='3.1 rc'\\n"
                                     "application: label='Note Pad 记事本'\\n");
    // A 10000 ms limit for the tool's run.
    model->setApkTool(tool, 10000);
    const std::string path = makeFile("pad.apk", 5000);
    auto out = upload(path);
    ASSERT_TRUE(answered(out));
    // Restored before the ASSERTs, since a failing ASSERT returns at once and TearDown does not
    // put the tool back.
    model->setApkTool(ApkBadging::kDefaultToolPath, ApkBadging::kDefaultTimeoutMs);
    ASSERT_TRUE(out->result->success);
    ASSERT_EQ(server.requestsTo(kCheckPath).size(), 1u);
    const json record = server.requestsTo(kCheckPath)[0].json();
    EXPECT_EQ(record.value("mime_type", ""), RemoteStorageModel::kApkMimeType);
    EXPECT_EQ(record.value("package_name", ""), "com.example.pad");
    EXPECT_EQ(record.value("version_name", ""), "3.1 rc");
    EXPECT_EQ(record.value("app_name", ""), "Note Pad 记事本");
    EXPECT_EQ(record.value("file_name", ""), "pad.apk");
}

// Each step on its own: the file-info step reads the record off the GUI
// thread (the APK tool only for an APK); the hash check says whether the
// server holds the content; the token step asks for the file's scene.
TEST_F(UploadPipelineTest, TheStepsOfAnUpload)
{
    const QString tool = badgingTool("package: name='com.example.step' versionName='7'\\n"
                                     "application: label='Step'\\n");

    struct InfoCase {
        const char* name;
        const char* file;
        QString tool;
        const char* mime;
        const char* package;
        const char* app;
    };
    // A missing tool leaves the APK fields empty but keeps the APK MIME type. A .png is never run
    // through the tool. An unknown extension gives an empty MIME type.
    const InfoCase infoCases[] = {
        { "an APK is read by the tool", "step.apk", tool, RemoteStorageModel::kApkMimeType, "com.example.step", "Step" },
        { "a missing tool leaves the APK fields empty", "lone.apk", dir + "/no-such-tool",
          RemoteStorageModel::kApkMimeType, "", "" },
        { "a picture is not an APK", "photo.png", tool, "image/png", "", "" },
        { "a name without a known type", "data.zzqx", tool, "", "", "" },
    };
    for (const InfoCase& c : infoCases) {
        SCOPED_TRACE(c.name);
        model->setApkTool(c.tool, 10000);
        const std::string path = makeFile(QString::fromLatin1(c.file), 1500);
        std::optional<RemoteStorage::GetFileInfo::Res> got;
        // Starts true, so a callback that never records the thread cannot pass the check by
        // accident.
        std::atomic<bool> onGuiThread { true };
        std::atomic<bool> done { false };
        // The callback runs on the worker thread that did the hashing. got is written there and
        // read after done turns true.
        model->getFileInfo(path, [&](ModelResult r, RemoteStorage::GetFileInfo::Res res) {
            EXPECT_TRUE(r.success);
            onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            got = res;
            done = true;
        });
        ASSERT_TRUE(TestEnv::waitFor([&] { return done.load(); }, kWait));
        EXPECT_FALSE(onGuiThread) << "hashing and the tool stay off the GUI thread";
        const CommonDataType::UploadFileInfo& r = got->fileInfo;
        EXPECT_EQ(r.file_name, c.file);
        EXPECT_EQ(r.filePath, path);
        EXPECT_EQ(r.size, 1500);
        EXPECT_EQ(r.mime_type, c.mime);
        EXPECT_EQ(r.file_hash,
                  QCryptographicHash::hash(QByteArray::fromStdString(bytesOf(path)), QCryptographicHash::Md5)
                      .toHex()
                      .toStdString());
        EXPECT_EQ(r.package_name, c.package);
        EXPECT_EQ(r.app_name, c.app);
        // A record that has not been uploaded carries status -1.
        EXPECT_EQ(r.status, -1);
        EXPECT_GT(got->modified, 0);
    }
    model->setApkTool(ApkBadging::kDefaultToolPath, ApkBadging::kDefaultTimeoutMs);

    struct HashCase {
        const char* name;
        StandIn::Reply reply;
        bool success;
        bool skip;
    };
    // Only code 0 means the server holds the content and the upload can be skipped. Any other code
    // means upload it. A failed request reports failure without a skip.
    const HashCase hashCases[] = {
        { "code 0: the server holds it", StandIn::Reply::json({ { "code", 0 } }), true, true },
        { "any other code: upload it", StandIn::Reply::json({ { "code", 3 } }), true, false },
        { "a failed request", StandIn::Reply::error(500, 7001, "busy", "繁忙"), false, false },
    };
    CommonDataType::UploadFileInfo record;
    record.file_name = "held.bin";
    // filePath is set to a value that must not appear in the sent JSON.
    record.filePath = "/not/sent";
    record.size = 10;
    for (const HashCase& c : hashCases) {
        SCOPED_TRACE(c.name);
        server.reply("POST", kCheckPath, c.reply);
        std::optional<std::pair<ModelResult, RemoteStorage::CheckUploadFileHash::Res>> got;
        model->checkUploadFileHash(record, [&](ModelResult r, RemoteStorage::CheckUploadFileHash::Res res) {
            got.emplace(r, res);
        });
        ASSERT_TRUE(TestEnv::waitFor([&] { return got.has_value(); }, kWait));
        EXPECT_EQ(got->first.success, c.success);
        EXPECT_EQ(got->second.skipUpload, c.skip);
    }
    // The server logs the last case's request even though it answered with an error.
    const json sent = server.requestsTo(kCheckPath).back().json();
    EXPECT_EQ(sent.value("file_name", ""), "held.bin");
    EXPECT_EQ(sent.dump().find("/not/sent"), std::string::npos) << "the local path stays local";

    struct TokenCase {
        const char* scene;
        bool sceneSent;
    };
    // An empty scene leaves the key out of the request; a non-empty one sends it.
    for (const TokenCase& c : { TokenCase { "", false }, TokenCase { "share_storage", true } }) {
        SCOPED_TRACE(c.scene);
        server.clearRequests();
        std::optional<std::pair<ModelResult, RemoteStorage::UploadToken::Res>> got;
        model->uploadToken(c.scene, [&](ModelResult r, RemoteStorage::UploadToken::Res res) { got.emplace(r, res); });
        ASSERT_TRUE(TestEnv::waitFor([&] { return got.has_value(); }, kWait));
        EXPECT_TRUE(got->first.success);
        EXPECT_EQ(got->second.token, kFileToken);
        ASSERT_EQ(server.requestsTo(kTokenPath).size(), 1u);
        EXPECT_EQ(server.requestsTo(kTokenPath)[0].json().contains("scene"), c.sceneSent);
    }
    // With no token, the model reports the error's last text argument as its message and hands
    // back an empty token.
    server.reply("POST", kTokenPath, StandIn::Reply::error(500, 7002, "no token", "无令牌"));
    std::optional<ModelResult> failed;
    model->uploadToken("share_storage", [&](ModelResult r, RemoteStorage::UploadToken::Res res) {
        failed = r;
        EXPECT_TRUE(res.token.empty());
    });
    ASSERT_TRUE(TestEnv::waitFor([&] { return failed.has_value(); }, kWait));
    EXPECT_FALSE(failed->success);
    EXPECT_EQ(failed->message, "无令牌");
}

TEST_F(UploadPipelineTest, KnownContentNeedsNoTransfer)
{
    // Code 0 from the hash check: the upload answers with success but never starts, asks for no
    // token and sends nothing to the platform.
    server.reply("POST", kCheckPath, StandIn::Reply::json({ { "code", 0 } }));
    const std::string path = makeFile("known.bin", 3000);
    auto out = upload(path);
    ASSERT_TRUE(answered(out));
    EXPECT_TRUE(out->result->success);
    EXPECT_FALSE(out->res.started);
    EXPECT_EQ(out->res.fileInfo.size, 3000);
    EXPECT_TRUE(server.requestsTo(kTokenPath).empty());
    EXPECT_TRUE(platform.requests().empty());
    // A skipped upload is not left in the running set, so cancel returns false.
    EXPECT_FALSE(model->cancelUpload(path)) << "nothing left running";
}

TEST_F(UploadPipelineTest, AFailedStepBeforeTheTransferEndsTheUpload)
{
    struct Case {
        const char* name;
        const char* route;
    };
    const Case cases[] = { { "hash check", kCheckPath }, { "upload token", kTokenPath } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.clearRequests();
        // A 500 reply with code 7001: the model passes that code and the last text on to the
        // callback.
        server.reply("POST", c.route, StandIn::Reply::error(500, 7001, "storage busy", "存储繁忙"));
        // The case name's first letter keeps the two files apart.
        const std::string path = makeFile(QString("fail-%1.bin").arg(c.name[0]), 1000);
        auto out = upload(path);
        ASSERT_TRUE(answered(out));
        EXPECT_FALSE(out->result->success);
        EXPECT_EQ(out->result->code, 7001);
        EXPECT_EQ(out->result->message, "存储繁忙");
        EXPECT_FALSE(out->res.started);
        EXPECT_TRUE(platform.requests().empty());
        // Put back the default replies so the second attempt of the same path can succeed.
        server.reply("POST", kCheckPath, StandIn::Reply::json({ { "code", 1 } }));
        server.reply("POST", kTokenPath, StandIn::Reply::json({ { "token", kFileToken } }));
        const size_t before = takeOvers().size();
        auto again = upload(path);
        ASSERT_TRUE(answered(again));
        // Starting again shows the failed upload was removed from the running set; otherwise it
        // would be refused as a duplicate.
        EXPECT_TRUE(again->res.started) << "the failed upload was forgotten";
        ASSERT_TRUE(TestEnv::waitFor([&] { return takeOvers().size() == before + 1; }, kWait));
    }
}

TEST_F(UploadPipelineTest, CancelBeforeTheTransferStopsEveryStep)
{
    struct Case {
        const char* name;
        const char* heldRoute;
        StandIn::Reply reply;
        size_t tokenRequests;
    };
    // A cancel during the check means no token is ever asked for; a cancel during the token step
    // leaves exactly the one held token request.
    const Case cases[] = {
        { "during the hash check", kCheckPath, StandIn::Reply::json({ { "code", 1 } }), 0 },
        { "during the token request", kTokenPath, StandIn::Reply::json({ { "token", kFileToken } }), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // The previous case opened the gate; it must close again before the new route is held.
        gate.open = false;
        holdRoute(c.heldRoute, c.reply);
        const std::string path = makeFile(QString("cancel-%1.bin").arg(c.heldRoute[5]), 4000);
        auto out = upload(path);
        ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(c.heldRoute).size() == 1; }, kWait));
        // True because the upload is still running, held in the step being tested.
        EXPECT_TRUE(model->cancelUpload(path));
        // Opening the gate after the cancel lets the held answer arrive. The upload must then end
        // as cancelled and go no further.
        gate.open = true;
        ASSERT_TRUE(answered(out));
        EXPECT_FALSE(out->result->success);
        EXPECT_EQ(out->result->message, "upload cancelled");
        EXPECT_FALSE(out->res.started);
        EXPECT_EQ(server.requestsTo(kTokenPath).size(), c.tokenRequests);
        server.reply("POST", kCheckPath, StandIn::Reply::json({ { "code", 1 } }));
        server.reply("POST", kTokenPath, StandIn::Reply::json({ { "token", kFileToken } }));
    }
    EXPECT_TRUE(platform.requests().empty());
}

TEST_F(UploadPipelineTest, CancelDuringTheTransfer)
{
    struct Case {
        const char* name;
        int64_t size;
        bool resultSignal;
    };
    // A cancelled single request reports one failure through sigFileUploadResult; a cancelled
    // resumable upload ends without any result signal.
    const Case cases[] = {
        { "single request ends as failed", FpTransfer::kSingleRequestLimit, true },
        { "resumable ends silently", FpTransfer::kSingleRequestLimit + 4 * kChunk, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        progress.clear();
        platform.clearRequests();
        const std::string path = makeFile(QString("mid-%1.bin").arg(c.size), c.size);
        // The platform stops reading the body, so the cancel lands mid-transfer.
        FilePlatform::Fault hold;
        // The platform stops reading the body after 200000 bytes, so the transfer is still going
        // when the cancel lands.
        hold.stallAfter = 200000;
        // The stall goes to the step the size leads to: PATCH above the single-request limit, the
        // single request otherwise.
        platform.addFault(c.size > FpTransfer::kSingleRequestLimit ? FilePlatform::Step::Patch
                                                                   : FilePlatform::Step::Single,
                          hold);
        auto out = upload(path);
        ASSERT_TRUE(answered(out));
        ASSERT_TRUE(out->res.started);
        // The first progress signal proves the transfer has begun before the cancel.
        ASSERT_TRUE(TestEnv::waitFor([&] { return !progress.empty(); }, kWait));
        EXPECT_TRUE(model->cancelUpload(path));
        QThreadPool::globalInstance()->waitForDone(kWait);
        // Only 300 ms for the silent case: waiting there only confirms that no late signal shows
        // up.
        TestEnv::waitFor([&] { return !results.empty(); }, c.resultSignal ? kWait : 300);
        EXPECT_EQ(results.size(), c.resultSignal ? 1u : 0u);
        EXPECT_TRUE(takeOvers().empty());
        // A cancel stops the chunk loop, so no second PATCH follows the stalled one.
        EXPECT_LE(platform.requests("PATCH").size(), 1u);
    }
}

TEST_F(UploadPipelineTest, RepeatsRunOutThenTheSameFileResumes)
{
    // Two chunks past the limit leaves room for the first chunk to land before the drops begin.
    const int64_t size = FpTransfer::kSingleRequestLimit + 2 * kChunk;
    const std::string path = makeFile("resume.bin", size);
    FilePlatform::Fault drop;
    drop.dropAfter = 1000;
    // An empty fault lets the first PATCH through whole; the four drops that follow each cut an
    // attempt after 1000 bytes.
    platform.addFault(FilePlatform::Step::Patch, {}); // the first chunk arrives
    for (int i = 0; i < 4; ++i)
        platform.addFault(FilePlatform::Step::Patch, drop);
    auto out = upload(path);
    ASSERT_TRUE(answered(out));
    ASSERT_TRUE(TestEnv::waitFor([&] { return !results.empty(); }, kWait));
    QThreadPool::globalInstance()->waitForDone(kWait);
    // A condition that never holds turns waitFor into a 200 ms pause, so a late second result
    // would show up.
    TestEnv::waitFor([] { return false; }, 200);
    ASSERT_EQ(results.size(), 1u) << "four attempts, one final failure";
    EXPECT_FALSE(results[0].second);
    // One creating POST and three HEADs: the first attempt plus three repeats, each repeat asking
    // for the offset before sending.
    EXPECT_EQ(platform.requests("POST").size(), 1u) << "repeats go on with the same upload";
    EXPECT_EQ(platform.requests("HEAD").size(), 3u);
    // For a failed resumable upload the reported download_url is the upload URL, which the
    // platform's store is keyed on.
    const std::string uploadUrl = results[0].first.download_url;
    ASSERT_TRUE(platform.upload(uploadUrl));
    const size_t held = platform.upload(uploadUrl)->data.size();
    // One full chunk plus 1000 bytes from each of the four cut attempts: 1048576 + 4000 = 1052576
    // bytes held.
    EXPECT_EQ(held, static_cast<size_t>(kChunk + 4 * 1000));

    platform.clearRequests();
    auto again = upload(path);
    ASSERT_TRUE(answered(again));
    ASSERT_TRUE(TestEnv::waitFor([&] { return !takeOvers().empty(); }, kWait));
    // Uploading the same unchanged file again resumes the kept upload, so no new POST is made.
    EXPECT_TRUE(platform.requests("POST").empty()) << "resumed, not created anew";
    ASSERT_FALSE(platform.requests("PATCH").empty());
    // The resumed transfer starts at the byte count the platform already holds.
    EXPECT_EQ(platform.requests("PATCH")[0].header("Upload-Offset"), std::to_string(held));
    EXPECT_EQ(platform.upload(uploadUrl)->data, bytesOf(path));
}

// A dropped chunk is repeated at once with the same upload: the repeat asks
// the platform where it stopped and sends the rest.
TEST_F(UploadPipelineTest, AFailedAttemptRepeatsAtOnceWhereThePlatformStopped)
{
    const int64_t size = FpTransfer::kSingleRequestLimit + 2 * kChunk;
    FilePlatform::Fault drop;
    drop.dropAfter = 1000;
    LogCapture log;
    const std::string path = makeFile("repeat.bin", size);
    // An empty fault for the first chunk, then a single drop, so one repeat is enough.
    platform.addFault(FilePlatform::Step::Patch, {}); // the first chunk arrives
    platform.addFault(FilePlatform::Step::Patch, drop);
    auto out = upload(path);
    ASSERT_TRUE(answered(out));
    ASSERT_TRUE(TestEnv::waitFor([&] { return !takeOvers().empty(); }, kWait));
    EXPECT_TRUE(log.contains("start retry upload"));
    // The repeat follows straight away; a waiting repeat would log "repeating in".
    EXPECT_FALSE(log.contains("repeating in")) << "no wait before the repeat";
    EXPECT_EQ(platform.requests("HEAD").size(), 1u);
    EXPECT_EQ(platform.requests("POST").size(), 1u) << "the same upload goes on";
    ASSERT_GE(platform.requests("PATCH").size(), 3u);
    // The third PATCH is the repeat: one full chunk plus the 1000 bytes kept from the cut attempt,
    // 1048576 + 1000.
    EXPECT_EQ(platform.requests("PATCH")[2].header("Upload-Offset"), std::to_string(kChunk + 1000));
    EXPECT_EQ(platform.upload(takeOvers().back().value("download_url", ""))->data, bytesOf(path));
    // A repeat that succeeds reports no failure, and the take-over ends the upload as usual.
    EXPECT_TRUE(results.empty()) << "no failure reported";
}

TEST_F(UploadPipelineTest, AChangedFileIsNotResumed)
{
    const int64_t size = FpTransfer::kSingleRequestLimit + kChunk;
    const std::string path = makeFile("changed.bin", size, 11);
    FilePlatform::Fault drop;
    drop.dropAfter = 1000;
    // Four drops use up every attempt, leaving a partial upload on the platform.
    for (int i = 0; i < 4; ++i)
        platform.addFault(FilePlatform::Step::Patch, drop);
    auto out = upload(path);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !results.empty(); }, kWait));
    QThreadPool::globalInstance()->waitForDone(kWait);
    TestEnv::waitFor([] { return false; }, 200);

    // Same path and size but seed 12 instead of 11: only the content differs, and that alone must
    // stop a resume.
    makeFile("changed.bin", size, 12); // same size, other bytes
    platform.clearRequests();
    auto again = upload(path);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !takeOvers().empty(); }, kWait));
    EXPECT_EQ(platform.requests("POST").size(), 1u) << "a new upload";
    // No HEAD: the kept upload is not asked for its offset at all.
    EXPECT_TRUE(platform.requests("HEAD").empty());
    const std::string url = takeOvers().at(0).value("download_url", "");
    EXPECT_EQ(platform.upload(url)->data, bytesOf(path));
}

TEST_F(UploadPipelineTest, CancelAllForgetsEveryUpload)
{
    holdRoute(kCheckPath, StandIn::Reply::json({ { "code", 1 } }));
    const std::string a = makeFile("a/one.bin", 100);
    const std::string b = makeFile("b/two.bin", 100);
    auto outA = upload(a);
    auto outB = upload(b);
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kCheckPath).size() == 2; }, kWait));
    // Logging out drops every running upload, so afterwards cancel finds neither path.
    model->onUserDidLogout();
    EXPECT_FALSE(model->cancelUpload(a));
    EXPECT_FALSE(model->cancelUpload(b));
    // When the held checks are answered, both uploads end without starting and nothing reaches the
    // platform.
    gate.open = true;
    ASSERT_TRUE(answered(outA));
    ASSERT_TRUE(answered(outB));
    EXPECT_FALSE(outA->res.started);
    EXPECT_FALSE(outB->res.started);
    EXPECT_TRUE(platform.requests().empty());
}

}
