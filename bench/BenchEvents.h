#pragma once
// Waiting on the event loop without taking a core.
//
// QCoreApplication::processEvents(flags, ms) never blocks: it drops
// WaitForMoreEvents, so a loop around it spins, and a benchmark measuring
// the process's CPU would count that spinning as the client's.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace BenchEvents {

// Handles what the event loop has, waiting for it when nothing is there,
// for at most about ms: a timer wakes the wait (work finishing on another
// thread without posting anything is seen at the next wake).
inline void waitForEvents(int ms)
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}
