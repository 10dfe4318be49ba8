// The install and push progress windows (view types 12 and 13) opened through
// the view manager, with the user's devices from the stand-in: rows per
// device and file (lent-in ones too), outcomes pushed by the stand-in's cloud disk turning rows
// to success or failure (by device id), bad parameters, the texts in both
// languages and the sheets' colours.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTranslator>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "../view/ViewTestSupport.h"
#include "CloudDiskService.h"
#include "ElidedText.h"
#include "InstallProgressWindow.h"
#include "LogCapture.h"
#include "PushFilesProgressWindow.h"
#include "RemoteStorageModel.h"
#include "ViewResources.h"
#include "ViewTypes.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;

namespace {

// The timeout passed to TestEnv::waitFor while rows wait for outcomes from the cloud disk.
constexpr int kWait = 15000;
// The text colours expected from the success and fail style sheets. They are read back through
// each label's WindowText palette role.
const QColor kSuccess(109, 82, 247);
const QColor kFail(212, 48, 48);

// The texts that tell the two windows apart.
struct Kind {
    // One Kind for each window lets every test run the same body for both. name labels traces and
    // screenshot files, viewType routes the view, filesKey names the JSON file list, and the two
    // contexts select the translated texts.
    const char* name;
    int viewType;
    const char* filesKey;
    const char* windowContext;
    const char* itemContext;
    const char* title;
    const char* running;
    const char* succeeded;
    const char* failed;
    // Sends the job through the model.
    std::function<void(RemoteStorageModel&, std::vector<std::string>, std::vector<std::string>)> send;
    // Emits the model's outcome signal.
    std::function<void(RemoteStorageModel&, std::string, std::string, bool)> result;
};

// The install kind: installAPKs sends the job, and sigFileInstallResult carries outcomes back,
// with the install texts.
const Kind kInstall { "install", ViewType::InstallProgress, "apks", "InstallProgressWindow", "InstallItem",
                      "Batch Install", "Installing", "Install Success", "Install Fail",
                      [](RemoteStorageModel& m, std::vector<std::string> f, std::vector<std::string> d) {
                          m.installAPKs({ f, d }, {});
                      },
                      [](RemoteStorageModel& m, std::string d, std::string f, bool ok) {
                          Q_EMIT m.sigFileInstallResult(d, f, ok);
                      } };
// The push kind: pushFiles sends the job, and sigFilePushResult carries outcomes back, with the
// push texts.
const Kind kPush { "push", ViewType::PushFilesProgress, "files", "PushFilesProgressWindow", "PushFilesItem",
                   "Batch Push", "Pushing", "Push Success", "Push Fail",
                   [](RemoteStorageModel& m, std::vector<std::string> f, std::vector<std::string> d) {
                       m.pushFiles({ f, d }, {});
                   },
                   [](RemoteStorageModel& m, std::string d, std::string f, bool ok) {
                       Q_EMIT m.sigFilePushResult(d, f, ok);
                   } };

// Goes through the installed translator, so expected strings match the window in whichever
// language is loaded.
QString tr(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

// A row as text: "device name | file | status text".
std::string describe(FileProgressItem* item)
{
    // Builds the row from the device name, file name and status text, so rows of devices that
    // share a name differ only by their order.
    return (item->deviceName() + " | " + item->fileName() + " | " + item->statusLabel()->text()).toStdString();
}

QColor textColor(QWidget* label)
{
    // Reads the colour the style sheet set, rather than the color property, which names the sheet.
    return label->palette().color(QPalette::WindowText);
}

class ProgressWindowTest : public DeviceFixture {
protected:
    // View resources are registered once, before any view is routed in the suite.
    static void SetUpTestSuite() { registerViewResources(); }

    void SetUp() override
    {
        DeviceFixture::SetUp();
        // Attaches the cloud disk service to the fixture's server, so install and push requests
        // from the model reach it.
        disk.install(server);
        // The cast yields null for any other manager type, and ASSERT_TRUE then ends the test.
        manager = std::dynamic_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        ASSERT_TRUE(manager);
        storage = getModel<RemoteStorageModel>();
        ASSERT_TRUE(storage);
        // Two own phones share a name; one phone is lent to the user.
        world.setOwn({ { "d1", "Alpha" }, { "d2", "Twin" }, { "d3", "Twin" } });
        world.setLent({ { "lent-1", "Borrowed" } });
        ASSERT_TRUE(reload().result.success);
        // Three own devices. The lent device is not counted in ownDevices.
        ASSERT_EQ(devices->ownDevices().size(), 3u);
    }

    void TearDown() override
    {
        // Closes all views and flushes deferred deletes, so no window carries over into the next
        // test.
        manager->closeAllViews();
        ViewTest::flushDeletes();
        DeviceFixture::TearDown();
    }

    FileProgressWindow* open(const Kind& kind, const std::string& param)
    {
        // The JSON travels as the "param" value. The window is then found by view type, because
        // Route's result is not used.
        manager->Route(kind.viewType, { { "param", param } }, 0, false);
        // qobject_cast gives null when the view is missing or of another class. EXPECT_TRUE
        // reports that, and null is returned.
        window = qobject_cast<FileProgressWindow*>(manager->findView(kind.viewType));
        EXPECT_TRUE(window) << "no window of view type " << kind.viewType;
        return window;
    }

    FileProgressWindow* open(const Kind& kind, const std::vector<std::string>& files,
                             const std::vector<std::string>& deviceIds)
    {
        // The files go under kind.filesKey ("apks" or "files") and the device ids under "devices".
        return open(kind, json({ { kind.filesKey, files }, { "devices", deviceIds } }).dump());
    }

    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        // items() is taken in display order, so rows() can be compared with an ordered
        // expectation.
        for (FileProgressItem* item : window->items())
            out.push_back(describe(item));
        return out;
    }

    // Looks rows up by device id, because names can repeat, as with d2 and d3.
    FileProgressItem* row(const QString& deviceId, const QString& file) const
    {
        for (FileProgressItem* item : window->items()) {
            if (item->deviceId() == deviceId && item->fileName() == file)
                return item;
        }
        // Records a failure without stopping the test. Callers must check for the null result.
        ADD_FAILURE() << "no row " << deviceId.toStdString() << " " << file.toStdString();
        return nullptr;
    }

    void closeWindow()
    {
        // window is a QPointer, so it becomes null once the view is deleted, and a second close
        // skips it.
        if (window)
            window->close();
        // Processes deferred deletions, so window is null when the next pass opens its own.
        ViewTest::flushDeletes();
    }

    StandIn::CloudDiskService disk;
    std::shared_ptr<ZorViewManagerImpl> manager;
    std::shared_ptr<RemoteStorageModel> storage;
    QPointer<FileProgressWindow> window;
};

}

