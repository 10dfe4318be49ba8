// The eight blocking transfers of http.h, on libcurl handles kept for reuse.
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <curl/curl.h>
#include <curlpp/Easy.hpp>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <curlpp/Exception.hpp>
#include <curlpp/Infos.hpp>
#include <curlpp/Options.hpp>
#include <curlpp/cURLpp.hpp>

#include "Log.h"
#include "PlatformSystem.h"
#include "TlsTrust.h"
#include "http.h"

namespace {

std::atomic<long long> g_connectTimeoutMs { HTTP::kConnectTimeout.count() };
std::atomic<long long> g_totalTimeoutMs { HTTP::kTotalTimeout.count() };
std::atomic<long> g_lowSpeedLimit { HTTP::kLowSpeedLimit };
std::atomic<long> g_lowSpeedTime { HTTP::kLowSpeedTime };
std::atomic<long> g_keptIdleLimit { HTTP::kKeptConnectionIdleLimit };

std::mutex g_userAgentMutex;
std::string g_userAgent;

// libcurl reads its flags as long; curlpp's bool options would pass an int
// through the variadic call, so the flags get long-typed options here.
using HttpGet = curlpp::OptionTrait<long, CURLOPT_HTTPGET>;
using Post = curlpp::OptionTrait<long, CURLOPT_POST>;
using NoBody = curlpp::OptionTrait<long, CURLOPT_NOBODY>;
using NoProgress = curlpp::OptionTrait<long, CURLOPT_NOPROGRESS>;
// Plain C callbacks with their user data: the context records stay the
// callbacks' only state.
using WriteFunction = curlpp::OptionTrait<curl_write_callback, CURLOPT_WRITEFUNCTION>;
using WriteData = curlpp::OptionTrait<void*, CURLOPT_WRITEDATA>;
using ReadFunction = curlpp::OptionTrait<curl_read_callback, CURLOPT_READFUNCTION>;
using ReadData = curlpp::OptionTrait<void*, CURLOPT_READDATA>;
using XferInfoFunction = curlpp::OptionTrait<curl_xferinfo_callback, CURLOPT_XFERINFOFUNCTION>;
using XferInfoData = curlpp::OptionTrait<void*, CURLOPT_XFERINFODATA>;

// Set at shut-down for transfers still running past its bound.
std::atomic<bool> g_breakOff { false };

// The progress check of blocking API calls, which have no progress of their
// own to report: a non-zero answer breaks the transfer off.
int OnBreakOffCheck(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return g_breakOff.load(std::memory_order_relaxed) ? 1 : 0;
}

// Bytes of bodies held by transfers in flight, against
// HTTP::kMaxAnswersInFlight: however many transfers run at once, together
// they never hold more than that.
std::atomic<size_t> g_answersInFlight { 0 };

bool takeFromShared(size_t n)
{
    size_t held = g_answersInFlight.load();
    do {
        if (n > HTTP::kMaxAnswersInFlight - std::min(held, HTTP::kMaxAnswersInFlight))
            return false;
    } while (!g_answersInFlight.compare_exchange_weak(held, held + n));
    return true;
}

// A large body's memory goes back to the system once the body has ended:
// blocks freed inside a heap arena otherwise stay resident for good. The
// allocator itself is left as it is (mapping every large block anew costs
// each picture and video frame fresh pages); instead the free pages of all
// arenas are given back at the end of a transfer after a body of kLargeBody
// or more ended, at most once per kHeapReturnGap. A body dropped, or the
// chunks of one joined, end in their transfer; a body handed on ends with
// its caller, so it is given back by a transfer that ends a gap later.
constexpr size_t kLargeBody = 4 * 1024 * 1024;
constexpr long long kHeapReturnGapMs = 1000;

std::atomic<long long> g_heapDueMs { 0 };       // 0: nothing to give back
std::atomic<long long> g_lastHeapReturnMs { 0 };

long long steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A large body ended, or will have ended by dueMs.
void oweHeapBy(long long dueMs)
{
    long long due = g_heapDueMs.load();
    while (due < dueMs && !g_heapDueMs.compare_exchange_weak(due, dueMs)) {
    }
}

// Gives the free heap back when a large body has ended since the last time
// and that was long enough ago.
void giveBackEndedBodies()
{
    long long due = g_heapDueMs.load(std::memory_order_relaxed);
    if (due == 0)
        return;
    const long long now = steadyMs();
    long long last = g_lastHeapReturnMs.load();
    if (now < due || now - last < kHeapReturnGapMs || !g_lastHeapReturnMs.compare_exchange_strong(last, now))
        return; // not yet, too soon, or another transfer does it now
    g_heapDueMs.compare_exchange_strong(due, 0); // a body owed meanwhile stays owed
    Platform::returnFreeHeap();
}

// Where a body read into memory goes, and how much of it may come: a body
// over its bound, or one that would take the bodies in flight over theirs,
// breaks the transfer off, so no server can make the client hold more.
// A body of declared length goes straight into the target, reserved once; one
// of no declared length is kept in chunks that grow up to kMaxChunk and is
// joined once at the end, each chunk freed as it is copied. While it is
// joined it is held twice, so each chunk takes room for its place in the
// joined body too as it comes: the bodies in flight stay within the budget
// even then, and a join never has to fail for want of room.
struct TextSink {
    TextSink() = default;
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;
    ~TextSink() { release(); }

