// Loaded with LD_PRELOAD into the program the start-up benchmark measures (the
// client and the bare baseline alike), so that both are timed to the same
// point: their first top-level window exposed on the display and painted.
//
// For each top-level window's first expose it writes one line to stderr:
//   "first-expose <class> <monotonic ns>"
// where <class> is the class of the widget the window belongs to (or of the
// window itself when no widget owns it) and the time is CLOCK_MONOTONIC,
// taken once the window has handled that expose (painted and flushed to the
// display). Qt only; no hook lives in the programs measured.
#include <ctime>
#include <string>

#include <QApplication>
#include <QEvent>
#include <QSet>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

namespace {

long long monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

QByteArray classOf(QWindow* window)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() == window)
            return w->metaObject()->className();
    }
    return window->metaObject()->className();
}

class ExposeReporter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Expose || !watched->isWindowType())
            return false;
        auto* window = static_cast<QWindow*>(watched);
        if (window->parent() || !window->isExposed() || m_reported.contains(window))
            return false;
        m_reported.insert(window);
        // The window handles its expose here, painting and flushing to the
        // display, so the time is taken once it is visible; its own event
        // handler then does not see the event a second time.
        static_cast<QObject*>(window)->event(event);
        const long long now = monotonicNs();
        const std::string line = "first-expose " + classOf(window).toStdString() + " " + std::to_string(now) + "\n";
        // One write: the line stays whole beside the program's own output.
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        return true;
    }

private:
    QSet<QWindow*> m_reported;
};

void install()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QCoreApplication::instance()->installEventFilter(new ExposeReporter(QCoreApplication::instance()));
}

}

Q_COREAPP_STARTUP_FUNCTION(install)
