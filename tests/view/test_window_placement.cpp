// Where windows, dialogs and toasts appear: over the window they belong to,
// with that window as their transient parent, never at the screen's corner.
#include <memory>

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include "UINotificationModel.h"
#include "ViewTestSupport.h"
#include "TooltipWindow.h"
#include "ViewTypes.h"
#include "WindowPlacement.h"
#include "ZorApplication.h"
#include "ZorBaseWindow.h"
#include "ZorViewManagerImpl.h"

namespace {

// A window of known, fixed size, so that the centring computed in the tests has exact numbers to
// work with.
class SizedWindow : public ZorBaseWindow {
public:
    SizedWindow(OpenParams params, QSize size)
        : ZorBaseWindow(std::move(params), false)
    {
        setFixedSize(size);
    }
};

}

TEST(WindowPlacement, CentredAndKeptOnTheScreen)
{
    const QRect screen(0, 0, 1000, 800);
    const struct {
        const char* name;
        QSize size;
        QRect anchor;
        QPoint topLeft;
    } cases[] = {
        { "centred on the anchor", { 200, 100 }, { 100, 100, 400, 300 }, { 200, 200 } },
        { "no anchor: centred on the screen", { 200, 100 }, {}, { 400, 350 } },
        { "anchor at the right edge", { 400, 200 }, { 800, 100, 200, 200 }, { 600, 100 } },
        { "anchor at the bottom edge", { 200, 300 }, { 100, 700, 200, 100 }, { 100, 500 } },
        { "anchor off the top-left", { 300, 300 }, { -500, -500, 200, 200 }, { 0, 0 } },
        { "larger than the screen keeps its title on it", { 1200, 900 }, { 0, 0, 1000, 800 }, { 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Traced: anchor (100,100,400,300) has its centre at (300,250), so a 200x100 window starts
        // at (200,200). At the right edge, 900 − 200 = 700 would overflow 1000 with width 400, so
        // x is clamped to 600. At the bottom, 750 − 150 = 600 is clamped to 800 − 300 = 500. A
        // window larger than the screen is pinned at (0,0) with its size unchanged.
        const QRect r = WindowPlacement::centredRect(c.size, c.anchor, screen);
        EXPECT_EQ(r.topLeft(), c.topLeft);
        EXPECT_EQ(r.size(), c.size);
    }
}

class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = std::make_shared<ZorViewManagerImpl>();
        // Main windows are built at 600x400 and the other two types at 200x100. Each factory
        // captures its type by value.
        for (int type : { ViewType::Main, ViewType::Setting, ViewType::ExitStrategy })
            manager->registerFactory(type, [type](const OpenParams& p) {
                return new SizedWindow(p, type == ViewType::Main ? QSize(600, 400) : QSize(200, 100));
            });
        available = QGuiApplication::primaryScreen()->availableGeometry();
    }
    void TearDown() override
    {
        // Dialogs and toasts are closed before the manager is dropped. Deferred deletions are then
        // run, so the next test starts with no leftover windows.
        ViewTest::clearDialogsAndToasts();
        manager.reset();
        ViewTest::flushDeletes();
    }
    // The helper uses EXPECT rather than ASSERT because gtest's ASSERT only works in functions
    // returning void. Callers assert on the pointer it returns.
    QWidget* openMainAt(const QPoint& at)
    {
        manager->Route(ViewType::Main, {}, 0, false);
        QWidget* main = manager->findView(ViewType::Main);
        EXPECT_TRUE(main);
        if (main)
            main->move(at);
        return main;
    }

    std::shared_ptr<ZorViewManagerImpl> manager;
    QRect available;
};

TEST_F(PlacementTest, TheMainWindowOpensCentredOnTheScreen)
{
    manager->Route(ViewType::Main, {}, 0, false);
    QWidget* main = manager->findView(ViewType::Main);
    ASSERT_TRUE(main);
    // The main window's frame is centred on the available area of the primary screen, not placed
    // at its top-left corner.
    EXPECT_EQ(main->frameGeometry().center(), WindowPlacement::centredRect(main->size(), {}, available).center());
    EXPECT_NE(main->pos(), available.topLeft());
}

