// The view models of the upgrade prompt and of the download window, with
// recording delegates, over the application's upgrade model and the local
// operator stand-in.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTimer>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "RepositoryModel.h"
#include "ShellTestSupport.h"
#include "StandInFixture.h"
#include "UpgradeDownloadViewModel.h"
#include "UpgradeTestSupport.h"
#include "UpgradeViewModel.h"
#include "ViewTypes.h"

using nlohmann::json;
using namespace UpgradeTest;

namespace {

// Records each call as text, in order, so a whole sequence can be compared with one expectation.
class PromptDelegate : public UpgradeViewModel::Delegate {
public:
    void setForceUpgrade(bool force) override { calls.push_back(force ? "force true" : "force false"); }
    void setTips(std::string tips) override { calls.push_back("tips " + tips); }
    std::vector<std::string> calls;
};

// Besides the ordered calls it keeps the latest state (-1 until one is set) and each percent, so a
// test can wait on the state and still check the order.
class DownloadDelegate : public UpgradeDownloadViewModel::Delegate {
public:
    void closeWindow() override { calls.push_back("close"); }
    void setDownloadState(int state) override
    {
        calls.push_back("state " + std::to_string(state));
        this->state = state;
    }
    void setDownloadProgress(int percent) override
    {
        calls.push_back("progress " + std::to_string(percent));
        progress.push_back(percent);
    }
    bool has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
    std::vector<std::string> calls;
    std::vector<int> progress;
    int state = -1;
};

using TestEnv::exitCodeOf;

class UpgradeViewModels : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        ShellTest::useProbesFor({ ViewType::Upgrade, ViewType::UpgradeDownload });
        // The application's own UpgradeModel is used here, not a fresh one, since the view models
        // reach that one.
        model = getModel<UpgradeModel>();
        ASSERT_TRUE(model);
        bytes = packageBytes();
        record = versionRecord(server.baseUrl() + kPackagePath, md5Of(bytes));
        serveInstaller(server, bytes);
        // Each test starts with the record loaded and no installer on disk.
        ASSERT_TRUE(loadRecord(server, *model, record));
        removePackages(*model);
    }

    void TearDown() override
    {
        endUpgradeTest(*model);
        StandInFixture::TearDown();
    }

    // A download window's start: progress 0 and state 0, then init.
    std::shared_ptr<UpgradeDownloadViewModel> openDownload(DownloadDelegate& delegate)
    {
        // The two delegate calls stand for what a new window shows. Clearing them afterwards
        // leaves in calls only what init caused.
        auto vm = std::make_shared<UpgradeDownloadViewModel>(&delegate);
        delegate.setDownloadProgress(0);
        delegate.setDownloadState(0);
        delegate.calls.clear();
        delegate.progress.clear();
        vm->init({});
        return vm;
    }

    std::shared_ptr<UpgradeModel> model;
    std::string bytes;
    json record;
};

QString tr(const char* context, const char* text)
{
    // Looks up a translation in the given context, matching the messages the code under test
    // produces.
    return QCoreApplication::translate(context, text);
}

}

// ---- the prompt ------------------------------------------------------------------

TEST_F(UpgradeViewModels, PromptRecordsItsVersionAndTellsTheWindow)
{
    const struct {
        int minSupported;
        const char* force;
    } cases[] = { { 40, "force false" }, { 46, "force true" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.force);
        // The shown list is reset to {"44"} on every pass, so each init must append 46 exactly
        // once.
        getModel<RepositoryModel>()->setShowedUpgradeVersion({ "44" });
        json r = record;
        r["min_supported_version"] = c.minSupported;
        ASSERT_TRUE(loadRecord(server, *model, r));
        PromptDelegate delegate;
        auto vm = std::make_shared<UpgradeViewModel>(&delegate);
        vm->init({});
        // init tells the window whether the upgrade is forced before it sends the tips.
        EXPECT_EQ(delegate.calls,
                  (std::vector<std::string> { c.force, "tips 1. 画面更流畅\n2. 修复已知问题" }));
        // Shown, even if the user closes the prompt without choosing.
        EXPECT_EQ(getModel<RepositoryModel>()->showedUpgradeVersion(), QStringList({ "44", "46" }));
    }
}

