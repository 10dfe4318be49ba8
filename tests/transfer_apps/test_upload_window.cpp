// The upload window (view type 11) opened through the view manager against
// the stand-in's cloud disk and file platform: the listing and capacity, the
// modes and their buttons, uploads from the pick to the finished tile with
// their refusals, overwrite question, failure, reupload and cancel, install,
// push and delete of the chosen files, and closing over running uploads.
#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "../view/ViewTestSupport.h"
#include "CloudDiskService.h"
#include "FilePlatform.h"
#include "FileProgressWindow.h"
#include "FpTransfer.h"
#include "HoveredButton.h"
#include "LogCapture.h"
#include "RemoteStorageModel.h"
#include "TestEnv.h"
#include "ToastWindow.h"
#include "UploadWindow.h"
#include "ViewFactory.h"
#include "ViewTypes.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;
using StandIn::CloudDiskService;

namespace {

// Upper bound, in milliseconds, for every wait on the window, the disk or the file platform.
constexpr int kWait = 20000;
const char kApkMime[] = "application/vnd.android.package-archive";
// The request paths below are used to register the server's replies and to count the requests it
// received.
const char kCheckPath[] = "/api/v2/doruvidivaz/share_file";
const char kTokenPath[] = "/api/v2/upload-tokens";
const char kSettingsPath[] = "/api/v1/group-customize-settings";
// The settings reply carries this text, and the window is expected to show it unchanged in its tip
// label.
const char kServerTip[] = "上传的文件可在任意设备的 /sdcard/Shared 查看";

QString tr(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

// Texts of the window itself are looked up under the UploadWindow context, toasts under
// UploadViewModel.
QString winText(const char* text)
{
    return tr("UploadWindow", text);
}

QString vmText(const char* text)
{
    return tr("UploadViewModel", text);
}

// One record in the form the disk listing returns. status 1 is the default. SetUp lists a status 0
// file that the window is expected to leave out.
json diskFile(const std::string& name, const std::string& mime, int status = 1)
{
    return { { "file_name", name }, { "mime_type", mime }, { "size", 4096 }, { "status", status } };
}

// Pointer form of the tile-order helper, used with the window's list.
std::vector<std::string> tileNames(const FileList* list)
{
    std::vector<std::string> out;
    for (FileItem* item : list->items())
        out.push_back(item->name());
    return out;
}

// Holds the hash check's answer until the test opens it, so that an upload
// can be caught before its transfer.
struct Gate {
    // Starts open so uploads run straight through. Tests close it to hold an upload before its
    // transfer.
    std::atomic<bool> open { true };
    void wait() const
    {
        // The spin gives up after 15 s, so a gate left closed delays the reply but cannot hang the
        // server thread forever.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!open && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
};

class UploadWindowTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Routes the disk's endpoints on the shared server before the gated check route is
        // registered over them.
        disk.install(server);
        ASSERT_TRUE(platform.start());
        model = getModel<RemoteStorageModel>();
        ASSERT_TRUE(model);
        // Points the model's uploads at the local file platform. TearDown restores the default
        // host.
        model->setUploadHost(platform.hostPort());
        // The check answer waits on the gate, so while it is closed an upload stays in its Reading
        // phase.
        server.on("POST", kCheckPath, [this](const StandIn::Request&) {
            gate->wait();
            return StandIn::Reply::json({ { "code", 1 } });
        });
        server.reply("POST", kTokenPath, StandIn::Reply::json({ { "token", "fp-token" } }));
        // Supplies the uploading_pop text that the window shows as its tip in List mode.
        server.reply("POST", kSettingsPath,
                     StandIn::Reply::json({ { "uploading_pop", { { "text", kServerTip } } } }));
        // A long close interval keeps toasts alive long enough for newToasts to read them.
        ToastWindow::setCloseInterval(60000);
        // The concrete manager type is needed for registerFactory and findView.
        manager = std::dynamic_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        ASSERT_TRUE(manager);
        // The progress windows are stood in by plain windows that keep what
        // they were opened with.
        for (int type : { int(ViewType::InstallProgress), int(ViewType::PushFilesProgress) }) {
            // Records the type and parameters of each progress window opened. With realProgress
            // set it builds the product window, otherwise a bare ZorBaseWindow.
            manager->registerFactory(type, [this, type](const OpenParams& p) -> ZorBaseWindow* {
                progressOpened.push_back({ type, p });
                return realProgress ? createViewWindow(type, p) : new ZorBaseWindow(p);
            });
        }
        // Four records, one of them still syncing with status 0, so three finished tiles are
        // expected.
        disk.setFiles({ diskFile("game.apk", kApkMime), diskFile("notes.txt", "text/plain"),
                        diskFile("syncing.png", "image/png", 0), diskFile("photo.png", "image/png") });
        // Remaining capacity is in KiB: 5242880 KiB is 5 GiB, shown as "5.00".
        disk.setRemain(5242880);
        // The counter gives each test its own directory (upwin-1, upwin-2, and so on), so files
        // made by earlier tests never collide.
        static int counter = 0;
        dir = TestEnv::root() + QStringLiteral("/upwin-%1").arg(++counter);
        ASSERT_TRUE(QDir().mkpath(dir));
    }

    void TearDown() override
    {
        // Opening the gate first lets any blocked check reply return, so uploads can end or be
        // cancelled below.
        gate->open = true;
        // Restores the product factories replaced in SetUp, so later tests open real progress
        // windows.
        for (int type : { int(ViewType::InstallProgress), int(ViewType::PushFilesProgress) })
            manager->registerFactory(type, [type](const OpenParams& p) { return createViewWindow(type, p); });
        manager->closeAllViews();
        closeDialogsAndToasts();
        ViewTest::flushDeletes();
        // Windows and dialogs are closed before uploads are cancelled. The thread pool is then
        // drained and queued signals are delivered before the host is reset and the platform
        // stops.
        model->cancelAllUploads();
        QThreadPool::globalInstance()->waitForDone(30000);
        QCoreApplication::processEvents();
        model->setUploadHost(RemoteStorageModel::kDefaultUploadHost);
        platform.stop();
        // Only tests that called openPush leave a session with an open push socket, and only those
        // are signed out.
        if (getModel<UserSessionModel>()->isLoggedIn() && server.openSockets(StandIn::SocketKind::Push) > 0)
            signOut();
        DeviceFixture::TearDown();
    }

    static void closeDialogsAndToasts()
    {
        // Rejects the visible dialog until none remains, since rejecting one may reveal another.
        while (ConfirmDialog* d = ViewTest::visibleConfirmDialog())
            d->reject();
        for (QWidget* w : QApplication::allWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
    }

    // Opens view type 11 as the device page does and waits for the listing.
    UploadWindow* open(const OpenParams& params = { { "devices", R"(["d1","d2"])" } })
    {
        manager->Route(ViewType::Upload, params, nullptr, false);
        window = qobject_cast<UploadWindow*>(manager->findView(ViewType::Upload));
        EXPECT_TRUE(window) << "no window of view type 11";
        if (window) {
            // The wait ends at the first tile, so it relies on the listing holding at least one
            // finished file.
            EXPECT_TRUE(TestEnv::waitFor([&] { return !window->fileList()->items().empty(); }, kWait))
                << "the listing did not arrive";
        }
        return window;
    }

    // A session with its push socket, so that the disk's reports arrive.
    void openPush()
    {
        signOut();
        signIn(kOffset);
        openPushChannel();
    }

    // The file is filled with 'x' bytes. The hash test relies on that content for its MD5.
    QString makeFile(const QString& name, qint64 size)
    {
        const QString path = dir + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(static_cast<int>(size), 'x'));
        return path;
    }

    // A name can have both a finished and an uploading tile, so the state picks which one. Returns
    // null when neither matches.
    FileItem* tile(const std::string& name, int state) const
    {
        for (FileItem* item : window->fileList()->items()) {
            if (item->name() == name && item->state() == state)
                return item;
        }
        return nullptr;
    }

    // The texts of toasts that appeared since the last call.
    std::vector<QString> newToasts()
    {
        std::vector<QString> out;
        // Processing events first lets toasts created by queued calls exist before the widgets are
        // scanned.
        QCoreApplication::processEvents();
        for (QWidget* w : QApplication::allWidgets()) {
            auto* toast = qobject_cast<ToastWindow*>(w);
            // Toasts already returned are skipped by pointer, so each toast is reported once.
            if (!toast || seenToasts.count(toast))
                continue;
            seenToasts.insert(toast);
            if (auto* label = toast->findChild<QLabel*>("lbl"))
                out.push_back(label->text());
        }
        return out;
    }

    bool toastShown(const QString& text)
    {
        // Polls newToasts until the text appears. Toasts read while polling are consumed and will
        // not be returned again.
        return TestEnv::waitFor(
            [&] {
                for (const QString& t : newToasts()) {
                    if (t == text)
                        return true;
                }
                return false;
            },
            kWait);
    }

    ConfirmDialog* confirmDialog()
    {
        ConfirmDialog* dialog = nullptr;
        TestEnv::waitFor([&] { return (dialog = ViewTest::visibleConfirmDialog()) != nullptr; }, kWait);
        return dialog;
    }

    void savePicture(const QString& name)
    {
        const QString folder = TestEnv::root() + "/screenshots";
        QDir().mkpath(folder);
        // Saves a picture of the window into the screenshots folder under the test root for visual
        // inspection.
        window->grab().save(folder + "/" + name + ".png");
    }

    CloudDiskService disk;
    StandIn::FilePlatform platform;
    std::shared_ptr<RemoteStorageModel> model;
    std::shared_ptr<ZorViewManagerImpl> manager;
    // Shared, and read through this by the check handler on each request, so tests can close or
    // open it at any time.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    QPointer<UploadWindow> window;
    std::vector<std::pair<int, OpenParams>> progressOpened;
    bool realProgress = false; // the product's progress windows instead of plain ones
    std::set<QObject*> seenToasts;
    QString dir;
};

}

