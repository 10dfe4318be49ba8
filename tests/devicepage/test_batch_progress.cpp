// The progress page of a batch app operation fed by the batch app operations
// model's pushed app states: the hint by operation, the finished count out of
// the batch's devices, and failures counted as finished.
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "BatchOpProgressView.h"
#include "BatchOperationModel.h"
#include "LogCapture.h"
#include "PushDataType.h"
#include "TestEnv.h"
#include "ZorApplication.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("BatchOpProgressViewModel", text);
}

class BatchProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = getModel<BatchOperationModel>();
        ASSERT_TRUE(model);
        view = std::make_unique<BatchOpProgressView>(nullptr);
    }

    // Sets the batch data before the package name. Pushes made before any package is set are
    // ignored, and setting the package resets the shown count to zero, so calling start again
    // restarts the shown progress. The devices value is a JSON array held in a string.
    void start(const std::string& op, const std::string& devices, const std::string& package = "com.game")
    {
        view->setBatchOpData({ { "op", op }, { "devices", devices } });
        view->setPackageName(package);
    }

    // One pushed app state, as the push service hands it to the model.
    void push(const std::string& device, const std::string& status, const std::string& package = "com.game")
    {
        // Wraps a single app entry in an AppStatus and hands it to the model. The view is expected
        // to follow from there, because the tests read only the view after the call.
        PushDataType::AppStatus st;
        PushDataType::AppStatusInfo app;
        app.device_id = device;
        app.status = status;
        app.package_name = package;
        st.apps.push_back(app);
        model->onPushAppStatus(st);
    }

    // Reads the "finished/total" text of the count label, for example "1/3".
    QString count() const { return view->countLabel()->text(); }
    int bar() const { return view->progressBar()->value(); }

    std::shared_ptr<BatchOperationModel> model;
    std::unique_ptr<BatchOpProgressView> view;
};

}

TEST_F(BatchProgressTest, HintFollowsTheOperation)
{
    // The operation name is matched exactly. "Launch" with a capital letter and the empty name
    // both fall back to the generic processing hint.
    const std::vector<std::pair<std::string, const char*>> cases = {
        { "launch", "Launch operation submitted, current progress:" },
        { "terminate", "Terminate operation submitted, current progress:" },
        { "uninstall", "Uninstall operation submitted, current progress:" },
        { "Launch", "Batch operation is processing" },
        { "", "Batch operation is processing" },
    };
    for (const auto& [op, hint] : cases) {
        SCOPED_TRACE(op);
        // A fresh view for each case, so that counts and hints from the previous case cannot carry
        // over. Before any batch data arrives, the count reads "0/0".
        view = std::make_unique<BatchOpProgressView>(nullptr);
        EXPECT_EQ(count(), "0/0");
        start(op, R"(["d1","d2","d3"])");
        EXPECT_EQ(view->hintLabel()->text(), tr(hint));
        // The total comes from the length of the device list, so three ids give "0/3" and a bar at
        // 0.
        EXPECT_EQ(count(), "0/3");
        EXPECT_EQ(bar(), 0);
    }
}

