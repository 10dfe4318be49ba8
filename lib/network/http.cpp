#include "http.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <curl/curl.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "Log.h"
#include "PlatformSystem.h"

Runner::Runner(std::function<void()> task)
    : m_task(std::move(task))
{
}

Runner::~Runner() = default;

namespace {

// Tasks handed to the pool, and those of them that began: the difference is
// what a shut-down drops unrun.
std::atomic<long> g_poolTasksPosted { 0 };
std::atomic<long> g_poolTasksBegun { 0 };

}

void Runner::run()
{
    g_poolTasksBegun.fetch_add(1, std::memory_order_relaxed);
    if (m_task)
        m_task();
}

void runAsync(std::function<void()> task)
{
    g_poolTasksPosted.fetch_add(1, std::memory_order_relaxed);
    QThreadPool::globalInstance()->start(new Runner(std::move(task)), 0);
}

namespace {

std::atomic<int> g_mainTasks { 0 };

// Counts a posted task while it waits: every copy of the functor that carries
// it holds one, so the count falls when the functor goes, after the run or
// with its event when the event is dropped.
class MainTaskMark {
public:
    MainTaskMark() { ++g_mainTasks; }
    MainTaskMark(const MainTaskMark&) { ++g_mainTasks; }
    MainTaskMark& operator=(const MainTaskMark&) = default;
    ~MainTaskMark() { --g_mainTasks; }
};

}

void runOnMain(std::function<void()> task)
{
    // Calling an empty function from the event loop would throw
    // std::bad_function_call there and end the program.
    if (!task) {
        LOG_WARN("runOnMain: empty task dropped");
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [task = std::move(task), mark = MainTaskMark()] { task(); },
        Qt::QueuedConnection);
}

int pendingMainTasks()
{
    return g_mainTasks.load();
}

bool drainGuiThread(std::chrono::milliseconds bound)
{
    const auto idle = [] { return HTTP::runningApiCalls() == 0 && pendingMainTasks() == 0; };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || idle())
        return idle();
    const qint64 boundMs = std::clamp<qint64>(bound.count(), 0, std::numeric_limits<int>::max());
    QElapsedTimer clock;
    clock.start();
    // Wakes the wait below at the bound when nothing else comes. A coarse
    // timer may fire a little before the bound, and the wait after it would
    // then last until some other timer (a transfer's, seconds away): the
    // timer is precise, and started again for what is left whenever it fired.
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    // The main event loop has ended: this one carries the transfers (socket
    // notifiers, libcurl's timer) and the posted tasks to their end. The
    // windows are closed, so no input is taken.
    QEventLoop loop;
    while (!idle() && !clock.hasExpired(boundMs)) {
        if (!limit.isActive())
            limit.start(static_cast<int>(std::max<qint64>(1, boundMs - clock.elapsed())));
        loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    }
    if (idle())
        return true;
    LOG_WARN("shut-down: {} request(s) and {} task(s) still pending after {} ms", HTTP::runningApiCalls(),
             pendingMainTasks(), clock.elapsed());
    return false;
}

bool stopThreadPool(std::chrono::milliseconds bound, std::chrono::milliseconds breakOffWait)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const long waiting = g_poolTasksPosted.load() - g_poolTasksBegun.load();
    pool->clear();
    // What waited would only have sent a report or fetched what no window shows now.
    if (waiting > 0)
        LOG_INFO("shut-down: {} queued task(s) dropped unrun", waiting);
    const auto toMs = [](std::chrono::milliseconds ms) {
        return static_cast<int>(std::clamp<qint64>(ms.count(), 0, std::numeric_limits<int>::max()));
    };
    if (pool->waitForDone(toMs(bound))) {
        HTTP::breakOffTransfers(false);
        return true;
    }
    LOG_WARN("shut-down: {} task(s) still running after {} ms; their transfers are broken off",
             pool->activeThreadCount(), bound.count());
    HTTP::breakOffTransfers(true);
    if (pool->waitForDone(toMs(breakOffWait))) {
        HTTP::breakOffTransfers(false);
        return true;
    }
    LOG_ERROR("shut-down: {} task(s) still running {} ms after their transfers were broken off",
              pool->activeThreadCount(), breakOffWait.count());
    return false;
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

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

thread_local MaskingWork t_maskingWork;

bool isEscapeAt(const std::string& text, size_t i)
{
    return text[i] == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2]);
}

bool holdsEscape(const std::string& text)
{
    for (size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 1)) {
        if (isEscapeAt(text, i))
            return true;
    }
    return false;
}

