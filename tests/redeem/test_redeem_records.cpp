// The "Redemption Record" tab of a real redeem centre window against the
// stand-in's history: pages of 20 as the list is scrolled to its end, one
// request at a time, answers of an earlier listing dropped, the empty state
// and failures.
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QButtonGroup>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../view/ViewTestSupport.h"
#include "LogCapture.h"
#include "BidiText.h"
#include "RedeemCenterRedeemRecordView.h"
#include "RedeemCenterWindow.h"
#include "RedeemFixture.h"
#include "ToastWindow.h"

namespace {
// The history endpoint whose requests pagesAsked() reads.
const std::string kRecordsPath = "/api/v2/doruvidivaz/exchange/records";

QString tr(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}
}

// Runs against a real window with WA_DeleteOnClose. window is a QPointer, so it turns null if the
// window deletes itself, and TearDown's delete of a null pointer does nothing.
class RedeemRecords : public RedeemFixture {
protected:
    void SetUp() override
    {
        RedeemFixture::SetUp();
        // Toasts stay up for 60 s, so checks can read them. TearDown restores the default
        // interval.
        ToastWindow::setCloseInterval(60000);
        window = new RedeemCenterWindow(OpenParams());
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        view = window->recordView();
    }

    void TearDown() override
    {
        delete window.data();
        for (QWidget* w : QApplication::allWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        RedeemFixture::TearDown();
    }

    // One "page/per_page" string per request, in request order, with "?" for a missing parameter,
    // e.g. "0/20".
    std::vector<std::string> pagesAsked() const
    {
        std::vector<std::string> out;
        for (const auto& r : server.requestsTo(kRecordsPath)) {
            auto page = r.params.find("page");
            auto per = r.params.find("per_page");
            out.push_back((page == r.params.end() ? "?" : page->second) + "/" +
                          (per == r.params.end() ? "?" : per->second));
        }
        return out;
    }

    bool idle() const { return !view->viewModel()->loading(); }

    // Clicks the tab and waits for its answer.
    void chooseTab()
    {
        // Clicking the tab starts the first listing. The assertion checks that the record view is
        // now the current page.
        QTest::mouseClick(window->tabs()->button(RedeemCenterWindow::RecordTab), Qt::LeftButton);
        ASSERT_EQ(window->pages()->currentWidget(), view);
        ASSERT_TRUE(TestEnv::waitFor([&] { return idle(); }, 15000));
    }

    // Scrolls to the end, as the user does, once the new rows are laid out
    // below the view.
    void scrollToEnd(bool wait = true)
    {
        QScrollBar* bar = view->scrollArea()->verticalScrollBar();
        // Waits until the rows are laid out and there is room to scroll. Moving to the maximum
        // then starts the next page. With wait false, that request is left in flight.
        ASSERT_TRUE(TestEnv::waitFor([&] { return bar->maximum() > bar->value(); }, 5000)) << "nothing to scroll";
        bar->setValue(bar->maximum());
        if (wait) {
            ASSERT_TRUE(TestEnv::waitFor([&] { return idle(); }, 15000));
        }
    }

    // The expected device text: the prefix, then the bidi-isolated name and the days.
    static QString deviceText(const char* name, int days)
    {
        return tr("RedeemRecordItem", "Redeem Device:") +
            tr("RedeemCenterRedeemRecordViewModel", "%1 %2Days").arg(Util::bidiIsolated(name), QString::number(days));
    }

    // Returns an empty string for a missing row or label, so EXPECTs fail instead of indexing past
    // the end.
    QString rowText(size_t row, const char* label) const
    {
        const auto items = view->items();
        if (row >= items.size())
            return QString();
        auto* l = items[row]->findChild<QLabel*>(label);
        return l ? l->text() : QString();
    }

    QPointer<RedeemCenterWindow> window;
    RedeemCenterRedeemRecordView* view = nullptr;
};

TEST_F(RedeemRecords, PagesOfTwentyUntilTheEnd)
{
    // 45 records come back as pages of 20, 20 and 5. Page 3 then comes back empty.
    setHistory(45);
    EXPECT_TRUE(pagesAsked().empty()) << "nothing is asked before the tab is chosen";
    chooseTab();
    EXPECT_EQ(view->items().size(), 20u);
    EXPECT_EQ(rowText(0, "codeLbl"), tr("RedeemRecordItem", "Redeem Code:") + "HIST-1");
    EXPECT_EQ(rowText(0, "deviceLbl"), deviceText("Phone 1", 30));
    EXPECT_TRUE(rowText(0, "timeLbl").startsWith(tr("RedeemRecordItem", "Redeem Time:")));

    scrollToEnd();
    EXPECT_EQ(view->items().size(), 40u);
    EXPECT_EQ(rowText(20, "codeLbl"), tr("RedeemRecordItem", "Redeem Code:") + "HIST-21");
    scrollToEnd();
    EXPECT_EQ(view->items().size(), 45u);
    scrollToEnd(); // page 3 is empty: everything is in
    EXPECT_TRUE(view->viewModel()->allLoaded());
    // The empty page 3 sets allLoaded, but loadedPage stays at 2, the last page that had rows.
    EXPECT_EQ(view->viewModel()->loadedPage(), 2);
    // Once all is loaded, this call asks nothing: exactly four requests were made.
    view->viewModel()->loadMoreRecord();
    EXPECT_EQ(pagesAsked(), std::vector<std::string>({ "0/20", "1/20", "2/20", "3/20" }));
    EXPECT_EQ(view->items().size(), 45u);

    // Choosing the tab again starts over at page 0, at the top, and replaces
    // the rows.
    chooseTab();
    // An events turn lets the scroll area settle before its value is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->items().size(), 20u);
    EXPECT_EQ(view->scrollArea()->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(view->viewModel()->allLoaded());
    EXPECT_EQ(pagesAsked().back(), "0/20");
}

TEST_F(RedeemRecords, ASecondLoadWhileOneIsOnItsWayIsIgnored)
{
    setHistory(45);
    chooseTab();
    // A 300 ms delay keeps page 1 in flight while the view model is asked again.
    redeems.setDelay(Service::Route::Records, 300);
    scrollToEnd(false);
    ASSERT_TRUE(view->viewModel()->loading());
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    // The scroll bar bounces at its end, and the view model is asked again.
    bar->setValue(bar->maximum() - 1);
    bar->setValue(bar->maximum());
    view->viewModel()->loadMoreRecord();
    ASSERT_TRUE(TestEnv::waitFor([&] { return idle(); }, 15000));
    EXPECT_EQ(pagesAsked(), std::vector<std::string>({ "0/20", "1/20" }));
    EXPECT_EQ(view->items().size(), 40u);
    EXPECT_EQ(rowText(39, "codeLbl"), tr("RedeemRecordItem", "Redeem Code:") + "HIST-40");
}

TEST_F(RedeemRecords, APageOfAnEarlierListingIsDropped)
{
    setHistory(45);
    chooseTab();
    // Page 1 is slow; the tab is chosen again meanwhile and page 0 comes at once.
    redeems.setDelay(Service::Route::Records, 1500);
    view->viewModel()->loadMoreRecord();
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kRecordsPath).size() == 2; }, 15000));
    redeems.setDelay(Service::Route::Records, 0);
    // The capture is created before the click, so it sees the log lines of the new listing and of
    // the dropped page.
    LogCapture log;
    QTest::mouseClick(window->tabs()->button(RedeemCenterWindow::RecordTab), Qt::LeftButton);
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("loadedPage 0"); }, 15000));
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("of an earlier listing dropped"); }, 15000));
    EXPECT_EQ(view->items().size(), 20u) << "the late page 1 was not appended to the new listing";
    EXPECT_EQ(view->viewModel()->loadedPage(), 0);
    EXPECT_FALSE(view->viewModel()->loading());
}

