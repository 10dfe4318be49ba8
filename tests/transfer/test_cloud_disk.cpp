// The cloud-disk jobs of the model against the stand-in's cloud disk: the
// paged listing, delete, install and push with their bodies and failures, and
// the pushed file states turned into per-file, per-device signals (with the
// install analytics and the previews over https).
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "AnalyticsRecords.h"
#include "BehaviorModel.h"
#include "CloudDiskService.h"
#include "CommonRequest.h"
#include "PushSrv.h"
#include "RemoteStorageModel.h"

using nlohmann::json;
using StandIn::CloudDiskService;

namespace {

// Every asynchronous expectation below waits at most this long through TestEnv::waitFor before
// failing.
constexpr int kWait = 15000;
// SetUp points the behavior outlet here, and the install-count test reads the posted records back
// from this path.
const char kBehaviorPath[] = "/logsink/behavior";
// Default MIME type of file(). The install-outcome test relies on it to tell an APK from a
// plain-text file.
const char kApkMime[] = "application/vnd.android.package-archive";

// calls counts callback invocations, so a test can check that a job answers exactly once, or
// never. result and res keep the values of the last call.
template <class Res>
struct Outcome {
    int calls = 0;
    ModelResult result;
    Res res;
};

// A callback that records into a shared outcome.
template <class Res>
std::pair<std::shared_ptr<Outcome<Res>>, ModelCallback<Res>> recorder()
{
    // The callback and the test share one outcome through the pointer. It stays valid even if the
    // callback is held past the test's own use, e.g. by a pending request of a destroyed model.
    auto out = std::make_shared<Outcome<Res>>();
    return { out, [out](ModelResult r, Res res) {
                // Each call adds to calls and overwrites result and res, so a second call shows up
                // in the count.
                ++out->calls;
                out->result = r;
                out->res = std::move(res);
            } };
}

// (device id, file name, success) as a result signal carries them.
using DeviceResult = std::tuple<std::string, std::string, bool>;

// A listing entry in the shape the disk returns, with a fixed size.
json file(const std::string& name, const std::string& mime = kApkMime)
{
    return { { "file_name", name }, { "mime_type", mime }, { "size", 2048 } };
}

// An entry as pushed status signals carry it. In the outcome tests, status 1 reports success and 2
// failure.
CommonDataType::UploadFileInfo pushedFile(const std::string& name, int status, const std::string& url = "")
{
    CommonDataType::UploadFileInfo info;
    info.file_name = name;
    info.mime_type = "image/png";
    info.download_url = url;
    info.status = status;
    return info;
}

// Flattens a listing to its names, so order and content can be compared in one EXPECT_EQ.
std::vector<std::string> namesOf(const std::vector<CommonDataType::UploadFileInfo>& files)
{
    std::vector<std::string> out;
    for (const auto& f : files)
        out.push_back(f.file_name);
    return out;
}

class CloudDiskTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // The cloud-disk handlers are installed on the server before the model talks to it.
        disk.install(server);
        // Analytics land on the stand-in, where the install count is read.
        for (bool production : { true, false }) {
            AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, production, server.baseUrl() + kBehaviorPath);
            AnalyticsSettings::setToken(AnalyticsSettings::Outlet::Behavior, production, std::string(128, 'B'));
            AnalyticsSettings::setSecret(production, "Rel3aseSecret16c");
        }
        model = getModel<RemoteStorageModel>();
        ASSERT_TRUE(model);
        // context receives every connection below. Destroying it disconnects all the lambdas,
        // which capture this and write to the fixture's vectors.
        context = std::make_unique<QObject>();
        // Results are stored as (device, file, success) tuples in emission order, and the tests
        // compare that order exactly.
        QObject::connect(model.get(), &RemoteStorageModel::sigFileInstallResult, context.get(),
                         [this](std::string d, std::string f, bool ok) { installs.emplace_back(d, f, ok); });
        QObject::connect(model.get(), &RemoteStorageModel::sigFilePushResult, context.get(),
                         [this](std::string d, std::string f, bool ok) { pushes.emplace_back(d, f, ok); });
        // Sync and result signals share one log of "sync X", "done X" and "failed X" entries, so
        // their interleaving is checked as one sequence.
        QObject::connect(model.get(), &RemoteStorageModel::sigFileUploadSync, context.get(),
                         [this](std::string f) { downloads.push_back("sync " + f); });
        QObject::connect(model.get(), &RemoteStorageModel::sigFileUploadResult, context.get(),
                         [this](CommonDataType::UploadFileInfo f, bool ok) {
                             downloads.push_back((ok ? "done " : "failed ") + f.file_name);
                         });
        QObject::connect(model.get(), &RemoteStorageModel::sigFileIconDownloaded, context.get(),
                         [this](std::string f, std::string bytes) { icons.emplace_back(f, bytes); });
    }

    void TearDown() override
    {
        // The connections are dropped first, so no signal during teardown reaches a lambda.
        // Analytics settings are reset so they do not carry into the next test.
        context.reset();
        AnalyticsSettings::reset();
        DeviceFixture::TearDown();
    }

    template <class Res>
    bool answered(const std::shared_ptr<Outcome<Res>>& out)
    {
        // Waits only until the callback has run at least once. Callers check calls themselves to
        // catch a second call.
        return TestEnv::waitFor([&] { return out->calls > 0; }, kWait);
    }

    // A fresh session whose push socket is open, so that the stand-in's
    // reports reach the model.
    void openPush()
    {
        // When a user is signed in, the session is replaced with a new sign-in before the push
        // channel is opened.
        if (!getModel<UserSessionModel>()->userInfo().user_id.empty()) {
            signOut();
            signIn(kOffset);
        }
        openPushChannel();
    }

    CloudDiskService disk;
    std::shared_ptr<RemoteStorageModel> model;
    std::unique_ptr<QObject> context;
    // These vectors are filled only by the signal lambdas. Loops that reuse them clear them
    // between rounds.
    std::vector<DeviceResult> installs;
    std::vector<DeviceResult> pushes;
    std::vector<std::string> downloads;
    std::vector<std::pair<std::string, std::string>> icons;
};

}

