/*
 * Wraps spdlog's pattern formatter so that each message's payload has its held secrets replaced
 * through redactLogSecrets, then its control characters escaped, and only then is laid out by the
 * pattern. The check in needsEscaping and the rewrite in escapeLogText share one rule,
 * controlLength, so the two never disagree. A message needing neither step reaches the inner
 * formatter as it is, with no copy.
 */
#include "LogFormat.h"

#include <utility>

#include <fmt/format.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>

#include "LogSecrets.h"

namespace Util {

namespace {

// Length of the escape-worthy sequence at text[i], 0 when there is none.
size_t controlLength(std::string_view text, size_t i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    // C0 controls and DEL are single bytes. A byte of 0x80 or above counts only as the lead of one
    // of the sequences checked below.
    if (c < 0x20 || c == 0x7f)
        return 1;
    // C1 controls are encoded as C2 followed by 80 to 9F. The bounds check keeps a lone C2 at the
    // end from reading past the text.
    if (c == 0xc2 && i + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next >= 0x80 && next <= 0x9f)
            return 2; // U+0080 to U+009F
    }
    // U+2028 is E2 80 A8 and U+2029 is E2 80 A9. A sequence cut short at the end returns 0 and is
    // kept as plain bytes.
    if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[i + 2]);
        if (last == 0xa8 || last == 0xa9)
            return 3; // U+2028, U+2029
    }
    return 0;
}

bool needsEscaping(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (controlLength(text, i) != 0)
            return true;
    }
    return false;
}

class EscapingFormatter final : public spdlog::formatter {
public:
    explicit EscapingFormatter(std::unique_ptr<spdlog::formatter> inner)
        : m_inner(std::move(inner))
    {
    }

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override
    {
        std::string_view payload(msg.payload.data(), msg.payload.size());
        // Secrets the client holds go first, in whatever line they turn up.
        std::string redacted;
        const bool hadSecret = redactLogSecrets(payload, redacted);
        if (hadSecret)
            payload = redacted;
        const bool escape = needsEscaping(payload);
        // This is the common case: with neither a secret nor a control character, the original
        // message is formatted unchanged.
        if (!hadSecret && !escape) {
            m_inner->format(msg, dest);
            return;
        }
        const std::string escaped = escape ? escapeLogText(payload) : std::string(payload);
        spdlog::details::log_msg copy = msg;
        // The copy keeps the time, level and source location. Its payload points into escaped,
        // which lives until the inner format call returns.
        copy.payload = spdlog::string_view_t(escaped.data(), escaped.size());
        m_inner->format(copy, dest);
        // A colour sink reads where the level's colour goes from its message.
        msg.color_range_start = copy.color_range_start;
        msg.color_range_end = copy.color_range_end;
    }

    std::unique_ptr<spdlog::formatter> clone() const override
    {
        // Each clone wraps a clone of the inner pattern formatter, so a logger that copies its
        // formatter keeps both redaction and escaping.
        return std::make_unique<EscapingFormatter>(m_inner->clone());
    }

private:
    std::unique_ptr<spdlog::formatter> m_inner;
};

}

std::string escapeLogText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        const size_t length = controlLength(text, i);
        const auto c = static_cast<unsigned char>(text[i]);
        if (length == 0) {
            out += text[i];
            ++i;
            continue;
        }
        // Example: a tab byte becomes \t, and the byte 0x1b becomes \x1b.
        if (length == 1) {
            if (c == '\r')
                out += "\\r";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\t')
                out += "\\t";
            else
                out += fmt::format("\\x{:02x}", c);
        } else if (length == 2) {
            out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[i + 1]));
        } else {
            out += static_cast<unsigned char>(text[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
        }
        i += length;
    }
    return out;
}

std::unique_ptr<spdlog::formatter> makeLogFormatter(const std::string& pattern)
{
    return std::make_unique<EscapingFormatter>(
        std::make_unique<spdlog::pattern_formatter>(pattern, spdlog::pattern_time_type::local));
}

}