TEST_F(RedeemRecords, EmptyHistory)
{
    chooseTab();
    EXPECT_TRUE(view->items().empty());
    auto* empty = view->findChild<QLabel*>("noRecordLbl");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), tr("RedeemCenterRedeemRecordView", "No Redeem Records"));
    // Even an empty first page sets allLoaded, so a further load asks nothing.
    EXPECT_TRUE(view->viewModel()->allLoaded());
    view->viewModel()->loadMoreRecord();
    EXPECT_EQ(pagesAsked().size(), 1u);

    // When page 0 comes back empty again, the rows shown stay.
    setHistory(3);
    chooseTab();
    ASSERT_EQ(view->items().size(), 3u);
    EXPECT_FALSE(view->findChild<QLabel*>("noRecordLbl"));
    // An empty page 0 on a later listing keeps the 3 rows already shown.
    setHistory(0);
    chooseTab();
    EXPECT_EQ(view->items().size(), 3u);
}

TEST_F(RedeemRecords, AFailureIsToldAndTheSamePageAskedAgain)
{
    setHistory(45);
    chooseTab();
    // A 500 answer shows the server's message as a toast. Rows and loadedPage stay as they were.
    redeems.fail(Service::Route::Records, 500, 50001, "History unavailable");
    view->viewModel()->loadMoreRecord();
    ASSERT_TRUE(TestEnv::waitFor([&] { return idle(); }, 15000));
    EXPECT_TRUE(TestEnv::waitFor([] { return ViewTest::toastTexts().contains("History unavailable"); }, 5000));
    EXPECT_EQ(view->items().size(), 20u);
    EXPECT_EQ(view->viewModel()->loadedPage(), 0);

    redeems.succeed(Service::Route::Records);
    view->viewModel()->loadMoreRecord();
    ASSERT_TRUE(TestEnv::waitFor([&] { return idle(); }, 15000));
    // After the failure the same page 1 is asked again, so "1/20" appears twice.
    EXPECT_EQ(pagesAsked(), std::vector<std::string>({ "0/20", "1/20", "1/20" }));
    EXPECT_EQ(view->items().size(), 40u);
}

TEST_F(RedeemRecords, RowsShowServerTextsAsPlainText)
{
    // A device name with markup and exchange_time 0.
    redeems.setRecords({ { "CODE-1", "<b>Pad</b>", 30, 0, "new" } });
    chooseTab();
    ASSERT_EQ(view->items().size(), 1u);
    auto* device = view->items()[0]->findChild<QLabel*>("deviceLbl");
    EXPECT_EQ(device->textFormat(), Qt::PlainText);
    EXPECT_EQ(device->text(), deviceText("<b>Pad</b>", 30));
    // exchange_time is UTC seconds, shown in local time.
    EXPECT_EQ(rowText(0, "timeLbl"),
              tr("RedeemRecordItem", "Redeem Time:") +
                  QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime().toString("yyyy/MM/dd hh:mm:ss"));
}
