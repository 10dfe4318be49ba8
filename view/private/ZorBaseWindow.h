#pragma once
#include <QPoint>
#include <QRect>

#include "WindowHitTest.h"
#include "ZorBaseView.h"

class LoadingWindow;
class QMouseEvent;

// Base of every top-level window the view manager opens and of the dialogs
// screens open themselves: a frameless window that draws its own title area.
// The window system gets our answers for the frame we do not have: the
// border strips resize the window (when it is resizable and not maximised),
// the title widget and the labels in it move it, and a maximised window
// fills the screen's available area. Moving and resizing go through the
// window system (startSystemMove / startSystemResize) and are done by hand
// where it refuses.
class ZorBaseWindow : public ZorBaseView {
    Q_OBJECT
public:
    explicit ZorBaseWindow(OpenParams params, bool resizable = false);
    ~ZorBaseWindow() override;

    // The product's display name, every window's title.
    static QString productDisplayName();

    // The widget whose area (and whose labels) drag the window.
    void setTitleWidget(QWidget* widget);
    QWidget* titleWidget() const { return m_titleWidget; }

    bool isResizable() const { return m_resizable; }
    // True from the start to the end of an interactive move or resize.
    bool isInSizeMove() const { return m_inSizeMove; }

    // Lays the modal loading box over the window (created on first use; later
    // calls only change its text).
    void showLoadingWindow(const QString& text);
    // Deletes the loading box, if any.
    void hideLoadingWindow();
    LoadingWindow* loadingWindow() const { return m_loadingWindow; }

    // The hit-test code at a global point (device-independent pixels).
    int hitTestAt(const QPoint& globalPos) const;

    // Runs when an interactive move or resize ends, after isInSizeMove has
    // become false. Does nothing here.
    virtual void onExitSizeMove();

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class FramelessMouseFilter;
    // Mouse events of this window and its children, seen before them; true
    // when the window took the event (a move or resize).
    bool handleMouse(QEvent* event);
    void beginSizeMove();
    void endSizeMove();
    void fitMaximized();

    const bool m_resizable;
    QWidget* m_titleWidget = nullptr;
    LoadingWindow* m_loadingWindow = nullptr;
    bool m_inSizeMove = false;

    // A move or resize done by hand (the window system refused it).
    struct ManualDrag {
        int code = WindowHitTest::None;
        QPoint pressGlobal;
        QRect startGeometry;
    };
    ManualDrag m_drag;
    bool m_systemDrag = false;
    bool m_cursorSet = false;
};
