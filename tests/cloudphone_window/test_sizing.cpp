// The shape rules of a cloud-phone window as pure functions: orientation
// codes and the rotation lock, the minimum-size turn, the refit to the
// picture (screen limits, decorations, no picture yet) and the aspect lock
// of a user resize (leading side, screen limit, fixed opposite corner).
#include <gtest/gtest.h>

#include "CloudPhoneSizing.h"

using namespace CloudPhoneSizing;

namespace {

TEST(WindowSizing, OrientationCodesAndLock)
{
    struct Case {
        int code;
        int previous;
        bool locked;
        bool vertical;
        int device;
        int shown;
    };
    const Case cases[] = {
        { 0, 90, false, false, 0, 0 },
        { 1, 0, false, false, 90, 90 },
        { 3, 0, false, false, 90, 90 }, // 3 is a quarter turn to 90, never 270
        { 90, 0, false, false, 90, 90 },
        { 2, 0, false, false, 180, 180 },
        { 180, 0, false, false, 180, 180 },
        { 7, 180, false, false, 180, 180 }, // unknown codes keep the rotation
        { 270, 90, false, false, 90, 90 },
        { 0, 0, true, true, 0, 270 },
        { 2, 0, true, true, 180, 90 },
        { 1, 0, true, true, 90, 90 },
        { 1, 0, true, false, 90, 0 },
        { 0, 0, true, false, 0, 0 },
        { 2, 0, true, false, 180, 180 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " locked " << c.locked << " vertical " << c.vertical);
        const int device = rotationOfOrientation(c.code, c.previous);
        EXPECT_EQ(device, c.device);
        EXPECT_EQ(lockedRotation(device, c.locked, c.vertical), c.shown);
    }
}

TEST(WindowSizing, MinimumSizeTurnsWithThePicture)
{
    const QSize upright(318, 528);
    const QSize lying(528, 318);
    struct Case {
        QSize minimum;
        int device;
        bool locked;
        bool vertical;
        bool swap;
    };
    const Case cases[] = {
        { upright, 0, false, false, true }, // a lying picture needs a lying window
        { lying, 0, false, false, false },
        { lying, 90, false, false, true },
        { upright, 90, false, false, false },
        { upright, 180, false, false, true },
        { lying, 270, false, false, true },
        { lying, 0, true, true, true }, // locked vertically: upright whatever the device says
        { upright, 0, true, true, false },
        { upright, 90, true, false, true }, // locked horizontally: lying
        { lying, 90, true, false, false },
        { QSize(400, 400), 0, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum.width() << "x" << c.minimum.height() << " at " << c.device);
        EXPECT_EQ(minimumSizeNeedsSwap(c.minimum, c.device, c.locked, c.vertical), c.swap);
    }
}

TEST(WindowSizing, DisplayedVideoSize)
{
    EXPECT_EQ(displayedVideoSize(QSize(720, 1280), 0), QSize(720, 1280));
    EXPECT_EQ(displayedVideoSize(QSize(720, 1280), 90), QSize(1280, 720));
    EXPECT_EQ(displayedVideoSize(QSize(720, 1280), 180), QSize(720, 1280));
    EXPECT_EQ(displayedVideoSize(QSize(720, 1280), 270), QSize(1280, 720));
    // Before the first picture the media view answers an invalid size.
    EXPECT_EQ(displayedVideoSize(QSize(), 90), QSize(0, 0));
}

TEST(WindowSizing, RefitTable)
{
    const QSize portrait(720, 1280);
    const QSize landscape(1280, 720);
    struct Case {
        const char* name;
        RefitInput in;
        QSize expected;
    };
    const Case cases[] = {
        // Video area 482 x 855: the height follows the width (1280*482/720).
        { "portrait fits", { { 528, 901 }, { 528, 901 }, { 1920, 1040 }, portrait, false }, { 528, 902 } },
        // Turned to 90: area exchanged to 855 x 482, the width follows.
        { "turned lying", { { 528, 901 }, { 528, 901 }, { 1920, 1040 }, landscape, true }, { 902, 528 } },
        // Screen 800 high: maxH = 800 - 901 + 855 = 754; width 754*482/856.
        { "screen height limit", { { 528, 901 }, { 528, 901 }, { 1920, 800 }, portrait, false }, { 470, 800 } },
        // Screen 800 wide, lying: maxW = 800 - 902 + 856 = 754.
        { "screen width limit", { { 902, 528 }, { 902, 528 }, { 800, 1040 }, landscape, false }, { 800, 470 } },
        // Decorations 30 px high count against the screen: maxH = 900 - 931 + 855.
        { "decorations", { { 528, 901 }, { 528, 931 }, { 1920, 900 }, portrait, false }, { 509, 870 } },
        // No picture yet: the frame plus the leading dimension, no division by zero.
        { "zero video", { { 528, 901 }, { 528, 901 }, { 1920, 1040 }, { 0, 0 }, false }, { 46, 901 } },
        { "zero video width", { { 528, 901 }, { 528, 901 }, { 1920, 1040 }, { 0, 1280 }, false }, { 528, 46 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refit(c.in), c.expected);
    }
}

TEST(WindowSizing, FirstSizeFitsTheScreenWithItsDecorations)
{
    struct Case {
        const char* what;
        QSize available;
        QSize expected;
    };
    const QSize preferred(528, 901);
    const QSize decorations(8, 40);
    const Case cases[] = {
        { "room enough", { 1920, 1040 }, { 528, 901 } },
        { "a 900-pixel screen less its panel", { 1440, 870 }, { 487, 830 } },
        { "a wide low screen", { 1366, 728 }, { 407, 688 } },
        { "no screen size known", { 0, 0 }, { 528, 901 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QSize got = initialSize(preferred, c.available, decorations);
        EXPECT_EQ(got, c.expected);
        if (!c.available.isEmpty()) {
            EXPECT_LE(got.height() + decorations.height(), c.available.height());
        }
    }
}

TEST(WindowSizing, DraggedEdgeFromGeometries)
{
    const QRect before(100, 100, 528, 901);
    struct Case {
        QRect requested;
        Edge edge;
    };
    const Case cases[] = {
        { QRect(100, 100, 600, 901), Edge::Right },
        { QRect(60, 100, 568, 901), Edge::Left },
        { QRect(100, 100, 528, 950), Edge::Bottom },
        { QRect(100, 80, 528, 921), Edge::Top },
        { QRect(80, 80, 548, 921), Edge::TopLeft },
        { QRect(100, 80, 560, 921), Edge::TopRight },
        { QRect(80, 100, 548, 950), Edge::BottomLeft },
        { QRect(100, 100, 600, 950), Edge::BottomRight },
        { QRect(140, 160, 528, 901), Edge::None }, // a move
        { before, Edge::None },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.edge));
        EXPECT_EQ(draggedEdge(before, c.requested), c.edge);
    }
}

TEST(WindowSizing, AspectLockedDragTable)
{
    // Picture 720 x 1280, screen work area 1920 x 1040, frameless window:
    // the allowance is the 46 px strips, so the area may be 1874 x 994.
    const QSize video(720, 1280);
    const QSize work(1920, 1040);
    const QSize allowance(46, 46);
    struct Case {
        const char* name;
        QRect requested;
        Edge edge;
        QSize video;
        QRect expected;
    };
    const Case cases[] = {
        // Width 554 leads: height 1280*554/720 = 984, top-left kept.
        { "right", QRect(100, 100, 600, 901), Edge::Right, video, QRect(100, 100, 600, 1030) },
        // Width 654 would need 1162: held at 994, width 994*654/1162.
        { "right beyond the screen", QRect(100, 100, 700, 901), Edge::Right, video, QRect(100, 100, 605, 1040) },
        // Height 654 leads: width 720*654/1280 = 367.
        { "bottom", QRect(100, 100, 528, 700), Edge::Bottom, video, QRect(100, 100, 413, 700) },
        // Dragging the top keeps the bottom-left corner.
        { "top", QRect(100, 301, 528, 700), Edge::Top, video, QRect(100, 301, 413, 700) },
        // Corner, area wider than the picture: the width leads and the
        // bottom-right corner (628, 1001) stays.
        { "top-left", QRect(50, 50, 578, 951), Edge::TopLeft, video, QRect(50, 10, 578, 991) },
        // Left edge beyond the screen: held at 994, right edge 628 kept.
        { "left beyond the screen", QRect(0, 100, 628, 901), Edge::Left, video, QRect(23, 100, 605, 1040) },
        // Corner, area taller than the picture: the height leads.
        { "bottom-right tall", QRect(100, 100, 400, 1000), Edge::BottomRight, video, QRect(100, 100, 582, 1000) },
        { "none", QRect(100, 100, 700, 300), Edge::None, video, QRect(100, 100, 700, 300) },
        // No picture yet: the derived height is zero, no division by zero.
        { "zero video", QRect(100, 100, 600, 901), Edge::Right, QSize(0, 0), QRect(100, 100, 600, 46) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(aspectLocked({ c.requested, c.edge, c.video, work, allowance }), c.expected);
    }
}

}