TEST_F(PlacementTest, WindowsOpenCentredOverTheirParent)
{
    // Main is moved off-centre, so a window centred over main differs from one centred on the
    // screen.
    QWidget* main = openMainAt(available.topLeft() + QPoint(30, 40));
    ASSERT_TRUE(main);
    const struct {
        const char* name;
        int type;
        bool explicitParent;
    } cases[] = {
        { "no parent given: over the main window", ViewType::Setting, false },
        { "parent given", ViewType::ExitStrategy, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.explicitParent)
            manager->Route(c.type, {}, main, false);
        else
            manager->Route(c.type, {}, 0, false);
        QWidget* window = manager->findView(c.type);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->frameGeometry().center(), main->frameGeometry().center());
        ASSERT_TRUE(window->windowHandle());
        // Whether the parent is explicit or absent, the window is centred on main's frame, and
        // main's window handle becomes its transient parent.
        EXPECT_EQ(window->windowHandle()->transientParent(), main->windowHandle());
    }
}

TEST_F(PlacementTest, ToastsAndDialogsShowOverTheirWindow)
{
    QWidget* main = openMainAt(available.topLeft() + QPoint(50, 20));
    ASSERT_TRUE(main);
    // Main is made the active window so that the model shows the toast and the dialog over it.
    QApplication::setActiveWindow(main);
    auto model = getModel<UINotificationModel>();
    ASSERT_TRUE(model);

    model->showToast("saved", true);
    // The toast is a child widget of main. The dialog is not, yet its transient parent is still
    // main.
    ToastWindow* toast = main->findChild<ToastWindow*>();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->frameGeometry().center(), main->frameGeometry().center());

    QDialog* dialog = model->showConfirmDialog("Really?", true, "", "", "", false, true);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->frameGeometry().center(), main->frameGeometry().center());
    ASSERT_TRUE(dialog->windowHandle());
    EXPECT_EQ(dialog->windowHandle()->transientParent(), main->windowHandle());
    EXPECT_EQ(dialog->parentWidget(), nullptr) << "not owned by the window it asks over";
}

TEST(WindowPlacement, WithoutAnActiveWindowTheLastOneOnScreenOwns)
{
    QWidget first, second, hidden, minimised;
    first.show();
    second.show();
    minimised.showMinimized();
    const std::vector<QWidget*> open { &first, &second, &hidden, &minimised };
    // The active window is preferred when one is given. Without one, the last visible,
    // non-minimised window is used.
    EXPECT_EQ(WindowPlacement::ownerWindow(&first, open), &first) << "the active window first";
    EXPECT_EQ(WindowPlacement::ownerWindow(nullptr, open), &second) << "hidden and minimised ones skipped";
    // A hidden active window is not used, and an empty list yields null.
    EXPECT_EQ(WindowPlacement::ownerWindow(&hidden, { &hidden }), nullptr);
    EXPECT_EQ(WindowPlacement::ownerWindow(nullptr, {}), nullptr);
}

TEST(ToastLook, SuccessIsGreenEverythingElseANeutralNote)
{
    for (bool success : { true, false }) {
        SCOPED_TRACE(success);
        ToastWindow toast(nullptr);
        toast.setText("x");
        toast.setSuccess(success);
        EXPECT_EQ(toast.isSuccess(), success);
        auto* note = toast.findChild<QLabel*>("icon");
        ASSERT_TRUE(note);
        // The note label is shown only for a neutral toast, and its "i" mark is text styled by the
        // sheet.
        EXPECT_EQ(note->isVisibleTo(&toast), !success);
        // The note mark is drawn by the sheet, not the red error picture.
        EXPECT_FALSE(toast.styleSheet().contains("pics_error"));
        EXPECT_EQ(note->text(), "i");
    }
}

TEST(TooltipBubble, LongLinesWrapInTheFixedWidthAndStayOnTheScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QString line = QString::fromUtf8("机型编号:QX-PRO-8-256-EXTENDED    剩余时长:29天23小时");
    TooltipWindow bubble(nullptr);
    bubble.setText(line + '\n' + line);
    // The bubble is 250 px wide both before and after show.
    EXPECT_EQ(bubble.width(), 250);

    // The bubble is placed near the bottom-right corner before showing, and it must end up fully
    // inside the available area.
    bubble.move(available.right() - 20, available.bottom() - 10);
    bubble.show();
    EXPECT_EQ(bubble.width(), 250);
    ASSERT_GT(bubble.label()->fontMetrics().horizontalAdvance(line), bubble.label()->width());
    // Each line is wider than the label, so each wraps into at least two rows, and the height
    // exceeds two line spacings.
    EXPECT_GT(bubble.label()->height(), 2 * bubble.label()->fontMetrics().lineSpacing()) << "wrapped, not cut";
    EXPECT_TRUE(available.contains(bubble.geometry())) << "not past the screen's edge";
}
