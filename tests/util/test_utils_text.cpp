// Texts, times and encodings of the Util namespace.
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTranslator>
#include <gtest/gtest.h>

#include "OutsideNumbers.h"
#include "utils.h"

namespace {

// Pins the local time zone for one test and restores the previous one.
class LocalZone {
public:
    // Records whether TZ was set at all, not only its value, so the destructor can tell an unset
    // TZ from one that was set to an empty string.
    explicit LocalZone(const char* zone)
        : m_hadTz(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        // tzset makes the C library reread TZ; without it, local-time conversions keep using the
        // zone that was in force before.
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        // Unsets TZ when it was unset before, rather than writing back an empty value, so later
        // tests see the environment they started with.
        if (m_hadTz)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        // A second tzset makes the restored zone take effect for the conversions that follow.
        tzset();
    }

private:
    bool m_hadTz;
    QByteArray m_previous;
};

// The application's Chinese catalogue, installed for the lifetime of the object.
class ChineseCatalogue {
public:
    // The existence check runs before load, so a missing catalogue leaves m_loaded false and
    // nothing is installed; the tests then stop at ASSERT_TRUE(loaded()).
    ChineseCatalogue()
    {
        const QString qm = QStringLiteral(TALDRIX_BIN_DIR "/../resources/i18n/app_zh_CN.qm");
        m_loaded = QFile::exists(qm) && m_translator.load(qm);
        if (m_loaded)
            QCoreApplication::installTranslator(&m_translator);
    }
    // Removes only a translator that was installed, so later tests in the same process get the
    // English source texts again.
    ~ChineseCatalogue()
    {
        if (m_loaded)
            QCoreApplication::removeTranslator(&m_translator);
    }
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    bool m_loaded = false;
};

// Local midnight 2024-03-05 00:00:00 in Asia/Shanghai (UTC+8, no DST).
constexpr int64_t kShanghaiMar5 = 1709568000;
// A fixed "now" for the functions that take one, so their results do not depend on the clock.
constexpr int64_t kNow = 1700000000;

} // namespace

// ---- clock and time left ----------------------------------------------------

TEST(UtilClock, SecondsAndMillisecondsAgree)
{
    // Seconds, then milliseconds, then seconds again bracket the millisecond reading, so ms / 1000
    // must lie between before and after; the last check ties the clock to the same epoch as
    // std::time within 2 s.
    const int64_t before = Util::currentSecs();
    const int64_t ms = Util::currentMSecs();
    const int64_t after = Util::currentSecs();
    EXPECT_GE(ms / 1000, before);
    EXPECT_LE(ms / 1000, after);
    EXPECT_NEAR(static_cast<double>(before), static_cast<double>(std::time(nullptr)), 2.0);
}

struct TimeLeftCase {
    int64_t ahead;
    int64_t days, hours, minutes;
};

// Each unit counts the whole span, not the rest after the larger unit, and partial units are
// dropped; e.g. 90061 s is 1 d + 1 h + 1 min + 1 s, giving 1 day, 25 hours and 1501 minutes, while
// zero or negative spans give 0.
TEST(UtilTimeLeft, WholeUnitsCutDown)
{
    // Last case: 30 days plus 7261 s (2 h 1 min 1 s) gives 720 + 2 = 722 hours and 43200 + 121 =
    // 43321 minutes.
    const TimeLeftCase cases[] = {
        { -3600, 0, 0, 0 },
        { 0, 0, 0, 0 },
        { 1, 0, 0, 0 },
        { 59, 0, 0, 0 },
        { 60, 0, 0, 1 },
        { 3599, 0, 0, 59 },
        { 3600, 0, 1, 60 },
        { 86399, 0, 23, 1439 },
        { 86400, 1, 24, 1440 },
        { 90061, 1, 25, 1501 },
        { 30 * 86400 + 7261, 30, 722, 43321 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ahead);
        EXPECT_EQ(Util::timeLeft(kNow + c.ahead, 0, kNow), c.days);
        EXPECT_EQ(Util::timeLeft(kNow + c.ahead, 1, kNow), c.hours);
        EXPECT_EQ(Util::timeLeft(kNow + c.ahead, 2, kNow), c.minutes);
    }
}