// The page as the batch window shows it (462 x 308 less its 32-pixel title
// bar): margins 50, 26, 50, 12 and spacing 14; the hint, 20 pixels more, the
// bar and under it the count at its right end, all centred between the top
// margin and the OK button, which sits at the bottom, centred; a failure
// adds no line.
TEST_F(BatchProgressTest, LaidOutAsTheBatchWindowsPage)
{
    constexpr int kWidth = 462;
    // The page height is the window height less its title bar: 308 - 32 = 276.
    constexpr int kHeight = 308 - 32;
    view->resize(kWidth, kHeight);
    view->show();
    start("launch", R"(["d1","d2"])");
    const auto place = [&](QWidget* w) {
        // Grabbing paints the page, which forces layout. The geometry read afterwards is then
        // final, even though no event loop has run.
        view->grab(); // lays the page out as it is painted
        return QRect(w->mapTo(view.get(), QPoint(0, 0)), w->size());
    };
    const QRect hint = place(view->hintLabel());
    const QRect bar = place(view->progressBar());
    const QRect count = place(view->countLabel());
    const QRect ok = place(view->okButton());

    EXPECT_EQ(hint.left(), 50);
    // Both side margins of 50 come off the width, so 462 - 100 = 362 pixels.
    EXPECT_EQ(hint.width(), kWidth - 100);
    EXPECT_EQ(bar.left(), 50);
    EXPECT_EQ(bar.width(), kWidth - 100);
    EXPECT_EQ(bar.height(), 20);
    EXPECT_FALSE(view->progressBar()->isTextVisible());
    // QRect::bottom() is top + height - 1, so the +1 gives the first pixel below the hint. The gap
    // is the spacing of 14 plus the added 20, which is 34.
    EXPECT_EQ(bar.top() - (hint.bottom() + 1), 14 + 20) << "spacing, then the added 20";

    EXPECT_EQ(count.top() - (bar.bottom() + 1), 14) << "the count under the bar";
    // The count's right edge lines up with the right margin: 462 - 50 = 412.
    EXPECT_EQ(count.right() + 1, kWidth - 50);
    EXPECT_TRUE(view->countLabel()->alignment() & Qt::AlignRight);

    EXPECT_EQ(ok.height(), 24);
    // The button's bottom sits on the bottom margin: 276 - 12 = 264.
    EXPECT_EQ(ok.bottom() + 1, kHeight - 12);
    EXPECT_NEAR(ok.center().x(), kWidth / 2, 1);
    EXPECT_EQ(view->okButton()->text(), QCoreApplication::translate("BatchOpProgressView", "OK"));
    // The two stretches share what is left: the block is centred.
    const int above = hint.top() - 26;
    const int below = ok.top() - 14 - (count.bottom() + 1);
    EXPECT_GT(above, 0);
    EXPECT_NEAR(above, below, 1);

    // A failure pushed after layout must leave the count and the button where they were. It must
    // also add no child widget named "failed".
    push("d1", "start_failed");
    EXPECT_EQ(place(view->countLabel()), count);
    EXPECT_EQ(place(view->okButton()), ok);
    EXPECT_EQ(view->findChild<QLabel*>("failed"), nullptr);
}

TEST_F(BatchProgressTest, FailuresFinishADevice)
{
    start("launch", R"(["d1","d2","d3"])");
    push("d1", "start_done");
    EXPECT_EQ(count(), "1/3");
    // The percentage is truncated: 1 * 100 / 3 gives 33, and at the next step 2 * 100 / 3 gives
    // 66, not 67.
    EXPECT_EQ(bar(), 33);

    // Created just before the failing push, so the captured log holds the failure line for d2.
    LogCapture log;
    push("d2", "start_failed");
    EXPECT_EQ(count(), "2/3");
    EXPECT_EQ(bar(), 66);
    EXPECT_TRUE(log.contains("launch failed pkg=com.game, d=d2"));

    // Repeated final events count a device once, whichever they are.
    push("d1", "start_done");
    // d2 has already failed, so a later done does not count it again. Finished devices are kept
    // per device id, whatever the final status was.
    push("d2", "start_failed");
    push("d2", "start_done");
    EXPECT_EQ(count(), "2/3");

    push("d3", "start_failed");
    EXPECT_EQ(count(), "3/3");
    EXPECT_EQ(bar(), 100);
    const QString folder = TestEnv::root() + "/screenshots";
    QDir().mkpath(folder);
    view->resize(480, 260);
    // Saves a screenshot of the finished state under the test root, at a fixed 480 x 260 size.
    view->grab().save(folder + "/batch_op_progress_view.png");
}

