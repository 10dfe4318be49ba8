#include "LogSecrets.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Util {

namespace {

struct Held {
    std::string value;
    bool wholeWord = false;
};

// What every line is checked against: rebuilt when a value is held (rare),
// read under a short lock and then used without one (every line).
struct Snapshot {
    std::vector<Held> values;
    std::array<bool, 256> starts {}; // first characters of the values, and '%'
};

struct Registry {
    std::mutex mutex;
    std::map<LogSecret, std::deque<std::string>> byKind;
    std::shared_ptr<const Snapshot> snapshot;
};

Registry& registry()
{
    // Never destroyed: worker threads may still log while the process exits.
    static auto* r = new Registry();
    return *r;
}

size_t kept(LogSecret kind)
{
    switch (kind) {
    case LogSecret::AccountToken:
    case LogSecret::PushToken:
    case LogSecret::SmsCode:
        return 4;
    case LogSecret::LinkToken:
    case LogSecret::SnapshotToken:
        return 8;
    case LogSecret::UploadToken:
    case LogSecret::PaymentId:
        return 16;
    }
    return 1;
}

bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The character encoded at text[p] ("%XX", or "%25XX", "%2525XX" for an
// encoding repeated) and where it ends; false when none starts there.
bool decodeAt(std::string_view text, size_t p, char& c, size_t& end)
{
    if (p >= text.size() || text[p] != '%')
        return false;
    size_t q = p + 1;
    for (;;) {
        if (q + 2 > text.size() || !isHex(text[q]) || !isHex(text[q + 1]))
            return false;
        const char decoded = static_cast<char>(hexValue(text[q]) * 16 + hexValue(text[q + 1]));
        // "%25" followed by two hex digits is one more round of encoding.
        if (decoded == '%' && q + 4 <= text.size() && isHex(text[q + 2]) && isHex(text[q + 3])) {
            q += 2;
            continue;
        }
        c = decoded;
        end = q + 2;
        return true;
    }
}

// Where the value written at text[p] ends, or npos when it is not there.
size_t matchAt(std::string_view text, size_t p, const std::string& value)
{
    for (const char want : value) {
        if (p >= text.size())
            return std::string::npos;
        if (text[p] == want) {
            ++p;
            continue;
        }
        char c = 0;
        size_t end = 0;
        if (!decodeAt(text, p, c, end) || c != want)
            return std::string::npos;
        p = end;
    }
    return p;
}

// Whether the character before from, decoded when it closes an escape, is
// part of a word.
bool wordBefore(std::string_view text, size_t from)
{
    if (from == 0)
        return false;
    for (size_t back = 3; back <= from && back <= 3 * 4; back += 2) {
        char c = 0;
        size_t end = 0;
        if (decodeAt(text, from - back, c, end) && end == from)
            return isAlnum(c);
    }
    return isAlnum(text[from - 1]);
}

bool wordAfter(std::string_view text, size_t at)
{
    if (at >= text.size())
        return false;
    char c = 0;
    size_t end = 0;
    if (decodeAt(text, at, c, end))
        return isAlnum(c);
    return isAlnum(text[at]);
}

std::shared_ptr<const Snapshot> current()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.snapshot;
}

void rebuild(Registry& r)
{
    auto snapshot = std::make_shared<Snapshot>();
    for (const auto& kind : r.byKind) {
        for (const std::string& value : kind.second) {
            const bool digits = std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            snapshot->values.push_back(Held { value, digits || value.size() < kLogSecretWordLength });
            snapshot->starts[static_cast<unsigned char>(value[0])] = true;
        }
    }
    if (snapshot->values.empty()) {
        r.snapshot.reset();
        return;
    }
    snapshot->starts['%'] = true;
    // The longest value first, so that one holding another is cut whole.
    std::stable_sort(snapshot->values.begin(), snapshot->values.end(),
                     [](const Held& a, const Held& b) { return a.value.size() > b.value.size(); });
    r.snapshot = std::move(snapshot);
}

}

void holdLogSecret(LogSecret kind, std::string_view value)
{
    if (value.size() < kLogSecretMinLength)
        return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::deque<std::string>& values = r.byKind[kind];
    const auto known = std::find(values.begin(), values.end(), value);
    if (known != values.end()) {
        if (known + 1 == values.end())
            return;
        values.erase(known);
    }
    values.emplace_back(value);
    while (values.size() > kept(kind))
        values.pop_front();
    rebuild(r);
}

bool redactLogSecrets(std::string_view text, std::string& out)
{
    const std::shared_ptr<const Snapshot> snapshot = current();
    if (!snapshot)
        return false;
    bool found = false;
    size_t copied = 0;
    for (size_t i = 0; i < text.size();) {
        if (!snapshot->starts[static_cast<unsigned char>(text[i])]) {
            ++i;
            continue;
        }
        size_t end = std::string::npos;
        for (const Held& held : snapshot->values) {
            end = matchAt(text, i, held.value);
            if (end != std::string::npos && held.wholeWord && (wordBefore(text, i) || wordAfter(text, end)))
                end = std::string::npos;
            if (end != std::string::npos)
                break;
        }
        if (end == std::string::npos) {
            ++i;
            continue;
        }
        if (!found) {
            out.clear();
            out.reserve(text.size());
            found = true;
        }
        out.append(text.data() + copied, i - copied);
        out += "***";
        copied = i = end;
    }
    if (found)
        out.append(text.data() + copied, text.size() - copied);
    return found;
}

void forgetLogSecrets()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.byKind.clear();
    r.snapshot.reset();
}

}
