/*
 * Tests RequestCipher's body codec and its helpers: encoding shifts each byte by the low eight
 * bits of a process-wide offset and writes Base64 in CR LF-terminated lines of 64 characters, and
 * decoding reverses that or returns bad input unchanged with an error line in the log. CipherTest
 * saves the offset in SetUp and restores it in TearDown, since most tests change it through
 * setOffset or parseOffset. Encodings are checked against referenceBase64, built with Qt's
 * encoder, once their line breaks are stripped. Further tests cover parseOffset, split and
 * isAllDigits.
 */
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QByteArray>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "RequestCipher.h"

namespace {

class CipherTest : public ::testing::Test {
protected:
    void SetUp() override { m_saved = RequestCipher::offset(); }
    void TearDown() override { RequestCipher::setOffset(m_saved); }

private:
    int m_saved = 0;
};

// Deterministic bytes, (i × 37 + 11) & 0xff: byte 0 is 11, byte 1 is 48, byte 7 is 270 & 0xff =
// 14.
std::string bytesOfSize(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 37 + 11) & 0xff);
    return s;
}

// Every byte value once, so every shift wraps past 0xff for some of them.
std::string allByteValues()
{
    std::string s(256, '\0');
    for (int i = 0; i < 256; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>(i);
    return s;
}

// Independent reference: shift with the low eight bits, then Qt's Base64.
std::string referenceBase64(const std::string& plain, int offset)
{
    QByteArray shifted(plain.data(), static_cast<int>(plain.size()));
    for (char& c : shifted)
        c = static_cast<char>(static_cast<unsigned char>(c) + (offset & 0xff));
    return shifted.toBase64().toStdString();
}

std::string withoutLineBreaks(std::string s)
{
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n')
            out.push_back(c);
    return out;
}

// Every line holds 64 characters except a shorter last one, and every line,
// the last one included, ends with CR LF.
::testing::AssertionResult hasLineLayout(const std::string& encoded)
{
    size_t pos = 0;
    while (pos < encoded.size()) {
        const size_t cr = encoded.find("\r\n", pos);
        if (cr == std::string::npos)
            return ::testing::AssertionFailure() << "line at " << pos << " lacks CR LF";
        const size_t len = cr - pos;
        const bool last = cr + 2 == encoded.size();
        // len % 4 != 0 rejects a line that splits a Base64 group; a 49-byte body gives 68
        // characters, one 64-character line and a 4-character last one.
        if (len == 0 || len > 64 || (!last && len != 64) || len % 4 != 0)
            return ::testing::AssertionFailure() << "line at " << pos << " has " << len << " characters";
        if (encoded.find_first_of("\r\n", pos) != cr)
            return ::testing::AssertionFailure() << "stray line break in line at " << pos;
        pos = cr + 2;
    }
    return ::testing::AssertionSuccess();
}

}

TEST_F(CipherTest, RoundTripsEveryOffsetAndBodySize)
{
    std::vector<std::string> bodies;
    // 47, 48 and 49 bytes straddle 48, the most one 64-character line holds; sizes 0 to 3 cover
    // every padding case.
    for (size_t n : { 0, 1, 2, 3, 47, 48, 49, 200 })
        bodies.push_back(bytesOfSize(n));
    bodies.push_back(allByteValues());

    // 256 has low byte 0, 300 has 44 and -1 has 255, so each must encode as its low byte does.
    for (int offset : { 0, 1, 7, 255, 256, 300, -1 }) {
        RequestCipher::setOffset(offset);
        for (const std::string& body : bodies) {
            SCOPED_TRACE("offset " + std::to_string(offset) + ", " + std::to_string(body.size()) + " bytes");
            const std::string encoded = RequestCipher::encrypt_encode(body);
            if (body.empty()) {
                EXPECT_EQ(encoded, "");
                continue;
            }
            EXPECT_TRUE(hasLineLayout(encoded));
            EXPECT_EQ(withoutLineBreaks(encoded), referenceBase64(body, offset));
            EXPECT_EQ(RequestCipher::encrypt_decode(encoded), body);
        }
    }
}

