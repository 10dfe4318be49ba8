#pragma once
#include <functional>

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSize>
#include <QString>

namespace TestEnv {
// Makes the process headless and isolated before any Qt object exists:
// offscreen platform, software Quick backend, WebEngine sandbox off, and
// HOME / XDG folders inside a fresh private temporary folder. Returns that
// folder. Variables already set by the caller are kept, except the XDG and
// HOME ones, which always point into the private folder.
QString prepareProcess();

// The private folder made by prepareProcess().
QString root();

// A session bus address where no bus listens: programs given it find no bus
// at once (prepareProcess gives it to this process and its children).
QString noSessionBus();

// Removes the private folder; called at exit by the test mains.
void cleanup();

// How long a wait for something that does arrive (an answer, a frame, a
// decoded picture, a connection) may take: only a hang reaches it, and the
// wait ends as soon as the thing arrives. Waits that prove something does
// not happen use their own short window past the product's deadline.
constexpr int kArrivalMs = 30000;

// Waits (processing events) until pred() is true or timeoutMs passes.
bool waitFor(const std::function<bool()>& pred, int timeoutMs = 5000);

// Lets the transfers in flight on the worker pool finish and their answers,
// and whatever they post to the next turns of the event loop, run here.
void drain();
// What else drain waits for besides the worker pool: true while work that
// runs on this thread's event loop is still under way.
void setBusyCheck(std::function<bool()> busy);

// Runs the application's event loop the way the program does, starts the
// action from it and returns the loop's exit code: what the action quit it
// with (0 for a plain quit), or 42 when it was still running stillRunningMs
// after the action.
int exitCodeOf(const std::function<void()>& action, int stillRunningMs = 300);

// An image of one colour, encoded as a server would send it.
QByteArray encodedImage(QSize size, const QColor& colour, const char* format = "PNG");

// The ids of the machine's processes now (the numbered folders of /proc).
QList<int> processIds();
}
