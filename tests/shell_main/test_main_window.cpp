// The main window against the stand-in: its layout and pages, the tabs and
// their analytics events, the event-bus events it follows, the close button's
// exit strategy, sign-out, the user-record failures and the coupon reminder.
#include <QButtonGroup>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>

#include "AppModel.h"
#include "CouponsPromptDialog.h"
#include "ViewTypes.h"
#include "CustomerServiceView.h"
#include "DeviceMgtView.h"
#include "ExitStrategyWindow.h"
#include "ExpandServicesView.h"
#include "LoginWindow.h"
#include "MainViewModel.h"
#include "MainWindow.h"
#include "MarqueeModel.h"
#include "MarqueeNewsView.h"
#include "NaviButton.h"
#include "NavigateBar.h"
#include "PaymentView.h"
#include "ResponseBase.h"
#include "SettingWindow.h"
#include "ShellMainSupport.h"
#include "TitlebarView.h"
#include "ZorEventBus.h"
#include "utils.h"

using namespace ShellMain;
using nlohmann::json;

namespace {

// Fixture for the main window. Its helpers open the window as view 7 and count what the server
// received, so checks on requests only see what happened after the last clearRequests.
class MainWindowTest : public ShellFixture {
protected:
    MainWindow* openMain()
    {
        // Returns as soon as the window exists; the user-record fetch it starts may still be in
        // flight, which the tests of the built state rely on.
        manager->Route(7, {}, 0, false);
        auto* main = qobject_cast<MainWindow*>(manager->findView(7));
        EXPECT_TRUE(main);
        return main;
    }

    // Opens the main window and waits until its user-record fetch succeeded
    // (the exclusive-service check follows a success only).
    MainWindow* openMainSignedIn()
    {
        MainWindow* main = openMain();
        // The GET of kExclusivePath is the marker, since it is sent only after a successful user
        // record. Its arrival means the fetch has finished.
        EXPECT_TRUE(TestEnv::waitFor([&] { return requestCount("GET", kExclusivePath) > 0; }, 15000));
        drain();
        // Clearing here lets each test count only the requests it caused itself.
        server.clearRequests();
        return main;
    }

    NaviButton* tabButton(MainWindow* main, int id)
    {
        // The static_cast relies on every button of the tab group being a NaviButton; the
        // construction test checks this with qobject_cast.
        return static_cast<NaviButton*>(main->navigateBar()->tabGroup()->button(id));
    }

    static ZorEventBus* bus() { return ZorApplication::instance()->eventBus().get(); }

    // Logout has run to its end: the main window is gone, the login window open.
    void expectBackAtLogin(QPointer<MainWindow>& main)
    {
        EXPECT_TRUE(TestEnv::waitFor(
            [&] {
                // Deferred deletions run on every poll; otherwise the QPointer would never turn
                // null while waiting.
                ViewTest::flushDeletes();
                return main.isNull() && manager->findView(6) != nullptr;
            },
            15000));
        EXPECT_TRUE(qobject_cast<LoginWindow*>(manager->findView(6)));
        EXPECT_FALSE(getModel<UserSessionModel>()->isLoggedIn());
        // Logout sent exactly one DELETE to the token path.
        EXPECT_EQ(requestCount("DELETE", kTokenPath), 1u);
    }
};

// The connection breaks off in the middle of the answer: the transfer fails
// without a readable answer.
StandIn::Reply cutUserRecord()
{
    StandIn::Reply reply = StandIn::Reply::json({ { "user_id", "u-cut" }, { "phone", "13800000002" } });
    // Cuts the answer off partway, so the client sees a failed transfer instead of a readable
    // error body.
    reply.cutAfter = 4;
    return reply;
}

bool isPlainWidget(QWidget* w)
{
    // Compares the exact meta-object, so subclasses of QWidget do not count. Only the bare
    // placeholders of pages 1 to 3 match.
    return w && w->metaObject() == &QWidget::staticMetaObject;
}

}

// ---- construction ----------------------------------------------------------