TEST_F(ProgressWindowTest, RowsForEachDeviceAndFileGroupedByDevice)
{
    for (const Kind* kind : { &kInstall, &kPush }) {
        SCOPED_TRACE(kind->name);
        LogCapture log;
        // "gone" is not one of the account's devices. The others are given as d3, lent-1, d1.
        ASSERT_TRUE(open(*kind, { "a.apk", "b.apk", "c.apk" }, { "d3", "lent-1", "gone", "d1" }));
        EXPECT_EQ(window->size(), QSize(462, 308));
        EXPECT_EQ(window->titleLabel()->text(), tr(kind->windowContext, kind->title));
        EXPECT_EQ(window->okButton()->text(), tr(kind->windowContext, "OK"));
        const std::string running = tr(kind->itemContext, kind->running).toStdString();
        // Every device of the account gets rows, the lent-in one too; one the
        // account does not have gets none.
        EXPECT_TRUE(log.contains("unknown device gone"));
        std::vector<std::string> expected;
        // Rows follow the order of the given ids, with unknown ones dropped, and each device lists
        // the files in their given order.
        for (const char* device : { "Twin", "Borrowed", "Alpha" }) {
            for (const char* file : { "a.apk", "b.apk", "c.apk" })
                expected.push_back(std::string(device) + " | " + file + " | " + running);
        }
        EXPECT_EQ(rows(), expected);
        FileProgressItem* first = window->items().front();
        EXPECT_EQ(first->size(), QSize(420, 30));
        EXPECT_EQ(first->deviceLabel()->text(), tr(kind->itemContext, "Device%1").arg("Twin"));
        // An empty color property means no success or fail sheet has been applied yet.
        EXPECT_EQ(first->deviceLabel()->property("color").toString(), "");
        // The outcomes of the missing device reach nothing.
        kind->result(*storage, "gone", "a.apk", false);
        EXPECT_EQ(rows(), expected);
        closeWindow();
    }
}

