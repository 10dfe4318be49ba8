// The view manager: instance rules per view type, parents and modality, the
// registry, and hiding, showing and closing everything.
#include <memory>
#include <vector>

#include <QCloseEvent>
#include <QDialog>
#include <QPointer>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "LoginWindow.h"
#include "MainWindow.h"
#include "ViewTestSupport.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorBaseWindow.h"
#include "ZorViewManagerImpl.h"

namespace {

// Counts close events and remembers the order in which windows were shown.
std::vector<QWidget*>* g_showOrder = nullptr;
// Counts closeEvent calls across every ProbeWindow; the test that reads it resets it first.
int g_closeEvents = 0;

class ProbeWindow : public ZorBaseWindow {
public:
    explicit ProbeWindow(OpenParams params)
        : ZorBaseWindow(std::move(params), false)
    {
    }
protected:
    // Counts, then defers to the base, so the close proceeds as usual.
    void closeEvent(QCloseEvent* event) override
    {
        ++g_closeEvents;
        ZorBaseWindow::closeEvent(event);
    }
    void showEvent(QShowEvent* event) override
    {
        // Records only while a test has set g_showOrder, so shows in other tests are ignored.
        if (g_showOrder)
            g_showOrder->push_back(this);
        ZorBaseWindow::showEvent(event);
    }
};

class ViewManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh manager per test, separate from the application's own, so registries never carry
        // windows between tests.
        manager = std::make_shared<ZorViewManagerImpl>();
        // Windows of later features are stand-ins here.
        for (int type : { 4, 8, 17, 19, 24, 25 })
            manager->registerFactory(type, [](const OpenParams& p) { return new ProbeWindow(p); });
    }
    // Resetting the manager closes what is left, and flushDeletes then runs the deferred deletions
    // before the next test.
    void TearDown() override
    {
        manager.reset();
        ViewTest::flushDeletes();
    }
    // Each registry entry pairs a view type with its widget; the comparison adds 0 or 1.
    int countOf(int type) const
    {
        int n = 0;
        for (const auto& entry : manager->registry())
            n += entry.first == type;
        return n;
    }
    // Keeps registry order, which the tests rely on as creation order.
    std::vector<QWidget*> viewsOf(int type) const
    {
        std::vector<QWidget*> out;
        for (const auto& entry : manager->registry()) {
            if (entry.first == type)
                out.push_back(entry.second);
        }
        return out;
    }

    std::shared_ptr<ZorViewManagerImpl> manager;
};

}

TEST(ViewTypes, TableOfClassesAndInstanceRules)
{
    // Every type from kFirst through kLast has a class name; 0 and 32, outside that range, give an
    // empty one.
    for (int type = ViewType::kFirst; type <= ViewType::kLast; ++type)
        EXPECT_STRNE(ViewType::viewClassName(type), "") << type;
    EXPECT_STREQ(ViewType::viewClassName(5), "Feedback::FeedbackWindow");
    EXPECT_STREQ(ViewType::viewClassName(6), "LoginWindow");
    EXPECT_STREQ(ViewType::viewClassName(7), "MainWindow");
    EXPECT_STREQ(ViewType::viewClassName(17), "LocationDialog");
    EXPECT_STREQ(ViewType::viewClassName(31), "DeviceAccreditWindow");
    EXPECT_STREQ(ViewType::viewClassName(0), "");
    EXPECT_STREQ(ViewType::viewClassName(32), "");

    struct Case {
        int type;
        ViewType::Instances rule;
    };
    // Each type maps to one of three rules: Single, PerParent or Multiple.
    for (const Case& c : { Case { 4, ViewType::Instances::Multiple }, Case { 25, ViewType::Instances::Multiple },
                           Case { 17, ViewType::Instances::PerParent }, Case { 1, ViewType::Instances::Single },
                           Case { 7, ViewType::Instances::Single }, Case { 18, ViewType::Instances::PerParent },
                           Case { 31, ViewType::Instances::Single } })
        EXPECT_EQ(ViewType::instancesOf(c.type), c.rule) << c.type;
}

TEST(ViewManagerObject, TheApplicationsManagerIsTheImplementation)
{
    // The application's own manager, not the fixture's.
    auto manager = ZorApplication::instance()->viewManager();
    ASSERT_TRUE(manager);
    EXPECT_STREQ(manager->metaObject()->className(), "ZorViewManagerImpl");
    EXPECT_TRUE(manager->inherits("ZorViewManager"));
}