// ---- opening -------------------------------------------------------------------

TEST_F(UploadWindowTest, OpensWithTheFinishedFilesOfTheDiskTheCapacityAndTheServersTip)
{
    // The photo has a preview on the disk: its tile shows it.
    json photo = diskFile("photo.png", "image/png");
    // The preview URL points back at the same server, where setPreview serves the picture's bytes.
    photo["download_url"] = server.baseUrl() + CloudDiskService::kPreviewPath + "photo.png";
    disk.setFiles({ diskFile("game.apk", kApkMime), diskFile("notes.txt", "text/plain"),
                    diskFile("syncing.png", "image/png", 0), photo });
    // A 40x20 preview is expected as 68x34 on the tile, scaled by 1.7 keeping its aspect.
    const QByteArray png = TestEnv::encodedImage(QSize(40, 20), Qt::darkCyan);
    disk.setPreview("photo.png", png.toStdString());

    ASSERT_TRUE(open());
    window->show();
    EXPECT_EQ(window->size(), QSize(684, 456));
    EXPECT_EQ(tileNames(window->fileList()), (std::vector<std::string> { "game.apk", "notes.txt", "photo.png" }))
        << "a file still syncing is not listed";
    // The view model keeps all four records, including the syncing one the list does not show.
    EXPECT_EQ(window->viewModel()->files().size(), 4u);
    EXPECT_EQ(window->viewModel()->devices(), (std::vector<std::string> { "d1", "d2" }));
    EXPECT_EQ(window->capacityLabel()->text(), winText("Remaining capacity: %1G").arg("5.00"));
    EXPECT_TRUE(TestEnv::waitFor([&] { return window->tipLabel()->text() == QString::fromUtf8(kServerTip); }, kWait));
    EXPECT_EQ(window->mode(), UploadWindow::List);
    // Opening lists the disk exactly once.
    EXPECT_EQ(disk.calls("list_all_file").size(), 1u);
    FileItem* photoTile = tile("photo.png", FileItemInfo::Finished);
    ASSERT_TRUE(photoTile);
    EXPECT_TRUE(TestEnv::waitFor(
        [&] { return photoTile->iconLabel()->pixmap(Qt::ReturnByValue).size() == QSize(68, 34); }, kWait))
        << "the preview did not reach the tile";
    savePicture("upload_window_list");
}

