// The redeem centre window as the avatar menu opens it: its three tabs, what
// a click on each does to its page, and a second open that only raises it.
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../view/ViewTestSupport.h"
#include "RedeemCenterAddNewView.h"
#include "RedeemCenterRedeemRecordView.h"
#include "RedeemCenterRenewalView.h"
#include "RedeemCenterWindow.h"
#include "RedeemCodeTextEdit.h"
#include "RedeemFixture.h"
#include "ToastWindow.h"
#include "ViewTypes.h"
#include "ZorViewManagerImpl.h"

namespace {
const std::string kRecordsPath = "/api/v2/doruvidivaz/exchange/records";

// Uses the "RedeemCenterWindow" translation context, so expected texts match the window's own
// strings in whatever language the test runs.
QString tr(const char* text)
{
    return QCoreApplication::translate("RedeemCenterWindow", text);
}

ZorViewManagerImpl* manager()
{
    // The dynamic_cast gives null if the application's view manager is of another type, and every
    // caller would then fail on the first use.
    return dynamic_cast<ZorViewManagerImpl*>(ZorApplication::instance()->viewManager().get());
}
}

class RedeemCenterTabs : public RedeemFixture {
protected:
    void SetUp() override
    {
        RedeemFixture::SetUp();
        // A 60000 ms close interval keeps toasts on screen while a test checks them; TearDown
        // restores the default.
        ToastWindow::setCloseInterval(60000);
        // As the avatar menu's "Redeem Center" entry does.
        manager()->Route(ViewType::RedeemCenter, OpenParams(), ViewType::Main, false);
        // Held in a QPointer, so it reads as null once the window is deleted, which is what
        // ASSERT_TRUE(window) checks first in each test.
        window = qobject_cast<RedeemCenterWindow*>(manager()->findView(ViewType::RedeemCenter));
    }

    void TearDown() override
    {
        // Views and toasts are closed, and pending deletes flushed, before the base fixture tears
        // down the server and world they may still use.
        manager()->closeAllViews();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        RedeemFixture::TearDown();
    }

    // Tab ids are the button group's ids, so RedeemCenterWindow::AddNewTab and the others map
    // straight to their buttons.
    void click(int tab) { QTest::mouseClick(window->tabs()->button(tab), Qt::LeftButton); }

    size_t recordRequests() const { return server.requestsTo(kRecordsPath).size(); }

    QPointer<RedeemCenterWindow> window;
};

TEST_F(RedeemCenterTabs, OpensOnAddDevices)
{
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(650, 400));
    EXPECT_EQ(window->findChild<QLabel*>("title")->text(), tr("Redeem Center"));
    QStringList texts;
    for (int id = 0; id < 3; ++id)
        texts << window->tabs()->button(id)->text();
    EXPECT_EQ(texts, QStringList({ tr("Add Devices"), tr("Renewal Devices"), tr("Redemption Record") }));
    EXPECT_TRUE(window->tabs()->button(RedeemCenterWindow::AddNewTab)->isChecked());
    EXPECT_EQ(window->pages()->currentWidget(), window->addNewView());
    EXPECT_EQ(window->pages()->indexOf(window->renewalView()), 1);
    EXPECT_EQ(window->pages()->indexOf(window->recordView()), 2);
    // Opening the window alone must send no history request; only the record tab's click loads it.
    EXPECT_EQ(recordRequests(), 0u) << "the history waits for its tab";
}

TEST_F(RedeemCenterTabs, EveryClickStartsItsPageOver)
{
    ASSERT_TRUE(window);
    setHistory(3);
    // The record tab reloads from page 0 on each click, also when shown.
    click(RedeemCenterWindow::RecordTab);
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->recordView()->items().size() == 3; }, 15000));
    EXPECT_EQ(window->pages()->currentWidget(), window->recordView());
    setHistory(5);
    click(RedeemCenterWindow::RecordTab);
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->recordView()->items().size() == 5; }, 15000));
    // Two clicks on the record tab give two requests, the second while the tab was already shown,
    // and the loop checks that both ask for page "0".
    EXPECT_EQ(recordRequests(), 2u);
    for (const auto& r : server.requestsTo(kRecordsPath))
        EXPECT_EQ(r.params.find("page")->second, "0");

    // The renewal tab goes back to its first step, also when shown.
    click(RedeemCenterWindow::RenewalTab);
    EXPECT_EQ(window->pages()->currentWidget(), window->renewalView());
    // Moves the renewal page to its second step by hand, so the next click on the already shown
    // tab must bring it back to step 0.
    window->renewalView()->steps()->setCurrentIndex(1);
    click(RedeemCenterWindow::RenewalTab);
    EXPECT_EQ(window->renewalView()->steps()->currentIndex(), 0);
}

TEST_F(RedeemCenterTabs, AddDevicesKeepsWhatWasTyped)
{
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->addNewView()->editor());
    // Switching away and back must leave the typed codes untouched, unlike the other two tabs.
    window->addNewView()->editor()->setPlainText("CODE-1\nCODE-2");
    click(RedeemCenterWindow::RecordTab);
    click(RedeemCenterWindow::AddNewTab);
    EXPECT_EQ(window->pages()->currentWidget(), window->addNewView());
    EXPECT_EQ(window->addNewView()->editor()->toPlainText(), "CODE-1\nCODE-2");
}

TEST_F(RedeemCenterTabs, ASecondOpenOnlyRaisesIt)
{
    ASSERT_TRUE(window);
    click(RedeemCenterWindow::RecordTab);
    // Waits for the history load to finish so the second Route is not made while a request is
    // still in flight.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !window->recordView()->viewModel()->loading(); }, 15000));
    manager()->Route(ViewType::RedeemCenter, OpenParams(), ViewType::Main, false);
    // Counts every top-level RedeemCenterWindow, hidden ones included, so a second hidden instance
    // would also fail the check.
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        open += qobject_cast<RedeemCenterWindow*>(w) ? 1 : 0;
    EXPECT_EQ(open, 1);
    EXPECT_EQ(manager()->findView(ViewType::RedeemCenter), window.data());
    // The raised window keeps the tab it showed instead of going back to Add Devices.
    EXPECT_EQ(window->pages()->currentWidget(), window->recordView());
    EXPECT_TRUE(window->tabs()->button(RedeemCenterWindow::RecordTab)->isChecked());
}