    void reset(std::string* to, CURL* by)
    {
        release();
        target = to;
        handle = by;
        started = false;
        declared = false;
        bound = 0;
        status = 0;
        received = 0;
        overBound = false;
        overShared = false;
    }

    // n more bytes from the shared budget; false when the bodies in flight
    // would pass it.
    bool take(size_t n)
    {
        if (!takeFromShared(n))
            return false;
        held += n;
        return true;
    }

    // Gives the budget back and drops what was not handed on.
    void release()
    {
        std::vector<std::string>().swap(chunks);
        g_answersInFlight -= held;
        held = 0;
    }

    // Appends n bytes of a body of no declared length to the chunks.
    bool keep(const char* data, size_t n)
    {
        while (n > 0) {
            if (chunks.empty() || chunks.back().size() == chunks.back().capacity()) {
                size_t next = chunks.empty() ? kFirstChunk : std::min(chunks.back().capacity() * 2, kMaxChunk);
                next = std::min(next, bound - received); // never past the bound
                if (!take(2 * next))
                    return false;
                chunks.emplace_back();
                chunks.back().reserve(next);
            }
            std::string& last = chunks.back();
            const size_t part = std::min(n, last.capacity() - last.size());
            last.append(data, part);
            data += part;
            n -= part;
            received += part;
        }
        return true;
    }

    // The chunks into the target, joined once.
    void deliver()
    {
        if (!target || chunks.empty())
            return;
        if (target->empty() && chunks.size() == 1) {
            target->swap(chunks.front());
        } else {
            size_t total = 0;
            for (const std::string& c : chunks)
                total += c.size();
            target->reserve(target->size() + total);
            for (std::string& c : chunks) {
                target->append(c);
                std::string().swap(c);
            }
        }
        chunks.clear();
    }

    static constexpr size_t kFirstChunk = 256 * 1024;
    static constexpr size_t kMaxChunk = 1024 * 1024;

    std::string* target = nullptr;
    CURL* handle = nullptr;
    bool started = false;     // the first bytes have come: bound and status known
    bool declared = false;    // a declared length was reserved in the target
    size_t bound = 0;         // for this answer's status
    long status = 0;
    size_t received = 0;      // body bytes of this transfer
    bool overBound = false;   // broken off: the body was larger than bound
    bool overShared = false;  // broken off: the bodies in flight would pass their bound
    std::vector<std::string> chunks;
    size_t held = 0;          // bytes taken from the shared budget
};

// A transfer's request header lines in libcurl's form, kept while the handle
// may send them.
struct HeaderLines {
    HeaderLines() = default;
    HeaderLines(const HeaderLines&) = delete;
    HeaderLines& operator=(const HeaderLines&) = delete;
    ~HeaderLines() { curl_slist_free_all(list); }

    // False when libcurl could not take a line (out of memory).
    bool fill(const std::list<std::string>& lines)
    {
        for (const auto& line : lines) {
            curl_slist* grown = curl_slist_append(list, line.c_str());
            if (!grown)
                return false;
            list = grown;
        }
        return true;
    }

    curl_slist* list = nullptr;
};

size_t OnRawDataGotText(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<TextSink*>(user);
    if (!sink || !sink->target)
        return 0; // a write error: the answer has nowhere to go
    const size_t n = size * count;
    if (!sink->started) {
        sink->started = true;
        curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &sink->status);
        sink->bound = sink->status >= 200 && sink->status <= 299 ? HTTP::kMaxAnswerSize : HTTP::kMaxErrorAnswerSize;
        // A declared length over the bound ends the transfer before anything is kept.
        curl_off_t length = -1;
        if (curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
            if (static_cast<curl_off_t>(sink->bound) < length) {
                sink->overBound = true;
                return 0;
            }
            if (!sink->take(static_cast<size_t>(length))) {
                sink->overShared = true;
                return 0;
            }
            sink->declared = true;
            sink->target->reserve(sink->target->size() + static_cast<size_t>(length));
        }
    }
    if (n > sink->bound - sink->received) {
        sink->overBound = true;
        return 0; // libcurl ends the transfer with a write error
    }
    if (sink->declared) {
        // libcurl reads no more than the declared length.
        sink->target->append(data, n);
        sink->received += n;
    } else if (!sink->keep(data, n)) {
        sink->overShared = true;
        return 0;
    }
    return n;
}

size_t OnRawHeader(char* data, size_t size, size_t count, void* user)
{
    const size_t n = size * count;
    static_cast<std::string*>(user)->append(data, n);
    return n;
}

size_t OnRawDataGotFile(char* data, size_t size, size_t count, void* user)
{
    auto* ctx = static_cast<DownloadFileContext*>(user);
    const qint64 written = ctx ? ctx->file.write(data, static_cast<qint64>(size * count)) : -1;
    LOG_DEBUG("OnRawDataGotFile {}", written);
    // Anything short of the whole chunk fails the transfer.
    return written < 0 ? 0 : static_cast<size_t>(written);
}

int OnGotProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t)
{
    auto* ctx = static_cast<DownloadFileContext*>(user);
    if (!ctx || (ctx->cancelFlag && ctx->cancelFlag->load()) || g_breakOff.load(std::memory_order_relaxed))
        return 1; // breaks the transfer off
    LOG_DEBUG("OnGotProgress {}/{}", dlNow, dlTotal);
    if (ctx->onProgress && dlTotal != 0)
        ctx->onProgress(static_cast<int>(dlNow * 100 / dlTotal));
    // 0 goes on quietly; CURL_PROGRESSFUNC_CONTINUE would also draw libcurl's
    // own progress meter on stderr.
    return 0;
}

