#pragma once
// Process facts and process-level signal handling on Linux.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace Platform {

// This process's id.
qint64 currentPid();

// Whether a process with this id exists. A process that exists but belongs to
// another user counts as alive; ids <= 0 (process groups, "every process")
// and ids outside the system's range are never alive.
bool isProcessAlive(qint64 pid);

// For a child between fork and exec (only async-signal-safe calls): every
// descriptor from 3 up closes at exec, so the program keeps none of this
// process's files and sockets. A child that outlives this process (a
// daemon, a browser) would otherwise hold them open, and with them the web
// engine's helper processes, which end only when their socket closes.
void closeInheritedOnExec();

// Starts program (an absolute path, or a name looked up on PATH) with args
// in workingDir (empty: ours) as a process of its own that may outlive this
// one: a session of its own, standard streams on /dev/null, none of our
// other descriptors. Returns whether it was executed; the caller learns
// nothing more of it.
bool startDetached(const QString& program, const QStringList& args, const QString& workingDir = QString());

// Makes SIGTERM, SIGINT and SIGHUP end the application in order: the signal
// handler only writes to a socket pair, and a notifier on the GUI thread calls
// QCoreApplication::quit(), so the normal shut-down sequence runs. Needs a
// QCoreApplication and must be called on its thread; returns false without
// one. Calling it again is harmless (it re-attaches the notifier when the
// application object was replaced).
bool installQuitOnTerminate();

}