TEST_F(ProgressWindowTest, OutcomesTurnRowsByDeviceIdAndLaterOnesOverwrite)
{
    for (const Kind* kind : { &kInstall, &kPush }) {
        SCOPED_TRACE(kind->name);
        ASSERT_TRUE(open(*kind, { "a.apk", "b.apk" }, { "d2", "d3" }));
        // Showing the window polishes its widgets, so the style-sheet colours are in the palettes
        // when they are read below.
        window->show();
        const QString fail = tr(kind->itemContext, kind->failed);
        const QString success = tr(kind->itemContext, kind->succeeded);

        // d2 and d3 share a name: only d2's row changes.
        kind->result(*storage, "d2", "a.apk", false);
        FileProgressItem* d2a = row("d2", "a.apk");
        FileProgressItem* d3a = row("d3", "a.apk");
        ASSERT_TRUE(d2a && d3a);
        EXPECT_EQ(d2a->statusLabel()->text(), fail);
        EXPECT_EQ(d3a->statusLabel()->text(), tr(kind->itemContext, kind->running));
        // All three labels of the row take the fail sheet and colour, not only the status label.
        for (QWidget* label : { static_cast<QWidget*>(d2a->deviceLabel()), static_cast<QWidget*>(d2a->fileLabel()),
                                static_cast<QWidget*>(d2a->statusLabel()) }) {
            EXPECT_EQ(label->property("color").toString(), "fail");
            EXPECT_EQ(textColor(label), kFail);
        }

        // A second outcome for the same pair replaces the first, text and colour alike.
        kind->result(*storage, "d2", "a.apk", true);
        EXPECT_EQ(d2a->statusLabel()->text(), success);
        EXPECT_EQ(textColor(d2a->statusLabel()), kSuccess);
        EXPECT_EQ(textColor(d2a->deviceLabel()), kSuccess);

        // Pairs without a row, and the other kind's outcomes, change nothing.
        const std::vector<std::string> before = rows();
        kind->result(*storage, "d2", "other.apk", false);
        kind->result(*storage, "lent-1", "a.apk", false);
        // The other kind's signal is sent for a pair this window has, so only the signal type
        // tells it apart.
        const Kind& other = kind == &kInstall ? kPush : kInstall;
        other.result(*storage, "d3", "b.apk", false);
        EXPECT_EQ(rows(), before);
        closeWindow();

        // Outcomes after the window closed reach nothing.
        kind->result(*storage, "d2", "a.apk", false);
    }
}

