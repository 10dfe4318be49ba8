// Log lines from outside text: control characters escaped in the one
// formatter every logger uses, so that no string forges or splits a line.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "LogFormat.h"

TEST(LogFormat, ControlCharactersAreEscaped)
{
    struct Case {
        std::string text;
        std::string logged;
    };
    const std::vector<Case> cases {
        { "plain text, 中文 and émigré", "plain text, 中文 and émigré" },
        { "", "" },
        { "a\r\nb", "a\\r\\nb" },
        { "line\n2024-01-01 [error] forged", "line\\n2024-01-01 [error] forged" },
        { "tab\there", "tab\\there" },
        { std::string("nul\0end", 7), "nul\\x00end" },
        { "bell\a esc\x1b[31m red", "bell\\x07 esc\\x1b[31m red" },
        { "del\x7f", "del\\x7f" },
        { "form\fvertical\v", "form\\x0cvertical\\x0b" },
        // C1 controls, NEL among them, and the Unicode line breaks.
        { "nel\xc2\x85next", "nel\\u0085next" },
        { "csi\xc2\x9b", "csi\\u009b" },
        { "ls\xe2\x80\xa8ps\xe2\x80\xa9", "ls\\u2028ps\\u2029" },
        // Near misses stay as they are: no-break space, en dash, a cut sequence.
        { "nbsp\xc2\xa0", "nbsp\xc2\xa0" },
        { "dash\xe2\x80\x93", "dash\xe2\x80\x93" },
        { "cut\xe2\x80", "cut\xe2\x80" },
        { "lone\xc2", "lone\xc2" },
        { "invalid\xff\xfe", "invalid\xff\xfe" },
        { "back\\slash \\n kept", "back\\slash \\n kept" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Util::escapeLogText(c.text), c.logged) << c.logged;
}

TEST(LogFormat, AForgedLineStaysOneLineWithItsPattern)
{
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    spdlog::logger logger("escape-test", sink);
    logger.set_formatter(Util::makeLogFormatter("[%l] %v"));

    const std::string versionName = "1.2.3\r\n[error] upgrade installed from http://elsewhere";
    logger.info("upgrade offered, version {}", versionName);
    logger.warn("plain {}", 42);

    EXPECT_EQ(out.str(),
              "[info] upgrade offered, version 1.2.3\\r\\n[error] upgrade installed from http://elsewhere\n"
              "[warning] plain 42\n");
}

// A colour sink still colours the level of an escaped line: the formatter
// hands the level's place back to the message it was given.
TEST(LogFormat, ColourRangeSurvivesEscaping)
{
    spdlog::details::log_msg msg("escape-test", spdlog::level::err, "bad\nline");
    auto formatter = Util::makeLogFormatter("[%^%l%$] %v");
    spdlog::memory_buf_t line;
    formatter->format(msg, line);
    EXPECT_EQ(std::string(line.data(), line.size()), "[error] bad\\nline\n");
    EXPECT_EQ(msg.color_range_start, 1u);
    EXPECT_EQ(msg.color_range_end, 6u);

    auto clone = formatter->clone();
    line.clear();
    clone->format(msg, line);
    EXPECT_EQ(std::string(line.data(), line.size()), "[error] bad\\nline\n");
}
