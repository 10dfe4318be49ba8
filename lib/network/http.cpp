#include "http.h"

#include <exception>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <curlpp/Exception.hpp>
#include <curlpp/cURLpp.hpp>

#include "Log.h"

Runner::Runner(std::function<void()> task)
    : m_task(std::move(task))
{
}

Runner::~Runner() = default;

void Runner::run()
{
    if (m_task)
        m_task();
}

void runAsync(std::function<void()> task)
{
    QThreadPool::globalInstance()->start(new Runner(std::move(task)), 0);
}

void runOnMain(std::function<void()> task)
{
    // Calling an empty function from the event loop would throw
    // std::bad_function_call there and end the program.
    if (!task) {
        LOG_WARN("runOnMain: empty task dropped");
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
}

bool stopThreadPool()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->clear();
    return pool->waitForDone(-1);
}

void ensureThreadPoolSize(int minimum)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->maxThreadCount() < minimum)
        pool->setMaxThreadCount(minimum);
}

namespace HTTP {

bool globalInit()
{
    try {
        curlpp::initialize(CURL_GLOBAL_ALL);
        return true;
    } catch (const std::exception& e) { // curlpp::RuntimeError and anything else
        LOG_AS("HTTP::globalInit", spdlog::level::err, "{}", e.what());
    }
    return false;
}

void globalCleanup()
{
    try {
        curlpp::terminate();
    } catch (const std::exception& e) {
        LOG_AS("HTTP::globalCleanup", spdlog::level::err, "{}", e.what());
    }
}

}