TEST_F(MainWindowTest, BuildsBarTitleAndPagesInPlace)
{
    // Checked as built, before any answer of the server can rename a tab.
    MainWindow* main = openMain();
    ASSERT_TRUE(main);
    EXPECT_EQ(main->objectName(), "root");
    EXPECT_TRUE(main->isResizable());
    EXPECT_EQ(main->minimumSize(), QSize(600, 400));
    EXPECT_EQ(main->size(), QSize(1160, 790));

    NavigateBar* bar = main->navigateBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->width(), 81);
    ASSERT_TRUE(main->titlebar());
    EXPECT_EQ(main->titlebar()->height(), 54);
    EXPECT_EQ(main->titleWidget(), main->titlebar());

    QStackedWidget* stack = main->pageStack();
    ASSERT_TRUE(stack);
    // Only the device page is built up front. The other three pages start as plain placeholders
    // that are replaced on their first visit.
    ASSERT_EQ(stack->count(), 4);
    EXPECT_TRUE(qobject_cast<DeviceMgtView*>(stack->widget(0)));
    EXPECT_TRUE(isPlainWidget(stack->widget(1))) << stack->widget(1)->metaObject()->className();
    EXPECT_TRUE(isPlainWidget(stack->widget(2))) << stack->widget(2)->metaObject()->className();
    EXPECT_TRUE(isPlainWidget(stack->widget(3))) << stack->widget(3)->metaObject()->className();
    EXPECT_EQ(stack->currentIndex(), 0);

    // Four exclusive tabs with their ids; Devices checked; the logo and
    // Settings are no tabs.
    QButtonGroup* group = bar->tabGroup();
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->exclusive());
    const struct {
        int id;
        QString text;
    } tabs[] = { { 0, NavigateBar::tr("Device Management") },
                 { 1, NavigateBar::tr("Purchase") },
                 { 2, NavigateBar::tr("ip agent") },
                 { 3, NavigateBar::tr("Customer Service") } };
    for (const auto& tab : tabs) {
        auto* button = qobject_cast<NaviButton*>(group->button(tab.id));
        ASSERT_TRUE(button) << tab.id;
        EXPECT_EQ(button->text(), tab.text);
        EXPECT_TRUE(button->isCheckable());
        // Only id 0, Devices, starts checked.
        EXPECT_EQ(button->isChecked(), tab.id == 0);
        EXPECT_EQ(button->height(), 55);
        EXPECT_FALSE(button->naviIcon().isNull());
    }
    // Exactly four buttons are in the group, which keeps the logo and Settings outside it.
    EXPECT_EQ(group->buttons().size(), 4);
    NaviButton* settings = bar->settingButton();
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->isCheckable());
    EXPECT_EQ(settings->text(), NavigateBar::tr("Settings"));
    auto* logo = bar->findChild<NaviButton*>("logobtn");
    ASSERT_TRUE(logo);
    EXPECT_FALSE(logo->isCheckable());
    EXPECT_TRUE(logo->text().isEmpty());

    // Resized down to the minimum and maximised: the bar and the title keep
    // their sizes.
    main->resize(600, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(main->size(), QSize(600, 400));
    EXPECT_EQ(bar->width(), 81);
    EXPECT_EQ(main->titlebar()->height(), 54);

    // The bar on the left over the full height; the title bar above the pages
    // on the right.
    main->layout()->activate();
    const QRect inner = main->contentsRect();
    const QRect title = main->titlebar()->geometry();
    // The bar starts at the inner left edge, is 81 wide and spans the full inner height.
    EXPECT_EQ(bar->geometry(), QRect(inner.left(), inner.top(), 81, inner.height()));
    // QRect::right() is inclusive: a bar at x 0..80 puts the title at x 81, with width
    // inner.width() - 81.
    EXPECT_EQ(title, QRect(bar->geometry().right() + 1, inner.top(), inner.width() - 81, 54));
    // The pages fill the rest below the title: same x and width, and height inner.height() - 54.
    EXPECT_EQ(stack->geometry(), QRect(title.left(), title.bottom() + 1, title.width(), inner.height() - 54));

    // Top to bottom: the logo, the four tabs in id order, then Settings.
    bar->layout()->activate();
    // Only y positions are compared, so the top-to-bottom order is checked, not the spacing.
    int lastY = logo->y();
    for (int id = 0; id < 4; ++id) {
        QWidget* button = group->button(id);
        EXPECT_GT(button->y(), lastY) << id;
        lastY = button->y();
    }
    EXPECT_GT(settings->y(), lastY);
    main->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(main->isMaximized());
    EXPECT_EQ(bar->width(), 81);
    EXPECT_EQ(main->titlebar()->height(), 54);
}

TEST_F(MainWindowTest, DevicePageShowsAndHidesTheNewsBannerAsTheNewsModelSays)
{
    MainWindow* main = openMainSignedIn();
    ASSERT_TRUE(main);
    auto* page = qobject_cast<DeviceMgtView*>(main->pageStack()->widget(0));
    ASSERT_TRUE(page && page->marqueeView());
    auto marquee = getModel<MarqueeModel>();
    // Whatever the stand-in's news said at start, an expired item hides it.
    marquee->onPushNews({ "n-0", "old", QDateTime::currentSecsSinceEpoch() - 10 });
    EXPECT_FALSE(page->marqueeView()->isVisibleTo(page));
    // The banner keeps its 24 px height whether it is hidden or shown.
    EXPECT_EQ(page->marqueeView()->height(), 24);

    // An hour ahead keeps the item current, so the banner shows.
    marquee->onPushNews({ "n-1", "maintenance tonight", QDateTime::currentSecsSinceEpoch() + 3600 });
    EXPECT_TRUE(page->marqueeView()->isVisibleTo(page));
    EXPECT_EQ(page->marqueeView()->height(), 24);

    marquee->onPushNews({ "n-2", "over", QDateTime::currentSecsSinceEpoch() - 1 });
    EXPECT_FALSE(page->marqueeView()->isVisibleTo(page));
}

