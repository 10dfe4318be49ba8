// Secret values the client holds are cut out of every log line by the
// formatter, whatever the line and however the value is spelled in it.
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "LogFormat.h"
#include "LogSecrets.h"

namespace {

class LogSecrets : public ::testing::Test {
protected:
    void SetUp() override { Util::forgetLogSecrets(); }
    void TearDown() override { Util::forgetLogSecrets(); }

    static std::string redacted(const std::string& text)
    {
        std::string out;
        return Util::redactLogSecrets(text, out) ? out : text;
    }
};

struct Case {
    std::string line;
    std::string logged;
};

void expectAll(const std::vector<Case>& cases, std::string (*redact)(const std::string&))
{
    for (const Case& c : cases)
        EXPECT_EQ(redact(c.line), c.logged) << c.line;
}

}

TEST_F(LogSecrets, AHeldTokenIsCutInEverySpelling)
{
    Util::holdLogSecret(Util::LogSecret::AccountToken, "tok/Se+cr=t_7Q");
    expectAll(
        {
            { "plain tok/Se+cr=t_7Q end", "plain *** end" },
            { "Authorization: Bearer tok/Se+cr=t_7Q", "Authorization: Bearer ***" },
            { "{\"token\":\"tok/Se+cr=t_7Q\"}", "{\"token\":\"***\"}" },
            { "https://h:8443/p?x@tok/Se+cr=t_7Q&y=1", "https://h:8443/p?x@***&y=1" },
            { "glued:xxtok/Se+cr=t_7Qyy", "glued:xx***yy" },
            // Percent-encoded once, in either case of hex digits, in part or whole.
            { "t=tok%2FSe%2Bcr%3Dt_7Q", "t=***" },
            { "t=tok%2fSe%2bcr%3dt_7Q", "t=***" },
            { "t=%74%6F%6B%2F%53%65%2B%63%72%3D%74%5F%37%51", "t=***" },
            { "t=%74%6f%6b/Se+cr=t_7Q!", "t=***!" },
            // Twice and more.
            { "t=tok%252FSe%252Bcr%253Dt_7Q", "t=***" },
            { "t=tok%25252fSe%2Bcr%25253dt_7Q", "t=***" },
            // Twice in one line, and one beside another.
            { "a tok/Se+cr=t_7Q b tok%2FSe%2Bcr%3Dt_7Q", "a *** b ***" },
            { "tok/Se+cr=t_7Qtok/Se+cr=t_7Q", "******" },
            // Near misses stay.
            { "tok/Se+cr=t_7", "tok/Se+cr=t_7" },
            { "TOK/SE+CR=T_7Q", "TOK/SE+CR=T_7Q" },
            { "tok%2GSe+cr=t_7Q", "tok%2GSe+cr=t_7Q" },
            { "tok%2", "tok%2" },
            { "%", "%" },
            { "", "" },
        },
        &LogSecrets::redacted);
}

// SMS codes and other short or numeric values would cut ordinary numbers
// out of lines: they go only where they stand as a word of their own.
TEST_F(LogSecrets, ShortAndNumericValuesAreCutOnlyAsWholeWords)
{
    Util::holdLogSecret(Util::LogSecret::SmsCode, "482913");
    Util::holdLogSecret(Util::LogSecret::PaymentId, "qr-7f3e");
    Util::holdLogSecret(Util::LogSecret::PaymentId, "20261214000123");
    // Too short to hold at all.
    Util::holdLogSecret(Util::LogSecret::SmsCode, "123");
    Util::holdLogSecret(Util::LogSecret::SmsCode, "");
    expectAll(
        {
            { "code 482913", "code ***" },
            { "{\"captcha\":\"482913\"}", "{\"captcha\":\"***\"}" },
            { "captcha=482913&x=1", "captcha=***&x=1" },
            { "captcha%3D482913%26x", "captcha%3D***%26x" },
            { "captcha%253D482913", "captcha%253D***" },
            { "c=%34%38%32%39%31%33", "c=***" },
            { "/api/v2/unionpay-qrcodes/qr-7f3e/status", "/api/v2/unionpay-qrcodes/***/status" },
            { "order 20261214000123 paid", "order *** paid" },
            // Inside longer numbers and words they stay.
            { "phone 13800482913", "phone 13800482913" },
            { "id 4829130", "id 4829130" },
            { "x482913", "x482913" },
            { "482913a", "482913a" },
            { "c=%31482913", "c=%31482913" },
            { "qr-7f3eab", "qr-7f3eab" },
            { "elapsed 123 ms", "elapsed 123 ms" },
            { "order 202612140001234", "order 202612140001234" },
        },
        &LogSecrets::redacted);
}

