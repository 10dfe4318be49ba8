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
// A segment's "key=value" (a token written into the path) keeps its key.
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
        if (j < path.size() && path[j] == '=') {
            j = std::min(path.find('/', j), path.size());
            out += "***";
            if (j < path.size())
                out += '/';
        }
        i = j + 1;
    }
}

// Where a path's parameters begin, and the length of what marks them: a ';'
// (path parameters, a session id) or a '?' sent percent-encoded (a query
// written into the path). npos when there are none.
std::pair<size_t, size_t> pathParameters(const std::string& path)
{
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == ';')
            return { i, 1 };
        if (path[i] == '%' && i + 2 < path.size() && path[i + 1] == '3' && (path[i + 2] == 'F' || path[i + 2] == 'f'))
            return { i, 3 };
    }
    return { std::string::npos, 0 };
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
    // Path parameters are masked whole, like a query.
    const std::string path = url.substr(authorityEnd, pathEnd - authorityEnd);
    const auto [parameters, marker] = pathParameters(path);
    appendMaskedPath(out, path.substr(0, parameters));
    if (parameters != std::string::npos)
        out += path.substr(parameters, marker) + "***";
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
