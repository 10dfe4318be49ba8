#include "http.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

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

// A URL percent-decoded until nothing is left to decode (a separator may be
// encoded twice, "%253F"), with, for each decoded character, where it
// starts in the original and whether it was written there as itself.
// Markers are found in the decoded text; masks are cut from the original.
struct Decoded {
    std::string text;
    std::vector<size_t> at; // one more than text: at.back() is the original's length
    std::vector<bool> plain;

    explicit Decoded(const std::string& original)
        : text(original)
        , plain(original.size(), true)
    {
        at.resize(original.size() + 1);
        for (size_t i = 0; i <= original.size(); ++i)
            at[i] = i;
        // Each round shortens the text, so this ends; however often a
        // separator was encoded, it is found.
        while (text.find('%') != std::string::npos) {
            std::string t;
            std::vector<size_t> a;
            std::vector<bool> p;
            for (size_t i = 0; i < text.size();) {
                if (text[i] == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
                    t += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
                    a.push_back(at[i]);
                    p.push_back(false);
                    i += 3;
                } else {
                    t += text[i];
                    a.push_back(at[i]);
                    p.push_back(plain[i]);
                    ++i;
                }
            }
            if (t.size() == text.size())
                break;
            a.push_back(at.back());
            text = std::move(t);
            at = std::move(a);
            plain = std::move(p);
        }
    }

    size_t size() const { return text.size(); }
    // The character at i written as itself in the original and one of set.
    bool plainOneOf(size_t i, const char* set) const
    {
        return i < text.size() && plain[i] && std::strchr(set, text[i]) != nullptr && text[i] != '\0';
    }
    // The first position from from on that plainOneOf(set), or size().
    size_t findPlain(size_t from, const char* set) const
    {
        while (from < text.size() && !plainOneOf(from, set))
            ++from;
        return from;
    }
    // The first position in [from, to) holding c (decoded), or npos.
    size_t find(char c, size_t from, size_t to) const
    {
        for (size_t i = from; i < to && i < text.size(); ++i) {
            if (text[i] == c)
                return i;
        }
        return std::string::npos;
    }
    // The last position in [from, to) holding c (decoded), or npos.
    size_t rfind(char c, size_t from, size_t to) const
    {
        for (size_t i = std::min(to, text.size()); i > from; --i) {
            if (text[i - 1] == c)
                return i - 1;
        }
        return std::string::npos;
    }
};

// Separators of a URL's parts, as written (never decoded).
constexpr const char* kAuthorityEnd = "/?#\\";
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

// Where the decoded text's authority (user information and host) begins, or
// npos when the text has none: after "scheme:" and the slashes that follow
// it (as many as written, "/" or "\"), after leading slashes alone
// ("//host"), or at the start when user information comes first
// ("user:pw@host").
size_t authorityStart(const Decoded& d)
{
    size_t i = 0;
    const std::string& t = d.text;
    if (!t.empty() && d.plain[0] && std::isalpha(static_cast<unsigned char>(t[0]))) {
        size_t j = 1;
        while (j < t.size() && d.plain[j] &&
               (std::isalnum(static_cast<unsigned char>(t[j])) || t[j] == '+' || t[j] == '-' || t[j] == '.'))
            ++j;
        if (d.plainOneOf(j, ":") && d.plainOneOf(j + 1, kSegmentEnd))
            i = j + 1;
    }
    const size_t slashes = i;
    while (d.plainOneOf(i, kSegmentEnd))
        ++i;
    if (i > slashes && (slashes > 0 || i - slashes >= 2))
        return i;
    // No scheme or leading slashes: an address only when user information
    // comes before the first separator, or a password that holds one does
    // ("user:pa/ss@host"; "host:8443/p@x" is a path's).
    if (slashes == 0) {
        const size_t end = d.findPlain(0, kAuthorityEnd);
        if (d.find('@', 0, end) != std::string::npos)
            return 0;
        const size_t colon = d.find(':', 0, end);
        if (colon != std::string::npos && colon > 0 && !isPort(d.text, colon + 1, end) &&
            d.find('@', end, d.size()) != std::string::npos)
            return 0;
    }
    return std::string::npos;
}

bool isHostChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80 ||
        std::strchr("-._~[]:", c) != nullptr;
}

// Where the port's ':' of the host [host, end) is, or npos; an IPv6
// literal's colons are the address's.
size_t portColon(const Decoded& d, size_t host, size_t end)
{
    size_t from = host;
    if (host < end && d.text[host] == '[') {
        const size_t close = d.find(']', host, end);
        if (close != std::string::npos)
            from = close + 1;
    }
    return d.find(':', from, end);
}

