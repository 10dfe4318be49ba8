#pragma once
// The shape rules of a cloud-phone window, as pure functions of the requested
// geometry: the window keeps the aspect ratio of the device picture when it
// is turned, when it leaves the maximized state and when the user drags a
// border. The window frame here is the title strip at the top and the
// control strip at the right, both kFrame pixels; every rule works on the
// video area, that is the window less kFrame in each direction.
#include <QRect>
#include <QSize>

namespace CloudPhoneSizing {

constexpr int kFrame = 46;

// Display rotation in degrees from the device's orientation code: 0 -> 0;
// 1, 3 and 90 -> 90; 2 and 180 -> 180. Any other code keeps previous.
int rotationOfOrientation(int code, int previous);

// The rotation shown once the rotation lock applies: locked vertically, 0
// becomes 270 and 180 becomes 90; locked horizontally, 90 becomes 0.
int lockedRotation(int deviceRotation, bool locked, bool lockVertical);

// Whether the window's minimum size must be turned by a quarter so that a
// picture turned to 90 or 270 gets an upright window and 0 or 180 a lying one.
bool minimumSizeNeedsSwap(QSize minimum, int deviceRotation, bool locked, bool lockVertical);

// The picture's size as drawn: width and height exchanged for 90 and 270.
// An invalid size (no picture yet) counts as zero.
QSize displayedVideoSize(QSize video, int rotation);

// A refit of the whole window to the picture.
struct RefitInput {
    QSize window;     // the window's current size
    QSize frame;      // its frame geometry's size (window plus decorations)
    QSize available;  // the available size of its screen
    QSize video;      // the picture as drawn (displayedVideoSize)
    bool swap = false; // the minimum size is turned in this refit: exchange the area too
};
// The new window size; integer arithmetic truncating toward zero, a zero
// picture dimension giving a zero derived dimension. The area is turned to
// the picture's orientation (upright or lying) and the result never exceeds
// the screen in either direction.
QSize refit(const RefitInput& in);

// The first size of a window that prefers preferred, before any picture:
// its shape kept, held within the available size less the decorations the
// window manager is expected to add (unknown until the window is shown).
QSize initialSize(QSize preferred, QSize available, QSize decorations);

// The window edge or corner a user resize moved.
enum class Edge { None = 0, Left, Right, Top, TopLeft, TopRight, Bottom, BottomLeft, BottomRight };

// Which edge moved from before to requested: the edges whose position
// changed. A plain move (both sides of an axis moved) counts as none.
Edge draggedEdge(const QRect& before, const QRect& requested);

// A user resize that keeps the picture's aspect ratio.
struct DragInput {
    QRect requested;      // the window geometry the user asked for
    Edge edge = Edge::None;
    QSize video;          // the picture as drawn (displayedVideoSize)
    QSize workArea;       // the available size of the window's screen
    QSize frameAllowance; // decorations plus kFrame, each direction
};
// The rewritten geometry: the leading side (the dragged one; for a corner
// the height when the requested area is at least as tall as the picture's
// shape, else the width) keeps its length, the other follows the picture, both held within the work area less the allowance, and the
// corner opposite the dragged edge stays. Edge::None leaves it unchanged.
QRect aspectLocked(const DragInput& in);

}