TEST_F(UpgradeViewModels, UpgradeNowReportsEachPressAndOpensTheDownloadOverThePrompt)
{
    CollectorGuard collector(server);
    // The prompt is opened through the view manager, so the download window has a real parent to
    // open over.
    ShellTest::viewManager()->Route(ViewType::Upgrade, {}, 0, false);
    QWidget* prompt = ShellTest::viewManager()->findView(ViewType::Upgrade);
    ASSERT_TRUE(prompt);
    PromptDelegate delegate;
    auto vm = std::make_shared<UpgradeViewModel>(&delegate);
    vm->init({});
    vm->upgradeNow();
    QWidget* download = ShellTest::viewManager()->findView(ViewType::UpgradeDownload);
    ASSERT_TRUE(download);
    // The download window is a window-modal child of the prompt.
    EXPECT_EQ(download->parentWidget(), prompt);
    EXPECT_EQ(download->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(prompt->isVisible()) << "the prompt stays open under the download";
    // The second press must be reported too; the later drain and recheck make sure the count stays
    // at 2 and no third event arrives.
    vm->upgradeNow();
    EXPECT_TRUE(TestEnv::waitFor([&] { return behaviorEvents(server, "update_click") == 2; }, 15000));
    drain();
    EXPECT_EQ(behaviorEvents(server, "update_click"), 2);
}

// ---- the download window ----------------------------------------------------------

TEST_F(UpgradeViewModels, DownloadProgressThenInstall)
{
    DownloadDelegate delegate;
    auto vm = openDownload(delegate);
    // State 1 comes only after progress has reached 100, and it is the last call.
    ASSERT_TRUE(TestEnv::waitFor([&] { return delegate.state == 1; }, 15000));
    ASSERT_FALSE(delegate.progress.empty());
    EXPECT_EQ(delegate.progress.back(), 100);
    EXPECT_EQ(delegate.calls.back(), "state 1");
    EXPECT_FALSE(delegate.has("state 2"));
    // A successful download shows no toast.
    EXPECT_TRUE(ShellTest::toastTexts().isEmpty());
}

TEST_F(UpgradeViewModels, VerifiedInstallerJumpsToInstallWithoutATransfer)
{
    {
        // The first window downloads and verifies the installer, which leaves it on disk for the
        // second.
        DownloadDelegate first;
        auto vm = openDownload(first);
        ASSERT_TRUE(TestEnv::waitFor([&] { return first.state == 1; }, 15000));
    }
    server.clearRequests();
    DownloadDelegate delegate;
    auto vm = openDownload(delegate);
    // The second window finds the verified file and jumps within init to progress 100 and state 1,
    // without a transfer.
    EXPECT_EQ(delegate.calls, (std::vector<std::string> { "progress 100", "state 1" }));
    drain();
    EXPECT_TRUE(server.requestsTo(kPackagePath).empty());
}

TEST_F(UpgradeViewModels, RefusedStartFailsWithTheModelsMessage)
{
    json r = record;
    r["download_url"] = "";
    ASSERT_TRUE(loadRecord(server, *model, r));
    DownloadDelegate delegate;
    auto vm = openDownload(delegate);
    // A refused start sets state 2 at once, and the toast repeats the model's message under the
    // model's translation context.
    EXPECT_EQ(delegate.calls, (std::vector<std::string> { "state 2" }));
    EXPECT_EQ(ShellTest::toastTexts(), QStringList({ tr("UpgradeModel", "No download URL") }));
}

TEST_F(UpgradeViewModels, SecondWindowWhileOneDownloadsIsRefused)
{
    // The first download is served with the third argument set, so it is still running when the
    // second window opens.
    serveInstaller(server, bytes, 8 * 1024);
    DownloadDelegate running;
    auto first = openDownload(running);
    DownloadDelegate second;
    auto vm = openDownload(second);
    EXPECT_EQ(second.calls, (std::vector<std::string> { "state 2" }));
    EXPECT_EQ(ShellTest::toastTexts(), QStringList({ tr("UpgradeModel", "A download task is running") }));
}

TEST_F(UpgradeViewModels, FailedDownloadOffersRetryWhichStartsAgainFromZero)
{
    serveInstaller(server, "not the installer", 0, 404);
    DownloadDelegate delegate;
    auto vm = openDownload(delegate);
    ASSERT_TRUE(TestEnv::waitFor([&] { return delegate.state == 2; }, 15000));
    // A failed transfer only sets state 2; the toast is kept for refused starts.
    EXPECT_TRUE(ShellTest::toastTexts().isEmpty()) << "a failed transfer shows its state only";

    serveInstaller(server, bytes, 32 * 1024);
    delegate.calls.clear();
    delegate.progress.clear();
    vm->RetryUpgrade();
    ASSERT_GE(delegate.calls.size(), 2u);
    // Retry resets the window first, state 0 and then progress 0, before the new transfer reports.
    EXPECT_EQ(delegate.calls[0], "state 0");
    EXPECT_EQ(delegate.calls[1], "progress 0");
    ASSERT_TRUE(TestEnv::waitFor([&] { return delegate.state == 1; }, 15000));
    EXPECT_EQ(delegate.progress.front(), 0) << "the bar is reset before the new progress";
    EXPECT_EQ(delegate.progress.back(), 100);
}

TEST_F(UpgradeViewModels, CancelClosesAndLeavesNoDownloadRunning)
{
    serveInstaller(server, bytes, 8 * 1024);
    DownloadDelegate delegate;
    auto vm = openDownload(delegate);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !delegate.progress.empty(); }, 15000));
    vm->CancelUpgrade();
    // Cancel ends with the window's close, and the model has nothing left to cancel.
    EXPECT_EQ(delegate.calls.back(), "close");
    EXPECT_FALSE(model->cancelDownloadUpgradePackage()) << "nothing runs any more";
    // The slow transfer would report a new percent every few tenths of a second.
    const size_t callsAtCancel = delegate.calls.size();
    // 600 ms and a drain give a running transfer time to report; the delegate must get no further
    // call.
    TestEnv::waitFor([] { return false; }, 600);
    drain();
    EXPECT_EQ(delegate.calls.size(), callsAtCancel) << "the cancelled download tells nobody";
    vm.reset(); // the window is gone

    // Opening the window again starts afresh.
    serveInstaller(server, bytes);
    DownloadDelegate again;
    auto vm2 = openDownload(again);
    EXPECT_FALSE(again.has("state 2"));
    ASSERT_TRUE(TestEnv::waitFor([&] { return again.state == 1; }, 15000));
    EXPECT_EQ(again.progress.back(), 100);
}