TEST_F(ProgressWindowTest, TheStandInsOutcomesReachTheRowsWithFailuresMarked)
{
    // A session already signed in is replaced by a new sign-in with kOffset before the push
    // channel is opened.
    if (!getModel<UserSessionModel>()->userInfo().user_id.empty()) {
        signOut();
        signIn(kOffset);
    }
    // Outcomes reach the model over the push channel, so the channel is open before any job is
    // sent.
    openPushChannel();
    // Only game.apk has the APK mime type. That is why installing doc.txt fails below while
    // pushing it succeeds.
    disk.setFiles({ json({ { "file_name", "game.apk" }, { "mime_type", RemoteStorageModel::kApkMimeType } }),
                    json({ { "file_name", "doc.txt" }, { "mime_type", "text/plain" } }) });
    // The service fails every file sent to d3.
    disk.setFailingDevice("d3");
    for (const Kind* kind : { &kInstall, &kPush }) {
        SCOPED_TRACE(kind->name);
        const std::vector<std::string> files = { "game.apk", "doc.txt" };
        const std::vector<std::string> ids = { "d1", "lent-1", "d3" };
        ASSERT_TRUE(open(*kind, files, ids));
        // The window is opened before the job is sent, so it is already listening when the first
        // outcome arrives.
        kind->send(*storage, files, ids);
        const QString running = tr(kind->itemContext, kind->running);
        // Waits until no row still shows the running text, meaning each pair has received an
        // outcome.
        ASSERT_TRUE(TestEnv::waitFor(
            [&] {
                for (FileProgressItem* item : window->items()) {
                    if (item->statusLabel()->text() == running)
                        return false;
                }
                return true;
            },
            kWait));
        // An install of a text file fails; the failing device fails everything.
        const std::string ok = tr(kind->itemContext, kind->succeeded).toStdString();
        const std::string bad = tr(kind->itemContext, kind->failed).toStdString();
        // The rows follow the ids d1, lent-1, d3, which show as Alpha, Borrowed and Twin.
        EXPECT_EQ(rows(), std::vector<std::string>({ "Alpha | game.apk | " + ok,
                                                     "Alpha | doc.txt | " + (kind == &kInstall ? bad : ok),
                                                     "Borrowed | game.apk | " + ok,
                                                     "Borrowed | doc.txt | " + (kind == &kInstall ? bad : ok),
                                                     "Twin | game.apk | " + bad, "Twin | doc.txt | " + bad }));
        // Saves an image of each finished window under the application directory, named by kind.
        const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
        QDir().mkpath(folder);
        window->grab().save(folder + QStringLiteral("/%1_progress_window.png").arg(kind->name));
        closeWindow();
    }
}

TEST_F(ProgressWindowTest, ARefusedJobMarksEveryRowFailed)
{
    for (const Kind* kind : { &kInstall, &kPush }) {
        SCOPED_TRACE(kind->name);
        // The service refuses this kind's job with HTTP 500 and an error body. No per-file
        // outcomes come, yet every row must turn failed.
        disk.fail(500, 50001, "busy", "服务繁忙", kind->name);
        ASSERT_TRUE(open(*kind, { "x.apk" }, { "d1", "d2" }));
        kind->send(*storage, { "x.apk" }, { "d1", "d2" });
        const QString bad = tr(kind->itemContext, kind->failed);
        // Waits on d2's row, then checks d1's row too, so the whole refused job is marked.
        ASSERT_TRUE(TestEnv::waitFor([&] { return row("d2", "x.apk")->statusLabel()->text() == bad; }, kWait));
        EXPECT_EQ(row("d1", "x.apk")->statusLabel()->text(), bad);
        closeWindow();
    }
    // Restores successful answers for the tests that follow.
    disk.succeed();
}

TEST_F(ProgressWindowTest, BadParametersLeaveTheWindowEmptyWithAnError)
{
    // Each parameter lacks a required list or holds the wrong type. Keys for both kinds are
    // present, so each string fails the same way for install and for push.
    const std::vector<std::string> params = {
        "",
        "not json",
        "[1, 2]",
        R"({"devices": ["d1"]})",
        R"({"apks": ["a.apk"], "files": ["a.apk"]})",
        R"({"apks": "a.apk", "files": "a.apk", "devices": ["d1"]})",
        R"({"apks": [1], "files": [1], "devices": ["d1"]})",
    };
    for (const Kind* kind : { &kInstall, &kPush }) {
        for (const std::string& param : params) {
            SCOPED_TRACE(std::string(kind->name) + " " + param);
            LogCapture log;
            ASSERT_TRUE(open(*kind, param));
            EXPECT_TRUE(window->items().empty());
            // The error must also be logged, not only leave the window empty.
            EXPECT_TRUE(log.contains("error|")) << log.text();
            closeWindow();
        }
    }
}