// A URL percent-decoded until nothing is left to decode (a separator may be
// encoded twice, "%253F"), with, for each decoded character, where it
// starts in the original and whether it was written there as itself.
// Markers are found in the decoded text; masks are cut from the original.
// Each round reads the whole text, so there are at most kMaxDecodingRounds:
// "%2525...25" nested as deep as the text is long would cost its length
// squared.
struct Decoded {
    std::string text;
    std::vector<size_t> at; // one more than text: at.back() is the original's length
    std::vector<bool> plain;
    // false: still encoded after kMaxDecodingRounds rounds; the text is then
    // no address to show.
    bool complete = true;

    explicit Decoded(const std::string& original)
        : text(original)
        , plain(original.size(), true)
    {
        at.resize(original.size() + 1);
        for (size_t i = 0; i <= original.size(); ++i)
            at[i] = i;
        for (int round = 0; holdsEscape(text); ++round) {
            if (round == kMaxDecodingRounds) {
                complete = false;
                return;
            }
            ++t_maskingWork.rounds;
            t_maskingWork.characters += text.size();
            // In place: a decoded character never lies after its original.
            size_t w = 0;
            for (size_t i = 0; i < text.size(); ++w) {
                if (isEscapeAt(text, i)) {
                    text[w] = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
                    plain[w] = false;
                    at[w] = at[i];
                    i += 3;
                } else {
                    text[w] = text[i];
                    plain[w] = plain[i];
                    at[w] = at[i];
                    ++i;
                }
            }
            at[w] = at.back();
            text.resize(w);
            plain.resize(w);
            at.resize(w + 1);
        }
    }

    size_t size() const { return text.size(); }
    // The character at i written as itself in the original and one of set.
    bool plainOneOf(size_t i, const char* set) const
    {
        return i < text.size() && plain[i] && std::strchr(set, text[i]) != nullptr && text[i] != '\0';
    }
    // The first position in [from, to) that plainOneOf(set), or to.
    size_t findPlain(size_t from, size_t to, const char* set) const
    {
        const size_t start = from;
        while (from < to && !plainOneOf(from, set))
            ++from;
        t_maskingWork.characters += from - start;
        return from;
    }
};

// Path segments end at a slash, as written (never decoded); browsers read a
// backslash as one too.
constexpr const char* kSegmentEnd = "/\\";