TEST_F(UploadWindowTest, DevicesThatDoNotReadAsAListLeaveItEmpty)
{
    struct Case {
        const char* name;
        OpenParams params;
        bool logged;
    };
    // Missing or empty device lists stay quiet. Text that is not JSON, or a JSON array of numbers,
    // is logged under "error|init|". Every case leaves the device list empty.
    const std::vector<Case> cases {
        { "missing", {}, false },
        { "not JSON", { { "devices", "d1,d2" } }, true },
        { "not texts", { { "devices", "[1,2]" } }, true },
        { "empty list", { { "devices", "[]" } }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ASSERT_TRUE(open(c.params));
        EXPECT_TRUE(window->viewModel()->devices().empty());
        EXPECT_EQ(log.contains("error|init|"), c.logged) << log.text();
        // Each case closes the window so the next open builds a new one.
        manager->closeAllViews();
        ViewTest::flushDeletes();
    }
}

TEST_F(UploadWindowTest, CapacityIsShownInHundredthsOfAGibCutDown)
{
    ASSERT_TRUE(open());
    struct Case {
        int64_t kib;
        const char* shown;
    };
    // KiB to GiB is cut down to hundredths, not rounded: 1048575 KiB is 0.999999 GiB and shows
    // 0.99. 0.01 GiB is 10485.76 KiB, so adding 10486 gives 1.01 and adding 10485 gives 1.00. 3000
    // GiB shows "3000.00" with no separator.
    for (const Case& c : std::vector<Case> {
             { 5242880, "5.00" }, { 1048575, "0.99" }, { 0, "0.00" }, { 1048576 + 10486, "1.01" },
             { 1048576 + 10485, "1.00" }, { 3000LL * 1048576, "3000.00" } }) {
        window->setRemainingCapacity(c.kib);
        EXPECT_EQ(window->capacityLabel()->text(), winText("Remaining capacity: %1G").arg(c.shown)) << c.kib;
    }
}

// ---- modes -----------------------------------------------------------------------

TEST_F(UploadWindowTest, ButtonsSwitchModesWithTheirTextsAndTips)
{
    ASSERT_TRUE(open());
    // Waits for the server tip first, so the List rows below compare against it and not a text
    // still being loaded.
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->tipLabel()->text() == QString::fromUtf8(kServerTip); }, kWait));
    // Each step clicks the button named by a member-function pointer and then checks the mode,
    // both button texts, the push button's visibility and the tip.
    struct Step {
        QPushButton* (UploadWindow::*button)() const;
        int mode;
        const char* left;
        const char* right;
        bool pushShown;
        const char* tip; // null: the server's tip
    };
    // From List the right button enters Install, the left enters Delete and the push button enters
    // Push. The left button, then labelled Back, always returns to List.
    const std::vector<Step> steps {
        { &UploadWindow::rightButton, UploadWindow::Install, "Back", "Install", false,
          "Click [Install] to install the app to the selected device" },
        { &UploadWindow::leftButton, UploadWindow::List, "Delete Files", "Install APK", true, nullptr },
        { &UploadWindow::leftButton, UploadWindow::Delete, "Back", "Delete", false,
          "The files in the cloud disk can be deleted, and the files in the device will also be cleaned up after "
          "deletion" },
        { &UploadWindow::leftButton, UploadWindow::List, "Delete Files", "Install APK", true, nullptr },
        { &UploadWindow::pushButton, UploadWindow::Push, "Back", "Push", false,
          "Click [Push] to transfer the file to the specified cloud machine's download directory" },
        { &UploadWindow::leftButton, UploadWindow::List, "Delete Files", "Install APK", true, nullptr },
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(i);
        QTest::mouseClick((window->*s.button)(), Qt::LeftButton);
        EXPECT_EQ(window->mode(), s.mode);
        EXPECT_EQ(window->fileList()->mode(), s.mode);
        EXPECT_EQ(window->leftButton()->text(), winText(s.left));
        EXPECT_EQ(window->rightButton()->text(), winText(s.right));
        EXPECT_EQ(!window->pushButton()->isHidden(), s.pushShown);
        EXPECT_EQ(window->tipLabel()->text(), s.tip ? winText(s.tip) : QString::fromUtf8(kServerTip));
    }
}