TEST(DeviceMgtViewAlone, BannerHiddenAtStart)
{
    // Built alone with no parent, outside any main window: the banner is hidden before any news
    // arrives.
    DeviceMgtView page(nullptr);
    ASSERT_TRUE(page.marqueeView());
    EXPECT_EQ(page.marqueeView()->parentWidget(), &page);
    EXPECT_FALSE(page.marqueeView()->isVisibleTo(&page));
    EXPECT_EQ(page.marqueeView()->height(), 24);
}

// ---- tabs and their reports ------------------------------------------------

TEST_F(MainWindowTest, TabsSwitchPagesAndReportOncePerClick)
{
    MainWindow* main = openMainSignedIn();
    ASSERT_TRUE(main);
    QStackedWidget* stack = main->pageStack();
    int loadCustomerService = 0;
    // Counts LoadCustomerService emissions on the bus. It is disconnected further down, before the
    // captured counter goes out of scope.
    QMetaObject::Connection c = QObject::connect(
        bus(), qOverload<ZorEventDataType::LoadCustomerService>(&ZorEventBus::sigOnZorEvent),
        [&](ZorEventDataType::LoadCustomerService) { ++loadCustomerService; });

    tabButton(main, 1)->click();
    EXPECT_EQ(stack->currentIndex(), 1);
    auto* payment = qobject_cast<Payment::PaymentView*>(stack->widget(1));
    // The first click replaced placeholder 1 with a PaymentView.
    ASSERT_TRUE(payment) << "made on the first visit";
    // -1 means never reloaded; creating the page does not count as a reload.
    EXPECT_EQ(payment->lastReloadTab(), -1);
    EXPECT_TRUE(tabButton(main, 1)->isChecked());
    EXPECT_FALSE(tabButton(main, 0)->isChecked());

    tabButton(main, 2)->click();
    EXPECT_EQ(stack->currentIndex(), 2);
    auto* services = qobject_cast<ExpandServicesView*>(stack->widget(2));
    ASSERT_TRUE(services);
    // A new IP-proxy page is not reset on its first visit.
    EXPECT_EQ(services->resetCount(), 0);

    tabButton(main, 3)->click();
    EXPECT_EQ(stack->currentIndex(), 3);
    auto* service = qobject_cast<CustomerServiceView*>(stack->widget(3));
    ASSERT_TRUE(service) << "made on the first visit";
    // Every visit to customer service emits LoadCustomerService, the first one included.
    EXPECT_EQ(loadCustomerService, 1);

    tabButton(main, 0)->click();
    EXPECT_EQ(stack->currentIndex(), 0);

    // Later visits keep the pages: the purchase page reloads on the pending
    // tab (0), the IP-proxy page resets.
    tabButton(main, 1)->click();
    EXPECT_EQ(stack->widget(1), payment);
    EXPECT_EQ(payment->reloadCount(), 1);
    // With no tab kept, the reload uses the pending purchase tab's default of 0.
    EXPECT_EQ(payment->lastReloadTab(), 0);
    // Choosing the purchase tab while it is shown does not reload it.
    tabButton(main, 1)->click();
    EXPECT_EQ(payment->reloadCount(), 1);
    tabButton(main, 2)->click();
    EXPECT_EQ(stack->widget(2), services);
    EXPECT_EQ(services->resetCount(), 1);
    tabButton(main, 3)->click();
    EXPECT_EQ(stack->widget(3), service);
    // The second visit brings the total to 2.
    EXPECT_EQ(loadCustomerService, 2);
    QObject::disconnect(c);

    // Clicks so far: devices 1, purchase 3, IP proxy 2, customer service 2
    // (which reports nothing).
    drain();
    // Waits until both IP-proxy records have arrived, then drains once more before the other kinds
    // are counted.
    ASSERT_TRUE(TestEnv::waitFor([&] { return records("ipagent_tab_click").size() >= 2; }, 15000));
    drain();
    EXPECT_EQ(records("device_tab_click").size(), 1u);
    EXPECT_EQ(records("purchase_tab_click").size(), 3u);
    EXPECT_EQ(records("ipagent_tab_click").size(), 2u);
    // No click on Settings or help happened, so neither kind of record exists.
    EXPECT_TRUE(records("setting_tab_click").empty());
    EXPECT_TRUE(records("FAQ_tab_click").empty());
    for (const json& rec : records("device_tab_click")) {
        // No extra data of the caller's: only the machine's members.
        EXPECT_FALSE(rec["extra_data"].contains("tab"));
        EXPECT_EQ(rec["user_id"], getModel<UserSessionModel>()->userInfo().user_id);
    }
}