TEST(UtilTimeLeft, UnknownUnitGivesZero)
{
    // Any unit other than 0, 1 or 2 yields 0 rather than one of the three counts.
    for (int unit : { -1, 3, 100 })
        EXPECT_EQ(Util::timeLeft(kNow + 90061, unit, kNow), 0) << unit;
}

TEST(UtilTimeLeft, ExtremeDeadlinesDoNotOverflow)
{
    // kMin - kNow cannot be represented in int64_t, yet the result must be 0; at kMax the
    // difference fits because kNow is positive, so the day count is exact.
    EXPECT_EQ(Util::timeLeft(std::numeric_limits<int64_t>::min(), 2, kNow), 0);
    EXPECT_EQ(Util::timeLeft(std::numeric_limits<int64_t>::max(), 0, kNow),
              (std::numeric_limits<int64_t>::max() - kNow) / 86400);
    EXPECT_EQ(Util::durationText(std::numeric_limits<int64_t>::min(), kNow), "N/A");
}

// Numbers from a server may be anything: sums and differences hold at the
// ends of the range, and seconds become a timer interval within its bounds.
TEST(UtilOutsideNumbers, SumsAndDifferencesHoldAtTheEnds)
{
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        int64_t a, b, sum, difference;
    };
    // When the exact result leaves the range it clamps to the nearer end; e.g. kNow - kMin and 0 -
    // kMin (kMax + 1) both become kMax, while kNow - kMax still fits and is returned as it is.
    const Case cases[] = {
        { 5, 3, 8, 2 },
        { -5, 3, -2, -8 },
        { kMax, 1, kMax, kMax - 1 },
        { kMax, kMax, kMax, 0 },
        { kMin, -1, kMin, kMin + 1 },
        { kMin, 1, kMin + 1, kMin },
        { kNow, kMin, kMin + kNow, kMax },
        { kMin, kNow, kMin + kNow, kMin },
        { kNow, kMax, kMax, kNow - kMax },
        { 0, kMin, kMin, kMax },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(Util::saturatingAdd(c.a, c.b), c.sum);
        EXPECT_EQ(Util::saturatingSub(c.a, c.b), c.difference);
    }
}