// ---- listing -------------------------------------------------------------------

TEST_F(CloudDiskTest, ListingFetchesEveryPageOfAHundredAndMergesThemInOrder)
{
    struct Case {
        int files;
        int requests;
    };
    // Pairs of file count and expected list_all_file requests at 100 per page. 0, 1 and 100 files
    // take one request, 101 takes two, and 250 takes three pages of 100, 100 and 50.
    for (const Case& c : std::vector<Case> { { 0, 1 }, { 1, 1 }, { 100, 1 }, { 101, 2 }, { 250, 3 } }) {
        SCOPED_TRACE(c.files);
        // The fixture is shared across cases, so recorded calls and files are reset each round.
        disk.clearCalls();
        disk.setFiles(CloudDiskService::numberedApks(c.files));
        // remain differs per case, which shows that res.remain comes from the server and not from
        // a default.
        disk.setRemain(5000 + c.files);
        auto [out, callback] = recorder<RemoteStorage::GetFileList::Res>();
        model->getFileList({}, callback);
        ASSERT_TRUE(answered(out));
        EXPECT_TRUE(out->result.success) << out->result.message;
        std::vector<std::string> expected;
        // The expected order is the disk's own, so pages must be concatenated without reordering.
        for (const json& f : disk.files())
            expected.push_back(f["file_name"]);
        EXPECT_EQ(namesOf(out->res.files), expected);
        EXPECT_EQ(out->res.remain, 5000 + c.files);

        const auto calls = disk.calls("list_all_file");
        ASSERT_EQ(static_cast<int>(calls.size()), c.requests);
        for (int page = 0; page < c.requests; ++page)
            EXPECT_EQ(calls[page].body, json({ { "action", "list_all_file" }, { "page", page }, { "page_size", 100 } }));
        // However many pages were fetched, the callback runs once.
        EXPECT_EQ(out->calls, 1);
    }
}

