#include "http.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include "Log.h"
#include "PlatformSystem.h"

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
    // The pool's many threads (a full round of thumbnail fetches) share a few
    // heap arenas, so that memory freed by one is reused by the next.
    static const bool arenasLimited = Platform::limitHeapArenas(kPoolHeapArenas);
    (void)arenasLimited;
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->maxThreadCount() < minimum)
        pool->setMaxThreadCount(minimum);
}

namespace HTTP {

namespace {

// Phone numbers travel in some paths (the SMS-code route): a run of seven or
// more digits is masked; ids, ports and page numbers are shorter.
void appendMaskedPath(std::string& out, const std::string& path)
{
    size_t i = 0;
    while (i < path.size()) {
        size_t j = i;
        while (j < path.size() && path[j] >= '0' && path[j] <= '9')
            ++j;
        if (j - i >= 7)
            out += "***";
        else
            out.append(path, i, j - i);
        if (j < path.size())
            out += path[j];
        i = j + 1;
    }
}

}

std::string maskUrl(const std::string& url)
{
    const size_t schemeEnd = url.find("://");
    const size_t authorityStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    std::string out = url.substr(0, authorityStart);
    if (schemeEnd != std::string::npos) {
        std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
        const size_t at = authority.rfind('@');
        if (at != std::string::npos)
            authority.erase(0, at + 1); // user information may hold a password
        out += authority;
    } else {
        authorityEnd = 0;
    }
    const size_t pathEnd = std::min(url.find_first_of("?#", authorityEnd), url.size());
    appendMaskedPath(out, url.substr(authorityEnd, pathEnd - authorityEnd));
    // A payment code's id, which cancels its order, is a secret like a token.
    static const std::string kPaymentCodes = "/unionpay-qrcodes/";
    const size_t codes = out.find(kPaymentCodes);
    if (codes != std::string::npos && codes + kPaymentCodes.size() < out.size()) {
        const size_t from = codes + kPaymentCodes.size();
        const size_t end = std::min(out.find('/', from), out.size());
        out.replace(from, end - from, "***");
    }
    if (pathEnd < url.size() && url[pathEnd] == '?' && pathEnd + 1 < url.size() && url[pathEnd + 1] != '#')
        out += "?***";
    return out;
}

}