TEST_F(MainWindowTest, SettingsButtonOpensTheSettingsWindowUnderTheMainWindowAndIsNoTab)
{
    MainWindow* main = openMainSignedIn();
    ASSERT_TRUE(main);
    // A tab other than Devices is chosen first, so the later check that it stays selected means
    // something.
    tabButton(main, 2)->click();
    NaviButton* settings = main->navigateBar()->settingButton();
    settings->click();

    QWidget* window = manager->findView(8);
    ASSERT_TRUE(window);
    EXPECT_TRUE(qobject_cast<SettingWindow*>(window));
    EXPECT_EQ(window->parentWidget(), main);
    // Parented to the main window, yet not window-modal.
    EXPECT_NE(window->windowModality(), Qt::WindowModal);
    // Settings is not checkable, so it never takes the checked state away from a tab.
    EXPECT_FALSE(settings->isChecked());
    EXPECT_TRUE(tabButton(main, 2)->isChecked());
    EXPECT_EQ(main->pageStack()->currentIndex(), 2);

    ASSERT_TRUE(TestEnv::waitFor([&] { return !records("setting_tab_click").empty(); }, 15000));
    drain();
    EXPECT_EQ(records("setting_tab_click").size(), 1u);
}

TEST(NaviButtonStyle, TextColourFollowsTheCheckedStateWithoutAPaint)
{
    // A bare bar with no main window. ensurePolished applies the style sheet, so the palettes hold
    // the sheet's colours before anything paints.
    NavigateBar bar;
    bar.ensurePolished();
    auto* purchase = bar.findChild<NaviButton*>("purchasebtn");
    auto* devices = bar.findChild<NaviButton*>("devicebtn");
    ASSERT_TRUE(purchase && devices);
    for (NaviButton* b : { purchase, devices })
        b->ensurePolished();
    const QColor normal("#A7A3BC");
    const QColor selected("#FFFFFF");
    // Devices starts checked, so it carries the selected colour.
    EXPECT_EQ(devices->palette().color(QPalette::ButtonText), selected);
    EXPECT_EQ(purchase->palette().color(QPalette::ButtonText), normal);

    // The group is exclusive: checking purchase unchecks devices, and both palettes change at
    // once.
    purchase->click();
    EXPECT_EQ(purchase->palette().color(QPalette::ButtonText), selected);
    EXPECT_EQ(devices->palette().color(QPalette::ButtonText), normal);
}

TEST(NaviButtonStyle, IconIsSelectedWhileCheckedOrHeldDown)
{
    NavigateBar bar;
    bar.resize(81, 600);
    bar.ensurePolished();
    auto* purchase = bar.findChild<NaviButton*>("purchasebtn");
    ASSERT_TRUE(purchase);
    purchase->resize(81, 55);
    // Pixels of the normal icon's colour in the icon area (above the text).
    auto normalPixels = [&] {
        const QImage image = purchase->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height() - 20; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.alpha() > 200 && qAbs(c.red() - 0xA7) < 12 && qAbs(c.green() - 0xA3) < 12
                    && qAbs(c.blue() - 0xBC) < 12;
            }
        }
        return n;
    };
    EXPECT_GT(normalPixels(), 0);
    // Held down without being checked already switches to the selected icon.
    purchase->setDown(true);
    EXPECT_EQ(normalPixels(), 0);
    purchase->setDown(false);
    purchase->setChecked(true);
    EXPECT_EQ(normalPixels(), 0);
}

// ---- event-bus events ------------------------------------------------------

TEST_F(MainWindowTest, ShowPurchasePageCreatesOrReloadsAndConsumesThePendingTab)
{
    MainWindow* main = openMainSignedIn();
    ASSERT_TRUE(main);
    NavigateBar* bar = main->navigateBar();
    QStackedWidget* stack = main->pageStack();

    // Before the page exists: created and shown, tab checked, pending back to 0.
    Q_EMIT bus()->sigOnZorEvent(ZorEventDataType::ShowPurchasePage { 2 });
    EXPECT_EQ(stack->currentIndex(), 1);
    auto* payment = qobject_cast<Payment::PaymentView*>(stack->widget(1));
    ASSERT_TRUE(payment);
    EXPECT_TRUE(payment->initParams().empty());
    EXPECT_EQ(payment->reloadCount(), 0);
    EXPECT_TRUE(tabButton(main, 1)->isChecked());
    EXPECT_EQ(bar->pendingPurchaseTab(), 0);

    // While the purchase page is shown the tab is only kept for later.
    Q_EMIT bus()->sigOnZorEvent(ZorEventDataType::ShowPurchasePage { 3 });
    EXPECT_EQ(payment->reloadCount(), 0);
    EXPECT_EQ(bar->pendingPurchaseTab(), 3);

    // Entered from another page: reloaded on the kept tab, which is consumed.
    tabButton(main, 0)->click();
    // Entered from Devices, the reload uses the event's own tab, 4, not the kept 3; the pending
    // tab then returns to 0.
    Q_EMIT bus()->sigOnZorEvent(ZorEventDataType::ShowPurchasePage { 4 });
    EXPECT_EQ(stack->widget(1), payment);
    EXPECT_EQ(payment->reloadCount(), 1);
    EXPECT_EQ(payment->lastReloadTab(), 4);
    EXPECT_EQ(bar->pendingPurchaseTab(), 0);
    EXPECT_EQ(stack->currentIndex(), 1);
}

