// What reaches the log of an address or a page's text: masked by its shape
// for what the client does not hold (a page's own query, a password), cut by
// value for what it holds (tokens, ids, codes), whatever the spelling.
#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "LogCapture.h"
#include "LogFormat.h"
#include "LogSecrets.h"
#include "http.h"

namespace {

struct Case {
    std::string in;
    std::string out;
};

// Random spellings of addresses and texts, from a fixed seed.
class Speller {
public:
    explicit Speller(unsigned seed)
        : m_random(seed)
    {
    }

    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
    bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
    template <class T>
    const T& pick(const std::vector<T>& from)
    {
        return from[below(from.size())];
    }

    // The character percent-encoded times times, hex digits in a random case.
    std::string encoded(char c, int times)
    {
        static const char* const digits = "0123456789abcdef";
        std::string out = "%";
        for (int i = 1; i < times; ++i)
            out += "25";
        for (const int nibble : { (static_cast<unsigned char>(c) >> 4), static_cast<unsigned char>(c) & 15 }) {
            const char d = digits[nibble];
            out += chance(50) ? static_cast<char>(std::toupper(static_cast<unsigned char>(d))) : d;
        }
        return out;
    }
    // A separator written as itself or encoded up to ten times.
    std::string separator(char c) { return chance(50) ? std::string(1, c) : encoded(c, 1 + static_cast<int>(below(10))); }
    // The text with some characters encoded once or twice.
    std::string sprinkled(const std::string& text, int percent)
    {
        std::string out;
        for (const char c : text)
            out += chance(percent) ? encoded(c, 1 + static_cast<int>(below(2))) : std::string(1, c);
        return out;
    }

