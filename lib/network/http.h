#pragma once
// HTTP transport and the worker-pool helpers every blocking job goes through.
// Blocking work runs on Qt's global thread pool (runAsync); results travel
// back to the GUI thread with runOnMain.
#include <functional>

#include <QRunnable>

// Pool task carrying one function. Auto-delete stays on, so the pool
// destroys it after its run (or when it is dropped from the queue).
class Runner : public QRunnable {
public:
    explicit Runner(std::function<void()> task);
    ~Runner() override;

    // Calls the stored function; an empty one does nothing.
    void run() override;

private:
    std::function<void()> m_task;
};

// Starts task on QThreadPool::globalInstance() with priority 0 and returns at once.
void runAsync(std::function<void()> task);

// Queues task to the application object's thread (the GUI thread). It always
// runs later from that thread's event loop, never inside this call; tasks
// posted from one thread run in posting order. An empty task is dropped.
void runOnMain(std::function<void()> task);

// Shut-down: discards the tasks that have not started and waits, without a
// time limit, for the running ones. Returns the result of the wait.
bool stopThreadPool();

// The pool's minimum size at start-up; a larger maximum is kept.
constexpr int kMinThreadPoolSize = 76;

// Raises the global pool's maximum thread count to minimum when it is lower.
void ensureThreadPoolSize(int minimum = kMinThreadPoolSize);

namespace HTTP {
// Process-wide libcurl set-up (CURL_GLOBAL_ALL); false when it failed, which
// is logged. Called once at start-up before any transfer.
bool globalInit();

// Ends libcurl's global state; called at shut-down once the pool is drained.
void globalCleanup();
}