size_t OnRawDataReadFile(char* buffer, size_t size, size_t count, void* user)
{
    auto* ctx = static_cast<UploadFileContext*>(user);
    if (!ctx || (ctx->cancelFlag && ctx->cancelFlag->load()))
        return CURL_READFUNC_ABORT;
    qint64 want = static_cast<qint64>(size * count);
    if (ctx->limited)
        want = std::min(want, ctx->remaining);
    const qint64 got = want > 0 ? ctx->file.read(buffer, want) : 0;
    if (got < 0) {
        LOG_ERROR("OnRawDataReadFile: read failed ({})", ctx->file.errorString());
        return CURL_READFUNC_ABORT;
    }
    if (ctx->limited)
        ctx->remaining -= got;
    LOG_DEBUG("OnRawDataReadFile {}", got);
    if (ctx->onProgress && ctx->totalSize != 0)
        ctx->onProgress(static_cast<int>(ctx->file.pos() * 100 / ctx->totalSize));
    return static_cast<size_t>(got);
}

bool isSuccessStatus(long code)
{
    return code >= 200 && code <= 299;
}

// One parsed CA store for every handle on every thread. libcurl would parse
// the whole bundle again for each new handle (each thumbnail fetch beyond the
// idle handles), which costs more than the transfer; an X509_STORE may be
// shared by many TLS contexts at once.
class SharedCaStore {
public:
    // The store for the bundle in force (the extra-CA bundle when one is
    // named, else libcurl's own default), made on first use; null when the
    // bundle cannot be read, which then fails the transfer's verification.
    static X509_STORE* get(CURL* handle)
    {
        static std::once_flag once;
        static X509_STORE* store = nullptr;
        std::call_once(once, [handle] {
            std::string bundle = Platform::TlsTrust::curlCaBundle();
            if (bundle.empty()) {
                char* builtIn = nullptr;
                if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &builtIn) == CURLE_OK && builtIn)
                    bundle = builtIn;
            }
            X509_STORE* made = X509_STORE_new();
            if (made && !bundle.empty() && X509_STORE_load_file(made, bundle.c_str()) == 1) {
                store = made;
                return;
            }
            LOG_ERROR("the CA bundle {} could not be read; TLS peers cannot be verified", bundle);
            X509_STORE_free(made);
        });
        return store;
    }

    static CURLcode install(CURL* handle, void* sslContext, void*)
    {
        X509_STORE* store = get(handle);
        if (!store)
            return CURLE_SSL_CACERT_BADFILE;
        SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), store);
        return CURLE_OK;
    }
};

// What transfers keep between them: one share for TLS sessions and DNS
// answers, and idle handles, each with its open connections, so a request
// does not shake hands again; enough of them for a full round of thumbnail
// fetches to find its connections on the next round.
// Connections stay with their handle: libcurl does not support a connection
// cache shared by transfers running on several threads.
class HandlePool {
public:
    static HandlePool& instance()
    {
        // Never destroyed: pool threads may still return handles at exit.
        static HandlePool* pool = new HandlePool;
        return *pool;
    }

    struct Handle {
        std::unique_ptr<curlpp::Easy> easy;
        CURLSH* share = nullptr;
    };

    Handle take()
    {
        Handle h;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_idle.empty()) {
                h = std::move(m_idle.back());
                m_idle.pop_back();
                return h;
            }
            h.share = shareLocked();
        }
        h.easy = std::make_unique<curlpp::Easy>();
        if (h.share)
            curl_easy_setopt(h.easy->getHandle(), CURLOPT_SHARE, h.share);
        return h;
    }

    // Back to the idle list with its options cleared (callbacks and their data
    // belonged to the transfer); dropped when the list is full or the share
    // it was made with is gone.
    void give(Handle h)
    {
        if (!h.easy)
            return;
        h.easy->reset();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_idle.size() < kMaxIdle && h.share == m_share)
            m_idle.push_back(std::move(h));
    }

    // Shut-down: idle handles first, then the share, while libcurl's global
    // state still stands. A share still used by a running transfer stays.
    void clear()
    {
        std::vector<Handle> idle;
        CURLSH* share = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            idle.swap(m_idle);
            share = m_share;
            m_share = nullptr;
        }
        idle.clear();
        if (share && curl_share_cleanup(share) != CURLSHE_OK)
            LOG_WARN("libcurl share still in use at clean-up; left in place");
    }

private:
    static constexpr size_t kMaxIdle = 72;

    CURLSH* shareLocked()
    {
        if (m_share)
            return m_share;
        CURLSH* share = curl_share_init();
        if (!share) {
            LOG_WARN("no libcurl share; transfers run without shared TLS sessions");
            return nullptr;
        }
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &HandlePool::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &HandlePool::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        m_share = share;
        return share;
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user)
    {
        static_cast<HandlePool*>(user)->m_locks.at(static_cast<size_t>(data)).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user)
    {
        static_cast<HandlePool*>(user)->m_locks.at(static_cast<size_t>(data)).unlock();
    }

    std::mutex m_mutex; // m_idle and m_share
    std::vector<Handle> m_idle;
    CURLSH* m_share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> m_locks; // one per kind of shared data
};