TEST_F(CipherTest, OffsetsWithTheSameLowByteEncipherAlike)
{
    const std::string body = "{\"phone\":\"x\"}";
    RequestCipher::setOffset(44);
    const std::string expected = RequestCipher::encrypt_encode(body);
    // 300 = 256 + 44, 556 = 512 + 44 and -212 + 256 = 44, so all share low byte 44; offset 0 must
    // give different text.
    for (int offset : { 300, 556, -212 }) {
        RequestCipher::setOffset(offset);
        EXPECT_EQ(RequestCipher::encrypt_encode(body), expected) << offset;
    }
    RequestCipher::setOffset(0);
    EXPECT_NE(RequestCipher::encrypt_encode(body), expected);
}

TEST_F(CipherTest, LineLayoutAtTheLineBoundary)
{
    RequestCipher::setOffset(0);
    // 48 bytes make exactly 64 characters, so one full line plus its CR LF is 66.
    const std::string e48 = RequestCipher::encrypt_encode(bytesOfSize(48));
    ASSERT_EQ(e48.size(), 66u);
    EXPECT_EQ(e48.find_first_of("\r\n"), 64u);
    EXPECT_EQ(e48.substr(64), "\r\n");

    // 49 bytes need 17 four-character groups, 68 characters: a full line, then 4 more, 72 with
    // both CR LFs; the single leftover byte pads with "==".
    const std::string e49 = RequestCipher::encrypt_encode(bytesOfSize(49));
    ASSERT_EQ(e49.size(), 72u);
    EXPECT_EQ(e49.substr(64, 2), "\r\n");
    EXPECT_EQ(e49.find_first_of("\r\n"), 64u);
    EXPECT_EQ(e49.substr(70), "\r\n");
    EXPECT_EQ(e49.substr(66, 4).find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(e49.substr(68, 2), "==");

    EXPECT_EQ(RequestCipher::encrypt_encode("Man"), "TWFu\r\n");
    EXPECT_EQ(RequestCipher::encrypt_encode("M"), "TQ==\r\n");
}

TEST_F(CipherTest, DecodesUnbrokenBase64)
{
    RequestCipher::setOffset(7);
    const std::string body = allByteValues();
    // The decoder also accepts Base64 without line breaks.
    EXPECT_EQ(RequestCipher::encrypt_decode(referenceBase64(body, 7)), body);
}

TEST_F(CipherTest, EmptyBodyIsEncodedAsEmptyWithoutLog)
{
    LogCapture log;
    EXPECT_EQ(RequestCipher::encrypt_encode(""), "");
    EXPECT_EQ(log.text(), "");
}

TEST_F(CipherTest, EmptyOrBlankTextDecodesToItselfWithSizeError)
{
    for (const std::string text : { "", "\r\n", " \r\n\t" }) {
        LogCapture log;
        EXPECT_EQ(RequestCipher::encrypt_decode(text), text);
        EXPECT_EQ(log.text(), "error|RequestCipher::encrypt_decode|[encrypt_decode] get string size error!\n");
    }
}

TEST_F(CipherTest, InvalidBase64IsReturnedUnchangedWithValueError)
{
    RequestCipher::setOffset(3);
    // Each input is malformed Base64 and comes back unchanged with the value error logged; the NUL
    // case is built with an explicit length so the NUL is kept.
    const std::vector<std::string> inputs = {
        "TWFu!",              // character outside the alphabet
        "TW-u",               // URL-safe alphabet is not accepted
        "TWF",                // cut-off group
        "TQ=",                // cut-off padding
        "T===",               // padding where no data may end
        "TQ==TWFu",           // data after the end
        "TWFu===",            // padding after a complete group
        std::string("TW\0u", 4),
        "{\"code\":0}",       // a plain JSON answer
    };
    for (const std::string& text : inputs) {
        SCOPED_TRACE(text);
        LogCapture log;
        EXPECT_EQ(RequestCipher::encrypt_decode(text), text);
        EXPECT_EQ(log.text(), "error|RequestCipher::encrypt_decode|[encrypt_decode] get string value error!\n");
    }
}

TEST_F(CipherTest, ParseOffset)
{
    struct Case {
        const char* value;
        int expected;
    };
    // Pairs give (salt + (number | timestamp)) % 256: 5 + (3 | 4) = 12, and 250 + (200 | 100) =
    // 250 + 236 = 486, which is 230. Each missing name defaults to the count of comma-separated
    // pairs, so "timestamp:8" gives 1 + (1 | 8) = 10. A bare number is stored whole; an empty
    // string, a number beyond int range or any negative value gives -1.
    const Case cases[] = {
        { "", -1 },
        { "300", 300 },                               // kept as is, not reduced
        { "0", 0 },
        { "007", 7 },
        { "2147483647", 2147483647 },
        { "2147483648", -1 },                         // beyond 32 bits: unusable
        { "99999999999999999999", -1 },
        { "number:3,timestamp:4,salt:5", (5 + (3 | 4)) % 256 },
        { "number:200,timestamp:100,salt:250", (250 + (200 | 100)) % 256 },
        { "salt:5,timestamp:4,number:3", 12 },       // order of pairs does not matter
        { "number:-1,timestamp:4,salt:5", -1 },
        { "number:3,timestamp:-4,salt:5", -1 },
        { "number:3,timestamp:4,salt:-5", -1 },
        { "number:3,timestamp:4", (2 + (3 | 4)) % 256 },  // salt: count of pairs
        { "timestamp:8", (1 + (1 | 8)) % 256 },
        { "foo:1", (1 + (1 | 1)) % 256 },
        { "number:3,timestamp:4,salt:5,extra:99", 12 },  // unknown names ignored
        { "Number:100,timestamp:8,salt:5", (5 + (3 | 8)) % 256 },  // names are case-sensitive
        { "salt:1,number:3,timestamp:4,salt:9", (9 + (3 | 4)) % 256 },  // later pair wins
        { "number:,timestamp:4,salt:5", (5 + (3 | 4)) % 256 },  // no value: absent
        { "number,timestamp:4,salt:5", (5 + (3 | 4)) % 256 },
        { "::,salt:5", (5 + (2 | 2)) % 256 },
        { "number:3,,,timestamp:4", (2 + (3 | 4)) % 256 },  // runs of commas are one cut
        { "number: 3x,timestamp:4,salt:5", 12 },          // C conversion: blanks, stop at non-digit
        { "number:abc,timestamp:4,salt:5", (5 + (0 | 4)) % 256 },
        { "number:9223372036854775807,timestamp:0,salt:9223372036854775807", 254 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Every case starts from 77, which no case expects, so a case that left the offset alone
        // would fail; parseOffset never logs.
        RequestCipher::setOffset(77);
        LogCapture log;
        RequestCipher::parseOffset(c.value);
        EXPECT_EQ(RequestCipher::offset(), c.expected);
        EXPECT_EQ(log.text(), "");
    }
}

TEST_F(CipherTest, ParsedOffsetAboveByteRangeShiftsByItsLowByte)
{
    RequestCipher::parseOffset("300");
    // The stored 300 is not reduced, but the shift uses its low byte, 300 - 256 = 44.
    ASSERT_EQ(RequestCipher::offset(), 300);
    const std::string body = "hello";
    const std::string encoded = RequestCipher::encrypt_encode(body);
    EXPECT_EQ(withoutLineBreaks(encoded), referenceBase64(body, 44));
    EXPECT_EQ(RequestCipher::encrypt_decode(encoded), body);
}

TEST(CipherSplit, CutsAtEveryDelimiterAndDropsEmptyPieces)
{
    struct Case {
        std::string text;
        std::string delimiters;
        std::vector<std::string> expected;
    };
    // split cuts at any character of the delimiter set and drops empty pieces, so empty or
    // delimiter-only text yields nothing and an empty set leaves the text whole.
    const std::vector<Case> cases = {
        { "a,b", ",", { "a", "b" } },
        { ",,a,,,b,,", ",", { "a", "b" } },
        { "", ",", {} },
        { ",,,", ",", {} },
        { "abc", ",", { "abc" } },
        { "abc", "", { "abc" } },
        { "a:b,c::d", ",:", { "a", "b", "c", "d" } },
        { "number:3", ":", { "number", "3" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.delimiters);
        EXPECT_EQ(RequestCipher::split(c.text, c.delimiters), c.expected);
    }
}

TEST(CipherDigits, IsAllDigits)
{
    // Empty text counts as all digits; signs, blanks, a decimal point, a non-ASCII character and a
    // null pointer do not.
    EXPECT_TRUE(RequestCipher::isAllDigits("0123456789"));
    EXPECT_TRUE(RequestCipher::isAllDigits(""));
    for (const char* text : { "12a", " 1", "-1", "+1", "1.0", "١" })
        EXPECT_FALSE(RequestCipher::isAllDigits(text)) << text;
    EXPECT_FALSE(RequestCipher::isAllDigits(nullptr));
}