TEST_F(UpgradeViewModels, ClosingTheWindowCancelsTheDownload)
{
    serveInstaller(server, bytes, 8 * 1024);
    DownloadDelegate delegate;
    auto vm = openDownload(delegate);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !delegate.progress.empty(); }, 15000));
    const size_t callsAtClose = delegate.calls.size();
    // Releasing the view model cancels its download: the model has nothing left to cancel and the
    // delegate hears nothing more, not even close.
    vm.reset();
    EXPECT_FALSE(model->cancelDownloadUpgradePackage());
    drain();
    TestEnv::waitFor([] { return false; }, 300);
    EXPECT_EQ(delegate.calls.size(), callsAtClose) << "no call after the view model is gone";
    EXPECT_FALSE(delegate.has("close"));
}

TEST_F(UpgradeViewModels, InstallFailureKeepsInstallAndSaysSo)
{
    CollectorGuard collector(server);
    DownloadDelegate delegate;
    auto vm = openDownload(delegate);
    ASSERT_TRUE(TestEnv::waitFor([&] { return delegate.state == 1; }, 15000));
    // The installer vanished meanwhile, then the desktop refuses it.
    ASSERT_TRUE(QFile::remove(model->packageFilePath()));
    delegate.calls.clear();
    {
        RecordingOpener opener;
        LogCapture log;
        vm->InstallUpgrade();
        EXPECT_TRUE(opener.opened.empty());
        EXPECT_TRUE(log.contains("error|UpgradeDownloadViewModel::InstallUpgrade|install upgrade package fail"))
            << log.text();
        // The drain lets the report end while the log capture still exists.
        drain(); // the report's transfer logs on the pool
    }
    EXPECT_TRUE(delegate.calls.empty()) << "the state stays 1";
    {
        DownloadDelegate fresh;
        // A fresh window downloads the installer again so that the second attempt has a verified
        // file.
        auto redo = openDownload(fresh);
        ASSERT_TRUE(TestEnv::waitFor([&] { return fresh.state == 1; }, 15000));
    }
    delegate.calls.clear();
    {
        // Downloaded and verified, but no version package: refused by the
        // unpacking, and nothing reaches the desktop.
        RecordingOpener opener;
        vm->InstallUpgrade();
        // Each failed install shows the same toast, so two failures give two toasts, and both
        // install clicks are reported.
        ASSERT_TRUE(TestEnv::waitFor([] { return ShellTest::toastTexts().size() == 2; }, 30000));
        EXPECT_TRUE(opener.opened.empty());
    }
    const QString message
        = tr("UpgradeDownloadViewModel", "Failed to launch the installation package. Please try downloading again");
    EXPECT_EQ(ShellTest::toastTexts(), QStringList({ message, message }));
    EXPECT_TRUE(delegate.calls.empty()) << "the state stays 1";
    EXPECT_TRUE(TestEnv::waitFor([&] { return behaviorEvents(server, "install_click") == 2; }, 15000));
}