// A pooled handle for the length of one transfer.
class Lease {
public:
    Lease()
        : m_handle(HandlePool::instance().take())
    {
    }
    ~Lease() { HandlePool::instance().give(std::move(m_handle)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    curlpp::Easy& easy() { return *m_handle.easy; }

private:
    HandlePool::Handle m_handle;
};

}

// Runs one transfer and sorts its outcome into the HttpResponse.
class HttpTransfer {
public:
    enum class Kind { Api, File };

    struct Plan {
        const char* method = "GET";
        Kind kind = Kind::Api;
        bool captureHeaders = false;
        bool readContentType = true;
        bool textBody = true;          // the answer goes into target
        std::string* target = nullptr;
        // Method, body and callback options; may throw (e.g. "can't open file").
        std::function<void(curlpp::Easy&)> configure;
        // After a completed transfer, with its status; may throw to fail it.
        std::function<void(long)> completed;
        const std::shared_ptr<std::atomic<bool>>* cancelFlag = nullptr;
    };

    // Everything a transfer needs on its handle, the same for both ways of
    // running it. May throw (configure, curlpp).
    // The options go to libcurl directly rather than through curlpp's option
    // objects, which copied every value (the body among them) per request.
    static void setup(curlpp::Easy& easy, HttpResponse& resp, const std::string& url,
                      const std::list<std::string>& headers, const Plan& plan, TextSink& sink,
                      HeaderLines& lines, char* errorBuffer)
    {
        CURL* handle = easy.getHandle();
        if (curl_easy_setopt(handle, CURLOPT_URL, url.c_str()) != CURLE_OK)
            throw std::runtime_error("can't set URL");
        if (plan.configure)
            plan.configure(easy);
        if (!headers.empty()) {
            if (!lines.fill(headers))
                throw std::runtime_error("can't set headers");
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, lines.list);
        }

        {
            std::lock_guard<std::mutex> lock(g_userAgentMutex);
            if (!g_userAgent.empty()) // a "User-Agent" header line wins
                curl_easy_setopt(handle, CURLOPT_USERAGENT, g_userAgent.c_str()); // libcurl keeps a copy
        }

        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        // Only a full chain to a CA is trusted, never a leaf named as one.
        curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_PARTIALCHAIN));
        // The trust is the one shared store; libcurl itself reads no CA file
        // or folder.
        curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &SharedCaStore::install);

        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(g_connectTimeoutMs.load()));
        curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN, g_keptIdleLimit.load());
        if (plan.kind == Kind::Api) {
            curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(g_totalTimeoutMs.load()));
        } else {
            curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, g_lowSpeedLimit.load());
            curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, g_lowSpeedTime.load());
        }

        sink.reset(plan.target, handle);
        if (plan.textBody) {
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnRawDataGotText);
            curl_easy_setopt(handle, CURLOPT_WRITEDATA, static_cast<void*>(&sink));
        }
        if (plan.captureHeaders) {
            curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &OnRawHeader);
            curl_easy_setopt(handle, CURLOPT_HEADERDATA, static_cast<void*>(&resp.m_headers));
        }
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    }

    // Sorts a finished transfer's outcome into resp; true when it ran to its end.
    static bool finish(curlpp::Easy& easy, HttpResponse& resp, const Plan& plan, const std::string& shown,
                       CURLcode rc, const char* errorBuffer, TextSink& sink)
    {
        try {
            if (sink.overBound || sink.overShared) {
                // What came is never handed on: a cut picture or answer is no answer.
                const size_t room = sink.held;
                sink.release();
                if (sink.target)
                    std::string().swap(*sink.target);
                if (room >= kLargeBody)
                    oweHeapBy(steadyMs());
                giveBackEndedBodies();
                const std::string text = sink.overBound
                    ? fmt::format("the answer (HTTP {}) is over its bound of {} bytes", sink.status, sink.bound)
                    : fmt::format("the answer (HTTP {}) would take the answers in flight over their bound of {} bytes",
                                  sink.status, HTTP::kMaxAnswersInFlight);
                fail(resp, plan, shown, rc == CURLE_OK ? CURLE_WRITE_ERROR : rc, text.c_str());
                return false;
            }
            // What came goes to the caller, as it did when it went there
            // directly; the budget is free for other transfers.
            const bool joined = !sink.declared && sink.chunks.size() > 1;
            sink.deliver();
            sink.release();
            const bool large = sink.received >= kLargeBody;
            if (large && joined)
                oweHeapBy(steadyMs()); // its chunks ended just now
            giveBackEndedBodies();
            if (large)
                oweHeapBy(steadyMs() + kHeapReturnGapMs); // the body itself ends with the caller
            if (rc != CURLE_OK) {
                fail(resp, plan, shown, rc, errorBuffer);
                return false;
            }
            CURL* handle = easy.getHandle();
            const long code = curlpp::infos::ResponseCode::get(easy);
            // Asked of libcurl directly: curlpp's double info hands back the
            // value's bit pattern read as an integer (about 4.6e18).
            double total = 0;
            curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME, &total);
            // curlpp's string info cannot take the null libcurl gives when
            // the server sent no content type, so ask libcurl directly.
            const char* type = nullptr;
            if (plan.readContentType)
                curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type);
            if (plan.completed)
                plan.completed(code);

            resp.m_httpCode = static_cast<int>(code);
            resp.m_totalTime = total;
            if (type)
                resp.m_contentType = type;
            LOG_DEBUG("http {} {} -> {}", plan.method, shown, code);
            return true;
        } catch (const curlpp::LibcurlRuntimeError& e) {
            fail(resp, plan, shown, e.whatCode(), e.what());
        } catch (const curlpp::LibcurlLogicError& e) {
            fail(resp, plan, shown, e.whatCode(), e.what());
        } catch (const std::exception& e) {
            fail(resp, plan, shown, -1, e.what());
        }
        return false;
    }

    static bool run(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
                    const Plan& plan)
    {
        const std::string shown = HTTP::maskUrl(url);
        char errorBuffer[CURL_ERROR_SIZE] = {};
        try {
            Lease lease;
            curlpp::Easy& easy = lease.easy();
            TextSink sink;
            HeaderLines lines;
            setup(easy, resp, url, headers, plan, sink, lines, errorBuffer);
            if (plan.kind == Kind::Api) {
                // File transfers check in their own progress callbacks.
                CURL* handle = easy.getHandle();
                curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnBreakOffCheck);
                curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
            }
            LOG_DEBUG("http {} {}", plan.method, shown);
            const CURLcode rc = curl_easy_perform(easy.getHandle());
            return finish(easy, resp, plan, shown, rc, errorBuffer, sink);
        } catch (const curlpp::LibcurlRuntimeError& e) {
            fail(resp, plan, shown, e.whatCode(), e.what());
        } catch (const curlpp::LibcurlLogicError& e) {
            fail(resp, plan, shown, e.whatCode(), e.what());
        } catch (const std::exception& e) { // curlpp's other errors, file handling
            fail(resp, plan, shown, -1, e.what());
        }
        return false;
    }

    static void failEarly(HttpResponse& resp, const Plan& plan, const std::string& shown, const char* what)
    {
        fail(resp, plan, shown, -1, what);
    }