TEST_F(MainWindowTest, ReloadPurchasePageCreatesThenReloadsOnTabZero)
{
    MainWindow* main = openMainSignedIn();
    ASSERT_TRUE(main);
    QStackedWidget* stack = main->pageStack();

    // Creates and shows the page without checking the purchase tab.
    Q_EMIT bus()->sigOnZorEvent(ZorEventDataType::ReloadPurchasePage {});
    EXPECT_EQ(stack->currentIndex(), 1);
    auto* payment = qobject_cast<Payment::PaymentView*>(stack->widget(1));
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->reloadCount(), 0);
    // The bar's checked tab is left as it was.
    EXPECT_TRUE(tabButton(main, 0)->isChecked());

    // showPaymentPage(5) counts as the first reload, on tab 5.
    main->showPaymentPage(5);
    EXPECT_EQ(payment->lastReloadTab(), 5);
    Q_EMIT bus()->sigOnZorEvent(ZorEventDataType::ReloadPurchasePage {});
    EXPECT_EQ(stack->widget(1), payment);
    EXPECT_EQ(payment->reloadCount(), 2);
    // The second reload, from the event, always uses tab 0.
    EXPECT_EQ(payment->lastReloadTab(), 0);
}

TEST_F(MainWindowTest, CustomerServiceEvents)
{
    MainWindow* main = openMainSignedIn();
    ASSERT_TRUE(main);
    int loads = 0;
    QMetaObject::Connection c = QObject::connect(
        bus(), qOverload<ZorEventDataType::LoadCustomerService>(&ZorEventBus::sigOnZorEvent),
        [&](ZorEventDataType::LoadCustomerService) { ++loads; });

    // Renaming the tab does not switch to it.
    Q_EMIT bus()->sigOnZorEvent(ZorEventDataType::ActivateExclusiveCustomerService {});
    EXPECT_EQ(tabButton(main, 3)->text(), NavigateBar::tr("Exclusive Customer Service"));
    EXPECT_EQ(main->pageStack()->currentIndex(), 0);
    // Renaming does not load customer service.
    EXPECT_EQ(loads, 0);

    Q_EMIT bus()->sigOnZorEvent(ZorEventDataType::ShowCustomerService {});
    EXPECT_EQ(main->pageStack()->currentIndex(), 3);
    EXPECT_TRUE(tabButton(main, 3)->isChecked());
    // Showing customer service checks its tab and loads it once.
    EXPECT_EQ(loads, 1);
    QObject::disconnect(c);
}

TEST_F(MainWindowTest, IpAgentEvents)
{
    MainWindow* main = openMainSignedIn();
    ASSERT_TRUE(main);
    QStackedWidget* stack = main->pageStack();

    // Never visited: a reload does nothing.
    QWidget* placeholder = stack->widget(2);
    Q_EMIT bus()->sigOnZorEvent(ZorEventDataType::ReloadIpAgentService {});
    EXPECT_EQ(stack->widget(2), placeholder);
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_TRUE(tabButton(main, 0)->isChecked());

    Q_EMIT bus()->sigOnZorEvent(ZorEventDataType::ShowIpAgentService {});
    EXPECT_EQ(stack->currentIndex(), 2);
    EXPECT_TRUE(tabButton(main, 2)->isChecked());
    auto* services = qobject_cast<ExpandServicesView*>(stack->widget(2));
    ASSERT_TRUE(services);
    EXPECT_EQ(services->resetCount(), 0);

    // After a visit: reset, and the IP-proxy tab selected again (whose visit
    // resets the page once more).
    tabButton(main, 0)->click();
    Q_EMIT bus()->sigOnZorEvent(ZorEventDataType::ReloadIpAgentService {});
    EXPECT_EQ(stack->widget(2), services);
    EXPECT_EQ(stack->currentIndex(), 2);
    EXPECT_TRUE(tabButton(main, 2)->isChecked());
    // Two resets: one from the event itself and one from the tab visit it selects.
    EXPECT_EQ(services->resetCount(), 2);
}

TEST_F(MainWindowTest, SetMainWindowVisibleHidesAndBringsBackNormal)
{
    MainWindow* main = openMainSignedIn();
    ASSERT_TRUE(main);
    main->showMaximized();
    Q_EMIT bus()->sigOnZorEvent(ZorEventDataType::SetMainWindowVisible { false });
    EXPECT_FALSE(main->isVisible());
    Q_EMIT bus()->sigOnZorEvent(ZorEventDataType::SetMainWindowVisible { true });
    // Showing again gives a normal window, not the maximised state it had before.
    EXPECT_TRUE(main->isVisible());
    EXPECT_FALSE(main->isMaximized());
    EXPECT_FALSE(main->isMinimized());
}

