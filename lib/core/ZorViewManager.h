#pragma once
#include <vector>

#include <QObject>

#include "OpenParams.h"

class QWidget;

// Opens every top-level window of the client by view type (ViewTypes.h) and
// keeps track of the open ones. The view layer implements it and hands it to
// the application at start-up; models reach it through
// ZorApplication::viewManager, which is empty without a view layer. GUI
// thread only.
class ZorViewManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ZorViewManager() override = default;

    // Opens the window of viewType, or raises the open one for single-instance
    // types. With a parent the window becomes its (still separate) child
    // window; modal then blocks the parent.
    virtual void Route(int viewType, OpenParams params, QWidget* parent, bool modal) = 0;
    // The same over the first open window of parentViewType (0: top level). A
    // parent type with no open window gives a top-level, non-modal window.
    virtual void Route(int viewType, OpenParams params, int parentViewType, bool modal) = 0;
    // Deletes every open window (no close events).
    virtual void closeAllViews() = 0;
    // Shows or hides every open window, in the order they were opened.
    virtual void setAllViewsVisible(bool visible) = 0;
    // The open windows, in the order they were opened.
    virtual std::vector<QWidget*> openViews() const = 0;
};