TEST_F(ViewManagerTest, BuiltInWindowsOpenOnTheFrameworkBase)
{
    LogCapture log;
    // Route takes type, params, parent and a modal flag. The parent is given here as a view type,
    // with 0 for none; other tests pass a widget pointer instead.
    manager->Route(6, { { "from", "test" } }, 0, false);
    manager->Route(7, {}, 0, false);
    auto* login = qobject_cast<LoginWindow*>(manager->findView(6));
    auto* main = qobject_cast<MainWindow*>(manager->findView(7));
    ASSERT_TRUE(login && main);
    EXPECT_TRUE(login->inherits("ZorBaseWindow"));
    EXPECT_EQ(login->initParams().at("from"), "test");
    EXPECT_FALSE(login->isResizable());
    EXPECT_TRUE(main->isResizable());
    EXPECT_TRUE(login->isVisible());
    EXPECT_TRUE(login->testAttribute(Qt::WA_DeleteOnClose));
    // Log lines read level|function|message.
    EXPECT_TRUE(log.contains("info|ZorViewManagerImpl::Route|route to 6, parent 0"));
    EXPECT_TRUE(log.contains("info|ZorViewManagerImpl::Route|route to 6\n"));
    EXPECT_TRUE(log.contains("trace|ZorViewManagerImpl::Route|initParams key=from, value=test"));
    EXPECT_TRUE(log.contains("info|ZorViewManagerImpl::Route|view 6 shown"));
    EXPECT_TRUE(log.contains("view 7 shown"));
}

TEST_F(ViewManagerTest, SingleInstanceTypeIsRaisedNotOpenedTwice)
{
    manager->Route(7, {}, 0, false);
    QWidget* first = manager->findView(7);
    ASSERT_TRUE(first);
    // Minimized first, so the bring-up can be seen to restore it.
    first->setWindowState(Qt::WindowMinimized);

    LogCapture log;
    // The second call's params and modal flag are dropped, and the existing window is restored and
    // shown.
    manager->Route(7, { { "other", "params" } }, 0, true);
    EXPECT_EQ(countOf(7), 1);
    EXPECT_EQ(manager->findView(7), first);
    EXPECT_TRUE(log.contains("info|ZorViewManagerImpl::Route|createView 7 existing, bring up"));
    EXPECT_FALSE(first->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(first->isVisible());
    // Nothing of the second call is applied to the open window.
    EXPECT_EQ(first->windowModality(), Qt::NonModal);
    // Still empty, because the first Route passed no params.
    EXPECT_TRUE(static_cast<ZorBaseWindow*>(first)->initParams().empty());
}

TEST_F(ViewManagerTest, MultiInstanceTypesOpenAWindowEveryTime)
{
    manager->Route(4, { { "device", "a" } }, 0, false);
    manager->Route(4, { { "device", "b" } }, 0, false);
    manager->Route(25, {}, 0, false);
    manager->Route(25, {}, 0, false);
    const auto phones = viewsOf(4);
    ASSERT_EQ(phones.size(), 2u);
    EXPECT_NE(phones[0], phones[1]);
    EXPECT_EQ(static_cast<ZorBaseWindow*>(phones[0])->initParams().at("device"), "a");
    EXPECT_EQ(static_cast<ZorBaseWindow*>(phones[1])->initParams().at("device"), "b");
    EXPECT_EQ(countOf(25), 2);
}

TEST_F(ViewManagerTest, PerParentTypeOpensOncePerParent)
{
    manager->Route(4, {}, 0, false);
    manager->Route(4, {}, 0, false);
    const auto parents = viewsOf(4);
    ASSERT_EQ(parents.size(), 2u);

    LogCapture log;
    // Same parent twice: the second call finds the existing dialog and opens nothing new.
    manager->Route(17, {}, parents[0], false);
    manager->Route(17, {}, parents[0], false);
    EXPECT_EQ(countOf(17), 1);
    EXPECT_TRUE(log.contains("createView 17 existing one of same parent"));

    manager->Route(17, {}, parents[1], false);
    EXPECT_EQ(countOf(17), 2);
    // Without a parent each call opens a new dialog, so the count rises from 2 to 4.
    manager->Route(17, {}, nullptr, false);
    manager->Route(17, {}, nullptr, false);
    EXPECT_EQ(countOf(17), 4);
    const auto dialogs = viewsOf(17);
    // Dialogs come out in creation order, each under the parent it was routed with.
    EXPECT_EQ(dialogs[0]->parentWidget(), parents[0]);
    EXPECT_EQ(dialogs[1]->parentWidget(), parents[1]);
    EXPECT_EQ(dialogs[2]->parentWidget(), nullptr);
}

TEST_F(ViewManagerTest, ParentAndModality)
{
    manager->Route(7, {}, 0, false);
    QWidget* main = manager->findView(7);
    // Parent 7 resolves to the open window of type 7. The modal flag gives WindowModal, which
    // blocks that parent rather than the whole application.
    manager->Route(19, {}, 7, true);
    QWidget* dialog = manager->findView(19);
    ASSERT_TRUE(main && dialog);
    EXPECT_EQ(dialog->parentWidget(), main);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Still a separate, frameless window.
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);

    // Without the modal flag the dialog keeps its parent but stays non-modal.
    manager->Route(24, {}, 7, false);
    EXPECT_EQ(manager->findView(24)->windowModality(), Qt::NonModal);
    EXPECT_EQ(manager->findView(24)->parentWidget(), main);
}