private:
    static void fail(HttpResponse& resp, const Plan& plan, const std::string& shown, int curlCode,
                     const char* what)
    {
        std::string text = what ? what : "";
        if (text.empty() && curlCode >= 0)
            text = curl_easy_strerror(static_cast<CURLcode>(curlCode));
        resp.m_curlCode = curlCode;
        resp.m_errorText = text;
        resp.m_httpCode = -1;
        resp.m_totalTime = 0;
        const bool cancelled = curlCode == CURLE_ABORTED_BY_CALLBACK && plan.cancelFlag && *plan.cancelFlag &&
            (*plan.cancelFlag)->load();
        if (cancelled)
            LOG_INFO("http {} {} cancelled", plan.method, shown);
        else if (curlCode == CURLE_ABORTED_BY_CALLBACK && g_breakOff.load())
            LOG_WARN("http {} {} broken off at shut-down", plan.method, shown);
        else
            LOG_WARN("http {} {} failed: {} {}", plan.method, shown, curlCode, text);
    }
};

namespace {

// API calls made on the GUI thread run on its event loop through one libcurl
// multi handle, which saves the two thread hand-offs (pool, then delivery)
// that dominate a small request's cost. Sockets are watched with
// QSocketNotifier and libcurl's timer with a QTimer; answers are handed to
// their callers from the loop, never inside the call that started them.
class ApiLoop : public QObject {
public:
    struct Job {
        Lease lease;
        HttpResponse resp;
        std::string answer;
        HttpTransfer::Plan plan;
        std::string body;
        std::string shown;
        TextSink sink;
        HeaderLines lines;
        char errorBuffer[CURL_ERROR_SIZE] = {};
        HTTP::ApiDone done;
    };

    // The loop of the calling thread when it is the application's thread, else null.
    static ApiLoop* forCallingThread()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            return nullptr;
        if (!s_loop) {
            auto* loop = new ApiLoop(app);
            if (!loop->m_multi) {
                delete loop;
                return nullptr;
            }
            s_loop = loop;
        }
        return s_loop;
    }

    static void shutDown()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (s_loop && (!app || QThread::currentThread() == s_loop->thread()))
            delete s_loop.data();
    }

    void start(std::unique_ptr<Job> job, const std::string& url, const std::list<std::string>& headers)
    {
        ++s_pending;
        CURL* handle = nullptr;
        try {
            curlpp::Easy& easy = job->lease.easy();
            HttpTransfer::setup(easy, job->resp, url, headers, job->plan, job->sink, job->lines, job->errorBuffer);
            handle = easy.getHandle();
        } catch (const std::exception& e) {
            HttpTransfer::failEarly(job->resp, job->plan, job->shown, e.what());
            finishLater(std::move(job), false);
            return;
        }
        curl_easy_setopt(handle, CURLOPT_PRIVATE, job.get());
        LOG_DEBUG("http {} {}", job->plan.method, job->shown);
        const CURLMcode rc = curl_multi_add_handle(m_multi, handle);
        if (rc != CURLM_OK) {
            HttpTransfer::failEarly(job->resp, job->plan, job->shown, curl_multi_strerror(rc));
            finishLater(std::move(job), false);
            return;
        }
        m_running.emplace(handle, std::move(job));
        // Sent now, not on the timer's next turn of the event loop: that turn
        // cost a loop iteration per call. Whatever ends at once still
        // answers later (collect defers it).
        m_starting = true;
        act(CURL_SOCKET_TIMEOUT, 0);
        m_starting = false;
    }

    static int pending() { return s_pending; }

    ~ApiLoop() override
    {
        if (s_loop == this)
            s_loop = nullptr;
        if (!m_running.empty())
            LOG_INFO("http: {} request(s) still running at shut-down dropped", m_running.size());
        for (auto& [handle, job] : m_running) {
            curl_multi_remove_handle(m_multi, handle);
            --s_pending;
        }
        m_running.clear();
        m_sockets.clear();
        if (m_multi)
            curl_multi_cleanup(m_multi);
    }