// ---- install, push, delete -------------------------------------------------------

TEST_F(UploadWindowTest, InstallAndPushOpenTheirProgressWindowAndSendOneRequest)
{
    struct Case {
        const char* name;
        const char* devices;
        QPushButton* (UploadWindow::*enter)() const;
        std::vector<std::string> chosen; // tiles checked, in this order
        int viewType;
        const char* param;
        const char* action;
        bool fail;
        const char* failure;
    };
    const std::vector<Case> cases {
        { "install", R"(["d1","d2"])", &UploadWindow::rightButton, { "game.apk" }, ViewType::InstallProgress,
          R"({"apks":["game.apk"],"devices":["d1","d2"]})", "install", false, nullptr },
        { "install without devices", "[]", &UploadWindow::rightButton, { "game.apk" }, ViewType::InstallProgress,
          R"({"apks":["game.apk"],"devices":[]})", "install", false, nullptr },
        { "push", R"(["设备1"])", &UploadWindow::pushButton, { "photo.png", "notes.txt" },
          ViewType::PushFilesProgress, R"({"devices":["设备1"],"files":["notes.txt","photo.png"]})", "push", false,
          nullptr },
        { "install refused", R"(["d1"])", &UploadWindow::rightButton, { "game.apk" }, ViewType::InstallProgress,
          R"({"apks":["game.apk"],"devices":["d1"]})", "install", true, "Install APKs failed!" },
        { "push refused", R"(["d1"])", &UploadWindow::pushButton, { "notes.txt" }, ViewType::PushFilesProgress,
          R"({"devices":["d1"],"files":["notes.txt"]})", "push", true, "Push Files failed!" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disk.clearCalls();
        progressOpened.clear();
        // Failing cases make the disk refuse that action with an HTTP 500. The progress window is
        // still expected to open.
        if (c.fail)
            disk.fail(500, 50010, "busy", "繁忙", c.action);
        else
            disk.succeed();
        ASSERT_TRUE(open({ { "devices", c.devices } }));
        QTest::mouseClick((window->*c.enter)(), Qt::LeftButton);
        // The boxes are ticked in the given order, but the push parameter lists notes.txt before
        // photo.png, the tile order.
        for (const std::string& name : c.chosen)
            tile(name, FileItemInfo::Finished)->setChecked(true);
        // Drains toasts from opening, so the failure toast is the one found later.
        newToasts();
        QTest::mouseClick(window->rightButton(), Qt::LeftButton);

        ASSERT_EQ(progressOpened.size(), 1u);
        EXPECT_EQ(progressOpened[0].first, c.viewType);
        // Opening parameters are a single "param" entry holding JSON text of the chosen files and
        // the devices.
        EXPECT_EQ(progressOpened[0].second, (OpenParams { { "param", c.param } }));
        QWidget* progress = manager->findView(c.viewType);
        ASSERT_TRUE(progress);
        // The progress window is a child of the upload window and is window-modal.
        EXPECT_EQ(progress->parentWidget(), window.data());
        EXPECT_EQ(progress->windowModality(), Qt::WindowModal);

        ASSERT_TRUE(TestEnv::waitFor([&] { return disk.calls(c.action).size() == 1; }, kWait));
        const json body = disk.calls(c.action)[0].body;
        const json param = json::parse(c.param);
        // The request body carries the same devices as device_ids, and each chosen file as an
        // object with only file_name.
        EXPECT_EQ(body["device_ids"], param["devices"]);
        json files = json::array();
        for (const auto& n : param[c.viewType == ViewType::InstallProgress ? "apks" : "files"])
            files.push_back({ { "file_name", n } });
        EXPECT_EQ(body["files"], files);
        if (c.failure) {
            EXPECT_TRUE(toastShown(vmText(c.failure)));
        }
        EXPECT_EQ(window->mode(), c.enter == &UploadWindow::pushButton ? UploadWindow::Push : UploadWindow::Install)
            << "the window stays in its mode";
        manager->closeAllViews();
        ViewTest::flushDeletes();
    }
}

TEST_F(UploadWindowTest, DeletingAsksFirstThenReloadsTheList)
{
    ASSERT_TRUE(open());
    // Delete mode, then two of the three finished files are ticked.
    QTest::mouseClick(window->leftButton(), Qt::LeftButton);
    tile("notes.txt", FileItemInfo::Finished)->setChecked(true);
    tile("photo.png", FileItemInfo::Finished)->setChecked(true);

    // Cancelling the question deletes nothing.
    QTest::mouseClick(window->rightButton(), Qt::LeftButton);
    ConfirmDialog* question = confirmDialog();
    ASSERT_TRUE(question);
    question->reject();
    ViewTest::flushDeletes();
    EXPECT_TRUE(disk.calls("delete").empty());

    QTest::mouseClick(window->rightButton(), Qt::LeftButton);
    question = confirmDialog();
    ASSERT_TRUE(question);
    // Accepting sends one delete with both names in tile order, then a second listing that leaves
    // only game.apk and returns the window to List.
    question->accept();
    ASSERT_TRUE(TestEnv::waitFor([&] { return disk.calls("list_all_file").size() == 2; }, kWait));
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->mode() == UploadWindow::List; }, kWait));
    EXPECT_EQ(disk.calls("delete")[0].body["files"],
              json({ { { "file_name", "notes.txt" } }, { { "file_name", "photo.png" } } }));
    EXPECT_EQ(tileNames(window->fileList()), (std::vector<std::string> { "game.apk" }));

    // A refused delete keeps the list and says so.
    disk.fail(500, 50010, "busy", "繁忙", "delete");
    QTest::mouseClick(window->leftButton(), Qt::LeftButton);
    tile("game.apk", FileItemInfo::Finished)->setChecked(true);
    // Drains earlier toasts, so toastShown finds the refusal.
    newToasts();
    QTest::mouseClick(window->rightButton(), Qt::LeftButton);
    confirmDialog()->accept();
    EXPECT_TRUE(toastShown(vmText("Delete Files failed!")));
    // No second reload happens after a refused delete, and the window stays in Delete mode with
    // its choice.
    EXPECT_EQ(disk.calls("list_all_file").size(), 2u);
    EXPECT_EQ(window->mode(), UploadWindow::Delete);
}