TEST_F(MainWindowTest, TitleBarButtons)
{
    MainWindow* main = openMainSignedIn();
    ASSERT_TRUE(main);
    TitlebarView* title = main->titlebar();
    Q_EMIT title->sigMaximized();
    EXPECT_TRUE(main->isMaximized());
    // A second maximise signal restores the window, so the signal toggles.
    Q_EMIT title->sigMaximized();
    EXPECT_FALSE(main->isMaximized());
    Q_EMIT title->sigMinimized();
    EXPECT_TRUE(main->isMinimized());
    main->showNormal();

    // Close goes through the exit strategy (none stored: ask).
    Q_EMIT title->sigClosed();
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(qobject_cast<ExitStrategyWindow*>(manager->findView(23)));
}

// ---- closing ---------------------------------------------------------------

TEST_F(MainWindowTest, CloseWithoutAValidStrategyAsksAndStays)
{
    MainWindow* main = openMainSignedIn();
    ASSERT_TRUE(main);
    QPointer<MainWindow> guard(main);
    // Unset, "ask", and values that are no strategy.
    const struct {
        const char* name;
        QVariant stored;
    } cases[] = { { "unset", QVariant() }, { "0", 0 }, { "3", 3 }, { "-1", -1 }, { "text", "tray" } };
    for (const auto& c : cases) {
        if (c.stored.isValid())
            QSettings().setValue("setting/exitStrategy", c.stored);
        else
            QSettings().remove("setting/exitStrategy");
        // close() returns false: the close event was refused.
        EXPECT_FALSE(main->close()) << c.name;
        ViewTest::flushDeletes();
        ASSERT_TRUE(guard) << c.name;
        EXPECT_TRUE(main->isVisible()) << c.name;
        QWidget* ask = manager->findView(23);
        ASSERT_TRUE(qobject_cast<ExitStrategyWindow*>(ask)) << c.name;
        EXPECT_EQ(ask->parentWidget(), nullptr);
        EXPECT_TRUE(ask->isVisible());
        // Closing the question without an answer must also take it out of the manager.
        ask->close();
        ViewTest::flushDeletes();
        EXPECT_FALSE(manager->findView(23)) << c.name;
    }
}

TEST_F(MainWindowTest, CloseWithStrategyTwoQuits)
{
    MainWindow* main = openMainSignedIn();
    ASSERT_TRUE(main);
    getModel<AppModel>()->setExitStrategy(2);
    // Strategy 2 quits with exit code 0.
    EXPECT_EQ(exitCodeOf([&] { main->close(); }), 0);
    EXPECT_FALSE(manager->findView(23));
}

TEST_F(MainWindowTest, CloseWithStrategyOneGoesToTheTrayOrQuitsWithoutOne)
{
    MainWindow* main = openMainSignedIn();
    ASSERT_TRUE(main);
    getModel<AppModel>()->setExitStrategy(1);
    const bool hasTray = QSystemTrayIcon::isSystemTrayAvailable();
    // Strategy 1 keeps the loop running with a tray, and quits without one.
    EXPECT_EQ(exitCodeOf([&] { main->close(); }), hasTray ? 42 : 0);
    if (hasTray) {
        EXPECT_FALSE(main->isVisible());
    }
    EXPECT_FALSE(manager->findView(23)) << "not asked";
    // The window is not marked as closing, whichever way the close went.
    EXPECT_FALSE(main->isClosing());
}

// ---- sign-out and the user record ------------------------------------------

TEST_F(MainWindowTest, LogoutClosesTheMainWindowAndOpensLogin)
{
    QPointer<MainWindow> main = openMainSignedIn();
    ASSERT_TRUE(main);
    // The expected end state is checked by expectBackAtLogin.
    getModel<UserSessionModel>()->logout();
    expectBackAtLogin(main);
}

TEST_F(MainWindowTest, SuccessfulUserRecordChecksTheExclusiveService)
{
    // The cached user record is dropped, so the new window has to fetch it: exactly one GET of
    // kUserPath.
    freshSession();
    QPointer<MainWindow> main = openMain();
    ASSERT_TRUE(TestEnv::waitFor([&] { return requestCount("GET", kExclusivePath) > 0; }, 15000));
    drain();
    EXPECT_EQ(requestCount("GET", kUserPath), 1u);
    EXPECT_TRUE(main);
    EXPECT_FALSE(visibleConfirmDialog());
    EXPECT_TRUE(getModel<UserSessionModel>()->isLoggedIn());
}