private:
    struct Watch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
        bool active = false; // libcurl watches the socket now
    };
    // Switched-off watches are kept up to this many sockets in all.
    static constexpr size_t kMaxKeptWatches = 16;

    explicit ApiLoop(QObject* parent)
        : QObject(parent)
        , m_multi(curl_multi_init())
    {
        if (!m_multi) {
            LOG_WARN("no libcurl multi handle; requests run on the worker pool");
            return;
        }
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &ApiLoop::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &ApiLoop::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }

    static int onSocket(CURL*, curl_socket_t fd, int what, void* user, void*)
    {
        static_cast<ApiLoop*>(user)->watch(fd, what);
        return 0;
    }

    static int onTimer(CURLM*, long timeoutMs, void* user)
    {
        auto* self = static_cast<ApiLoop*>(user);
        // libcurl forbids calling back into it from here; the timer fires later.
        self->m_timer.stop();
        if (timeoutMs >= 0)
            self->m_timer.start(static_cast<int>(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
        return 0;
    }

    void watch(curl_socket_t fd, int what)
    {
        if (what == CURL_POLL_REMOVE) {
            auto it = m_sockets.find(fd);
            if (it == m_sockets.end())
                return;
            // Switched off but kept: a kept connection's socket is watched
            // again by the next request, and making notifiers anew for each
            // request cost more than the rest of the loop's work.
            arm(it->second.read, fd, QSocketNotifier::Read, false, CURL_CSELECT_IN);
            arm(it->second.write, fd, QSocketNotifier::Write, false, CURL_CSELECT_OUT);
            it->second.active = false;
            if (m_sockets.size() > kMaxKeptWatches)
                dropIdleWatches();
            return;
        }
        Watch& w = m_sockets[fd];
        w.active = true;
        const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        arm(w.read, fd, QSocketNotifier::Read, wantRead, CURL_CSELECT_IN);
        arm(w.write, fd, QSocketNotifier::Write, wantWrite, CURL_CSELECT_OUT);
    }

    void arm(std::unique_ptr<QSocketNotifier>& n, curl_socket_t fd, QSocketNotifier::Type type, bool on, int flag)
    {
        if (!on) {
            if (n)
                n->setEnabled(false);
            return;
        }
        if (!n) {
            n = std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd), type);
            QObject::connect(n.get(), &QSocketNotifier::activated, this, [this, fd, flag] { act(fd, flag); });
        }
        n->setEnabled(true);
    }

    // The switched-off watches of sockets libcurl no longer uses.
    void dropIdleWatches()
    {
        for (auto it = m_sockets.begin(); it != m_sockets.end();) {
            if (it->second.active) {
                ++it;
                continue;
            }
            // A notifier may be the one whose signal is running now.
            retire(std::move(it->second.read));
            retire(std::move(it->second.write));
            it = m_sockets.erase(it);
        }
    }

    static void retire(std::unique_ptr<QSocketNotifier> n)
    {
        if (!n)
            return;
        n->setEnabled(false);
        n.release()->deleteLater();
    }

    void act(curl_socket_t fd, int flags)
    {
        int running = 0;
        curl_multi_socket_action(m_multi, fd, flags, &running);
        collect();
    }

    // Takes every finished transfer off the multi handle, gives its libcurl
    // handle back to the pool and then calls its caller.
    void collect()
    {
        std::vector<std::pair<std::unique_ptr<Job>, bool>> finished;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            CURL* handle = msg->easy_handle;
            const CURLcode rc = msg->data.result;
            curl_multi_remove_handle(m_multi, handle);
            auto it = m_running.find(handle);
            if (it == m_running.end())
                continue;
            std::unique_ptr<Job> job = std::move(it->second);
            m_running.erase(it);
            const bool ok = HttpTransfer::finish(job->lease.easy(), job->resp, job->plan, job->shown, rc,
                                                 job->errorBuffer, job->sink);
            finished.emplace_back(std::move(job), ok);
        }
        for (auto& [job, ok] : finished) {
            if (m_starting)
                finishLater(std::move(job), ok);
            else
                hand(std::move(job), ok);
        }
    }

    static void hand(std::unique_ptr<Job> job, bool ok)
    {
        HTTP::ApiDone done = std::move(job->done);
        HTTP::ApiResult result { std::move(job->resp), std::move(job->answer), ok };
        job.reset(); // the handle goes back to the pool before the caller runs
        --s_pending;
        if (done)
            done(result);
    }

    // A transfer that never started still answers later, as one that ran would.
    void finishLater(std::unique_ptr<Job> job, bool ok)
    {
        auto held = std::make_shared<std::unique_ptr<Job>>(std::move(job));
        QTimer::singleShot(0, this, [held, ok] { hand(std::move(*held), ok); });
    }

    static QPointer<ApiLoop> s_loop;
    static int s_pending; // started and not answered yet (GUI thread only)
    CURLM* m_multi = nullptr;
    bool m_starting = false; // inside start(): no caller is called back
    QTimer m_timer;
    std::unordered_map<curl_socket_t, Watch> m_sockets;
    std::unordered_map<CURL*, std::unique_ptr<Job>> m_running;
};

