// Frameless windows: the hit test as a table, the geometry helpers, and a real
// window on the offscreen platform (where the window system refuses to move
// or resize, so the manual drag takes over), plus the loading box.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "LoadingWidget.h"
#include "LoadingWindow.h"
#include "ViewTestSupport.h"
#include "WindowHitTest.h"
#include "ZorBaseWindow.h"

using namespace WindowHitTest;

namespace {
// A 400 x 300 window at (100, 50), physical pixels.
Input window(QPointF p, bool resizable = true, QSize min = QSize(100, 100), QSize max = QSize(2000, 2000))
{
    // The window spans x 100..500 and y 50..350, so (101, 200) is 1 px inside the left edge and
    // (498, 348) is 2 px inside the bottom-right corner.
    Input in;
    in.point = p;
    in.windowRect = QRectF(100, 50, 400, 300);
    in.resizable = resizable;
    in.minimumSize = min;
    in.maximumSize = max;
    // A title widget is present by default; cases that need one set under to Title to say what
    // lies below the point.
    in.hasTitleWidget = true;
    return in;
}
}

TEST(HitTest, BordersCornersAndCaption)
{
    struct Case {
        const char* name;
        Input in;
        int code;
    };
    // Equal minimum and maximum heights rule out vertical resizing, so top and bottom give None
    // and corners fall back to their side edge; fixed widths likewise turn corners into Top or
    // Bottom.
    const QSize fixedH(100, 300), fixedHMax(2000, 300);
    const QSize fixedW(400, 100), fixedWMax(400, 2000);
    Input titled = window({ 300, 70 });
    titled.under = Under::Title;
    Input titledMax = titled;
    titledMax.maximized = true;
    Input edgeMax = window({ 101, 200 });
    edgeMax.maximized = true;
    // The scroll bar lies inside the right border strip and takes precedence, so it stays usable.
    Input scroll = window({ 498, 200 });
    scroll.under = Under::ScrollBar;
    // A window that cannot be resized still drags from its caption, even at a point on the border.
    Input notResizableOnTitle = window({ 101, 51 }, false);
    notResizableOnTitle.under = Under::Title;
    Input noTitle = window({ 300, 70 });
    noTitle.hasTitleWidget = false;
    noTitle.under = Under::Title;
    // Inside the title strip but not marked as Title, like a button on the bar, so it gives None
    // and the click reaches the widget.
    Input button = window({ 300, 70 });
    Input ratio = window({ 111, 200 });
    ratio.devicePixelRatio = 1.5; // 12 px border
    Input ratioOut = window({ 113, 200 });
    ratioOut.devicePixelRatio = 1.5;

    const Case cases[] = {
        { "left edge", window({ 101, 200 }), Left },
        { "right edge", window({ 498, 200 }), Right },
        { "top edge", window({ 300, 52 }), Top },
        { "bottom edge", window({ 300, 348 }), Bottom },
        { "top-left corner", window({ 102, 52 }), TopLeft },
        { "top-right corner", window({ 498, 52 }), TopRight },
        { "bottom-left corner", window({ 102, 348 }), BottomLeft },
        { "bottom-right corner", window({ 498, 348 }), BottomRight },
        { "inside", window({ 300, 200 }), None },
        { "just inside the border", window({ 109, 200 }), None },
        { "fixed height: top edge", window({ 300, 52 }, true, fixedH, fixedHMax), None },
        { "fixed height: bottom edge", window({ 300, 348 }, true, fixedH, fixedHMax), None },
        { "fixed height: left edge", window({ 101, 200 }, true, fixedH, fixedHMax), Left },
        { "fixed height: right edge", window({ 498, 200 }, true, fixedH, fixedHMax), Right },
        { "fixed height: top-left corner", window({ 102, 52 }, true, fixedH, fixedHMax), Left },
        { "fixed height: bottom-right corner", window({ 498, 348 }, true, fixedH, fixedHMax), Right },
        { "fixed width: left edge", window({ 101, 200 }, true, fixedW, fixedWMax), None },
        { "fixed width: top-right corner", window({ 498, 52 }, true, fixedW, fixedWMax), Top },
        { "fixed both: corner", window({ 102, 52 }, true, QSize(400, 300), QSize(400, 300)), None },
        { "not resizable: edge", window({ 101, 200 }, false), None },
        { "not resizable: caption on the edge", notResizableOnTitle, Caption },
        { "title widget", titled, Caption },
        { "maximized: title still drags", titledMax, Caption },
        { "maximized: no borders", edgeMax, None },
        { "scroll bar at the right edge", scroll, None },
        { "no title widget set", noTitle, None },
        { "button on the title bar", button, None },
        { "ratio 1.5: 11 px in", ratio, Left },
        { "ratio 1.5: 13 px in", ratioOut, None },
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitTest(c.in), c.code) << c.name;
}