TEST_F(UploadWindowTest, InstallFillsTheProgressWindowAsTheDevicesReport)
{
    // Uses the product's FileProgressWindow, whose rows follow the devices' reports.
    realProgress = true;
    openPush(); // before the devices: signing in anew forgets them
    world.setOwn({ { "d1", "Alpha" }, { "d2", "Beta" } });
    ASSERT_TRUE(reload().result.success);
    // d2 is made to fail, so its row must end in a different status from d1's.
    disk.setFailingDevice("d2");
    ASSERT_TRUE(open());
    QTest::mouseClick(window->rightButton(), Qt::LeftButton);
    tile("game.apk", FileItemInfo::Finished)->setChecked(true);
    QTest::mouseClick(window->rightButton(), Qt::LeftButton);

    auto* progress = qobject_cast<FileProgressWindow*>(manager->findView(ViewType::InstallProgress));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->parentWidget(), window.data());
    // -2 marks a missing row, so a window lacking the device's row never matches the awaited
    // statuses.
    const auto statusOf = [&](const QString& device) {
        for (FileProgressItem* item : progress->items()) {
            if (item->deviceId() == device && item->fileName() == "game.apk")
                return item->status();
        }
        return -2;
    };
    EXPECT_TRUE(TestEnv::waitFor([&] { return statusOf("d1") == 1 && statusOf("d2") == 2; }, kWait))
        << statusOf("d1") << " " << statusOf("d2");
}

// ---- uploads -------------------------------------------------------------------------


TEST_F(UploadWindowTest, AnUploadGoesThroughItsPhasesToAFinishedTileThatInstallChecks)
{
    openPush();
    // The disk holds back its reports, so the test pushes them itself one phase at a time.
    disk.setReportAtOnce(false);
    // The closed gate keeps the new tile in Reading long enough to be checked.
    gate->open = false;
    ASSERT_TRUE(open());
    const QString path = makeFile("new app.apk", 300 * 1024);
    const std::string name = "new app.apk";
    // What reaches the GUI thread: one signal per new percent, not one per read.
    std::vector<int> percents;
    // The connection is tied to this local object, so it is dropped when the test ends and the
    // lambda never outlives percents.
    QObject counter;
    QObject::connect(model.get(), &RemoteStorageModel::sigFileUploadFpProgress, &counter,
                     [&](std::string, int p) { percents.push_back(p); });
    window->addFile(path);

    FileItem* item = tile(name, FileItemInfo::Uploading);
    ASSERT_TRUE(item) << "the pick shows an uploading tile at once";
    // The new uploading tile is appended after the listed tiles and counted as uploading.
    EXPECT_EQ(window->fileList()->items().back(), item);
    EXPECT_EQ(item->statusButton()->text(), tr("FileItem", "Reading"));
    EXPECT_EQ(window->fileList()->uploadingCount(), 1);

    gate->open = true;
    ASSERT_TRUE(TestEnv::waitFor([&] { return disk.calls("download").size() == 1; }, kWait));
    // The whole file went; the tile shows at most 99 until the disk has it.
    ASSERT_TRUE(TestEnv::waitFor([&] { return item->progress() == 99; }, kWait));
    EXPECT_EQ(item->phase(), FileItem::Transferring);
    EXPECT_EQ(item->statusButton()->text(), tr("FileItem", "Uploading\n%1%").arg(99));
    // The file platform got one POST carrying all 300 KiB, 307200 bytes.
    ASSERT_EQ(platform.requests("POST").size(), 1u);
    EXPECT_EQ(platform.requests("POST")[0].bodyBytes, 300 * 1024);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !percents.empty() && percents.back() == 100; }, kWait));
    // With greater_equal, adjacent_find stops at the first pair where a value is not below the
    // next, so finding none means the percents rise strictly.
    EXPECT_TRUE(std::adjacent_find(percents.begin(), percents.end(), std::greater_equal<int>()) == percents.end())
        << "percents repeat or go back";

    // The download call recorded two events. Pushing the first moves the tile to Syncing and
    // pushing the second finishes it.
    const auto events = disk.calls("download")[0].events;
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(server.push(events[0].op, events[0].data), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return item->phase() == FileItem::Syncing; }, kWait));
    EXPECT_EQ(item->statusButton()->text(), tr("FileItem", "Syncing"));
    ASSERT_EQ(server.push(events[1].op, events[1].data), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return item->state() == FileItemInfo::Finished; }, kWait));

    EXPECT_EQ(window->fileList()->uploadingCount(), 0);
    // A finished upload is remembered by name, appended to the model's files, and its name no
    // longer counts as free.
    EXPECT_EQ(window->viewModel()->uploadedNames(), std::vector<std::string> { name });
    EXPECT_EQ(window->viewModel()->files().back().file_name, name);
    EXPECT_FALSE(window->viewModel()->isFileNameAvailable(name));
    // The label follows the disk; the stored capacity stays the listing's.
    disk.setRemain(1048576);
    ASSERT_TRUE(TestEnv::waitFor([&] { return disk.calls("list_all_file").size() == 2; }, kWait));
    EXPECT_EQ(window->viewModel()->remainingCapacity(), 5242880);

    // Install starts with the APKs uploaded in this window checked.
    QTest::mouseClick(window->rightButton(), Qt::LeftButton);
    // Install mode starts with the APK just uploaded already ticked.
    EXPECT_EQ(window->fileList()->selectedNames(), std::vector<std::string> { name });
    window->show();
    savePicture("upload_window_install");
}