TEST_F(ViewManagerTest, MissingParentGivesATopLevelNonModalWindow)
{
    // No type-7 window is open, so there is no parent, and the modal request gives NonModal as
    // well.
    manager->Route(19, {}, 7, true);
    QWidget* dialog = manager->findView(19);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
}

TEST_F(ViewManagerTest, UnknownTypesOpenNothing)
{
    // 0 and 32 fall outside the table and −1 is negative; each logs an unknown-type error and
    // opens nothing.
    for (int type : { 0, 32, -1 }) {
        LogCapture log;
        manager->Route(type, {}, 0, false);
        EXPECT_TRUE(log.contains("error|ZorViewManagerImpl::Route|unknown type " + std::to_string(type))) << type;
    }
    // A known type whose window is not part of this build (its factory makes
    // nothing).
    auto bare = std::make_shared<ZorViewManagerImpl>();
    // A factory returning nullptr gives the "no window class" error, naming the class from the
    // type table, and registers nothing.
    bare->registerFactory(1, [](const OpenParams&) -> ZorBaseWindow* { return nullptr; });
    LogCapture log;
    bare->Route(1, {}, 0, false);
    EXPECT_TRUE(log.contains("no window class for view type 1 (AdbWindow)"));
    EXPECT_FALSE(log.contains("unknown type"));
    EXPECT_TRUE(bare->registry().empty());
    EXPECT_TRUE(manager->registry().empty());
}

TEST_F(ViewManagerTest, ClosingAWindowUnregistersIt)
{
    manager->Route(8, {}, 0, false);
    QWidget* first = manager->findView(8);
    ASSERT_TRUE(first);
    LogCapture log;
    // Delete-on-close defers the deletion. flushDeletes runs it, and the destruction reaches
    // onViewDestroy, which unregisters the window.
    first->close();
    ViewTest::flushDeletes();
    EXPECT_EQ(manager->findView(8), nullptr);
    EXPECT_TRUE(log.contains("info|ZorViewManagerImpl::onViewDestroy|view destroy 8"));

    // With the old entry gone, a new window opens and only it is registered.
    manager->Route(8, {}, 0, false);
    EXPECT_NE(manager->findView(8), nullptr);
    EXPECT_EQ(countOf(8), 1);
}

TEST_F(ViewManagerTest, UnknownDestroyedObjectsLeaveTheRegistryAlone)
{
    manager->Route(8, {}, 0, false);
    QObject stranger;
    LogCapture log;
    // Of these two calls exactly one logs the error, and neither touches the registered window.
    manager->onViewDestroy(&stranger);
    manager->onViewDestroy(nullptr);
    EXPECT_EQ(log.count("an unknown view destroy"), 1u);
    EXPECT_TRUE(log.contains("error|ZorViewManagerImpl::onViewDestroy|an unknown view destroy"));
    EXPECT_EQ(manager->registry().size(), 1u);
}

TEST_F(ViewManagerTest, VisibilityOfEveryWindowInRegistryOrder)
{
    manager->Route(4, {}, 0, false);
    manager->Route(8, {}, 0, false);
    // The dialog over the second window is the third registry entry.
    manager->Route(19, {}, 8, true); // a dialog over the second window
    const auto views = manager->openViews();
    ASSERT_EQ(views.size(), 3u);

    manager->setAllViewsVisible(false);
    for (QWidget* w : views)
        EXPECT_FALSE(w->isVisible());

    std::vector<QWidget*> order;
    g_showOrder = &order;
    // Windows are shown again in registry order, the same order Route opened them.
    manager->setAllViewsVisible(true);
    g_showOrder = nullptr;
    for (QWidget* w : views)
        EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(order, views);
}

TEST_F(ViewManagerTest, CloseAllDeletesWithoutCloseEvents)
{
    manager->Route(4, {}, 0, false);
    manager->Route(8, {}, 0, false);
    // Owned by the second window and deleted with it. It still reports its own destruction, so
    // four destroys are logged for four entries.
    manager->Route(19, {}, 8, false); // owned by the second: goes with it
    manager->Route(24, {}, 0, false);
    std::vector<QPointer<QWidget>> views;
    for (QWidget* w : manager->openViews())
        views.emplace_back(w);

    LogCapture log;
    g_closeEvents = 0;
    manager->closeAllViews();
    EXPECT_TRUE(manager->registry().empty());
    for (auto& w : views)
        EXPECT_TRUE(w.isNull());
    // Windows are deleted directly, so no close event runs.
    EXPECT_EQ(g_closeEvents, 0);
    EXPECT_EQ(log.count("view destroy"), 4u);
    EXPECT_FALSE(log.contains("an unknown view destroy"));
}

TEST_F(ViewManagerTest, DestructorClosesWhatIsLeft)
{
    manager->Route(4, {}, 0, false);
    QPointer<QWidget> window = manager->findView(4);
    // The manager's destructor deletes windows still open.
    manager.reset();
    EXPECT_TRUE(window.isNull());
}
