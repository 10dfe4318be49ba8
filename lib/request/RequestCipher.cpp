#include "RequestCipher.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Log.h"

namespace {

// Written on the GUI thread, read on pool threads while responses are deciphered.
std::atomic<int> g_offset{ 0 };

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineBytes = 48; // 64 Base64 characters

constexpr signed char kInvalid = -1;
constexpr signed char kBlank = -2;
constexpr signed char kPad = -3;

struct DecodeTable {
    signed char v[256];
    constexpr DecodeTable()
        : v()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = kInvalid;
        for (int i = 0; i < 64; ++i)
            v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
        v[static_cast<unsigned char>('\r')] = kBlank;
        v[static_cast<unsigned char>('\n')] = kBlank;
        v[static_cast<unsigned char>(' ')] = kBlank;
        v[static_cast<unsigned char>('\t')] = kBlank;
        v[static_cast<unsigned char>('=')] = kPad;
    }
};
constexpr DecodeTable kDecode;

// Every pair of Base64 characters for a 12-bit value: two table reads per
// three bytes instead of four.
struct PairTable {
    char v[4096 * 2];
    constexpr PairTable()
        : v()
    {
        for (int i = 0; i < 4096; ++i) {
            v[2 * i] = kAlphabet[i >> 6];
            v[2 * i + 1] = kAlphabet[i & 0x3f];
        }
    }
};
constexpr PairTable kPairs;

inline char* encodeGroup(const unsigned char* in, unsigned char shift, char* out)
{
    const uint32_t g = uint32_t(static_cast<unsigned char>(in[0] + shift)) << 16 |
        uint32_t(static_cast<unsigned char>(in[1] + shift)) << 8 | static_cast<unsigned char>(in[2] + shift);
    std::memcpy(out, &kPairs.v[2 * (g >> 12)], 2);
    std::memcpy(out + 2, &kPairs.v[2 * (g & 0xfff)], 2);
    return out + 4;
}

// Every byte shifted up by shift, then the standard alphabet with "="
// padding, 64 characters a line, every line (the last one included) ending
// with CR LF. The shift is applied as the bytes are read: no shifted copy.
std::string encodeLines(const std::string& bytes, unsigned char shift)
{
    const size_t n = bytes.size();
    const size_t chars = (n + 2) / 3 * 4;
    const size_t lines = (chars + 63) / 64;
    std::string out(chars + 2 * lines, '\0');

    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = in + n;
    char* o = out.data();
    while (in != end) {
        const size_t take = std::min<size_t>(kLineBytes, static_cast<size_t>(end - in));
        const unsigned char* const lineEnd = in + take;
        while (lineEnd - in >= 3) {
            o = encodeGroup(in, shift, o);
            in += 3;
        }
        if (in != lineEnd) { // one or two bytes left: only on the last line
            const uint32_t g = uint32_t(static_cast<unsigned char>(in[0] + shift)) << 16 |
                (lineEnd - in == 2 ? uint32_t(static_cast<unsigned char>(in[1] + shift)) << 8 : 0u);
            *o++ = kAlphabet[g >> 18];
            *o++ = kAlphabet[(g >> 12) & 0x3f];
            *o++ = lineEnd - in == 2 ? kAlphabet[(g >> 6) & 0x3f] : '=';
            *o++ = '=';
            in = lineEnd;
        }
        *o++ = '\r';
        *o++ = '\n';
    }
    return out;
}

