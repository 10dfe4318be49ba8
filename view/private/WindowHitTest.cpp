/*
 * Pure geometry for the frameless windows, with no widget touched: the callers gather the input
 * and apply the results. hitTest maps a point and the window's state to a code. edgesOf and
 * cursorOf turn a code into the edges to drag and the cursor to show. maximizedGeometry and
 * resizedGeometry compute the geometry of a maximised window and of a dragged one.
 */
#include "WindowHitTest.h"

#include <algorithm>

namespace WindowHitTest {

int hitTest(const Input& in)
{
    // Scroll bars are checked before the borders, so a scroll bar lying against the window edge
    // keeps scrolling instead of resizing.
    if (in.under == Under::ScrollBar)
        return None;

    if (in.resizable && !in.maximized) {
        int result = None;
        const QRectF r = in.windowRect;
        // The strips scale with the ratio: at 1.5 each border strip is 12 physical pixels wide.
        const double b = kBorder * in.devicePixelRatio;
        const QRectF top(r.left(), r.top(), r.width(), b);
        const QRectF bottom(r.left(), r.bottom() - b, r.width(), b);
        const QRectF left(r.left(), r.top(), b, r.height());
        const QRectF right(r.right() - b, r.top(), b, r.height());
        const QPointF p = in.point;

        // A side whose minimum equals its maximum cannot change, so its edges are not offered. A
        // fixed width of 400 still lets the top and bottom resize.
        const bool widthFree = in.maximumSize.width() != in.minimumSize.width();
        const bool heightFree = in.maximumSize.height() != in.minimumSize.height();
        // Later tests overwrite earlier ones: right after left, bottom after top. In a window
        // narrower than two strips, right wins.
        if (widthFree) {
            if (left.contains(p))
                result = Left;
            if (right.contains(p))
                result = Right;
        }
        if (heightFree) {
            if (top.contains(p))
                result = Top;
            if (bottom.contains(p))
                result = Bottom;
        }
        // Corners replace single edges only when both directions are free.
        if (widthFree && heightFree) {
            if (top.contains(p) && left.contains(p))
                result = TopLeft;
            if (top.contains(p) && right.contains(p))
                result = TopRight;
            if (bottom.contains(p) && left.contains(p))
                result = BottomLeft;
            if (bottom.contains(p) && right.contains(p))
                return BottomRight;
        }
        // The title is considered only when no border was hit, so border strips lying over the
        // title widget still resize.
        if (result != None)
            return result;
    }

    if (!in.hasTitleWidget)
        return None;
    // Under::Other, such as a title-bar button, gives None so the button gets its click.
    return in.under == Under::Title ? Caption : None;
}

Qt::Edges edgesOf(int code)
{
    switch (code) {
    case Left:
        return Qt::LeftEdge;
    case Right:
        return Qt::RightEdge;
    case Top:
        return Qt::TopEdge;
    case Bottom:
        return Qt::BottomEdge;
    case TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

Qt::CursorShape cursorOf(int code)
{
    switch (code) {
    case Left:
    case Right:
        return Qt::SizeHorCursor;
    case Top:
    case Bottom:
        return Qt::SizeVerCursor;
    case TopLeft:
    case BottomRight:
        return Qt::SizeFDiagCursor;
    case TopRight:
    case BottomLeft:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Available 1920x1040 at (0,40) with a maximum width of 1280 gives 1280x1040 at (0,40).
QRect maximizedGeometry(const QRect& available, const QSize& maximumSize)
{
    const int w = std::min(available.width(), maximumSize.width());
    const int h = std::min(available.height(), maximumSize.height());
    return QRect(available.topLeft(), QSize(w, h));
}

}

namespace WindowHitTest {

QRect resizedGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta,
                      const QSize& minimumSize, const QSize& maximumSize)
{
    // A negative minimum becomes 0 and a maximum below the minimum is raised to it, because
    // std::clamp requires low <= high.
    const int minW = std::max(minimumSize.width(), 0);
    const int minH = std::max(minimumSize.height(), 0);
    const int maxW = std::max(maximumSize.width(), minW);
    const int maxH = std::max(maximumSize.height(), minH);
    int left = start.left();
    int top = start.top();
    int width = start.width();
    int height = start.height();
    // Left is tested before right, and top before bottom, so only one edge per axis moves.
    // Dragging the left edge of 400 wide at x 100 by -50 gives width 450 at x 50; the right edge
    // stays at 500.
    if (edges & Qt::LeftEdge) {
        width = std::clamp(start.width() - delta.x(), minW, maxW);
        left = start.left() + start.width() - width;
    } else if (edges & Qt::RightEdge) {
        width = std::clamp(start.width() + delta.x(), minW, maxW);
    }
    if (edges & Qt::TopEdge) {
        height = std::clamp(start.height() - delta.y(), minH, maxH);
        top = start.top() + start.height() - height;
    } else if (edges & Qt::BottomEdge) {
        height = std::clamp(start.height() + delta.y(), minH, maxH);
    }
    return QRect(left, top, width, height);
}

}