TEST_F(UploadWindowTest, APickThatCannotBeUploadedIsRefusedWithoutATile)
{
    // No capacity left, so any upload that needs a whole KiB is refused.
    disk.setRemain(0);
    gate->open = false; // the uploads that pass wait before their transfer
    ASSERT_TRUE(open());
    // 33 three-byte characters make 99 UTF-8 bytes and 34 make 102, on either side of the 100-byte
    // limit.
    std::string utf8Name33;
    for (int i = 0; i < 33; ++i)
        utf8Name33 += "文";
    struct Case {
        const char* name;
        QString file;  // created unless missing
        qint64 size;
        bool missing;
        QString toast; // empty: a tile
    };
    std::string s34;
    for (int i = 0; i < 34; ++i)
        s34 += "文";
    // Sizes against zero capacity: 1023 bytes is accepted and 1024 refused. Names: 96 plus ".txt"
    // is 100 bytes and accepted, 97 plus ".txt" is 101 and refused.
    const std::vector<Case> cases {
        { "missing", "gone.txt", 0, true, vmText("File doesn't exist") },
        { "1 KiB over no capacity", "kib.txt", 1024, false, vmText("No enough space, upload fail") },
        { "1023 bytes need no KiB", "small.txt", 1023, false, {} },
        { "101-byte name", QString(97, 'n') + ".txt", 1, false,
          vmText("File name is too long, please choose another file and try again") },
        { "100-byte name", QString(96, 'm') + ".txt", 1, false, {} },
        { "34 three-byte characters", QString::fromStdString(s34), 1, false,
          vmText("File name is too long, please choose another file and try again") },
        { "33 three-byte characters", QString::fromStdString(utf8Name33), 1, false, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing case builds the path without creating the file.
        const QString path = c.missing ? dir + "/" + c.file : makeFile(c.file, c.size);
        const size_t tilesBefore = window->fileList()->items().size();
        newToasts();
        window->addFile(path);
        // An accepted pick gives no toast and exactly one new tile named as the file. A refused
        // one gives exactly its toast and no tile.
        if (c.toast.isEmpty()) {
            EXPECT_TRUE(newToasts().empty());
            ASSERT_EQ(window->fileList()->items().size(), tilesBefore + 1);
            EXPECT_EQ(window->fileList()->items().back()->name(), c.file.toStdString());
        } else {
            EXPECT_EQ(newToasts(), std::vector<QString> { c.toast });
            EXPECT_EQ(window->fileList()->items().size(), tilesBefore);
        }
    }
}

TEST_F(UploadWindowTest, ANameOnTheDiskIsOverwrittenOnlyAfterTheQuestion)
{
    openPush();
    ASSERT_TRUE(open());
    // The picked file has the name of a file already on the disk, which triggers the overwrite
    // question.
    const QString path = makeFile("notes.txt", 2048);

    window->addFile(path);
    ConfirmDialog* question = confirmDialog();
    ASSERT_TRUE(question);
    // Rejecting adds no tile and sends no check request.
    question->reject();
    ViewTest::flushDeletes();
    EXPECT_EQ(tileNames(window->fileList()), (std::vector<std::string> { "game.apk", "notes.txt", "photo.png" }));
    EXPECT_TRUE(server.requestsTo(kCheckPath).empty());

    window->addFile(path);
    question = confirmDialog();
    ASSERT_TRUE(question);
    // Accepting uploads the file. Once it finishes, its uploading tile is removed, the listed
    // notes.txt tile stays, and one POST was made.
    question->accept();
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->viewModel()->uploadedNames().size() == 1; }, kWait));
    ViewTest::flushDeletes();
    // The uploading tile went; the disk's tile of the name stays.
    EXPECT_EQ(tileNames(window->fileList()), (std::vector<std::string> { "game.apk", "notes.txt", "photo.png" }));
    EXPECT_EQ(window->fileList()->uploadingCount(), 0);
    EXPECT_EQ(platform.requests("POST").size(), 1u);
}