// Where the host begins: after the last '@' of the user information. A
// password may hold a separator ("user:pa/ss@host", "user:pa?ss@host"):
// when what follows ':' is no port and an '@' comes later, everything up to
// the last '@' is user information too (the log then rather shows less).
// After a port, only a plain '@' inside the first path segment ends a
// password ("user:1234/5678@host"): an '@' further on, encoded or in a
// query, is the path's or the query's ("host:8443/api/users/%40me",
// "host:8443/p?mail=a@b").
size_t hostStart(const Decoded& d, size_t from)
{
    for (;;) {
        const size_t end = d.findPlain(from, kAuthorityEnd);
        const size_t at = d.rfind('@', from, end);
        const size_t host = at == std::string::npos ? from : at + 1;
        size_t hostEnd = host;
        while (hostEnd < end && isHostChar(d.text[hostEnd]))
            ++hostEnd;
        const size_t colon = portColon(d, host, hostEnd);
        if (colon == std::string::npos)
            return host;
        size_t later = std::string::npos;
        if (!isPort(d.text, colon + 1, hostEnd)) {
            later = d.rfind('@', end, d.size());
        } else if (at == std::string::npos && hostEnd == end && d.plainOneOf(end, kSegmentEnd)) {
            const size_t segmentEnd = d.findPlain(end + 1, kAuthorityEnd);
            for (size_t i = end + 2; i < segmentEnd; ++i) {
                if (d.text[i] == '@' && d.plain[i])
                    later = i;
            }
        }
        if (later == std::string::npos)
            return host;
        from = later + 1;
    }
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
    for (size_t segment = from; segment < to;) {
        const size_t end = std::min(d.findPlain(segment, kSegmentEnd), to);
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
        const size_t end = std::min(d.findPlain(id, kSegmentEnd), to);
        if (end > id)
            spans.emplace_back(id, end);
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

bool isUrlTextEnd(char c)
{
    return static_cast<unsigned char>(c) <= ' ' || std::strchr("\"'`<>()[]{}|^", c) != nullptr;
}

// Where an address that starts a word ends: browsers leave "()[]{}|^",
// '\'' and '`' unescaped in a query (and some of them in a path), so only
// what they always escape ends it.
bool isAddressEnd(char c)
{
    return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>';
}

// Whether the word [from, to) of a text reads as an address: it names a
// scheme ("https:", "http:\\"), starts with slashes, or carries user
// information, a query or path parameters.
bool looksLikeAddress(const std::string& text, size_t from, size_t to)
{
    const std::string word = text.substr(from, to - from);
    if (word.find(":/") != std::string::npos || word.find(":\\") != std::string::npos)
        return true;
    if (word[0] == '/' || word[0] == '\\')
        return true;
    return word.find_first_of("?@;") != std::string::npos || word.find("%3") != std::string::npos ||
        word.find("%25") != std::string::npos;
}

}

std::string maskUrl(const std::string& url)
{
    const Decoded d(url);
    const size_t authority = authorityStart(d);
    std::string out;
    size_t pathFrom = 0;
    if (authority != std::string::npos) {
        const size_t host = hostStart(d, authority);
        const size_t hostEnd = d.findPlain(host, kAuthorityEnd);
        out.append(url, 0, d.at[authority]);
        // A host holds none of a path's or a query's characters: from the
        // first one on (written encoded, "h%2F...", "h%3Ftoken=...") it is
        // read as the path. A port stays; anything else after ':' may be a
        // password's start.
        size_t shown = host;
        while (shown < hostEnd && isHostChar(d.text[shown]))
            ++shown;
        const size_t colon = portColon(d, host, shown);
        if (colon != std::string::npos && !isPort(d.text, colon + 1, shown)) {
            out.append(url, d.at[host], d.at[colon + 1] - d.at[host]).append("***");
        } else {
            out.append(url, d.at[host], d.at[shown] - d.at[host]);
        }
        pathFrom = shown;
    }
    const size_t pathEnd = d.findPlain(pathFrom, "?#");
    Spans spans;
    maskPath(d, pathFrom, pathEnd, spans);
    out += masked(url, d, pathFrom, pathEnd, std::move(spans));
    // Tokens travel in queries; a fragment is dropped.
    if (d.plainOneOf(pathEnd, "?") && pathEnd + 1 < d.size() && !d.plainOneOf(pathEnd + 1, "#"))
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
        out += maskUrl(text.substr(i, end - i));
        i = end;
    }
    return out;
}

}
