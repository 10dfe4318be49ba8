#pragma once
// Shared by the view tests: the view layer's bundles, the global sheet and
// the Chinese catalogues are in place before the first test (as start-up
// does), and a few small helpers.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "TestEnv.h"

namespace ViewTest {

// Runs the deferred deletions (deleteLater, delete-on-close) now.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

}