TEST_F(CloudDiskTest, TheFirstPagesTotalHoldsForTheWholeListing)
{
    // 150 files when the listing starts; the disk shrinks to 120 before page 1
    // is read, and page 1 still ends the listing.
    disk.setFiles(CloudDiskService::numberedApks(120));
    RemoteStorage::GetFileList::Param param;
    param.page = 1;
    // With total 150 and 100 per page, page 1 is the last page. The listing therefore stops after
    // the one request for page 1 and never re-reads page 0.
    param.total = 150;
    param.files = { pushedFile("kept-from-page-0.png", -1) };
    auto [out, callback] = recorder<RemoteStorage::GetFileList::Res>();
    model->getFileList(param, callback);
    ASSERT_TRUE(answered(out));
    // 21 entries: the one carried-over file plus the 20 files past the first hundred of the 120
    // now on the disk.
    ASSERT_EQ(out->res.files.size(), 21u);
    EXPECT_EQ(out->res.files.front().file_name, "kept-from-page-0.png");
    EXPECT_EQ(out->res.files.back().file_name, "app-120.apk");
    EXPECT_EQ(disk.calls("list_all_file").size(), 1u);
}

TEST_F(CloudDiskTest, AFailedPageEndsTheListingWithOneCallback)
{
    disk.setFiles(CloudDiskService::numberedApks(230));
    // 230 files would need three pages. Only two requests are counted below, so the failed page
    // stops the walk.
    disk.fail(500, 50010, "storage busy", "存储繁忙", "list_all_file", 1);
    auto [out, callback] = recorder<RemoteStorage::GetFileList::Res>();
    model->getFileList({}, callback);
    ASSERT_TRUE(answered(out));
    // Let any further page have been asked and answered before counting.
    auto [after, next] = recorder<RemoteStorage::DeleteFiles::Res>();
    // Deleting a name that does not exist serves only as a marker job. Its own result is never
    // checked.
    model->deleteFiles({ "nothing" }, next);
    ASSERT_TRUE(answered(after));
    EXPECT_EQ(out->calls, 1);
    EXPECT_FALSE(out->result.success);
    EXPECT_EQ(out->result.code, 50010);
    // The message is the Chinese text given to fail, not the English one.
    EXPECT_EQ(out->result.message, "存储繁忙");
    // Files from the page that succeeded are dropped and not returned with the error.
    EXPECT_TRUE(out->res.files.empty());
    EXPECT_EQ(disk.calls("list_all_file").size(), 2u);
}

// ---- delete, install, push -----------------------------------------------------

TEST_F(CloudDiskTest, JobsSendTheirNamesAndDevicesInOrderAndReportTheServersAnswer)
{
    const std::vector<std::string> names = { "b.apk", "a.apk", "照片 1.png" };
    const std::vector<std::string> devices = { "d7", "d2" };
    // The body lists each file as an object holding only file_name, in the given order, blanks and
    // non-ASCII names included.
    const json files = { { { "file_name", "b.apk" } }, { { "file_name", "a.apk" } }, { { "file_name", "照片 1.png" } } };
    struct Case {
        const char* action;
        std::function<void(ModelCallback<int>)> run;
        json body;
        std::vector<DeviceResult>* results; // where a refused job's failures land; null: none
    };
    // Each job's Res carries nothing: the cases adapt the callbacks.
    auto adapt = [](ModelCallback<int> cb) {
        // The generic lambda accepts any job's Res, so one Case type can drive all three jobs
        // through ModelCallback<int>.
        return [cb](ModelResult r, auto) { cb(r, 0); };
    };
    const std::vector<Case> cases = {
        { "delete", [&](ModelCallback<int> cb) { model->deleteFiles(names, adapt(cb)); },
          { { "action", "delete" }, { "files", files } }, nullptr },
        { "install", [&](ModelCallback<int> cb) { model->installAPKs({ names, devices }, adapt(cb)); },
          { { "action", "install" }, { "files", files }, { "device_ids", devices } }, &installs },
        { "push", [&](ModelCallback<int> cb) { model->pushFiles({ names, devices }, adapt(cb)); },
          { { "action", "push" }, { "files", files }, { "device_ids", devices } }, &pushes },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // Each job runs once accepted and once refused with HTTP 403 and code 40301.
        for (bool failing : { false, true }) {
            disk.clearCalls();
            if (failing)
                disk.fail(403, 40301, "no permission", "无权限", c.action);
            else
                disk.succeed();
            auto [out, callback] = recorder<int>();
            c.run(callback);
            ASSERT_TRUE(answered(out));
            EXPECT_EQ(out->calls, 1);
            EXPECT_EQ(out->result.success, !failing);
            if (failing) {
                EXPECT_EQ(out->result.code, 40301);
                EXPECT_EQ(out->result.message, "无权限");
            }
            // No outcome will be pushed for a refused job: every file failed
            // on every device, told before the callback.
            if (c.results) {
                std::vector<DeviceResult> expected;
                for (const auto& name : names) {
                    for (const auto& device : devices)
                        expected.emplace_back(device, name, false);
                }
                // No push channel is open here, so an accepted job produces no result signals. A
                // refused job produces names × devices failures in file-major order: b.apk on d7
                // then d2, then a.apk, and so on.
                EXPECT_EQ(*c.results, failing ? expected : std::vector<DeviceResult>());
                // Cleared so the next round's comparison starts from empty.
                c.results->clear();
            }
            const auto calls = disk.calls(c.action);
            ASSERT_EQ(calls.size(), 1u);
            // Exactly one request per job, carrying the full expected body.
            EXPECT_EQ(calls[0].body, c.body);
        }
    }
    // The disk is left answering normally for later tests.
    disk.succeed();
}