// Each kind keeps its few newest values; an older one is dropped when enough
// newer ones replaced it, and holding a value again makes it the newest.
TEST_F(LogSecrets, OlderValuesOfAKindAreDroppedAsNewOnesArrive)
{
    struct Kind {
        Util::LogSecret kind;
        int kept;
    };
    for (const Kind k : { Kind { Util::LogSecret::AccountToken, 4 }, Kind { Util::LogSecret::PushToken, 4 },
                          Kind { Util::LogSecret::SmsCode, 4 }, Kind { Util::LogSecret::LinkToken, 8 },
                          Kind { Util::LogSecret::SnapshotToken, 8 },
                          Kind { Util::LogSecret::UploadToken, 16 }, Kind { Util::LogSecret::PaymentId, 16 } }) {
        SCOPED_TRACE(k.kept);
        Util::forgetLogSecrets();
        const auto value = [](int i) { return "secret-value-" + std::to_string(i); };
        for (int i = 0; i < k.kept; ++i)
            Util::holdLogSecret(k.kind, value(i));
        // Held again: the oldest becomes the newest, so the second goes first.
        Util::holdLogSecret(k.kind, value(0));
        Util::holdLogSecret(k.kind, value(k.kept));
        EXPECT_EQ(redacted("v " + value(0)), "v ***");
        EXPECT_EQ(redacted("v " + value(1) + " "), "v " + value(1) + " ");
        for (int i = 2; i <= k.kept; ++i)
            EXPECT_EQ(redacted("v " + value(i) + " "), "v *** ") << i;
    }
    // Kinds do not push each other out: neither many uploads nor many pages
    // opened with a one-off token drop the session token.
    Util::forgetLogSecrets();
    Util::holdLogSecret(Util::LogSecret::AccountToken, "session-token-1");
    for (int i = 0; i < 40; ++i) {
        Util::holdLogSecret(Util::LogSecret::UploadToken, "upload-token-" + std::to_string(i));
        Util::holdLogSecret(Util::LogSecret::LinkToken, "link-token-" + std::to_string(i));
    }
    EXPECT_EQ(redacted("session-token-1"), "***");
}

// Through a logger: the secret goes before control characters are escaped,
// and a line without either is written as it is.
TEST_F(LogSecrets, TheFormatterCutsHeldValuesFromEveryLine)
{
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    spdlog::logger logger("secrets-test", sink);
    logger.set_formatter(Util::makeLogFormatter("[%l] %v"));

    logger.info("before {}", "upload-SECRET-42");
    Util::holdLogSecret(Util::LogSecret::UploadToken, "upload-SECRET-42");
    logger.info("plain line");
    logger.info("url https://h/x?t={}\nnext", "upload-SECRET-42");
    logger.warn("encoded upload%2DSECRET%2D42");

    EXPECT_EQ(out.str(),
              "[info] before upload-SECRET-42\n"
              "[info] plain line\n"
              "[info] url https://h/x?t=***\\nnext\n"
              "[warning] encoded ***\n");
}

// Values are held while other threads log.
TEST_F(LogSecrets, HoldingWhileOtherThreadsLog)
{
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    auto logger = std::make_shared<spdlog::logger>("secrets-threads", sink);
    logger->set_formatter(Util::makeLogFormatter("%v"));
    Util::holdLogSecret(Util::LogSecret::AccountToken, "first-session-token");

    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                logger->info("line {} first-session-token", i);
        });
    }
    for (int i = 0; i < 200; ++i)
        Util::holdLogSecret(Util::LogSecret::UploadToken, "upload-token-" + std::to_string(i));
    for (std::thread& w : writers)
        w.join();
    EXPECT_EQ(out.str().find("first-session-token"), std::string::npos);
    EXPECT_NE(out.str().find("line 0 ***"), std::string::npos);
}