TEST_F(UploadWindowTest, ASecondUploadOfARunningNameIsRefusedAndACancelledUploadsLateAnswerIsDropped)
{
    openPush();
    gate->open = false;
    ASSERT_TRUE(open());
    // A second directory gives two files with the same name but different paths.
    ASSERT_TRUE(QDir().mkpath(dir + "/other"));
    const QString first = makeFile("clip.txt", 4096);
    const QString second = makeFile("other/clip.txt", 2048);
    window->addFile(first);
    FileItem* running = tile("clip.txt", FileItemInfo::Uploading);
    ASSERT_TRUE(running);
    // The first upload's check has reached the server, so it is now held at the gate.
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kCheckPath).size() == 1; }, kWait));

    newToasts();
    // A second pick of the running name is refused with a toast. The first tile keeps its state
    // and phase.
    window->addFile(second);
    EXPECT_EQ(newToasts(), std::vector<QString> { vmText("A file of the same name is uploading, please wait until it ends") });
    EXPECT_EQ(window->fileList()->uploadingCount(), 1);
    EXPECT_EQ(running->state(), FileItemInfo::Uploading);
    EXPECT_EQ(running->phase(), FileItem::Reading);

    // Cancel asks first; then the tile goes and the model stops the upload.
    QTest::mouseClick(running->statusButton(), Qt::LeftButton);
    ConfirmDialog* question = confirmDialog();
    ASSERT_TRUE(question);
    question->accept();
    ViewTest::flushDeletes();
    EXPECT_EQ(tile("clip.txt", FileItemInfo::Uploading), nullptr);
    // cancelUpload returns false because the upload is no longer running.
    EXPECT_FALSE(model->cancelUpload(first.toStdString())) << "the model no longer runs it";

    // A new upload of the name: the cancelled one's late answer must not
    // mark it failed.
    window->addFile(second);
    FileItem* again = tile("clip.txt", FileItemInfo::Uploading);
    ASSERT_TRUE(again);
    // Opening the gate releases both check answers, the cancelled upload's and the new one's. Only
    // the new one may change a tile.
    gate->open = true;
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->viewModel()->uploadedNames().size() == 1; }, kWait));
    EXPECT_EQ(again->state(), FileItemInfo::Finished);
    for (const QString& t : newToasts())
        ADD_FAILURE() << "unexpected toast " << t.toStdString();
    // Only one transfer reached the platform, and its 2048 bytes show it came from the second
    // file.
    ASSERT_EQ(platform.requests("POST").size(), 1u);
    EXPECT_EQ(platform.requests("POST")[0].bodyBytes, 2048) << "only the second file went";
}

TEST_F(UploadWindowTest, AFailedUploadCanBeUploadedAgain)
{
    openPush();
    ASSERT_TRUE(open());
    const QString path = makeFile("report.txt", 8192);

    // A refused step: the server's message, and the tile turns failed.
    server.reply("POST", kCheckPath, StandIn::Reply::error(500, 5001, "check failed", "校验失败"));
    newToasts();
    window->addFile(path);
    ASSERT_TRUE(toastShown(QString::fromUtf8("校验失败")));
    FileItem* item = tile("report.txt", FileItemInfo::Failed);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->failureButton()->text(), tr("FileItem", "Upload Failed"));

    // A failed transfer: the same tile turns failed again, without a toast.
    server.reply("POST", kCheckPath, StandIn::Reply::json({ { "code", 1 } }));
    StandIn::FilePlatform::Fault fault;
    fault.status = 500;
    platform.addFault(StandIn::FilePlatform::Step::Single, fault);
    // The reupload click puts the same tile straight back to Uploading before any request is made.
    QTest::mouseClick(item->failureButton(), Qt::LeftButton);
    EXPECT_EQ(item->state(), FileItemInfo::Uploading);
    ASSERT_TRUE(TestEnv::waitFor([&] { return platform.requests("POST").size() == 1; }, kWait));
    ASSERT_TRUE(TestEnv::waitFor([&] { return item->state() == FileItemInfo::Failed; }, kWait));
    // A failed transfer turns the tile Failed but shows no toast, unlike a refused check.
    EXPECT_TRUE(newToasts().empty());

    // The next reupload finishes the same tile, and the list ends with report.txt after the listed
    // files.
    QTest::mouseClick(item->failureButton(), Qt::LeftButton);
    ASSERT_TRUE(TestEnv::waitFor([&] { return item->state() == FileItemInfo::Finished; }, kWait));
    EXPECT_EQ(tileNames(window->fileList()),
              (std::vector<std::string> { "game.apk", "notes.txt", "photo.png", "report.txt" }));
}

