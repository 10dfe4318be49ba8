// The replacement window's history tab against the stand-in: a fresh load at
// every click on the tab, paging at the bottom of the list, the end of the
// list, failures, a repeated "load more" and stale answers.
#include <string>
#include <vector>

#include <QButtonGroup>
#include <QDateTime>
#include <QLabel>
#include <QStackedWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "DeviceReplacementReplaceRecordView.h"
#include "DeviceReplacementWindow.h"
#include "DeviceServicesFixture.h"
#include "ViewTypes.h"

using nlohmann::json;

namespace {

// Makes count rows whose names carry bold markup and whose times step by one second, both offset
// by from so rows of different loads can be told apart; for example replacements(2, 50) gives
// "Phone <b>50</b>" and "Phone <b>51</b>".
json replacements(int count, int from = 0)
{
    json out = json::array();
    for (int i = 0; i < count; ++i)
        out.push_back({ { "device_name", "Phone <b>" + std::to_string(from + i) + "</b>" },
                        { "create_time", 1717920000 + from + i } });
    return out;
}

// Each test starts with one own device and the replacement window opened for it, and gets helpers
// that act on the history view inside that window.
class ReplacementRecordsTest : public DeviceServicesFixture {
protected:
    void SetUp() override
    {
        DeviceServicesFixture::SetUp();
        world.setOwn({ { "d1", "Phone 1" } });
        // The device list has to be loaded before the window is routed, since the route names d1
        // in its devices parameter as a JSON array string.
        ASSERT_TRUE(reload().result.success);
        window = route<DeviceReplacementWindow>(ViewType::DeviceReplacement, { { "devices", R"(["d1"])" } });
        ASSERT_TRUE(window);
    }

    DeviceReplacementReplaceRecordView* view() const { return window->recordView(); }

    // Button 1 of the tab group is the history tab. Clicking it, even when it is already checked,
    // is how these tests start a fresh load.
    void clickRecordTab() { QTest::mouseClick(window->tabs()->button(1), Qt::LeftButton); }

    // Waits until the row count matches and loading has ended, so a check right after does not see
    // a half-applied page; gives up after 15 seconds.
    bool waitRows(int n)
    {
        return TestEnv::waitFor([&] { return view()->items().size() == n && !view()->viewModel()->loading(); }, 15000);
    }

    // Lists each history request as page/page_size in the order sent; for example "1/20" is the
    // second page of twenty.
    std::vector<std::string> pagesAsked() const
    {
        std::vector<std::string> out;
        for (const auto& c : services.calls(Route::ReplaceRecords))
            out.push_back(c.param("page") + "/" + c.param("page_size"));
        return out;
    }

    QString emptyText() const
    {
        auto* label = view()->findChild<QLabel*>("noRecordLbl");
        // Gives an empty string when the label is missing, so a missing label and an empty one
        // compare the same.
        return label ? label->text() : QString();
    }

