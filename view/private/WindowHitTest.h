#pragma once
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <Qt>

// Where a point of a frameless window grabs it: a border or corner that
// resizes, the caption that moves, or nothing (the widget under the point
// handles the mouse itself). The codes keep the values window systems use
// for them, so logs and tables read the same everywhere.
namespace WindowHitTest {

enum Code : int {
    None = 0,
    Caption = 2,
    Left = 10,
    Right = 11,
    Top = 12,
    TopLeft = 13,
    TopRight = 14,
    Bottom = 15,
    BottomLeft = 16,
    BottomRight = 17,
};

// What is under the mouse.
enum class Under {
    Other,     // anything else, including the title bar's buttons
    ScrollBar, // a scroll bar: never a border, it keeps working at the edge
    Title,     // the title widget itself or a label inside it
};

struct Input {
    QPointF point;            // physical pixels
    QRectF windowRect;        // physical pixels
    double devicePixelRatio = 1.0;
    bool resizable = false;
    bool maximized = false;
    QSize minimumSize;        // the window's limits; equal sides mean fixed
    QSize maximumSize;
    bool hasTitleWidget = false;
    Under under = Under::Other;
};

// Border width in device-independent pixels.
constexpr double kBorder = 8.0;

// The code for the input; None when nothing grabs the window there.
int hitTest(const Input& in);

// The edges a resize code drags; empty for other codes.
Qt::Edges edgesOf(int code);

// The cursor that shows what a code does (resize arrows); ArrowCursor else.
Qt::CursorShape cursorOf(int code);

// Geometry of a maximised window: the screen's available area, no larger
// than the window's maximum size, at the area's top-left corner.
QRect maximizedGeometry(const QRect& available, const QSize& maximumSize);

}

namespace WindowHitTest {
// Geometry after dragging the given edges of `start` by `delta`, kept within
// the minimum and maximum sizes; the opposite edges stay where they were.
QRect resizedGeometry(const QRect& start, Qt::Edges edges, const QPoint& delta,
                      const QSize& minimumSize, const QSize& maximumSize);
}