TEST_F(CloudDiskTest, DeletedFilesLeaveLaterListings)
{
    disk.setFiles({ file("keep.apk"), file("gone.apk"), file("also gone.mp4", "video/mp4") });
    auto [deleted, onDeleted] = recorder<RemoteStorage::DeleteFiles::Res>();
    model->deleteFiles({ "gone.apk", "also gone.mp4" }, onDeleted);
    ASSERT_TRUE(answered(deleted));
    ASSERT_TRUE(deleted->result.success);
    auto [listed, onListed] = recorder<RemoteStorage::GetFileList::Res>();
    model->getFileList({}, onListed);
    ASSERT_TRUE(answered(listed));
    EXPECT_EQ(namesOf(listed->res.files), std::vector<std::string>({ "keep.apk" }));
}

TEST_F(CloudDiskTest, NoCallbackOnceTheModelIsGone)
{
    // This model is owned only by the test. Resetting it drops the last reference while the
    // install request is in flight.
    auto own = std::make_shared<RemoteStorageModel>();
    auto [out, callback] = recorder<RemoteStorage::InstallAPKs::Res>();
    own->installAPKs({ { "a.apk" }, { "d1" } }, callback);
    own.reset();
    // The server still receives the install, so the request outlives the model.
    ASSERT_TRUE(TestEnv::waitFor([&] { return disk.calls("install").size() == 1; }, kWait));
    // A later job's answer comes after the first one's.
    auto [later, next] = recorder<RemoteStorage::DeleteFiles::Res>();
    model->deleteFiles({ "x" }, next);
    ASSERT_TRUE(answered(later));
    // By the time the later job has answered, the destroyed model's answer has been discarded, not
    // delivered.
    EXPECT_EQ(out->calls, 0);
}

// ---- pushed outcomes -------------------------------------------------------------