TEST_F(BatchProgressTest, EachOperationCountsOnlyItsOwnFinalStates)
{
    // For each operation, its own done and failed statuses count as finished. Statuses in ignored
    // cover states still in progress, final states of the other operations and an unknown status,
    // and none of these must move the count.
    struct Case {
        std::string op;
        std::string done;
        std::string failedStatus;
        std::vector<std::string> ignored;
    };
    const std::vector<Case> cases = {
        { "launch", "start_done", "start_failed", { "starting", "stop_done", "uninstall_failed", "bogus" } },
        { "terminate", "stop_done", "stop_failed", { "stopping", "start_done", "uninstall_done" } },
        { "uninstall", "uninstall_done", "uninstall_failed", { "uninstalling", "start_failed", "stop_done" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        view = std::make_unique<BatchOpProgressView>(nullptr);
        start(c.op, R"(["d1","d2","d3"])");
        // Every ignored status is pushed for d1 first. d1 then still counts exactly once when its
        // own done status arrives.
        for (const std::string& status : c.ignored)
            push("d1", status);
        EXPECT_EQ(count(), "0/3");
        push("d1", c.done);
        push("d2", c.failedStatus);
        EXPECT_EQ(count(), "2/3");
    }
}

TEST_F(BatchProgressTest, OtherDevicesAndPackagesAreIgnored)
{
    start("uninstall", R"(["d1","d2"])");
    // Clicking OK must emit sigClose exactly once, however the pushes went.
    QSignalSpy spy(view.get(), &BatchOpProgressView::sigClose);
    LogCapture log;
    // One push for a device outside the batch and one for another package. Each is logged with its
    // own reason and leaves the count at "0/2".
    push("d9", "uninstall_done");
    push("d1", "uninstall_done", "com.other");
    EXPECT_EQ(count(), "0/2");
    EXPECT_TRUE(log.contains("no care device d9"));
    EXPECT_TRUE(log.contains("no care package com.other"));

    QTest::mouseClick(view->okButton(), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(BatchProgressTest, EventsBeforeThePackageIsKnownAreIgnored)
{
    // Batch data without a package name: the first done for d1 is dropped. The same push counts
    // once "com.game" is set.
    view->setBatchOpData({ { "op", "launch" }, { "devices", R"(["d1","d2"])" } });
    push("d1", "start_done");
    EXPECT_EQ(count(), "0/2");
    view->setPackageName("com.game");
    push("d1", "start_done");
    EXPECT_EQ(count(), "1/2");
}

TEST_F(BatchProgressTest, ThePackageResetsTheShownCountButNotTheFinishedDevices)
{
    start("launch", R"(["d1","d2","d3"])");
    push("d1", "start_done");
    push("d2", "start_done");
    EXPECT_EQ(count(), "2/3");
    // Setting the package again shows "0/3", but d1 and d2 stay finished. The next done for d3
    // therefore gives "3/3", not "1/3".
    view->setPackageName("com.game");
    EXPECT_EQ(count(), "0/3");
    push("d3", "start_done");
    EXPECT_EQ(count(), "3/3");
}

TEST_F(BatchProgressTest, WithoutAnOperationEventsRepeatTheCount)
{
    LogCapture log;
    // "reboot" is not a known operation, so it is logged. Pushes then leave the count as it was
    // and log "batchType not set" at least twice.
    start("reboot", R"(["d1"])");
    EXPECT_TRUE(log.contains("unknown op reboot"));
    push("d1", "start_done");
    EXPECT_EQ(count(), "0/1");
    EXPECT_GE(log.count("batchType not set"), 2u);
}

TEST_F(BatchProgressTest, MalformedOrEmptyDevicesKeepAnInvalidTotalOff)
{
    LogCapture log;
    // An empty device array leaves the count at "0/0" and is logged as an invalid total.
    start("launch", "[]");
    EXPECT_EQ(count(), "0/0");
    EXPECT_TRUE(log.contains("invalid total=0, cur=0"));

    // Unreadable devices leave the earlier list.
    start("launch", R"(["d1","d2"])");
    EXPECT_EQ(count(), "0/2");
    // A devices value that is not valid JSON keeps the earlier two devices.
    view->setBatchOpData({ { "op", "launch" }, { "devices", "not json" } });
    EXPECT_EQ(count(), "0/2");
    // Batch data without a "devices" key still switches the operation and its hint, and it keeps
    // the device list.
    view->setBatchOpData({ { "op", "terminate" } });
    EXPECT_EQ(view->hintLabel()->text(), tr("Terminate operation submitted, current progress:"));
    EXPECT_EQ(count(), "0/2");
}