TEST_F(UploadWindowTest, ContentTheDiskHoldsEndsTheTileAndReloadsTheListAndNewContentIsUploaded)
{
    // The stand-in's own hash check: "no upload" only for content the disk
    // holds, by hash and size.
    disk.install(server);
    const QString known = makeFile("known.txt", 100);
    const QString fresh = makeFile("fresh.txt", 120);
    json held = diskFile("held.txt", "text/plain");
    held["size"] = 100;
    // The MD5 of 100 'x' bytes equals known.txt's content, so with a matching size the disk holds
    // that content.
    held["file_hash"] = QCryptographicHash::hash(QByteArray(100, 'x'), QCryptographicHash::Md5).toHex().toStdString();
    disk.setFiles({ diskFile("game.apk", kApkMime), held });
    ASSERT_TRUE(open());
    newToasts();

    // The tile does not stay reading: the list is reloaded and shows what
    // the disk holds; nothing is sent and nothing is said.
    window->addFile(known);
    // Uploading known content triggers a second listing instead of a transfer.
    ASSERT_TRUE(TestEnv::waitFor([&] { return disk.calls("list_all_file").size() == 2; }, kWait));
    const std::vector<std::string> listed { "game.apk", "held.txt" };
    ASSERT_TRUE(TestEnv::waitFor([&] { return tileNames(window->fileList()) == listed; }, kWait));
    EXPECT_EQ(window->fileList()->uploadingCount(), 0);
    EXPECT_TRUE(platform.requests("POST").empty());
    EXPECT_TRUE(newToasts().empty());

    // Content the disk does not hold goes to the file platform.
    window->addFile(fresh);
    ASSERT_TRUE(TestEnv::waitFor([&] { return platform.requests("POST").size() == 1; }, kWait));
    // Each pick made one check, but only the new content was sent.
    EXPECT_EQ(disk.calls("check").size(), 2u);
}

// ---- closing ---------------------------------------------------------------------

TEST_F(UploadWindowTest, ClosingOverARunningUploadAsksAndThenCancelsIt)
{
    ASSERT_TRUE(open());
    // With nothing uploading, closing deletes the window at once, and the QPointer turns null.
    window->close();
    ViewTest::flushDeletes();
    EXPECT_FALSE(window) << "nothing running: closed at once";

    // With the gate closed the upload stays running, so each close below must ask first.
    gate->open = false;
    ASSERT_TRUE(open());
    window->show();
    const QString path = makeFile("big.txt", 4096);
    window->addFile(path);
    // First close() with the question rejected, which keeps the window. Then the title bar's close
    // button with the question accepted.
    for (bool viaTitle : { false, true }) {
        SCOPED_TRACE(viaTitle);
        if (viaTitle)
            QTest::mouseClick(window->closeButton(), Qt::LeftButton);
        else
            window->close();
        ConfirmDialog* question = confirmDialog();
        ASSERT_TRUE(question);
        // The window stays visible while the question is open.
        EXPECT_TRUE(window->isVisible());
        if (!viaTitle) {
            question->reject();
            ViewTest::flushDeletes();
            EXPECT_TRUE(window);
            continue;
        }
        question->accept();
    }
    ViewTest::flushDeletes();
    EXPECT_FALSE(window);
    // The accepted close cancelled the upload, so the model no longer runs it.
    EXPECT_FALSE(model->cancelUpload(path.toStdString())) << "closing cancelled the upload";
}

TEST_F(UploadWindowTest, TheAddTileOpensThePickerAndUploadsTheChosenFile)
{
    gate->open = false;
    ASSERT_TRUE(open());
    window->show();
    const QString path = makeFile("picked.txt", 10);
    // The picker starts on the user's desktop.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The desktop folder must exist for the picker to start in it.
    ASSERT_TRUE(QDir().mkpath(desktop));
    QString startedIn;
    // The first lambda opens the picker. The second handles the dialog: it records its folder,
    // selects the file and accepts.
    const bool picked = ViewTest::answerFileDialog(
        [&] { QTest::mouseClick(window->fileList()->addTile()->button(), Qt::LeftButton); },
        [&](QFileDialog* dialog) {
            startedIn = dialog->directory().absolutePath();
            dialog->selectFile(path);
            // Selecting a file does not close the dialog, so accept is invoked on it.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    EXPECT_TRUE(picked);
    EXPECT_EQ(startedIn.toStdString(), QDir(desktop).absolutePath().toStdString());
    EXPECT_TRUE(tile("picked.txt", FileItemInfo::Uploading));
}

TEST_F(UploadWindowTest, EveryShownTextComesFromTheChineseCatalogue)
{
    disk.setFiles({ diskFile("game.apk", kApkMime) });
    ASSERT_TRUE(open());
    FileList* list = window->fileList();
    // A tile added straight to the list, outside the model, just to make an uploading tile's texts
    // appear.
    list->addItem({ "clip.mp4", "/x/clip.mp4", FileItemInfo::Uploading, 0, {} });
    FileItem* item = list->items().back();
    // Transferring makes the status button show the percent template instead of "Reading".
    item->setPhase(FileItem::Transferring);
    // Texts whose source has a blank, a bracket or a line break are the ones a
    // slip between code and catalogue would leave in English.
    std::vector<QString> shown { window->findChild<QLabel*>("title")->text(),
                                 window->capacityLabel()->text(),
                                 window->leftButton()->text(),
                                 window->pushButton()->text(),
                                 window->rightButton()->text(),
                                 list->hintLabel()->text(),
                                 list->addTile()->findChild<QLabel*>("lbl")->text(),
                                 item->statusButton()->text(),
                                 item->failureButton()->text(),
                                 list->items().front()->toolTipText() };
    // Install mode is entered so the tip label holds a catalogue text instead of the server's tip.
    QTest::mouseClick(window->rightButton(), Qt::LeftButton);
    shown.push_back(window->tipLabel()->text());
    for (const QString& text : shown) {
        bool chinese = false;
        for (QChar c : text)
            chinese = chinese || (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff);
        EXPECT_TRUE(chinese) << text.toStdString();
    }
}