TEST_F(CloudDiskTest, InstallAndPushOutcomesArriveForEveryDeviceWithFailuresMarked)
{
    openPush();
    disk.setFiles({ file("game.apk"), file("notes.txt", "text/plain") });
    // Every file on device d2 reports failure.
    disk.setFailingDevice("d2");
    struct Case {
        const char* action;
        std::vector<DeviceResult>* results;
        // Results arrive device-major: both files on d1, then on d2, then on d3. This differs from
        // the file-major order of a refused job.
        std::vector<DeviceResult> expected;
    };
    // An install of a file that is no APK fails; a push of it works.
    const std::vector<Case> cases = {
        { "install", &installs,
          { { "d1", "game.apk", true }, { "d1", "notes.txt", false }, { "d2", "game.apk", false },
            { "d2", "notes.txt", false }, { "d3", "game.apk", true }, { "d3", "notes.txt", false } } },
        { "push", &pushes,
          { { "d1", "game.apk", true }, { "d1", "notes.txt", true }, { "d2", "game.apk", false },
            { "d2", "notes.txt", false }, { "d3", "game.apk", true }, { "d3", "notes.txt", true } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        auto [out, callback] = recorder<int>();
        // The init-capture copies callback, since a structured binding cannot be captured directly
        // in C++17.
        auto cb = [callback = callback](ModelResult r, auto) { callback(r, 0); };
        const RemoteStorage::InstallAPKs::Param param { { "game.apk", "notes.txt" }, { "d1", "d2", "d3" } };
        if (std::string(c.action) == "install")
            model->installAPKs(param, cb);
        else
            model->pushFiles({ param.fileNames, param.deviceIds }, cb);
        ASSERT_TRUE(answered(out));
        EXPECT_TRUE(out->result.success);
        // Waits for at least the expected number of results, then requires the exact sequence.
        ASSERT_TRUE(TestEnv::waitFor([&] { return c.results->size() >= c.expected.size(); }, kWait));
        EXPECT_EQ(*c.results, c.expected);
    }
}

TEST_F(CloudDiskTest, OneStatusPerFileAppliesToEveryListedDevice)
{
    openPush();
    // Only statuses 1 and 2 produce signals. 0 and 7 yield none, so the four files on three
    // devices give six results.
    const json files = json::array({ { { "file_name", "one.apk" }, { "status", 1 } },
                                     { { "file_name", "two.apk" }, { "status", 2 } },
                                     { { "file_name", "running.apk" }, { "status", 0 } },
                                     { { "file_name", "odd.apk" }, { "status", 7 } } });
    const json devices = { "d1", "d2", "d3" };
    ASSERT_EQ(server.push("file_install_status", { { "files", files }, { "device_ids", devices } }), 1);
    ASSERT_EQ(server.push("file_push_status", { { "files", files }, { "device_ids", devices } }), 1);
    // For each reported file, every device is listed in device_ids order.
    const std::vector<DeviceResult> expected = { { "d1", "one.apk", true },  { "d2", "one.apk", true },
                                                 { "d3", "one.apk", true },  { "d1", "two.apk", false },
                                                 { "d2", "two.apk", false }, { "d3", "two.apk", false } };
    ASSERT_TRUE(TestEnv::waitFor([&] { return pushes.size() >= expected.size(); }, kWait));
    EXPECT_EQ(installs, expected);
    EXPECT_EQ(pushes, expected);
}

TEST_F(CloudDiskTest, AnInstalledFileIsCountedWithItsDevicesRegionAndContainer)
{
    // One owned device d1 is loaded, so deviceById can supply its region and container.
    StandIn::DeviceRow row { "d1", "Phone 1" };
    world.setOwn({ row });
    reload();
    const CommonDataType::Device known = devices->deviceById("d1");
    ASSERT_FALSE(known.container.empty());

    PushDataType::FileInstallStatus status;
    status.files = { pushedFile("game.apk", 1), pushedFile("bad.apk", 2) };
    status.device_ids = { "d1", "not-held" };
    // The signal is emitted directly, without a socket. The install results are recorded before
    // the emit returns, hence the check with no wait: 2 files × 2 devices make 4.
    Q_EMIT ZorApplication::instance()->pushService()->sigPushFileInstallStatus(status);
    EXPECT_EQ(installs.size(), 4u);

    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return StandIn::analyticsRecords(server, kBehaviorPath, "installation_document_number").size() >= 2; },
        kWait));
    // The records are posted one by one and may arrive in either order.
    std::multiset<std::string> got;
    for (const json& r : StandIn::analyticsRecords(server, kBehaviorPath, "installation_document_number")) {
        const json& extra = r["extra_data"];
        // A missing key reads as null and cannot match "", so every field must be present.
        got.insert(json({ { "region", extra.value("region", json()) },
                          { "container_id", extra.value("container_id", json()) },
                          { "filename", extra.value("filename", json()) } })
                       .dump());
    }
    const std::multiset<std::string> expected = {
        json({ { "region", known.region }, { "container_id", known.container }, { "filename", "game.apk" } }).dump(),
        json({ { "region", "" }, { "container_id", "" }, { "filename", "game.apk" } }).dump(),
    };
    EXPECT_EQ(got, expected) << "only successes are counted";
}