bool isPort(const std::string& text, size_t from, size_t to)
{
    if (to <= from || to - from > 5)
        return false;
    for (size_t i = from; i < to; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return true;
}

// Whether [from, to) ends in a file name's extension ("app.js").
bool endsInExtension(const std::string& text, size_t from, size_t to)
{
    size_t i = to;
    while (i > from && std::isalnum(static_cast<unsigned char>(text[i - 1])))
        --i;
    return i < to && to - i <= 5 && i > from + 1 && text[i - 1] == '.';
}

// A value after a script's name and ':' that is its line (and column)
// number, as in "app.js:12:5", rather than a secret ("code:12345").
bool isSourcePosition(const std::string& text, size_t segment, size_t from, size_t to)
{
    if (!endsInExtension(text, segment, from - 1))
        return false;
    const auto colon = std::find(text.begin() + static_cast<std::ptrdiff_t>(from),
                                 text.begin() + static_cast<std::ptrdiff_t>(to), ':');
    if (colon == text.begin() + static_cast<std::ptrdiff_t>(to))
        return isPort(text, from, to);
    const size_t at = static_cast<size_t>(colon - text.begin());
    return isPort(text, from, at) && isPort(text, at + 1, to);
}

// Spans of the decoded path [from, to) to mask.
using Spans = std::vector<std::pair<size_t, size_t>>;

void maskPath(const Decoded& d, size_t from, size_t to, Spans& spans)
{
    const std::string& t = d.text;
    // Path parameters (';', a session id) and a query written into the path
    // ('?' sent encoded, once or more) are masked whole, like a query.
    for (size_t i = from; i < to; ++i) {
        if (t[i] == ';' || (t[i] == '?' && !d.plain[i])) {
            spans.emplace_back(i + 1, to);
            to = i;
            break;
        }
    }
    // User information whose password holds a slash reads to a parser as a
    // port and a path ("user:1234/SE/CRET@host"), and a mail address may
    // stand in a path: everything before the last '@' inside a segment is
    // masked, from the path's start. A segment's leading '@' ("@me",
    // "@scope") names no one.
    for (size_t at = to; at > from + 1; --at) {
        if (t[at - 1] == '@' && t[at - 2] != '/' && t[at - 2] != '\\') {
            spans.emplace_back(t[from] == '/' || t[from] == '\\' ? from + 1 : from, at - 1);
            break;
        }
    }
    for (size_t segment = from; segment < to;) {
        const size_t end = d.findPlain(segment, to, kSegmentEnd);
        // A segment's "key=value" or "key:value" (a token written into the
        // path) keeps its key.
        size_t valueAt = end;
        for (size_t i = segment; i < end; ++i) {
            if (t[i] == ':' && isSourcePosition(t, segment, i + 1, end))
                break;
            if (t[i] == '=' || t[i] == ':') {
                valueAt = i;
                spans.emplace_back(i + 1, end);
                break;
            }
        }
        // Phone numbers travel in some paths (the SMS-code route): a run of
        // seven or more digits is masked; ids, ports and page numbers are
        // shorter.
        for (size_t i = segment; i < valueAt;) {
            size_t j = i;
            while (j < valueAt && t[j] >= '0' && t[j] <= '9')
                ++j;
            if (j - i >= 7)
                spans.emplace_back(i, j);
            i = j == i ? i + 1 : j;
        }
        segment = end + 1;
    }
    // A payment code's id, which cancels its order, is a secret like a token,
    // whatever the case of the path, however its slashes are written, and
    // past empty and dot segments ("//", "/./", "/%2e/").
    static const std::string kPaymentCodes = "unionpay-qrcodes";
    const auto isSlash = [&](size_t i) { return i < to && (t[i] == '/' || t[i] == '\\'); };
    // Where the last id's segment ends. An id's segment may run past many
    // more ids ("%2F" ends none), and ids only grow: each stretch is read
    // once.
    size_t idEnd = from;
    for (size_t i = from; i + kPaymentCodes.size() + 2 <= to; ++i) {
        if (!isSlash(i))
            continue;
        size_t k = 0;
        while (k < kPaymentCodes.size() && lower(t[i + 1 + k]) == kPaymentCodes[k])
            ++k;
        size_t id = i + 1 + k;
        if (k < kPaymentCodes.size() || !isSlash(id))
            continue;
        for (;;) {
            if (isSlash(id))
                ++id;
            else if (id < to && t[id] == '.' && (id + 1 == to || isSlash(id + 1)))
                id += 1;
            else if (id + 1 < to && t[id] == '.' && t[id + 1] == '.' && (id + 2 == to || isSlash(id + 2)))
                id += 2;
            else
                break;
        }
        if (idEnd < id)
            idEnd = d.findPlain(id, to, kSegmentEnd);
        if (idEnd > id)
            spans.emplace_back(id, idEnd);
    }
}

// The original text of the decoded span [from, to) with the masked spans
// (merged where they meet) replaced by "***".
std::string masked(const std::string& original, const Decoded& d, size_t from, size_t to, Spans spans)
{
    std::sort(spans.begin(), spans.end());
    std::string out;
    size_t i = from;
    for (size_t k = 0; k < spans.size();) {
        const size_t a = spans[k].first;
        size_t b = spans[k].second;
        for (++k; k < spans.size() && spans[k].first <= b; ++k)
            b = std::max(b, spans[k].second);
        out.append(original, d.at[i], d.at[a] - d.at[i]);
        out += "***";
        i = b;
    }
    out.append(original, d.at[i], d.at[to] - d.at[i]);
    return out;
}

// A character of a host name, an IPv4 or a bracketed IPv6 address, or of an
// international name as written.
bool isHostChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80 ||
        std::strchr("-._[]:", c) != nullptr;
}

// Whether an address that libcurl accepted has a path as written: the
// parser gives "/" for none ("https://h.example", an origin).
bool writtenWithPath(const std::string& address)
{
    const size_t authority = address.find_first_not_of('/', address.find(':') + 1);
    const size_t end = address.find_first_of("/?#", authority);
    return end != std::string::npos && address[end] == '/';
}

bool isUrlTextEnd(char c)
{
    return static_cast<unsigned char>(c) <= ' ' || std::strchr("\"'`<>()[]{}|^", c) != nullptr;
}

// Where an address that starts a word ends: browsers leave "()[]{}|^",
// '\'' and '`' unescaped in a query (and some of them in a path), so only
// what they always escape ends it.
bool isAddressEnd(char c)
{
    return endsAddressInText(static_cast<unsigned char>(c));
}