// Strict Base64 with "=" padding; CR, LF, blanks and tabs anywhere are
// skipped. False for any other character, misplaced padding or a cut-off
// group. Every decoded byte is shifted down by shift as it is written.
bool decodeBase64(const std::string& text, unsigned char shift, std::string& out)
{
    out.resize(text.size() / 4 * 3 + 3);
    char* o = out.data();
    uint32_t acc = 0;
    int quad = 0;
    int padding = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    while (p != end) {
        // Whole groups of four data characters, the common case, in one step.
        if (quad == 0 && end - p >= 4) {
            const int a = kDecode.v[p[0]], b = kDecode.v[p[1]], c = kDecode.v[p[2]], d = kDecode.v[p[3]];
            if ((a | b | c | d) >= 0) {
                if (padding)
                    return false; // data after the end
                const uint32_t g = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
                o[0] = static_cast<char>((g >> 16) - shift);
                o[1] = static_cast<char>((g >> 8) - shift);
                o[2] = static_cast<char>(g - shift);
                o += 3;
                p += 4;
                continue;
            }
        }
        const signed char v = kDecode.v[*p++];
        if (v >= 0) {
            if (padding)
                return false; // data after the end
            acc = acc << 6 | static_cast<uint32_t>(v);
            if (++quad == 4) {
                *o++ = static_cast<char>((acc >> 16) - shift);
                *o++ = static_cast<char>((acc >> 8) - shift);
                *o++ = static_cast<char>(acc - shift);
                acc = 0;
                quad = 0;
            }
        } else if (v == kBlank) {
            continue;
        } else if (v == kPad) {
            if (quad < 2)
                return false; // padding where no data may end, or after the end
            acc <<= 6;
            ++padding;
            if (++quad == 4) {
                *o++ = static_cast<char>((acc >> 16) - shift);
                if (padding == 1)
                    *o++ = static_cast<char>((acc >> 8) - shift);
                quad = 0;
            }
        } else {
            return false;
        }
    }
    if (quad != 0)
        return false; // cut-off group
    out.resize(static_cast<size_t>(o - out.data()));
    return true;
}

}

namespace RequestCipher {

std::string encrypt_encode(const std::string& plain)
{
    return encodeWithOffset(plain, g_offset.load());
}

std::string encrypt_decode(const std::string& text)
{
    return decodeWithOffset(text, g_offset.load());
}

std::string encodeWithOffset(const std::string& plain, int offset)
{
    if (plain.empty())
        return plain;
    return encodeLines(plain, static_cast<unsigned char>(offset & 0xff));
}

std::string decodeWithOffset(const std::string& text, int offset)
{
    std::string bytes;
    if (!decodeBase64(text, static_cast<unsigned char>(offset & 0xff), bytes)) {
        LOG_AS("RequestCipher::encrypt_decode", spdlog::level::err, "[encrypt_decode] get string value error!");
        return text;
    }
    if (bytes.empty()) {
        LOG_AS("RequestCipher::encrypt_decode", spdlog::level::err, "[encrypt_decode] get string size error!");
        return text;
    }
    return bytes;
}

int offset()
{
    return g_offset.load();
}

void setOffset(int offset)
{
    g_offset.store(offset);
}

void parseOffset(std::string value)
{
    if (value.empty()) {
        setOffset(-1);
        return;
    }
    if (isAllDigits(value.c_str())) {
        // A number beyond 32 bits cannot be the offset: treat it as unusable.
        const long long number = std::strtoll(value.c_str(), nullptr, 10);
        setOffset(number > INT_MAX ? -1 : static_cast<int>(number));
        return;
    }

    const std::vector<std::string> pairs = split(value, ",");
    const auto count = static_cast<long long>(pairs.size());
    long long number = count;
    long long timestamp = count;
    long long salt = count;
    for (const std::string& pair : pairs) {
        const std::vector<std::string> pieces = split(pair, ":");
        if (pieces.size() < 2)
            continue; // no value: as if the pair were absent
        const long long v = std::strtoll(pieces[1].c_str(), nullptr, 10);
        if (pieces[0] == "number")
            number = v;
        else if (pieces[0] == "timestamp")
            timestamp = v;
        else if (pieces[0] == "salt")
            salt = v;
    }
    if (number < 0 || timestamp < 0 || salt < 0) {
        setOffset(-1);
        return;
    }
    // Both terms are non-negative, so the unsigned sum is exact (no signed overflow).
    const uint64_t sum = static_cast<uint64_t>(salt) + static_cast<uint64_t>(number | timestamp);
    setOffset(static_cast<int>(sum % 256));
}

std::vector<std::string> split(const std::string& text, const std::string& delimiters)
{
    std::vector<std::string> pieces;
    size_t pos = text.find_first_not_of(delimiters);
    while (pos != std::string::npos) {
        const size_t end = text.find_first_of(delimiters, pos);
        pieces.emplace_back(text, pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = text.find_first_not_of(delimiters, end);
    }
    return pieces;
}

bool isAllDigits(const char* text)
{
    if (!text)
        return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

}