TEST(UtilOutsideNumbers, SecondsBecomeABoundedTimerInterval)
{
    // 2147483000 is 2147483 whole seconds, the largest multiple of 1000 not above the int maximum
    // 2147483647; one more second would be 2147484000.
    constexpr int kLongest = Util::kLongestTimerMs;
    static_assert(kLongest == 2147483000);
    struct Case {
        int64_t seconds;
        int maxMs;
        int ms;
    };
    // The result is seconds * 1000 clamped to [0, maxMs]: 3 s within 1500 ms gives 1500, negative
    // seconds give 0, and a maxMs of 0 or below gives 0.
    const Case cases[] = {
        { 1, kLongest, 1000 },
        { 2147483, kLongest, 2147483000 },
        { 2147484, kLongest, kLongest }, // the first whose milliseconds pass an int
        { 4294968, kLongest, kLongest }, // would wrap to 704 ms
        { std::numeric_limits<int32_t>::max(), kLongest, kLongest },
        { std::numeric_limits<int64_t>::max(), kLongest, kLongest },
        { 0, kLongest, 0 },
        { -1, kLongest, 0 },
        { std::numeric_limits<int64_t>::min(), kLongest, 0 },
        { 3, 1500, 1500 },
        { 1, 1500, 1000 },
        { 10, 0, 0 },
        { 10, -5, 0 },
        { 2147484, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s within " << c.maxMs << " ms");
        EXPECT_EQ(Util::boundedMsecs(c.seconds, c.maxMs), c.ms);
    }
    EXPECT_EQ(Util::boundedMsecs(2147484), kLongest) << "the longest wait by default";
}

TEST(UtilTimeLeft, UsesTheSystemClock)
{
    // Margins keep the expectation stable if a second passes during the call.
    EXPECT_EQ(Util::timeLeft(Util::currentSecs() + 3 * 86400 + 100, 0), 3);
    EXPECT_EQ(Util::timeLeft(Util::currentSecs() - 1, 2), 0);
    // 3 days, 2 h and 30 s: once there are days, minutes are dropped, and the 30 s margin covers a
    // tick without losing the second hour.
    EXPECT_EQ(Util::durationText(Util::currentSecs() + 3 * 86400 + 7200 + 30), "3Day2Hour");
}

// ---- duration text ------------------------------------------------------------

TEST(UtilDurationText, EnglishSourceTexts)
{
    // Nothing left gives "N/A"; under an hour shows minutes only, under a day hours and minutes,
    // and from a day days and hours; lower units are cut, not rounded, so 10 d 5 h 59 min 59 s
    // stays "10Day5Hour".
    const struct {
        int64_t ahead;
        const char* text;
    } cases[] = {
        { -100, "N/A" },
        { 0, "N/A" },
        { 1, "0Min" },
        { 59, "0Min" },
        { 60, "1Min" },
        { 3599, "59Min" },
        { 3600, "1Hour0Min" },
        { 3661, "1Hour1Min" },
        { 86399, "23Hour59Min" },
        { 86400, "1Day0Hour" },
        { 90061, "1Day1Hour" },
        { 10 * 86400 + 5 * 3600 + 59 * 60 + 59, "10Day5Hour" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Util::durationText(kNow + c.ahead, kNow), QString::fromUtf8(c.text)) << c.ahead;
}

// The catalogue translates only the unit words; the numbers and layout follow the English rules,
// and "N/A" stays as it is.
TEST(UtilDurationText, ChineseCatalogue)
{
    ChineseCatalogue zh;
    ASSERT_TRUE(zh.loaded()) << "app_zh_CN.qm not built";
    EXPECT_EQ(Util::durationText(kNow + 90061, kNow), QString::fromUtf8("1天1小时"));
    EXPECT_EQ(Util::durationText(kNow + 3600, kNow), QString::fromUtf8("1小时0分钟"));
    EXPECT_EQ(Util::durationText(kNow + 59, kNow), QString::fromUtf8("0分钟"));
    EXPECT_EQ(Util::durationText(kNow, kNow), QStringLiteral("N/A"));
}

// ---- midnight and date texts ------------------------------------------------

TEST(UtilNextMidnight, FixedZone)
{
    // Shanghai has no DST, so midnights are exactly 86400 s apart; the result is strictly later
    // than the argument, so midnight itself maps to the next one.
    LocalZone zone("Asia/Shanghai");
    const int64_t m = kShanghaiMar5;
    EXPECT_EQ(Util::nextMidnightSecs(m - 1), m);
    EXPECT_EQ(Util::nextMidnightSecs(m - 43200), m);
    EXPECT_EQ(Util::nextMidnightSecs(m - 86400), m);
    EXPECT_EQ(Util::nextMidnightSecs(m), m + 86400);
}

TEST(UtilNextMidnight, FollowsTheCalendarOverADaylightSavingChange)
{
    // 2024-03-31 has only 23 hours (82800 s) in Berlin, so adding 86400 to a midnight would land
    // at 01:00 local; the result has to come from the calendar.
    LocalZone zone("Europe/Berlin");
    const int64_t mar31 = 1711839600; // 2024-03-31 00:00 CET; clocks go forward at 02:00
    const int64_t apr1 = 1711922400;  // 2024-04-01 00:00 CEST, 23 hours later
    EXPECT_EQ(Util::nextMidnightSecs(mar31), apr1);
    EXPECT_EQ(Util::nextMidnightSecs(mar31 - 1), mar31);
    // 12:00 CEST is 1711839600 + 39600, only 11 real hours after midnight because an hour was
    // skipped.
    EXPECT_EQ(Util::nextMidnightSecs(1711879200), apr1); // 12:00 CEST
}

TEST(UtilNextMidnight, UsesTheSystemClock)
{
    const int64_t before = Util::currentSecs();
    const int64_t next = Util::nextMidnightSecs();
    EXPECT_GT(next, before);
    // Up to 25 hours allows for a day lengthened by a fall-back change; the result must fall on
    // local midnight.
    EXPECT_LE(next, before + 25 * 3600);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(next).time(), QTime(0, 0));
}

TEST(UtilDateTexts, LocalDates)
{
    LocalZone zone("Asia/Shanghai");
    // 00:30 local is still the previous day in UTC.
    EXPECT_EQ(Util::validUntilText(kShanghaiMar5 + 1800), "Valid until 2024/03/05");
    // One second before local midnight still belongs to the previous local day.
    EXPECT_EQ(Util::validUntilText(kShanghaiMar5 - 1), "Valid until 2024/03/04");
    // Seconds are dropped, not rounded: 09:07:59 gives "09:07".
    EXPECT_EQ(Util::timeText(kShanghaiMar5 + 9 * 3600 + 7 * 60 + 59), "20240305-09:07");
    EXPECT_EQ(Util::timeText(kShanghaiMar5 + 21 * 3600 + 45 * 60), "20240305-21:45");
    EXPECT_EQ(Util::timeText(kShanghaiMar5), "20240305-00:00");
}

TEST(UtilDateTexts, ChineseCatalogue)
{
    LocalZone zone("Asia/Shanghai");
    // Only validUntilText goes through the catalogue; timeText keeps its fixed numeric form.
    ChineseCatalogue zh;
    ASSERT_TRUE(zh.loaded()) << "app_zh_CN.qm not built";
    EXPECT_EQ(Util::validUntilText(kShanghaiMar5 + 1800), QString::fromUtf8("有限期至2024/03/05"));
    // Not a translated text.
    EXPECT_EQ(Util::timeText(kShanghaiMar5 + 1800), "20240305-00:30");
}

// ---- sizes --------------------------------------------------------------------

TEST(UtilSizeText, UnitsAndTwoDigits)
{
    // PB is 1024^5.
    const int64_t KB = 1024, MB = KB * KB, PB = MB * MB * KB;
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        { 0, "0B" },
        { 1, "1B" },
        { 1023, "1023B" },
        { 1024, "1KB" },
        { 1025, "1.00KB" },   // remainder 1 is below a hundredth
        { 1536, "1.50KB" },
        { 2047, "1.99KB" },   // cut down, never rounded to 2KB
        { 2048, "2KB" },
        { MB - 1, "1023.99KB" },
        { MB, "1MB" },
        { MB + 1, "1MB" },    // only the last division's remainder shows
        { MB + MB / 2, "1.50MB" },
        { 5 * MB + 100 * KB, "5.09MB" },
        { PB, "1PB" },
        { PB + PB / 4, "1.25PB" },
        { PB * 1024, "1024PB" }, // stays in PB
        { std::numeric_limits<int64_t>::max(), "8192PB" },
    };
    // Below 1024 bytes the count is shown in B; otherwise it is divided down to the largest unit
    // up to PB, and a nonzero last remainder shows as two cut-down hundredths, e.g. 1536 B:
    // remainder 512 gives 512 * 100 / 1024 = 50, so "1.50KB".
    for (const auto& c : cases)
        EXPECT_EQ(Util::sizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// ---- file names and URLs ----------------------------------------------------

TEST(UtilSafeFileName, ReplacesReservedAndControlCharacters)
{
    const struct {
        std::string in, out;
    } cases[] = {
        { "<>:\"/\\|?*", "_________" },
        { "a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j" },
        { " v1.6.31 beta ", " v1.6.31 beta " },
        { "a\tb\nc\x7f" "d", "a_b_c_d" },
        { std::string("x\0y", 3), "x_y" },
        { "版本 1.6", "版本 1.6" },
        { "../etc", ".._etc" },
        { "...", "..." },
        { "/", "_" },
    };
    // Each reserved or control byte, NUL and DEL included, becomes one '_', and bytes of multibyte
    // UTF-8 characters are kept, so the output length always equals the input length; split
    // literals such as "\x7f" "d" keep the following letter out of the hex escape.
    for (const auto& c : cases) {
        const std::string out = Util::safeFileName(c.in);
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_EQ(out.size(), c.in.size());
    }
}

TEST(UtilSafeFileName, RefusesNamesOfNoFile)
{
    // Names that would refer to no file of their own give an empty string instead of a
    // replacement.
    for (const char* name : { "", ".", ".." })
        EXPECT_EQ(Util::safeFileName(name), "") << name;
}

TEST(UtilUrlEncode, Bytes)
{
    const struct {
        std::string in, out;
    } cases[] = {
        { "", "" },
        { "a b/c", "a+b%2Fc" },
        { "~", "~" },
        { "-_.~AZaz09", "-_.~AZaz09" },
        { "+&=?#%", "%2B%26%3D%3F%23%25" },
        { "é", "%C3%A9" },
        { "中", "%E4%B8%AD" },
        { std::string("\x7f\0\n", 3), "%7F%00%0A" },
        { "\xff", "%FF" },
    };
    // Letters, digits and -_.~ are kept and a space becomes '+'; every other byte, including each
    // byte of a multibyte UTF-8 character, becomes % followed by two uppercase hex digits.
    for (const auto& c : cases)
        EXPECT_EQ(Util::urlEncode(c.in), c.out) << c.in;
}

TEST(UtilUrlPath, DecodedPath)
{
    const struct {
        std::string in, out;
    } cases[] = {
        { "https://api.example.com/api/v1/devices?id=1&x=2#top", "/api/v1/devices" },
        { "https://api.example.com", "" },
        { "https://api.example.com/", "/" },
        { "https://h/a%20b/%E4%B8%AD", "/a b/中" },
        { "https://h/a%2Fb", "/a/b" },
        { "/api/v2/user?token=x", "/api/v2/user" },
        { "", "" },
    };
    // Query and fragment are cut off before the path is percent-decoded, so %2F becomes a real
    // slash; a URL without a path gives "", and a bare path is accepted as it is.
    for (const auto& c : cases)
        EXPECT_EQ(Util::urlPath(c.in), c.out) << c.in;
}

// ---- conversions and text operations ----------------------------------------

TEST(UtilConversions, RoundTrip)
{
    // The emoji lies outside the Basic Multilingual Plane, so where wchar_t is 16 bits it takes a
    // surrogate pair, and both directions must handle it.
    const std::string utf8 = "中文 abc \xF0\x9F\x98\x80"; // non-BMP emoji
    const std::wstring wide = L"中文 abc \U0001F600";
    EXPECT_EQ(Util::utf8ToWString(utf8), wide);
    EXPECT_EQ(Util::wstringToUtf8(wide), utf8);
    EXPECT_EQ(Util::utf8ToWString(""), L"");
    EXPECT_EQ(Util::wstringToUtf8(L""), "");
}

TEST(UtilConversions, InvalidUtf8BecomesReplacementCharacters)
{
    // The literal is split so that 'b' is not read as part of the \xff escape; the one invalid
    // byte becomes exactly one U+FFFD.
    const std::wstring w = Util::utf8ToWString("a\xff" "b");
    EXPECT_EQ(w, L"a\uFFFDb");
}

TEST(UtilText, Simplified)
{
    const struct {
        std::string in, out;
    } cases[] = {
        { "", "" },
        { "   ", "" },
        { "a", "a" },
        { "  a \t\n b  ", "a b" },
        { "\u3000设备\u00A0\u2003一\r\n", "设备 一" }, // ideographic, no-break and em spaces
        { "a  b   c", "a b c" },
    };
    // Leading and trailing whitespace is removed and each inner run, Unicode spaces and CR LF
    // included, becomes one ASCII space.
    for (const auto& c : cases)
        EXPECT_EQ(Util::simplified(c.in), c.out) << c.in;
}

TEST(UtilText, ToLower)
{
    EXPECT_EQ(Util::toLower("ABC xyz 123"), "abc xyz 123");
    // Lowercasing covers Latin, Greek and Cyrillic, not only ASCII; Han characters have no case
    // and pass through unchanged.
    EXPECT_EQ(Util::toLower("ÀÉÎ ΩΣ ДЖ"), "àéî ωσ дж");
    EXPECT_EQ(Util::toLower("中文"), "中文");
}

TEST(UtilText, Split)
{
    using V = std::vector<std::string>;
    const struct {
        std::string text, sep;
        V parts;
    } cases[] = {
        { "", ",", V { "" } },
        { "abc", ",", V { "abc" } },
        { "a,b", ",", V { "a", "b" } },
        { ",a,", ",", V { "", "a", "" } },
        { "a,,b", ",", V { "a", "", "b" } },
        { "aXbxc", "X", V { "a", "bxc" } },
        { "a::b::", "::", V { "a", "b", "" } },
        { "aaa", "aa", V { "", "a" } },
        { "组1|组2", "|", V { "组1", "组2" } },
        { "abc", "", V { "abc" } },
    };
    // Text without the separator gives one part, even when the text is empty; separators at the
    // ends or next to each other give empty parts; matching is case-sensitive and goes left to
    // right without overlap, so "aaa" split by "aa" gives "" and "a"; an empty separator returns
    // the text whole.
    for (const auto& c : cases)
        EXPECT_EQ(Util::split(c.text, c.sep), c.parts) << c.text << " / " << c.sep;
}
