/*
 * Makes frameless windows act like framed ones. One application-wide filter routes the mouse
 * events of every widget inside a ZorBaseWindow to that window's handleMouse. handleMouse
 * hit-tests the point and asks the window system to move or resize, doing it by hand when that
 * fails. beginSizeMove and endSizeMove bracket each drag, and onExitSizeMove runs at the end.
 * After each change of state a maximised window is refitted to its maximum size and the screen.
 */
#include "ZorBaseWindow.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include "AppEnvironment.h"
#include "LoadingWindow.h"

// One filter on the application sees the mouse events of every window's
// children before they do, as the window system's hit test would.
class FramelessMouseFilter : public QObject {
public:
    static void ensureInstalled()
    {
        // The static pointer installs the filter once per process, and only once qApp exists. Each
        // window constructor calls this, so a later window installs it if an earlier one could
        // not.
        static FramelessMouseFilter* filter = nullptr;
        if (!filter && qApp) {
            filter = new FramelessMouseFilter(qApp);
            qApp->installEventFilter(filter);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
        case QEvent::Enter:
            break;
        default:
            return false;
        }
        // The static_cast below is valid only after isWidgetType; window objects and other
        // non-widgets pass through untouched.
        if (!watched->isWidgetType())
            return false;
        // Top levels that are not a ZorBaseWindow pass through. Returning true keeps the event
        // from the child under the mouse.
        auto* window = qobject_cast<ZorBaseWindow*>(static_cast<QWidget*>(watched)->window());
        return window && window->handleMouse(event);
    }

private:
    using QObject::QObject;
};

ZorBaseWindow::ZorBaseWindow(OpenParams params, bool resizable)
    : ZorBaseView(nullptr, std::move(params))
    , m_resizable(resizable)
{
    // setWindowFlags replaces every flag, so the maximise hint is added afterwards from
    // windowFlags().
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    if (m_resizable)
        setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setWindowTitle(productDisplayName());
    // Border cursors follow the mouse over the window itself.
    setAttribute(Qt::WA_MouseTracking);
    FramelessMouseFilter::ensureInstalled();
}

ZorBaseWindow::~ZorBaseWindow() = default;

QString ZorBaseWindow::productDisplayName()
{
    return QString::fromUtf8(kProductDisplayName);
}

void ZorBaseWindow::setTitleWidget(QWidget* widget)
{
    m_titleWidget = widget;
}

void ZorBaseWindow::showLoadingWindow(const QString& text)
{
    if (!m_loadingWindow)
        m_loadingWindow = new LoadingWindow(this);
    m_loadingWindow->setText(text);
    const QRect frame = geometry();
    // The box is centred on the window: a window at (100,100) sized 800x600 has centre (499,399),
    // so a 200x100 box goes to (399,349).
    m_loadingWindow->move(frame.center() - QPoint(m_loadingWindow->width() / 2, m_loadingWindow->height() / 2));
    m_loadingWindow->show();
}

void ZorBaseWindow::hideLoadingWindow()
{
    if (!m_loadingWindow)
        return;
    delete m_loadingWindow;
    m_loadingWindow = nullptr;
}

void ZorBaseWindow::onExitSizeMove() { }

int ZorBaseWindow::hitTestAt(const QPoint& globalPos) const
{
    // childAt gives the deepest child. Over the window's own background or border there is none,
    // so the window itself stands in.
    QWidget* under = childAt(mapFromGlobal(globalPos));
    if (!under)
        under = const_cast<ZorBaseWindow*>(this);

    WindowHitTest::Input in;
    const double ratio = devicePixelRatioF();
    in.devicePixelRatio = ratio;
    // The global point is scaled into the same physical units as the window rect: at ratio 2,
    // (300,200) becomes (600,400).
    in.point = QPointF(globalPos) * ratio;
    const QRect frame = frameGeometry();
    in.windowRect = QRectF(QPointF(frame.topLeft()) * ratio, QSizeF(frame.size()) * ratio);
    in.resizable = m_resizable;
    in.maximized = isMaximized();
    in.minimumSize = minimumSize();
    in.maximumSize = maximumSize();
    in.hasTitleWidget = m_titleWidget != nullptr;
    // Labels count as title only inside the title widget. Other children, such as buttons, stay
    // Other and keep their clicks.
    if (qobject_cast<QScrollBar*>(under))
        in.under = WindowHitTest::Under::ScrollBar;
    else if (m_titleWidget
             && (under == m_titleWidget
                 || (qobject_cast<QLabel*>(under) && m_titleWidget->isAncestorOf(under))))
        in.under = WindowHitTest::Under::Title;
    return WindowHitTest::hitTest(in);
}