TEST_F(ProgressWindowTest, RowsShowNamesAsWrittenAndLongFileNamesElided)
{
    // Markup and an ampersand in the name must appear as written, not be rendered.
    world.setOwn({ { "d9", "<b>Bold</b> & Co" } });
    ASSERT_TRUE(reload().result.success);
    // 124 characters, wider than the file label.
    const std::string longName = std::string(120, 'n') + ".apk";
    ASSERT_TRUE(open(kPush, { longName }, { "d9" }));
    window->show();
    ASSERT_EQ(window->items().size(), 1u);
    FileProgressItem* item = window->items()[0];
    EXPECT_EQ(item->deviceLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(item->deviceLabel()->text(), tr("PushFilesItem", "Device%1").arg("<b>Bold</b> & Co"));
    EXPECT_EQ(item->fileLabel()->text().toStdString(), longName);
    EXPECT_EQ(item->fileLabel()->toolTip().toStdString(), longName);
    // The label's text and tool tip keep the full name, yet the label is narrower than that text
    // needs, so the name is drawn elided.
    EXPECT_LT(item->fileLabel()->width(), item->fileLabel()->fontMetrics().horizontalAdvance(item->fileLabel()->text()));

    // A state outside the three: no text, no colour, a warning.
    item->setStatus(FileProgressViewModel::kFailed);
    LogCapture log;
    // 7 matches none of the three known states.
    item->setStatus(7);
    EXPECT_EQ(item->statusLabel()->text(), "");
    EXPECT_EQ(item->statusLabel()->property("color").toString(), "");
    EXPECT_TRUE(log.contains("warning|")) << log.text();
}

TEST_F(ProgressWindowTest, TheOkAndCloseButtonsCloseTheWindow)
{
    for (bool viaOk : { true, false }) {
        ASSERT_TRUE(open(kInstall, { "a.apk" }, { "d1" }));
        window->show();
        // The same close path is checked for the OK button and the title-bar close button.
        QTest::mouseClick(viaOk ? window->okButton() : window->closeButton(), Qt::LeftButton);
        ViewTest::flushDeletes();
        // The QPointer is null once the window has been deleted, and the manager no longer finds a
        // view of that type.
        EXPECT_FALSE(window);
        EXPECT_FALSE(manager->findView(ViewType::InstallProgress));
    }
}

TEST_F(ProgressWindowTest, TheChineseCatalogueHoldsEveryText)
{
    QTranslator translator;
    // Loads the Chinese catalogue from the resources. It is not installed, so the queries below go
    // to this translator directly.
    ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/app_zh_CN.qm")));
    struct Case {
        const char* context;
        const char* source;
        const char* chinese;
    };
    const std::vector<Case> cases = {
        { "InstallProgressWindow", "Batch Install", "批量安装" }, { "InstallProgressWindow", "OK", "确定" },
        { "InstallItem", "Device%1", "设备%1" },                   { "InstallItem", "Installing", "安装中" },
        { "InstallItem", "Install Success", "安装成功" },          { "InstallItem", "Install Fail", "安装失败" },
        { "PushFilesProgressWindow", "Batch Push", "批量推送" },   { "PushFilesProgressWindow", "OK", "确定" },
        { "PushFilesItem", "Device%1", "设备%1" },                 { "PushFilesItem", "Pushing", "推送中" },
        { "PushFilesItem", "Push Success", "推送成功" },           { "PushFilesItem", "Push Fail", "推送失败" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(translator.translate(c.context, c.source).toStdString(), c.chinese) << c.context << " " << c.source;
}

TEST_F(ProgressWindowTest, ASecondOpenKeepsTheWindowThatIsOpen)
{
    FileProgressWindow* first = open(kInstall, { "a.apk" }, { "d1" });
    ASSERT_TRUE(first);
    // A second Route with different files and devices returns the same window, and its single row
    // is unchanged.
    ASSERT_EQ(open(kInstall, { "b.apk", "c.apk" }, { "d1", "d2" }), first);
    EXPECT_EQ(rows(), std::vector<std::string>({ "Alpha | a.apk | " + tr("InstallItem", "Installing").toStdString() }));
}