// Whether the word [from, to) of a text reads as an address: it names a
// scheme ("https:", "http:\\"), starts with slashes, or carries user
// information, a query or path parameters.
bool looksLikeAddress(const std::string& text, size_t from, size_t to)
{
    const std::string word = text.substr(from, to - from);
    if (word.find(":/") != std::string::npos || word.find(":\\") != std::string::npos)
        return true;
    // A web scheme without slashes ("https:h.example/p").
    static const char* const kWebSchemes[] = { "http:", "https:", "ws:", "wss:" };
    for (const char* scheme : kWebSchemes) {
        const size_t n = std::strlen(scheme);
        if (word.size() >= n && std::equal(scheme, scheme + n, word.begin(), [](char a, char b) { return a == lower(b); }))
            return true;
    }
    if (word[0] == '/' || word[0] == '\\')
        return true;
    return word.find_first_of("?@;") != std::string::npos || word.find("%3") != std::string::npos ||
        word.find("%25") != std::string::npos;
}

}

MaskingWork maskingWork()
{
    return t_maskingWork;
}

std::string maskUrl(const std::string& url)
{
    // libcurl's parser says what is scheme, host, port and path, as libcurl
    // itself would read the address: no spelling of a password or a query
    // is taken for a host or a path by a scan of our own. A bare path is
    // read after a stand-in origin, a "//host" address after a scheme;
    // neither is shown.
    if (url.empty())
        return url;
    enum class Form { Absolute, NetworkPath, BarePath };
    Form form = Form::Absolute;
    std::string parsed; // what the parser reads, when not url itself
    if (url.size() >= 2 && url[0] == '/' && url[1] == '/') {
        form = Form::NetworkPath;
        parsed = "https:" + url;
    } else if (url[0] == '/') {
        form = Form::BarePath;
        parsed = "https://localhost" + url;
    }
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    // The path as written (dot segments kept: what is masked is what was
    // sent), and any scheme (wss, a page's chrome-extension).
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE;
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, form == Form::Absolute ? url.c_str() : parsed.c_str(), flags) !=
            CURLUE_OK)
        return kAddressNotShown;
    const auto part = [&](CURLUPart which) {
        char* value = nullptr;
        std::string out;
        if (curl_url_get(handle.get(), which, &value, 0) == CURLUE_OK && value)
            out = value;
        curl_free(value);
        return out;
    };
    std::string out;
    if (form == Form::Absolute)
        out = part(CURLUPART_SCHEME) + "://";
    else if (form == Form::NetworkPath)
        out = "//";
    if (form != Form::BarePath) {
        // The parser decodes the host once and lets some characters through
        // that no host name holds ("h%253Ftoken%253D..."): such a host is
        // no host to show.
        const std::string host = part(CURLUPART_HOST);
        if (!std::all_of(host.begin(), host.end(), isHostChar))
            return kAddressNotShown;
        out += host;
        const std::string port = part(CURLUPART_PORT);
        if (!port.empty())
            out += ":" + port;
    }
    // User, password, query (its keys too: "?x@SECRET" is one key) and
    // fragment are left out; a query is only marked.
    std::string path = part(CURLUPART_PATH);
    if (path == "/" && !writtenWithPath(parsed.empty() ? url : parsed))
        path.clear();
    const Decoded d(path);
    if (!d.complete)
        return kAddressNotShown;
    Spans spans;
    maskPath(d, 0, d.size(), spans);
    out += masked(path, d, 0, d.size(), std::move(spans));
    if (!part(CURLUPART_QUERY).empty())
        out += "?***";
    return out;
}

std::string maskUrlsInText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (isUrlTextEnd(text[i])) {
            out += text[i++];
            continue;
        }
        size_t end = i;
        while (end < text.size() && !isUrlTextEnd(text[end]))
            ++end;
        if (!looksLikeAddress(text, i, end)) {
            out.append(text, i, end - i);
            i = end;
            continue;
        }
        while (end < text.size() && !isAddressEnd(text[end]))
            ++end;
        // A quote or bracket that opened before the address closes after it.
        const size_t closing = i > 0 ? std::string("'`([{").find(text[i - 1]) : std::string::npos;
        if (closing != std::string::npos && end > i + 1 && text[end - 1] == "'`)]}"[closing])
            --end;
        // Punctuation alone (a script error's "token ';'") names nothing.
        const auto first = text.begin() + static_cast<std::ptrdiff_t>(i);
        if (std::none_of(first, first + static_cast<std::ptrdiff_t>(end - i),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            out.append(text, i, end - i);
        else
            out += maskUrl(text.substr(i, end - i));
        i = end;
    }
    return out;
}

}
