#pragma once
#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

// Where the client's windows appear. Without a placement of our own a window
// manager (or none) puts a new window at the screen's corner, far from the
// window that opened it; every window and toast is therefore placed over the
// window it belongs to, and that window is its transient parent so the window
// manager keeps it above and on the same desktop.
namespace WindowPlacement {

// The rectangle of the given size centred on anchor, moved inside available
// (its top-left corner wins where the size does not fit). An empty anchor
// centres on available.
QRect centredRect(const QSize& size, const QRect& anchor, const QRect& available);
// r moved inside available, the same way.
QRect keptInside(QRect r, const QRect& available);

// Sizes a window that was not sized yet to its contents, makes anchor's
// window its transient parent (when there is one and it is not the window
// itself) and moves it centred over anchor's window, or over its screen's
// available area when anchor is null. Call before show().
void placeOver(QWidget* window, QWidget* anchor);

// The visible top-level window that a toast or dialog without a window of
// its own belongs to: the active window, else the last visible window among
// candidates (in opening order). Null when none is visible.
QWidget* ownerWindow(QWidget* active, const std::vector<QWidget*>& candidates);

}