TEST(HitTest, EdgesAndCursorsOfCodes)
{
    // Caption and None map to no edges; TopRight takes the rising-diagonal cursor (BDiag) and
    // BottomRight the falling one (FDiag).
    EXPECT_EQ(edgesOf(Left), Qt::LeftEdge);
    EXPECT_EQ(edgesOf(BottomRight), Qt::BottomEdge | Qt::RightEdge);
    EXPECT_EQ(edgesOf(TopLeft), Qt::TopEdge | Qt::LeftEdge);
    EXPECT_EQ(edgesOf(Caption), Qt::Edges());
    EXPECT_EQ(edgesOf(None), Qt::Edges());
    EXPECT_EQ(cursorOf(Top), Qt::SizeVerCursor);
    EXPECT_EQ(cursorOf(Right), Qt::SizeHorCursor);
    EXPECT_EQ(cursorOf(TopRight), Qt::SizeBDiagCursor);
    EXPECT_EQ(cursorOf(BottomRight), Qt::SizeFDiagCursor);
    EXPECT_EQ(cursorOf(Caption), Qt::ArrowCursor);
}

TEST(HitTest, MaximizedGeometryFromTheAvailableArea)
{
    struct Case {
        QRect available;
        QSize maximum;
        QRect expected;
    };
    // The available area's top-left is kept, and each dimension is the smaller of the available
    // and maximum sizes: in the third case, width min(1280, 1600) = 1280 and height min(1000, 900)
    // = 900.
    const Case cases[] = {
        { QRect(0, 0, 1920, 1040), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), QRect(0, 0, 1920, 1040) },
        { QRect(0, 40, 1920, 1040), QSize(1200, 800), QRect(0, 40, 1200, 800) },
        { QRect(1920, 0, 1280, 1000), QSize(1600, 900), QRect(1920, 0, 1280, 900) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(maximizedGeometry(c.available, c.maximum), c.expected);
}

TEST(HitTest, ResizedGeometryKeepsTheOppositeEdgesAndTheLimits)
{
    const QRect start(100, 100, 400, 300);
    const QSize min(200, 150), max(600, 500);
    struct Case {
        Qt::Edges edges;
        QPoint delta;
        QRect expected;
    };
    // Dragged edges follow the delta while opposite edges stay: LeftEdge +300 would leave a width
    // of 100, below the minimum of 200, so the left edge stops at 300 and the right edge stays at
    // 500; for top-left (-20, -30) the right and bottom edges stay at 500 and 400.
    const Case cases[] = {
        { Qt::RightEdge, { 50, 0 }, QRect(100, 100, 450, 300) },
        { Qt::LeftEdge, { 50, 0 }, QRect(150, 100, 350, 300) },
        { Qt::LeftEdge, { 300, 0 }, QRect(300, 100, 200, 300) },      // minimum width
        { Qt::BottomEdge, { 0, 500 }, QRect(100, 100, 400, 500) },    // maximum height
        { Qt::TopEdge | Qt::LeftEdge, { -20, -30 }, QRect(80, 70, 420, 330) },
        { Qt::BottomEdge | Qt::RightEdge, { 10, 10 }, QRect(100, 100, 410, 310) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(resizedGeometry(start, c.edges, c.delta, min, max), c.expected);
}

namespace {
// A 40 px title strip holding a caption label, a stretch and a close button, above a content
// widget that takes the rest; exits counts the calls to onExitSizeMove.
class WindowWithTitle : public ZorBaseWindow {
public:
    explicit WindowWithTitle(bool resizable)
        : ZorBaseWindow({}, resizable)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        title = new QWidget(this);
        title->setFixedHeight(40);
        auto* row = new QHBoxLayout(title);
        row->setContentsMargins(20, 0, 20, 0);
        caption = new QLabel("caption", title);
        close = new QPushButton("x", title);
        row->addWidget(caption);
        row->addStretch();
        row->addWidget(close);
        layout->addWidget(title);
        content = new QWidget(this);
        layout->addWidget(content, 1);
        // Marks the strip for Caption hit tests; without it the title area gives None, as in the
        // "no title widget set" case.
        setTitleWidget(title);
        resize(400, 300);
        move(100, 100);
    }
    void onExitSizeMove() override { ++exits; }
    QWidget* title;
    QLabel* caption;
    QPushButton* close;
    QWidget* content;
    int exits = 0;
};
}

TEST(BaseWindow, FlagsTitleAndParameters)
{
    ZorBaseWindow fixed({ { "k", "v" } }, false);
    // The flags are compared as plain integers; the resizable window differs only by the 0x8000
    // bit.
    EXPECT_EQ(int(fixed.windowFlags()), 0x4801);
    EXPECT_EQ(fixed.windowTitle(), ZorBaseWindow::productDisplayName());
    EXPECT_FALSE(fixed.windowTitle().isEmpty());
    // initParams keeps the key/value pairs given to the constructor.
    EXPECT_EQ(fixed.initParams().at("k"), "v");
    EXPECT_STREQ(fixed.metaObject()->className(), "ZorBaseWindow");
    EXPECT_TRUE(fixed.inherits("ZorBaseView"));
    EXPECT_FALSE(fixed.isInSizeMove());
    EXPECT_EQ(fixed.titleWidget(), nullptr);

    ZorBaseWindow resizable({}, true);
    EXPECT_EQ(int(resizable.windowFlags()), 0x4801 | 0x8000);
}

TEST(BaseWindow, HitTestOnARealWindow)
{
    WindowWithTitle w(true);
    w.show();
    ASSERT_TRUE(TestEnv::waitFor([&] { return w.isVisible(); }));
    // hitTestAt takes global points, so each point is built from the window origin or from
    // mapToGlobal on a child.
    const QPoint origin = w.geometry().topLeft();
    EXPECT_EQ(w.hitTestAt(w.caption->mapToGlobal(QPoint(5, 20))), Caption);
    EXPECT_EQ(w.hitTestAt(w.title->mapToGlobal(QPoint(w.title->width() / 2, 20))), Caption);
    // The close button sits in the title strip but is not caption, so clicks reach it.
    EXPECT_EQ(w.hitTestAt(w.close->mapToGlobal(QPoint(3, 3))), None);
    EXPECT_EQ(w.hitTestAt(origin + QPoint(200, 200)), None);
    EXPECT_EQ(w.hitTestAt(origin + QPoint(2, 200)), Left);
    EXPECT_EQ(w.hitTestAt(origin + QPoint(398, 298)), BottomRight);

    // A 6 px bar placed at the content's right edge lies in the right border strip; it must give
    // None so the border does not take its clicks.
    auto* bar = new QScrollBar(Qt::Vertical, w.content);
    bar->setGeometry(w.content->width() - 6, 0, 6, w.content->height());
    bar->show();
    EXPECT_EQ(w.hitTestAt(bar->mapToGlobal(QPoint(3, 50))), None);
}

TEST(BaseWindow, CaptionDragMovesTheWindowByHand)
{
    // Built without resizing, yet its caption drag must still move it.
    WindowWithTitle w(false);
    w.show();
    ASSERT_TRUE(TestEnv::waitFor([&] { return w.isVisible(); }));
    const QPoint start = w.pos();
    // The press alone starts the manual move, before any motion.
    ViewTest::sendMouse(w.caption, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(w.isInSizeMove());
    ViewTest::sendMouse(w.caption, QEvent::MouseMove, QPoint(35, 25), Qt::NoButton, Qt::LeftButton);
    // The window moves by exactly the cursor's offset from the press point, (30, 20).
    EXPECT_EQ(w.pos(), start + QPoint(30, 20));
    ViewTest::sendMouse(w.caption, QEvent::MouseButtonRelease, QPoint(35, 25), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(w.isInSizeMove());
    // Release ends the move, and onExitSizeMove runs exactly once.
    EXPECT_EQ(w.exits, 1);
}

TEST(BaseWindow, ButtonsOnTheTitleBarStillWork)
{
    WindowWithTitle w(true);
    w.show();
    int clicks = 0;
    QObject::connect(w.close, &QPushButton::clicked, [&] { ++clicks; });
    const QPoint start = w.pos();
    // Press and release on the button must give one click and start no move.
    ViewTest::sendMouse(w.close, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton, Qt::LeftButton);
    ViewTest::sendMouse(w.close, QEvent::MouseButtonRelease, QPoint(3, 3), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(w.pos(), start);
    EXPECT_FALSE(w.isInSizeMove());
}

TEST(BaseWindow, BorderDragResizesByHandWithinTheLimits)
{
    WindowWithTitle w(true);
    w.setMinimumSize(300, 200);
    w.show();
    ASSERT_TRUE(TestEnv::waitFor([&] { return w.isVisible(); }));
    const QRect start = w.geometry();
    // The content widget covers the right border strip.
    const QPoint edge = w.content->mapFrom(&w, QPoint(w.width() - 2, 150));
    ViewTest::sendMouse(w.content, QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    // Dragging the right border 60 px widens the window by 60 and keeps its top-left corner.
    ViewTest::sendMouse(w.content, QEvent::MouseMove, edge + QPoint(60, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w.geometry(), QRect(start.topLeft(), QSize(start.width() + 60, start.height())));
    // 400 - 300 would leave 100 px, below the minimum width of 300, so the width stops there.
    ViewTest::sendMouse(w.content, QEvent::MouseMove, edge + QPoint(-300, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w.width(), 300);
    ViewTest::sendMouse(w.content, QEvent::MouseButtonRelease, edge, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(w.exits, 1);
}

TEST(BaseWindow, DoubleClickOnTheCaptionMaximizesAResizableWindow)
{
    WindowWithTitle w(true);
    w.show();
    // Below the top border strip.
    ViewTest::sendMouse(w.caption, QEvent::MouseButtonDblClick, QPoint(5, 20), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(w.isMaximized());
    // The maximized geometry can arrive later than the state change, hence the wait; it must equal
    // maximizedGeometry of the screen's available area.
    ASSERT_TRUE(TestEnv::waitFor([&] {
        return w.screen() && w.geometry() == maximizedGeometry(w.screen()->availableGeometry(), w.maximumSize());
    }));
    ViewTest::sendMouse(w.caption, QEvent::MouseButtonDblClick, QPoint(5, 20), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(w.isMaximized());

    WindowWithTitle fixed(false);
    fixed.show();
    // A window that cannot be resized ignores the caption double-click.
    ViewTest::sendMouse(fixed.caption, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(fixed.isMaximized());
}

TEST(BaseWindow, MaximizedWindowStaysWithinItsMaximumSize)
{
    WindowWithTitle w(true);
    w.setMaximumSize(640, 480);
    w.showMaximized();
    // Waits until the window is maximized and still within 640 x 480.
    ASSERT_TRUE(TestEnv::waitFor([&] { return w.width() <= 640 && w.height() <= 480 && w.isMaximized(); }));
}

TEST(BaseWindow, LoadingBoxIsCreatedOnceAndDeletedOnHide)
{
    ZorBaseWindow w({}, false);
    w.resize(500, 400);
    w.show();
    // With no box created, hiding does nothing and no box is made.
    w.hideLoadingWindow(); // nothing to hide: no effect
    EXPECT_EQ(w.loadingWindow(), nullptr);

    w.showLoadingWindow("first");
    LoadingWindow* box = w.loadingWindow();
    ASSERT_TRUE(box);
    // A second show reuses the same box, updates its text and adds no second child.
    w.showLoadingWindow("second");
    EXPECT_EQ(w.loadingWindow(), box);
    EXPECT_EQ(box->text(), "second");
    EXPECT_EQ(w.findChildren<LoadingWindow*>().size(), 1);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->parentWidget(), &w);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(int(box->windowFlags()), 0x080B);
    // The box has a fixed 300 x 200 size with a 120 x 120 label inside its LoadingWidget.
    EXPECT_EQ(box->size(), QSize(300, 200));
    ASSERT_TRUE(box->findChild<LoadingWidget*>());
    EXPECT_EQ(box->findChild<LoadingWidget*>()->label()->size(), QSize(120, 120));

    // QPointer becomes null when the object is destroyed; checking it straight after the hide,
    // without processing events, expects deletion inside hideLoadingWindow rather than a deferred
    // one.
    QPointer<LoadingWindow> guard(box);
    w.hideLoadingWindow();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(w.loadingWindow(), nullptr);
    // After a hide, the next show creates a fresh box.
    w.showLoadingWindow("again");
    EXPECT_NE(w.loadingWindow(), nullptr);
}