    std::string scheme()
    {
        return pick<std::string>({ "https://", "http://", "wss://", "//", "https:\\\\", "https:///", "https:" });
    }
    std::string host()
    {
        return pick<std::string>({ "h.example", "127.0.0.1", "[::1]", "api.example.com", "h" }) +
            pick<std::string>({ "", "", ":8443", ":39127", ":443", ":", ":443x", ":99999999" });
    }
    std::string path()
    {
        static const std::vector<std::string> segments { "api", "v2", "users", "%40me", "@me", "p", "a.b", "12",
                                                         "dev-1001", "cs", "index.html", "app.js:12:5",
                                                         "tokens", "x(1)", "%E4%B8%AD", "" };
        std::string out;
        for (size_t n = below(4); n > 0; --n)
            out += pick<std::string>({ "/", "/", "\\", "%2F" }) + pick(segments);
        return out;
    }
    // Characters a page's query may carry unescaped.
    std::string queryJunk()
    {
        static const std::string chars = "()[]{}|^`'!*,;:@/?=&abc123";
        std::string out;
        for (size_t n = below(6); n > 0; --n)
            out += chars[below(chars.size())];
        return out;
    }
    // A password around the token: it starts with a letter or with digits
    // that are no port ("2024!"), may hold separators, and an '@' only
    // after one of them. (Digits alone and then a separator are a port and
    // a path to every parser: "tok:2024/@h" names the host "tok".)
    std::string password(const std::string& token, bool forText)
    {
        static const std::string plain = "abcXYZ019-._~!$*+,;=";
        static const std::string separators = "/?#";
        std::string before = pick<std::string>({ "q", "Q", "z", "2024!" });
        std::string after;
        bool separated = false;
        for (std::string* part : { &before, &after }) {
            for (size_t n = below(5); n > 0; --n) {
                const size_t kind = below(forText ? 3 : 4);
                if (kind == 0) {
                    *part += separators[below(separators.size())];
                    separated = true;
                } else if (kind == 3) {
                    *part += separated ? "@" : "%2F";
                } else {
                    *part += plain[below(plain.size())];
                }
            }
        }
        return before + token + after;
    }

private:
    std::mt19937 m_random;
};

// An address with the token where its shape says a secret goes.
std::string addressWithToken(Speller& s, const std::string& token, bool forText)
{
    const std::string base = s.scheme() + s.host() + s.path();
    const std::string tok = s.chance(30) ? s.sprinkled(token, 20) : token;
    switch (s.below(8)) {
    case 0: // a query
        return base + "?" + s.queryJunk() + s.pick<std::string>({ "token=", "a=1&t=", "", "x@" }) + tok +
            s.queryJunk();
    case 1: // a query written into the path
        return base + "/p" + s.encoded('?', 1 + static_cast<int>(s.below(10))) + "token" + s.separator('=') + tok;
    case 2: // a fragment
        return base + "#" + s.queryJunk() + tok;
    case 3: { // user information, with or without a scheme
        const std::string user =
            s.pick<std::string>({ "user", "me%40mail.example", "13800000000", "a.b", "me+tag", "" });
        const std::string start = s.chance(20) ? std::string() : s.scheme();
        const std::string rest = "@" + s.host() + s.path() + (s.chance(50) ? "?x=1" : "");
        if (s.chance(25)) // the token as the user
            return start + tok + (s.chance(50) ? ":" + s.password("", forText) : std::string()) + rest;
        return start + user + ":" + s.password(tok, forText) + rest;
    }
    case 4: // path parameters
        return base + "/page" + s.separator(';') + s.pick<std::string>({ "jsessionid=", "", "t:" }) + tok +
            (s.chance(50) ? "/next" : "");
    case 5: // a segment's key and value
        return base + "/" + s.pick<std::string>({ "token", "code", "auth", "session", "x.js", "p" }) +
            s.separator(s.chance(50) ? '=' : ':') + tok + (s.chance(50) ? "/more" : "") +
            (s.chance(30) ? ":12" : "");
    case 6: { // a payment code's id
        std::string codes = "unionpay-qrcodes";
        for (char& c : codes) {
            if (s.chance(30))
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        std::string between;
        for (size_t n = 1 + s.below(3); n > 0; --n)
            between += s.pick<std::string>({ "/", "\\", "%2F", "%2f", "%5C", "/./", "/%2e/", "//", "/%252F" });
        return base + s.pick<std::string>({ "/", "\\", "%2F" }) + s.sprinkled(codes, 10) + between + tok +
            s.pick<std::string>({ "", "/status", "?x=1" });
    }
    default: // a query whose '?' and '=' are encoded however often
        return base + s.separator('?') + "t" + s.separator('=') + tok;
    }
}

// A page's message around an address.
std::string pageText(Speller& s, const std::string& address)
{
    static const std::vector<std::string> around {
        "Access to XMLHttpRequest at '{}' from origin 'https://o.example' has been blocked by CORS policy",
        "console.error: failed to load {} (status 0)",
        "Uncaught TypeError: Failed to fetch {}\n    at https://h/js/app.js:12:5",
        "GET {} net::ERR_FAILED 404",
        "{}",
        "`{}`",
        "({})",
        "[{}]",
        "\"{}\"",
        "<{}>",
        "see {}, then {}",
    };
    std::string text = s.pick(around);
    for (size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}", at + address.size()))
        text.replace(at, 2, address);
    return text;
}

std::string formatted(spdlog::formatter& formatter, const std::string& message)
{
    spdlog::details::log_msg msg("masking", spdlog::level::info, message);
    spdlog::memory_buf_t line;
    formatter.format(msg, line);
    return std::string(line.data(), line.size());
}

}

// Every spelling that once reached the log, and its neighbours.
TEST(HttpMaskUrl, SpellingsThatLeakedAreMasked)
{
    const std::vector<Case> cases {
        // A port, then an '@' in the query or the path.
        { "https://h.example:8443/p?x@SECRET", "https://h.example:8443/p?***" },
        { "https://h.example:8443/p?x@SECRET@h/p", "https://h.example:8443/p?***" },
        { "https://h:8443?x@SECRET", "https://h:8443?***" },
        // ...or after an empty port; a port that is none is refused.
        { "https://h.example:/p?x@SECRET", "https://h.example/p?***" },
        { "https://h.example:443x/p?x@SECRET", "<address not shown>" },
        { "https://h.example:99999999/p?x@SECRET", "<address not shown>" },
        // No slashes after the scheme: refused, never read as a host.
        { "https:h.example/p?x@SECRET", "<address not shown>" },
        // A password holding a slash, with or without a scheme, after a user
        // holding an encoded '@' or a '+', or a password that reads as a port.
        { "user:SE/CRET@h.example/p", "<address not shown>" },
        { "user:SE?CRET@h.example/p", "<address not shown>" },
        { "https://me%40mail.example:SE/CRET@h.example/p", "<address not shown>" },
        { "https://me%40mail.example:SE/CRET@h.example:8443/p?x=1", "<address not shown>" },
        { "https://me+tag:SE/CRET@h.example/p", "<address not shown>" },
        { ":SE/CRET@h.example/p", "<address not shown>" },
        { "https://user:2024!SECRET/x@h.example/p", "<address not shown>" },
        { "https://h:SECRET/p", "<address not shown>" },
        { "https://h%3Ftoken=SECRET/p", "<address not shown>" },
        // A host that the parser decodes once into one no name holds.
        { "https:///h%252525253Ft%25253dSECRET", "<address not shown>" },
        { "https://h:8443%2Funionpay-qrcodes%2Fqr-SECRET", "<address not shown>" },
        // A payment id behind empty or dot segments and backslashes.
        { "/api/v2/unionpay-qrcodes//qr-SECRET", "/api/v2/unionpay-qrcodes//***" },
        { "/api/v2/unionpay-qrcodes/./qr-SECRET/status", "/api/v2/unionpay-qrcodes/./***/status" },
        { "/api/v2/unionpay-qrcodes/%2e/qr-SECRET", "/api/v2/unionpay-qrcodes/%2e/***" },
        { "/api/v2/unionpay-qrcodes/%2E%2E/qr-SECRET", "/api/v2/unionpay-qrcodes/%2E%2E/***" },
        { "/api/v2/unionpay-qrcodes\\qr-SECRET", "/api/v2/unionpay-qrcodes\\***" },
        { "https://h/api/v2\\UnionPay-QRCodes\\\\qr-SECRET", "https://h/api/v2\\UnionPay-QRCodes\\\\***" },
        { "/api/v2/unionpay-qrcodes%5Cqr-SECRET", "/api/v2/unionpay-qrcodes%5C***" },
        // A key and a value that only looks like a script's position.
        { "/p/code:12345", "/p/code:***" },
        { "/p/token:123:45", "/p/token:***" },
        { "/p/token:123", "/p/token:***" },
        { "/js/app.min.js:123:45", "/js/app.min.js:123:45" },
        // Separators encoded up to four times are decoded; an address still
        // encoded after that is not shown, however deep the secret.
        { "https://h/p%2525253Ftoken=SECRET", "https://h/p%2525253F***" },
        { "https://h/p/token%2525253DSECRET", "https://h/p/token%2525253D***" },
        { "https://h/p%252525253Ftoken=SECRET", "<address not shown>" },
        { "https://h/p/token%252525253DSECRET", "<address not shown>" },
        { "https://h/p%252525253Ftoken%252525253D%2525252553%2525252545%2525252543", "<address not shown>" },
        { "/api/v2/unionpay-qrcodes%252525252Fqr-SECRET", "<address not shown>" },
        { "https://h/p%25252525252525253Ftoken=SECRET", "<address not shown>" },
        { "https://h/p/token%2525252525252525253DSECRET", "<address not shown>" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HTTP::maskUrl(c.in), c.out) << c.in;
}

// The client's own addresses are logged whole, save for their query.
TEST(HttpMaskUrl, OwnAddressesAreLoggedWhole)
{
    const std::vector<std::string> own {
        "https://127.0.0.1:39127/api/v2/users/%40me",
        "https://127.0.0.1:39127/api/v2/users/@me",
        "https://api.example.com:8443/api/v2/tokens/@current",
        "/api/v2/users/@me",
        "https://[::1]:8443/api/v1/devices/dev-1001",
        "wss://push.example.com:443/push/ws",
        "https://h.example/api/v2/devices/dev-1001/msgs/20",
    };
    for (const std::string& url : own) {
        EXPECT_EQ(HTTP::maskUrl(url), url);
        EXPECT_EQ(HTTP::maskUrl(url + "?token=SECRET"), url + "?***");
    }
}

// Outside text of any size costs work in proportion to its length: an
// address nesting "%25" as deep as it is long is decoded a bounded number of
// rounds (each reads it once) and then not shown, and no scan reads a long
// stretch once per address or per segment.
TEST(HttpMaskUrl, HugeAddressesCostLinearWork)
{
    const size_t size = 1 << 20;
    const auto repeated = [](const std::string& part, size_t times) {
        std::string out;
        for (size_t i = 0; i < times; ++i)
            out += part;
        return out;
    };
    const std::string nested = "https://h.example/p%" + repeated("25", size / 2) + "3Ftoken%3DSECRET";
    const std::string address = "https://h/p%253Ft%253DSECRET ";
    const size_t addresses = size / address.size();
    struct Big {
        const char* name;
        std::string in;
        bool asText;
        std::string out;
        size_t rounds;
    };
    const Big cases[] = {
        { "nested address", nested, false, HTTP::kAddressNotShown, HTTP::kMaxDecodingRounds },
        { "nested address in a text", "x " + nested + " y", true, "x <address not shown> y",
          HTTP::kMaxDecodingRounds },
        { "nested bare path", "/p%" + repeated("25", size / 2) + "3Ftoken=SECRET", false, HTTP::kAddressNotShown,
          HTTP::kMaxDecodingRounds },
        // Every id's segment runs to the end: "%2F" ends none. (A quarter of
        // the size: read once per id, it would take minutes to fail.)
        { "payment ids joined by encoded slashes",
          "/api/unionpay-qrcodes" + repeated("%2Funionpay-qrcodes", size / 4 / 19) + "%2Fqr-SECRET", false,
          "/api/unionpay-qrcodes%2F***", 1 },
        { "one word, no address", std::string(size, 'a'), true, std::string(size, 'a'), 0 },
        { "many addresses", repeated(address, addresses), true, repeated("https://h/p%253F*** ", addresses),
          2 * addresses },
    };
    for (const Big& c : cases) {
        SCOPED_TRACE(c.name);
        const HTTP::MaskingWork before = HTTP::maskingWork();
        const std::string out = c.asText ? HTTP::maskUrlsInText(c.in) : HTTP::maskUrl(c.in);
        const HTTP::MaskingWork after = HTTP::maskingWork();
        EXPECT_EQ(out, c.out);
        EXPECT_FALSE(holdsValue(out, "SECRET"));
        EXPECT_LE(after.rounds - before.rounds, c.rounds);
        // Each round reads each character once, and so does each scan.
        EXPECT_LE(after.characters - before.characters, (HTTP::kMaxDecodingRounds + 2) * c.in.size())
            << after.characters - before.characters;
    }
}

// Page texts: browsers leave "()[]{}|^`" unescaped in a query, so the query
// goes on past them.
TEST(HttpMaskUrlsInText, PageTextsKeepNoQueryValue)
{
    const std::vector<Case> cases {
        { "Access to fetch at 'https://h:8443/api/paren?x(1,2)&token=tok-SECRET-1' from origin "
          "'https://o.example' has been blocked by CORS policy",
          "Access to fetch at 'https://h:8443/api/paren?***' from origin 'https://o.example' has been "
          "blocked by CORS policy" },
        { "console.error failed https://h/api/paren?x[1]{2}|3^4`5&token=tok-SECRET-1 again",
          "console.error failed https://h/api/paren?*** again" },
        { "Uncaught Error: bad (https://h/a?q=(x)&token=tok-SECRET-1)\n    at https://h/js/app.js:12:5",
          "Uncaught Error: bad (https://h/a?***)\n    at https://h/js/app.js:12:5" },
        { "\"https://h/a?t=tok-SECRET-1\" and <https://h/b?t=tok-SECRET-1>",
          "\"https://h/a?***\" and <https://h/b?***>" },
        { "x(1)/token=tok-SECRET-1 and /p;jsessionid=tok-SECRET-1", "x(1)/token=*** and /p;***" },
        { "plain words (no address) stay [as] they {are}", "plain words (no address) stay [as] they {are}" },
        { "see https://h/js/app.js:12:5 (line 12)", "see https://h/js/app.js:12:5 (line 12)" },
        // Spellings the parser refuses, a web scheme without slashes among
        // them, are not shown; an origin stays as written.
        { "failed https:h.example/p?x@SECRET and 'https://user:2024!SECRET/x@h.example/p'",
          "failed <address not shown> and '<address not shown>'" },
        { "blocked (https:[::1]:8443/p:SECRET) from 'https://o.example'",
          "blocked (<address not shown>) from 'https://o.example'" },
        { "see //[::1]:8443/a?x@SECRET", "see //[::1]:8443/a?***" },
        // Punctuation alone is no address.
        { "Uncaught SyntaxError: Unexpected token ';'", "Uncaught SyntaxError: Unexpected token ';'" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HTTP::maskUrlsInText(c.in), c.out) << c.in;
}

// Generated addresses and page texts with a token where their shape says a
// secret goes, in random spellings: no output holds the token.
TEST(LogMaskProperty, NoAddressOrTextKeepsTheTokenByShape)
{
    const std::string token = "tokQ7Zx9Wk";
    Speller s(20261214);
    int failures = 0;
    for (int i = 0; i < 100000 && failures < 10; ++i) {
        const bool asText = i % 2 == 1;
        const std::string address = addressWithToken(s, token, asText);
        const std::string in = asText ? pageText(s, address) : address;
        const std::string out = asText ? HTTP::maskUrlsInText(in) : HTTP::maskUrl(in);
        if (holdsValue(out, token)) {
            ++failures;
            ADD_FAILURE() << "in:  " << in << "\nout: " << out;
        }
    }
}

// Generated lines with a held token anywhere and in any spelling, through
// the program's log formatter: no line holds it. The same for a held SMS
// code standing as a word of its own.
TEST(LogMaskProperty, NoLineKeepsAHeldValueWhereverItIs)
{
    Util::forgetLogSecrets();
    const std::string token = "tokQ7Zx9Wk-2f";
    const std::string code = "482913";
    Util::holdLogSecret(Util::LogSecret::AccountToken, token);
    Util::holdLogSecret(Util::LogSecret::SmsCode, code);
    const auto formatter = Util::makeLogFormatter("[%l] %v");
    Speller s(1214);
    static const std::vector<std::string> words { "request", "https://h/p", "?", "=", "&", "/", " ", "{\"t\":\"",
                                                  "\"}", "%", "%2", "Bearer ", "\n", "中文", "x", "7" };
    int failures = 0;
    for (int i = 0; i < 100000 && failures < 10; ++i) {
        const bool isCode = i % 4 == 3;
        std::string value = isCode ? code : token;
        if (s.chance(50))
            value = s.sprinkled(value, s.pick<int>({ 10, 50, 100 }));
        std::string before;
        std::string after;
        for (size_t n = s.below(4); n > 0; --n)
            before += s.pick(words);
        for (size_t n = s.below(4); n > 0; --n)
            after += s.pick(words);
        if (isCode) {
            // A code is cut only as a word of its own.
            before += s.pick<std::string>({ " ", "=", "%3D", "\"", "/" });
            after = s.pick<std::string>({ " ", "&", "%26", "\"", "/" }) + after;
        }
        const std::string line = formatted(*formatter, before + value + after);
        if (holdsValue(line, isCode ? code : token)) {
            ++failures;
            ADD_FAILURE() << "line: " << before + value + after << "\nlogged: " << line;
        }
    }
    Util::forgetLogSecrets();
}