TEST_F(MainWindowTest, InvalidSessionLogsOutAtOnce)
{
    const struct {
        const char* name;
        StandIn::Reply reply;
    } cases[] = {
        { "1006", StandIn::Reply::error(401, 1006, "token invalid", "登录已失效") },
        { "401", StandIn::Reply::error(401, 401, "unauthorized", "未登录") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshSession();
        server.reply("GET", kUserPath, c.reply);
        QPointer<MainWindow> main = openMain();
        expectBackAtLogin(main);
        EXPECT_FALSE(visibleConfirmDialog());
        // No exclusive-service check happens, because it follows only a successful fetch.
        EXPECT_EQ(requestCount("GET", kExclusivePath), 0u);
        // Each case ends signed out, so the next case first needs its views closed and a new
        // sign-in before freshSession.
        manager->closeAllViews();
        drain();
        signIn(kOffset);
    }
}

TEST_F(MainWindowTest, OtherServerErrorTellsTheUserThenLogsOut)
{
    freshSession();
    // A 500 with code 5000 counts as a Server failure, as the classification test below shows.
    server.reply("GET", kUserPath, StandIn::Reply::error(500, 5000, "internal error", "服务器错误"));
    QPointer<MainWindow> main = openMain();
    ASSERT_TRUE(TestEnv::waitFor([] { return visibleConfirmDialog() != nullptr; }, 15000));
    ConfirmDialog* dialog = visibleConfirmDialog();
    auto* content = dialog->findChild<QLabel*>("content");
    ASSERT_TRUE(content);
    EXPECT_EQ(content->text(), MainViewModel::tr("Failed to obtain user information, please log in again"));
    auto* cancel = dialog->findChild<QPushButton*>("cancel");
    // Only OK is offered: the cancel button is either absent or hidden.
    EXPECT_TRUE(!cancel || !cancel->isVisible());
    // Nothing happens until the dialog closes.
    drain();
    EXPECT_TRUE(main);
    EXPECT_TRUE(getModel<UserSessionModel>()->isLoggedIn());
    EXPECT_EQ(requestCount("DELETE", kTokenPath), 0u);

    // Only the click on OK starts the logout.
    dialog->findChild<QPushButton*>("ok")->click();
    expectBackAtLogin(main);
}

TEST_F(MainWindowTest, NoServerAnswerKeepsTheSessionAndRetries)
{
    freshSession();
    server.reply("GET", kUserPath, cutUserRecord());
    QPointer<MainWindow> main = openMain();
    ASSERT_TRUE(TestEnv::waitFor([] { return visibleConfirmDialog() != nullptr; }, 15000));
    ConfirmDialog* dialog = visibleConfirmDialog();
    EXPECT_EQ(dialog->findChild<QLabel*>("content")->text(),
              MainViewModel::tr("Failed to obtain user information, please check the network and try again"));
    auto* retry = dialog->findChild<QPushButton*>("ok");
    auto* logOut = dialog->findChild<QPushButton*>("cancel");
    ASSERT_TRUE(retry && logOut);
    EXPECT_EQ(retry->text(), MainViewModel::tr("Retry"));
    EXPECT_EQ(logOut->text(), MainViewModel::tr("Log out"));
    // The session survives a transport failure: no logout and no token DELETE.
    drain();
    EXPECT_TRUE(main);
    EXPECT_TRUE(getModel<UserSessionModel>()->isLoggedIn());
    EXPECT_EQ(requestCount("DELETE", kTokenPath), 0u);

    // The server is back: Retry fetches again and the session goes on.
    server.reply("GET", kUserPath, StandIn::Reply::json({ { "user_id", "u-retry" }, { "phone", "13800000001" } }));
    // Retry sends the user-record request again, which now succeeds.
    retry->click();
    ASSERT_TRUE(TestEnv::waitFor([&] { return requestCount("GET", kExclusivePath) > 0; }, 15000));
    drain();
    // Two GETs: the cut one and the retry.
    EXPECT_EQ(requestCount("GET", kUserPath), 2u);
    EXPECT_EQ(getModel<UserSessionModel>()->userInfo().user_id, "u-retry");
    // The dialog is deleted later, so the deferred deletions run before it is checked.
    ViewTest::flushDeletes();
    EXPECT_TRUE(main);
    EXPECT_FALSE(visibleConfirmDialog());
    EXPECT_EQ(requestCount("DELETE", kTokenPath), 0u);
}

TEST_F(MainWindowTest, NoServerAnswerThenLogOutSignsOut)
{
    freshSession();
    server.reply("GET", kUserPath, cutUserRecord());
    QPointer<MainWindow> main = openMain();
    ASSERT_TRUE(TestEnv::waitFor([] { return visibleConfirmDialog() != nullptr; }, 15000));
    visibleConfirmDialog()->findChild<QPushButton*>("cancel")->click();
    expectBackAtLogin(main);
    // Log out does not retry, so the user record was requested only once.
    EXPECT_EQ(requestCount("GET", kUserPath), 1u);
}

TEST(MainViewModelRule, UserRecordFailures)
{
    using F = MainViewModel::UserInfoFailure;
    const struct {
        int code;
        int httpStatus; // 0: no HTTP answer
        F expected;
    } cases[] = {
        { 1006, 200, F::SessionInvalid },
        { 1006, 400, F::SessionInvalid },
        { 401, 200, F::SessionInvalid }, // the envelope's own code
        { -1, 401, F::SessionInvalid },  // a bare 401 without a readable body
        { 7, 0, F::Transport },          // could not connect
        { 28, 0, F::Transport },         // timed out
        { 18, 0, F::Transport },         // body cut short
        { 5000, 500, F::Server },
        { -1, 502, F::Server }, // an error page from a proxy
        { 403, 403, F::Server },
        { 7, 400, F::Server }, // a small code of the server's
        { -1, 200, F::Server }, // an unreadable success answer
    };
    // Only success, code and httpStatus are set. Example: {7, 0} is Transport because there was no
    // HTTP answer, while {7, 400} is Server. The same code counts as transport only when no status
    // came back.
    for (const auto& c : cases) {
        ModelResult r;
        r.success = false;
        r.code = c.code;
        r.httpStatus = c.httpStatus;
        EXPECT_EQ(MainViewModel::classifyUserInfoFailure(r), c.expected) << c.code << " " << c.httpStatus;
    }
}

// ---- coupon reminder -------------------------------------------------------

TEST_F(MainWindowTest, CouponReminderShownOverTheWindowDefersToMidnight)
{
    // Time 0 is long past, so the reminder is due at once.
    getModel<RepositoryModel>()->setCouponRemindTime(0);
    MainWindow* main = openMain();
    ASSERT_TRUE(main);
    // The dialog already exists as a child of the window before the server's answer decides
    // whether it shows.
    auto* dialog = main->findChild<CouponsPromptDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->parentWidget(), main);
    main->move(40, 30);
    // The stand-in's reminder holds new coupons.
    ASSERT_TRUE(TestEnv::waitFor([&] { return dialog->isVisible(); }, 15000));
    // A layer inside the main window, not a translucent window of its own
    // (drawn solid black over the main window without a compositing manager).
    EXPECT_FALSE(dialog->isWindow());
    EXPECT_FALSE(dialog->testAttribute(Qt::WA_TranslucentBackground));
    // It covers the whole window: main->rect() starts at 0,0 in the window's own coordinates.
    EXPECT_EQ(dialog->geometry(), main->rect());
    main->resize(main->width() + 40, main->height() + 30);
    // Resizing the window resizes the dialog with it.
    EXPECT_EQ(dialog->geometry(), main->rect()) << "follows the window's size";

    // The window shows through the dim: darker than without it, never black.
    const QPoint corner(main->width() - 4, main->height() - 4);
    const QColor dimmed = main->grab().toImage().pixelColor(corner);
    dialog->hide();
    const QColor plain = main->grab().toImage().pixelColor(corner);
    dialog->show();
    EXPECT_NE(dimmed, QColor(Qt::black));
    EXPECT_LT(dimmed.lightness(), plain.lightness());
    // Keeping more than a quarter of the plain lightness shows that the dim is only partial.
    EXPECT_GT(dimmed.lightness(), plain.lightness() / 4);
    // Once the reminder is shown, the next reminder time moves to the next midnight.
    EXPECT_EQ(getModel<RepositoryModel>()->couponRemindTime(), Util::nextMidnightSecs());
    EXPECT_GT(getModel<RepositoryModel>()->couponRemindTime(), QDateTime::currentSecsSinceEpoch());
}

