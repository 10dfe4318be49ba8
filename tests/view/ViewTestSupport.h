#pragma once
// Shared by the view tests: the view layer's bundles, the global sheet and
// the Chinese catalogues are in place before the first test (as start-up
// does), and a few small helpers.
#include <functional>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "ConfirmDialog.h"
#include "TestEnv.h"
#include "ToastWindow.h"

namespace ViewTest {

// A page script that asks for a client-log upload once the bridge is there:
// at once when the injected script already ran, else on its ready event (the
// channel may come up before or after the page's own script runs).
constexpr const char* kUploadLogScript = R"(<script>
function upload() { window.PCZorJsBridge.uploadClientLog(); }
if (window.PCZorJsBridge)
    upload();
else
    document.addEventListener("PCZorJsBridgeReady", upload);
</script>)";

// Runs the deferred deletions (deleteLater, delete-on-close) now.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Deletes the confirm dialogs and toasts still around (deleting one may take
// others, hence the guarded pointers) and lets the work they leave finish.
inline void clearDialogsAndToasts()
{
    std::vector<QPointer<QWidget>> left;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<ConfirmDialog*>(w) || qobject_cast<ToastWindow*>(w))
            left.emplace_back(w);
    }
    for (auto& w : left)
        delete w.data();
    TestEnv::drain();
}

// The confirm dialog on show, or null.
inline ConfirmDialog* visibleConfirmDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<ConfirmDialog*>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

// The texts of the toasts on show.
inline QStringList toastTexts()
{
    QStringList out;
    for (QWidget* w : QApplication::allWidgets()) {
        auto* toast = qobject_cast<ToastWindow*>(w);
        if (!toast || !toast->isVisible())
            continue;
        if (auto* label = toast->findChild<QLabel*>("lbl"))
            out << label->text();
    }
    return out;
}

// Sends a mouse event to the widget as the window system would, through the
// application (so application event filters see it).
inline void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& local, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent event(type, QPointF(local), QPointF(widget->window()->mapFromGlobal(global.toPoint())), global,
                      button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Runs action, which shows a modal file dialog, and hands that dialog to
// answer once (which must accept or reject it). False when none showed.
inline bool answerFileDialog(const std::function<void()>& action, const std::function<void(QFileDialog*)>& answer)
{
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        seen = true;
        answer(dialog);
    });
    poll.start(10);
    action();
    return seen;
}

}
