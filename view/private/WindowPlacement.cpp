#include "WindowPlacement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace WindowPlacement {

QRect centredRect(const QSize& size, const QRect& anchor, const QRect& available)
{
    const QRect around = anchor.isEmpty() ? available : anchor;
    QRect r(QPoint(0, 0), size);
    r.moveCenter(around.center());
    return keptInside(r, available);
}

QRect keptInside(QRect r, const QRect& available)
{
    if (available.isEmpty())
        return r;
    // Right and bottom first, so a window larger than the screen keeps its
    // title (top-left) reachable.
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

void placeOver(QWidget* window, QWidget* anchor)
{
    if (!window)
        return;
    QWidget* anchorWindow = anchor ? anchor->window() : nullptr;
    if (anchorWindow == window || (anchorWindow && !anchorWindow->isVisible()))
        anchorWindow = nullptr;
    // A window shown without a size of its own gets its layout's size at
    // show(); it is needed now to centre it.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();

    QScreen* screen = anchorWindow ? anchorWindow->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect anchorRect = anchorWindow ? anchorWindow->frameGeometry() : QRect();
    window->move(centredRect(window->size(), anchorRect, available).topLeft());

    if (anchorWindow && window->isWindow()) {
        // Creates the native window now (it would be at show()) so the hint
        // goes out with the first map.
        window->winId();
        anchorWindow->winId();
        if (QWindow* handle = window->windowHandle())
            handle->setTransientParent(anchorWindow->windowHandle());
    }
}

QWidget* ownerWindow(QWidget* active, const std::vector<QWidget*>& candidates)
{
    if (active && active->isVisible())
        return active->window();
    auto it = std::find_if(candidates.rbegin(), candidates.rend(), [](QWidget* w) {
        return w && w->isVisible() && !w->isMinimized();
    });
    return it == candidates.rend() ? nullptr : (*it)->window();
}

}