QPointer<ApiLoop> ApiLoop::s_loop;
int ApiLoop::s_pending = 0;

}

namespace HTTP {

namespace {

HttpTransfer::Plan apiPlan(const char* method, std::string* target)
{
    HttpTransfer::Plan plan;
    plan.method = method;
    plan.target = target;
    return plan;
}

// body must outlive the transfer: libcurl sends it from where it lies.
void setBody(curlpp::Easy& easy, const std::string& body)
{
    CURL* handle = easy.getHandle();
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
}

void setPostBody(curlpp::Easy& easy, const std::string& body)
{
    curl_easy_setopt(easy.getHandle(), CURLOPT_POST, 1L);
    setBody(easy, body);
}

// Fills the upload context from the file at path; length < 0 sends it all.
void openUpload(UploadFileContext& ctx, const std::string& path, std::function<void(int)> onProgress,
                std::shared_ptr<std::atomic<bool>> cancelFlag)
{
    ctx.file.setFileName(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!ctx.file.open(QIODevice::ReadOnly))
        throw std::runtime_error("can't open file");
    ctx.totalSize = ctx.file.size();
    ctx.onProgress = std::move(onProgress);
    ctx.cancelFlag = std::move(cancelFlag);
}

// A cancel must also stop an upload whose peer has stopped reading, when the
// read callback is not called.
int OnUploadTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* ctx = static_cast<UploadFileContext*>(user);
    if (g_breakOff.load(std::memory_order_relaxed))
        return 1;
    return ctx && ctx->cancelFlag && ctx->cancelFlag->load() ? 1 : 0;
}

void setUploadOptions(curlpp::Easy& easy, UploadFileContext& ctx, curl_off_t declared)
{
    easy.setOpt(Post(1L));
    easy.setOpt(curlpp::options::PostFieldSizeLarge(declared));
    easy.setOpt(ReadFunction(&OnRawDataReadFile));
    easy.setOpt(ReadData(&ctx));
    easy.setOpt(NoProgress(0L));
    easy.setOpt(XferInfoFunction(&OnUploadTick));
    easy.setOpt(XferInfoData(&ctx));
}

// libcurl would label a posted body as a form; a file goes out as bytes
// unless the caller names its type.
std::list<std::string> withUploadType(const std::list<std::string>& headers)
{
    static const std::string name = "content-type:";
    const bool named = std::any_of(headers.begin(), headers.end(), [](const std::string& line) {
        return line.size() >= name.size() &&
            std::equal(name.begin(), name.end(), line.begin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    });
    std::list<std::string> out = headers;
    if (!named)
        out.push_back("Content-Type: application/octet-stream");
    return out;
}

// The plan both file uploads share.
HttpTransfer::Plan uploadPlan(const char* method, UploadFileContext& ctx, std::string* target)
{
    HttpTransfer::Plan plan;
    plan.method = method;
    plan.kind = HttpTransfer::Kind::File;
    plan.captureHeaders = true;
    plan.target = target;
    plan.cancelFlag = &ctx.cancelFlag;
    return plan;
}

}

bool get(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers, std::string* target)
{
    HttpTransfer::Plan plan = apiPlan("GET", target);
    plan.configure = [](curlpp::Easy& easy) { easy.setOpt(HttpGet(1L)); };
    return HttpTransfer::run(resp, url, headers, plan);
}

bool del(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers, std::string* target)
{
    HttpTransfer::Plan plan = apiPlan("DELETE", target);
    plan.configure = [](curlpp::Easy& easy) { easy.setOpt(curlpp::options::CustomRequest("DELETE")); };
    return HttpTransfer::run(resp, url, headers, plan);
}

bool head(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers, std::string* target)
{
    HttpTransfer::Plan plan = apiPlan("HEAD", target);
    plan.captureHeaders = true;
    // A real HEAD: libcurl then expects no body after the headers.
    plan.configure = [](curlpp::Easy& easy) { easy.setOpt(NoBody(1L)); };
    return HttpTransfer::run(resp, url, headers, plan);
}

bool post(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
          const std::string& body, std::string* target)
{
    HttpTransfer::Plan plan = apiPlan("POST", target);
    plan.captureHeaders = true;
    plan.configure = [&body](curlpp::Easy& easy) { setPostBody(easy, body); };
    return HttpTransfer::run(resp, url, headers, plan);
}

bool patch(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
           const std::string& body, std::string* target)
{
    HttpTransfer::Plan plan = apiPlan("PATCH", target);
    plan.configure = [&body](curlpp::Easy& easy) {
        easy.setOpt(curlpp::options::CustomRequest("PATCH"));
        setBody(easy, body);
    };
    return HttpTransfer::run(resp, url, headers, plan);
}

bool postFile(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
              const std::string& path, std::string* target, std::function<void(int)> onProgress,
              std::shared_ptr<std::atomic<bool>> cancelFlag)
{
    UploadFileContext ctx;
    HttpTransfer::Plan plan = uploadPlan("POST", ctx, target);
    plan.configure = [&](curlpp::Easy& easy) {
        openUpload(ctx, path, std::move(onProgress), std::move(cancelFlag));
        setUploadOptions(easy, ctx, ctx.totalSize);
    };
    return HttpTransfer::run(resp, url, withUploadType(headers), plan);
}

bool patchFile(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
               const std::string& path, std::string* target, std::function<void(int)> onProgress,
               std::shared_ptr<std::atomic<bool>> cancelFlag, qint64 offset, qint64 length)
{
    UploadFileContext ctx;
    HttpTransfer::Plan plan = uploadPlan("PATCH", ctx, target);
    plan.configure = [&](curlpp::Easy& easy) {
        if (offset < 0 || length < 0)
            throw std::runtime_error("invalid file range");
        openUpload(ctx, path, std::move(onProgress), std::move(cancelFlag));
        if (offset > ctx.totalSize)
            throw std::runtime_error("offset beyond end of file");
        ctx.offset = offset;
        ctx.remaining = std::min(length, ctx.totalSize - offset);
        ctx.limited = true;
        if (offset != 0 && !ctx.file.seek(offset))
            throw std::runtime_error("can't seek file");
        easy.setOpt(curlpp::options::CustomRequest("PATCH"));
        setUploadOptions(easy, ctx, ctx.remaining);
    };
    return HttpTransfer::run(resp, url, withUploadType(headers), plan);
}

bool getToFile(HttpResponse& resp, const std::string& url, const std::list<std::string>& headers,
               const std::string& path, std::function<void(int)> onProgress,
               std::shared_ptr<std::atomic<bool>> cancelFlag)
{
    // Until commit() the bytes go to a temporary file beside the target;
    // destroying the context without a commit removes it.
    DownloadFileContext ctx;
    HttpTransfer::Plan plan;
    plan.method = "GET";
    plan.kind = HttpTransfer::Kind::File;
    plan.readContentType = false;
    plan.textBody = false;
    plan.cancelFlag = &ctx.cancelFlag;
    plan.configure = [&](curlpp::Easy& easy) {
        ctx.file.setFileName(QFile::decodeName(QByteArray::fromStdString(path)));
        if (!ctx.file.open(QIODevice::WriteOnly))
            throw std::runtime_error("can't open file");
        ctx.onProgress = std::move(onProgress);
        ctx.cancelFlag = std::move(cancelFlag);
        easy.setOpt(HttpGet(1L));
        easy.setOpt(WriteFunction(&OnRawDataGotFile));
        easy.setOpt(WriteData(&ctx));
        easy.setOpt(XferInfoFunction(&OnGotProgress));
        easy.setOpt(XferInfoData(&ctx));
        easy.setOpt(NoProgress(0L));
    };
    plan.completed = [&](long code) {
        // 204 says there is no content, not that the file is empty.
        if (!isSuccessStatus(code) || code == 204) {
            ctx.file.cancelWriting(); // keep whatever the target held
            return;
        }
        if (!ctx.file.commit())
            throw std::runtime_error("can't save file");
    };
    return HttpTransfer::run(resp, url, headers, plan);
}

int runningApiCalls()
{
    return ApiLoop::pending();
}

bool startApi(ApiMethod method, const std::string& url, const std::list<std::string>& headers, std::string body,
              ApiDone done)
{
    ApiLoop* loop = ApiLoop::forCallingThread();
    if (!loop)
        return false;
    auto job = std::make_unique<ApiLoop::Job>();
    job->body = std::move(body);
    job->shown = maskUrl(url);
    job->done = std::move(done);
    const std::string* sent = &job->body;
    switch (method) {
    case ApiMethod::Get:
        job->plan = apiPlan("GET", &job->answer);
        job->plan.configure = [](curlpp::Easy& easy) { easy.setOpt(HttpGet(1L)); };
        break;
    case ApiMethod::Delete:
        job->plan = apiPlan("DELETE", &job->answer);
        job->plan.configure = [](curlpp::Easy& easy) { easy.setOpt(curlpp::options::CustomRequest("DELETE")); };
        break;
    case ApiMethod::Post:
        job->plan = apiPlan("POST", &job->answer);
        job->plan.captureHeaders = true;
        job->plan.configure = [sent](curlpp::Easy& easy) { setPostBody(easy, *sent); };
        break;
    case ApiMethod::Patch:
        job->plan = apiPlan("PATCH", &job->answer);
        job->plan.configure = [sent](curlpp::Easy& easy) {
            easy.setOpt(curlpp::options::CustomRequest("PATCH"));
            setBody(easy, *sent);
        };
        break;
    }
    loop->start(std::move(job), url, headers);
    return true;
}

void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total)
{
    g_connectTimeoutMs = connect.count();
    g_totalTimeoutMs = total.count();
}

void setLowSpeedLimit(long bytesPerSecond, long seconds)
{
    g_lowSpeedLimit = bytesPerSecond;
    g_lowSpeedTime = seconds;
}

void setKeptConnectionIdleLimit(long seconds)
{
    g_keptIdleLimit = seconds < 0 ? 0 : seconds;
}

void setUserAgent(std::string agent)
{
    std::lock_guard<std::mutex> lock(g_userAgentMutex);
    g_userAgent = std::move(agent);
}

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

void breakOffTransfers(bool on)
{
    g_breakOff.store(on);
}

bool transfersBrokenOff()
{
    return g_breakOff.load();
}

void globalCleanup()
{
    ApiLoop::shutDown();
    HandlePool::instance().clear(); // before libcurl's global state goes
    try {
        curlpp::terminate();
    } catch (const std::exception& e) {
        LOG_AS("HTTP::globalCleanup", spdlog::level::err, "{}", e.what());
    }
}

}