TEST_F(CloudDiskTest, DownloadStatesBecomeSyncAndResultsWithPreviewsOverHttps)
{
    openPush();
    disk.setPreview("shown.png", "PNG-BYTES");
    const std::string previewUrl = server.baseUrl() + CloudDiskService::kPreviewPath + "shown.png";
    const json files = json::array({
        { { "file_name", "syncing.png" }, { "status", 0 }, { "mime_type", "image/png" } },
        { { "file_name", "shown.png" }, { "status", 1 }, { "mime_type", "image/png" }, { "download_url", previewUrl } },
        { { "file_name", "broken.png" }, { "status", 2 }, { "mime_type", "image/png" } },
        { { "file_name", "plain.png" }, { "status", 1 }, { "mime_type", "image/png" },
          { "download_url", "http" + previewUrl.substr(5) } },
        { { "file_name", "odd.png" }, { "status", 9 } },
    });
    ASSERT_EQ(server.push("file_download_status", { { "files", files } }), 1);
    // Four signals are expected. syncing gives sync, shown and plain give done, and broken gives
    // failed. odd, with status 9, gives none.
    ASSERT_TRUE(TestEnv::waitFor([&] { return downloads.size() >= 4 && !icons.empty(); }, kWait));
    EXPECT_EQ(downloads,
              std::vector<std::string>({ "sync syncing.png", "done shown.png", "failed broken.png", "done plain.png" }));
    ASSERT_EQ(icons.size(), 1u) << "no preview over plain http";
    EXPECT_EQ(icons[0], std::make_pair(std::string("shown.png"), std::string("PNG-BYTES")));
    const auto previews = server.requestsTo(std::string(CloudDiskService::kPreviewPath) + "shown.png");
    ASSERT_EQ(previews.size(), 1u);
    // The one preview is requested with a 128 by 128 image view query.
    EXPECT_EQ(previews[0].query, "fop=imageView/2/w/128/h/128");
}

TEST_F(CloudDiskTest, ATakenOverFileIsReportedAndListed)
{
    openPush();
    // The disk refuses this one file.
    disk.setFailingFile("refused.apk");
    CommonDataType::UploadFileInfo good;
    good.file_name = "taken.apk";
    good.mime_type = kApkMime;
    CommonDataType::UploadFileInfo bad = good;
    bad.file_name = "refused.apk";
    for (const auto& f : { good, bad }) {
        // Both requests are accepted, even the one for the refused file. Its failure arrives later
        // as a pushed state.
        auto resp = call<ShareStorageDownloadResp>([&](auto cb) { CommonRequest().shareStorageDownload(f, cb); });
        ASSERT_TRUE(resp.ok);
    }
    ASSERT_TRUE(TestEnv::waitFor([&] { return downloads.size() >= 4; }, kWait));
    // Each file reports sync and then its result, in request order.
    EXPECT_EQ(downloads, std::vector<std::string>({ "sync taken.apk", "done taken.apk", "sync refused.apk",
                                                    "failed refused.apk" }));
    auto [listed, onListed] = recorder<RemoteStorage::GetFileList::Res>();
    model->getFileList({}, onListed);
    ASSERT_TRUE(answered(listed));
    // Only the file that was taken over appears in later listings.
    EXPECT_EQ(namesOf(listed->res.files), std::vector<std::string>({ "taken.apk" }));
}

TEST_F(CloudDiskTest, PushedOutcomesAreStillHandledAfterLogout)
{
    signOut();
    PushDataType::FilePushStatus status;
    status.files = { pushedFile("late.txt", 1) };
    status.device_ids = { "d4" };
    // The direct emit after sign-out still yields the push result before it returns.
    Q_EMIT ZorApplication::instance()->pushService()->sigPushFilePushStatus(status);
    EXPECT_EQ(pushes, std::vector<DeviceResult>({ { "d4", "late.txt", true } }));
}