void ZorBaseWindow::beginSizeMove()
{
    m_inSizeMove = true;
}

void ZorBaseWindow::endSizeMove()
{
    // The guard lets several events end one drag: a release, a later Enter or a plain move may
    // each call this.
    if (!m_inSizeMove)
        return;
    m_inSizeMove = false;
    m_systemDrag = false;
    m_drag = ManualDrag {};
    onExitSizeMove();
}

bool ZorBaseWindow::handleMouse(QEvent* event)
{
    if (event->type() == QEvent::Enter) {
        // The window system ended its move or resize somewhere outside.
        if (m_systemDrag)
            endSizeMove();
        return false;
    }
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint global = me->globalPos();

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (me->button() != Qt::LeftButton)
            return false;
        // A press outside any grab area goes on to the child as usual.
        const int code = hitTestAt(global);
        if (code == WindowHitTest::None)
            return false;
        beginSizeMove();
        QWindow* handle = windowHandle();
        // Qt returns false where the platform cannot do a system move or resize. The drag is then
        // recorded here and MouseMove carries it out.
        const bool started = handle
            && (code == WindowHitTest::Caption ? handle->startSystemMove()
                                               : handle->startSystemResize(WindowHitTest::edgesOf(code)));
        if (started) {
            m_systemDrag = true;
        } else {
            m_drag.code = code;
            m_drag.pressGlobal = global;
            m_drag.startGeometry = geometry();
        }
        // The press is consumed either way, so the child under a border or caption never sees it.
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        if (me->button() != Qt::LeftButton || hitTestAt(global) != WindowHitTest::Caption)
            return false;
        // A window that is not resizable still swallows the double-click on its caption.
        if (m_resizable) {
            if (isMaximized())
                showNormal();
            else
                showMaximized();
        }
        return true;
    }
    case QEvent::MouseMove: {
        if (m_drag.code != WindowHitTest::None) {
            // If the left button is no longer held, the release was missed, so the drag ends here.
            if (!(me->buttons() & Qt::LeftButton)) {
                endSizeMove();
                return false;
            }
            // Each move is measured from the press point and applied to the geometry at the press,
            // so errors never add up. Pressing at (500,20) and moving to (530,25) puts the window
            // 30 right and 5 down of where it started.
            const QPoint delta = global - m_drag.pressGlobal;
            if (m_drag.code == WindowHitTest::Caption)
                move(m_drag.startGeometry.topLeft() + delta);
            else
                setGeometry(WindowHitTest::resizedGeometry(m_drag.startGeometry, WindowHitTest::edgesOf(m_drag.code),
                                                           delta, minimumSize(), maximumSize()));
            return true;
        }
        // Only a hover move with no button held updates the cursor. It also ends a system drag
        // that finished without a release reaching us.
        if (me->buttons() == Qt::NoButton) {
            if (m_systemDrag)
                endSizeMove();
            const int code = hitTestAt(global);
            // The caption keeps the arrow. m_cursorSet limits unsetCursor to undoing a cursor this
            // code set, instead of calling it on every move.
            if (code != WindowHitTest::None && code != WindowHitTest::Caption) {
                setCursor(WindowHitTest::cursorOf(code));
                m_cursorSet = true;
            } else if (m_cursorSet) {
                unsetCursor();
                m_cursorSet = false;
            }
        }
        // Hover moves return false so children still see them.
        return false;
    }
    case QEvent::MouseButtonRelease: {
        if (m_drag.code != WindowHitTest::None) {
            endSizeMove();
            return true;
        }
        // A system drag that ends with a release inside the window is closed here.
        if (m_systemDrag)
            endSizeMove();
        return false;
    }
    default:
        return false;
    }
}

void ZorBaseWindow::changeEvent(QEvent* event)
{
    ZorBaseView::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMaximized()) {
        // After the window system placed it; it may not know the maximum size.
        QTimer::singleShot(0, this, &ZorBaseWindow::fitMaximized);
    }
}

void ZorBaseWindow::fitMaximized()
{
    // The state is checked again because it may change before the zero-time timer fires.
    if (!isMaximized())
        return;
    QScreen* s = screen();
    if (!s)
        return;
    const QRect target = WindowHitTest::maximizedGeometry(s->availableGeometry(), maximumSize());
    const QRect now = geometry();
    // The geometry is reapplied only when it is too large or reaches outside the available area,
    // so a correct placement by the window system causes no extra resize.
    if (now.width() > target.width() || now.height() > target.height() || !s->availableGeometry().contains(now))
        setGeometry(target);
}
