/*
 * Tests the task helpers that size and use Qt's global thread pool, post work back to the GUI
 * thread and stop the pool, plus HTTP global setup. The tests share the one global pool, so each
 * one that changes its maximum restores it through PoolMaximumGuard. Tests that wait on other
 * threads or on posted work poll through TestEnv::waitFor.
 */
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "http.h"

namespace {

// Restores the global pool's maximum after a test changed it.
class PoolMaximumGuard {
public:
    // Reads the maximum on construction. The destructor writes it back even when a failed ASSERT
    // returns early from the test.
    PoolMaximumGuard()
        : m_saved(QThreadPool::globalInstance()->maxThreadCount())
    {
    }
    ~PoolMaximumGuard() { QThreadPool::globalInstance()->setMaxThreadCount(m_saved); }

private:
    int m_saved;
};

bool onGuiThread()
{
    // Compares against the application object's thread, so a QCoreApplication must already exist.
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

}

TEST(ThreadPoolSize, RaisesOnlyALowerMaximum)
{
    PoolMaximumGuard guard;
    QThreadPool* pool = QThreadPool::globalInstance();
    struct Case {
        int before;
        int minimum;
        int after;
    };
    // Each case is the maximum before, the requested minimum, and the expected maximum after. For
    // example, 8 with minimum 76 becomes 76, while 128 stays 128 because it is already higher.
    for (const Case& c : { Case{ 8, 76, 76 }, Case{ 128, 76, 128 }, Case{ 76, 76, 76 }, Case{ 1, 4, 4 } }) {
        pool->setMaxThreadCount(c.before);
        ensureThreadPoolSize(c.minimum);
        EXPECT_EQ(pool->maxThreadCount(), c.after) << c.before << " / " << c.minimum;
    }

    pool->setMaxThreadCount(8);
    // Called with no argument, the expected floor is 76.
    ensureThreadPoolSize();
    EXPECT_EQ(pool->maxThreadCount(), 76);
}

TEST(RunAsync, RunsTheTaskOnAPoolThread)
{
    std::atomic<bool> ran{ false };
    std::atomic<bool> onGui{ true };
    runAsync({}); // an empty task is a no-op and must not upset the pool
    runAsync([&] {
        onGui = onGuiThread();
        ran = true;
    });
    ASSERT_TRUE(TestEnv::waitFor([&] { return ran.load(); }));
    EXPECT_FALSE(onGui.load());
    // Waits until the pool thread has fully left the task before ran and onGui, captured by
    // reference, go out of scope.
    QThreadPool::globalInstance()->waitForDone();
}

TEST(RunOnMain, RunsLaterNotInsideTheCall)
{
    bool ran = false;
    runOnMain([&] { ran = true; });
    // Checked straight after the call: the task must have been queued rather than run inside
    // runOnMain.
    EXPECT_FALSE(ran);
    EXPECT_TRUE(TestEnv::waitFor([&] { return ran; }));
}

TEST(RunOnMain, PostedFromAHandlerRunsAfterTheHandlerReturns)
{
    std::vector<std::string> events;
    // The zero-delay single shot runs this lambda as an event handler. The expected order shows
    // that the posted task waits until the handler returns.
    QTimer::singleShot(0, QCoreApplication::instance(), [&] {
        runOnMain([&] { events.push_back(onGuiThread() ? "task" : "task off the GUI thread"); });
        events.push_back("posted");
        events.push_back("handler end");
    });
    ASSERT_TRUE(TestEnv::waitFor([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{ "posted", "handler end", "task" }));
}

TEST(RunOnMain, TasksFromOneWorkerRunInPostingOrderOnTheGuiThread)
{
    constexpr size_t kTasks = 500;
    std::vector<int> order; // touched only on the GUI thread
    int offGui = 0;
    runAsync([&] {
        for (int i = 0; i < static_cast<int>(kTasks); ++i) {
            // i is copied so each task records its own index. order is written only on the GUI
            // thread, so it needs no lock.
            runOnMain([&order, &offGui, i] {
                if (!onGuiThread())
                    ++offGui;
                order.push_back(i);
            });
        }
    });
    ASSERT_TRUE(TestEnv::waitFor([&] { return order.size() == kTasks; }));
    // ASSERT_EQ stops at the first out-of-order index instead of reporting up to 500 failures.
    for (size_t i = 0; i < kTasks; ++i)
        ASSERT_EQ(order[i], static_cast<int>(i));
    EXPECT_EQ(offGui, 0);
}

TEST(RunOnMain, EmptyTaskIsDropped)
{
    bool ran = false;
    runOnMain({});
    // This task still running shows that the empty one before it did not block or break the queue.
    runOnMain([&] { ran = true; });
    EXPECT_TRUE(TestEnv::waitFor([&] { return ran; }));
}

TEST(HttpGlobal, InitAndCleanup)
{
    EXPECT_TRUE(HTTP::globalInit());
    HTTP::globalCleanup();
}

// Fills the global pool with blocked tasks, queues more behind them and stops
// the pool: the queued ones are discarded unrun, the running ones are waited
// for. The pool's maximum is restored and the pool is used again afterwards.
TEST(StopThreadPool, DropsQueuedTasksAndWaitsForRunningOnes)
{
    constexpr int kRunning = 2;
    constexpr int kQueued = 6;
    QThreadPool* pool = QThreadPool::globalInstance();
    // Lets earlier tests' tasks finish, so the two blocked tasks below get every pool thread.
    ASSERT_TRUE(pool->waitForDone(10000));
    {
        PoolMaximumGuard guard;
        // With two threads, both blocked tasks occupy the pool, and all six later tasks stay
        // queued.
        pool->setMaxThreadCount(kRunning);

        QSemaphore started;
        QSemaphore release;
        std::atomic<int> finished{ 0 };
        for (int i = 0; i < kRunning; ++i) {
            runAsync([&] {
                started.release();
                release.acquire();
                ++finished;
            });
        }
        // Both tasks must be running before the others are queued; otherwise a queued task could
        // take a thread first.
        ASSERT_TRUE(started.tryAcquire(kRunning, 10000));

        // A discarded task is destroyed without running; its probe says so.
        struct Probe {
            explicit Probe(QSemaphore* s)
                : dropped(s)
            {
            }
            Probe(const Probe&) = delete;
            Probe& operator=(const Probe&) = delete;
            ~Probe() { dropped->release(); }
            QSemaphore* dropped;
        };
        QSemaphore dropped;
        std::atomic<int> queuedRan{ 0 };
        for (int i = 0; i < kQueued; ++i) {
            // The lambda holds the only reference to its probe. Destroying an unrun task drops it,
            // and ~Probe releases dropped once.
            auto probe = std::make_shared<Probe>(&dropped);
            runAsync([&queuedRan, probe] { ++queuedRan; });
        }

        std::atomic<bool> stopped{ false };
        bool stoppedBeforeRelease = true;
        bool allDropped = false;
        std::thread releaser([&] {
            // Release the running tasks only once every queued one is gone,
            // so none of them can slip into a freed thread.
            allDropped = dropped.tryAcquire(kQueued, 10000);
            stoppedBeforeRelease = stopped.load();
            release.release(kRunning);
        });

        // stopThreadPool must block until the releaser frees the running tasks;
        // stoppedBeforeRelease being false shows it did.
        const bool waited = stopThreadPool(std::chrono::minutes(5));
        stopped = true;
        releaser.join();

        EXPECT_TRUE(waited);
        EXPECT_TRUE(allDropped);
        EXPECT_FALSE(stoppedBeforeRelease);
        EXPECT_EQ(finished.load(), kRunning);
        EXPECT_EQ(queuedRan.load(), 0);
    }

    std::atomic<bool> ranAfter{ false };
    // Runs after the guard restored the maximum, showing the pool still accepts work after being
    // stopped.
    runAsync([&] { ranAfter = true; });
    EXPECT_TRUE(TestEnv::waitFor([&] { return ranAfter.load(); }));
    EXPECT_TRUE(pool->waitForDone(10000));
}