    DeviceReplacementWindow* window = nullptr;
};

TEST_F(ReplacementRecordsTest, LoadsOnlyWhenTheTabIsClickedAndPagesToTheEnd)
{
    // 25 rows come back as one full page of 20, then a page of 5, then an empty third page.
    services.setReplaceRecords(replacements(25));
    // Lets queued events run, so any load started when the window opened would have been sent by
    // now.
    TestEnv::drain();
    EXPECT_TRUE(services.calls(Route::ReplaceRecords).empty()) << "nothing loads before the tab is clicked";
    EXPECT_EQ(emptyText(), QCoreApplication::translate("DeviceReplacementReplaceRecordView", "No Replace Records"));

    clickRecordTab();
    EXPECT_EQ(window->pages()->currentIndex(), 1);
    ASSERT_TRUE(waitRows(20));
    EXPECT_TRUE(emptyText().isEmpty());
    // The row shows the caption followed by the raw name with its tags, and the label is plain
    // text, so the tags are not rendered.
    ReplaceRecordItem* first = view()->items()[0];
    auto* device = first->findChild<QLabel*>("deviceLbl");
    EXPECT_EQ(device->text(),
              QCoreApplication::translate("ReplaceRecordItem", "Replace Device:") + "Phone <b>0</b>");
    EXPECT_EQ(device->textFormat(), Qt::PlainText);
    EXPECT_EQ(first->row().replaceTime, DeviceReplacementReplaceRecordViewModel::formatTime(1717920000));

    // The first scroll fetches page 1 with rows 20 to 24; the second asks for page 2, which comes
    // back empty and marks the list as all loaded.
    scrollToBottom(view()->scrollArea());
    ASSERT_TRUE(waitRows(25));
    scrollToBottom(view()->scrollArea());
    ASSERT_TRUE(TestEnv::waitFor([&] { return view()->viewModel()->allLoaded(); }, 15000));
    EXPECT_EQ(view()->items().size(), 25);
    // A scroll after everything is loaded must not send a request, so exactly three requests are
    // recorded.
    scrollToBottom(view()->scrollArea());
    TestEnv::drain();
    EXPECT_EQ(pagesAsked(), (std::vector<std::string> { "0/20", "1/20", "2/20" }));

    // Another click on the tab, already checked, loads it afresh.
    services.setReplaceRecords(replacements(3, 50));
    // The tab is already checked, yet the click reloads from page 0 and replaces the 25 rows with
    // the 3 new ones.
    clickRecordTab();
    ASSERT_TRUE(waitRows(3));
    EXPECT_EQ(view()->items()[0]->row().deviceName, "Phone <b>50</b>");
}

TEST_F(ReplacementRecordsTest, EmptyFirstPageChangesNothingOnScreen)
{
    // With no rows set on the server, the first page is empty and allLoaded becomes true.
    clickRecordTab();
    ASSERT_TRUE(TestEnv::waitFor([&] { return view()->viewModel()->allLoaded(); }, 15000));
    EXPECT_FALSE(emptyText().isEmpty()) << "a fresh window keeps its empty label";

    services.setReplaceRecords(replacements(2));
    clickRecordTab();
    ASSERT_TRUE(waitRows(2));
    // An empty first page on a reload keeps the two rows already shown instead of clearing them.
    services.setReplaceRecords(json::array());
    clickRecordTab();
    ASSERT_TRUE(TestEnv::waitFor([&] { return view()->viewModel()->allLoaded(); }, 15000));
    EXPECT_EQ(view()->items().size(), 2) << "an empty reload leaves the rows";
}

TEST_F(ReplacementRecordsTest, FailedPageIsAskedForAgain)
{
    services.setReplaceRecords(replacements(30));
    clickRecordTab();
    ASSERT_TRUE(waitRows(20));
    // From here the history route answers with a server error and its own message, which the view
    // shows as a failure toast.
    services.fail(Route::ReplaceRecords, 500, 50000, "busy", "服务繁忙");
    scrollToBottom(view()->scrollArea());
    bool success = true;
    EXPECT_TRUE(waitToast(QString::fromUtf8("服务繁忙"), &success));
    EXPECT_FALSE(success);
    // Loading has to end after the failure, otherwise the next scroll would be ignored as a load
    // under way.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !view()->viewModel()->loading(); }, 15000));
    EXPECT_EQ(view()->items().size(), 20);
    services.succeed(Route::ReplaceRecords);
    scrollToBottom(view()->scrollArea());
    ASSERT_TRUE(waitRows(30));
    // Page 1 is asked for twice, because the failed page is not counted as loaded.
    EXPECT_EQ(pagesAsked(), (std::vector<std::string> { "0/20", "1/20", "1/20" }));
}

TEST_F(ReplacementRecordsTest, SecondLoadWhileOneIsUnderWayIsIgnored)
{
    services.setReplaceRecords(replacements(45));
    clickRecordTab();
    ASSERT_TRUE(waitRows(20));
    // Holding keeps the page-1 answer back, so the second call and the scroll below happen while
    // it is still pending.
    services.hold(Route::ReplaceRecords);
    view()->viewModel()->loadMoreRecord();
    ASSERT_TRUE(waitHeld(Route::ReplaceRecords, 1));
    // Neither this call nor the scroll may send a request while page 1 is held, so only two
    // requests are ever recorded.
    view()->viewModel()->loadMoreRecord();
    scrollToBottom(view()->scrollArea());
    services.release(Route::ReplaceRecords);
    // With 45 rows, page 1 brings rows 20 to 39, giving 40 in all.
    ASSERT_TRUE(waitRows(40));
    TestEnv::drain();
    EXPECT_EQ(pagesAsked(), (std::vector<std::string> { "0/20", "1/20" }));
}

TEST_F(ReplacementRecordsTest, StaleAnswerOfAnEarlierLoadIsDropped)
{
    services.setReplaceRecords(replacements(20, 100));
    clickRecordTab();
    ASSERT_TRUE(waitRows(20));
    // Page 1 is under way when the tab is clicked again.
    services.setReplaceRecords(replacements(25, 100));
    services.hold(Route::ReplaceRecords);
    view()->viewModel()->loadMoreRecord();
    ASSERT_TRUE(waitHeld(Route::ReplaceRecords, 1));
    services.setReplaceRecords(replacements(2, 300));
    // This click starts a fresh page-0 load while page 1 is still held, now against two rows from
    // 300.
    clickRecordTab();
    ASSERT_TRUE(waitHeld(Route::ReplaceRecords, 2));
    // The fresh load is answered first; the older page 1 is released after it and must be dropped.
    services.releaseNewest(Route::ReplaceRecords);
    ASSERT_TRUE(waitRows(2));
    services.release(Route::ReplaceRecords);
    TestEnv::drain();
    ASSERT_EQ(view()->items().size(), 2) << "the earlier page 1 is not appended";
    EXPECT_EQ(view()->items()[0]->row().deviceName, "Phone <b>300</b>");
    // The loaded page stays at 0, since the stale page 1 was not counted.
    EXPECT_EQ(view()->viewModel()->loadedPage(), 0);
}

TEST(ReplacementRecordTime, IsLocalTimeOfTheEpochSeconds)
{
    // Both values are compared with Qt's local-time formatting, so the expected text follows the
    // machine's time zone.
    for (qint64 seconds : { qint64(0), qint64(1717920000) }) {
        EXPECT_EQ(DeviceReplacementReplaceRecordViewModel::formatTime(seconds),
                  QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy/MM/dd hh:mm:ss").toStdString());
    }
}

}