TEST_F(MainWindowTest, CouponReminderWithNothingToShowClosesAndKeepsTheTime)
{
    // A minute in the past, so the reminder is due.
    const qint64 past = QDateTime::currentSecsSinceEpoch() - 60;
    getModel<RepositoryModel>()->setCouponRemindTime(past);
    // Empty lists of new and expiring coupons leave nothing to show.
    server.reply("GET", "/api/v2/coupon-remind",
                 StandIn::Reply::json({ { "new_coupons", nlohmann::json::array() },
                                        { "expiring_coupons", nlohmann::json::array() } }));
    MainWindow* main = openMain();
    ASSERT_TRUE(main);
    QPointer<CouponsPromptDialog> dialog = main->findChild<CouponsPromptDialog*>();
    ASSERT_TRUE(dialog);
    // Nothing to remind of: the dialog is closed unseen.
    EXPECT_TRUE(TestEnv::waitFor(
        [&] {
            ViewTest::flushDeletes();
            return dialog.isNull();
        },
        5000));
    // The time stays where it was, because it moves to midnight only after a reminder is shown.
    EXPECT_EQ(getModel<RepositoryModel>()->couponRemindTime(), past);
}

TEST_F(MainWindowTest, CouponReminderNotDueMakesNoDialog)
{
    // Ten minutes ahead is not due, so no dialog is created at all.
    getModel<RepositoryModel>()->setCouponRemindTime(QDateTime::currentSecsSinceEpoch() + 600);
    MainWindow* main = openMain();
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->findChild<CouponsPromptDialog*>());
}

TEST_F(MainWindowTest, TheHelpButtonOpensFaqAndFeedback)
{
    MainWindow* main = openMain();
    ASSERT_TRUE(main);
    auto* help = main->navigateBar()->findChild<NaviButton*>("helpbtn");
    ASSERT_TRUE(help);
    // Compares against the untranslated source text, so this passes only when a translation is
    // loaded.
    EXPECT_NE(help->text(), "FAQ and Feedback") << "translated";
    help->click();
    // The help button opens the feedback view through the view manager.
    EXPECT_TRUE(manager->findView(ViewType::Feedback));
}
