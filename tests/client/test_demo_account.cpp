// The demo account of the standalone stand-in, over real TLS as the client
// meets it: SMS codes printed for the person, sign-in only with the right
// code, a session per sign-in that survives a restart, messages that remember
// what was read, and data whose times are relative to now.
#include <chrono>
#include <memory>

#include <httplib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DemoAccountFixture.h"

TEST_F(DemoAccount, CodeIsPrintedAndSignsInOnce)
{
    const QString code = requestCode("13800000001");
    ASSERT_EQ(code.size(), 6) << standin.out().constData();

    auto ok = signIn("13800000001", code.toStdString());
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->status, 200) << ok->body;
    const json token = json::parse(ok->body);
    EXPECT_FALSE(token.value("token", "").empty());
    EXPECT_TRUE(standin.waitForOut("signed in: 13800000001", 5000));

    // The user record is that number's; the session's cipher works both ways.
    const json user = call("GET", "/api/v2/users/@me", token);
    EXPECT_EQ(user.value("phone", ""), "13800000001") << user.dump();
    EXPECT_FALSE(user.value("user_id", "").empty());

    // A code is good for one sign-in.
    auto again = signIn("13800000001", code.toStdString());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 400);
}

TEST_F(DemoAccount, SignInIsRefusedUnlessTheCodeMatches)
{
    const QString code = requestCode("13800000002");
    ASSERT_EQ(code.size(), 6);
    QString wrong = code;
    // Digit d becomes '1' + d % 9, so it always differs from the code's first digit: 0 to 8 become
    // 1 to 9 and 9 becomes 1 (e.g. 8 → '9', 9 → '1').
    wrong[0] = QChar('1' + (code[0].digitValue() % 9));
    // Each case pairs a phone and a code that must be refused; `what` labels any failed
    // expectation with the case it came from.
    struct Case {
        const char* what;
        std::string phone;
        std::string code;
    } cases[] = {
        { "a wrong code", "13800000002", wrong.toStdString() },
        { "an empty code", "13800000002", "" },
        { "the code of another number", "13800000003", code.toStdString() },
        { "a number that never asked", "13800000004", "123456" },
    };
    // All cases run before the right code is ever used, so the check at the end also shows that
    // none of these refusals spent it.
    for (const Case& c : cases) {
        auto res = signIn(c.phone, c.code);
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, 400) << c.what;
        const json envelope = json::parse(res->body, nullptr, false);
        EXPECT_NE(envelope.value("errcode", 0), 0) << c.what;
        EXPECT_EQ(envelope.value("errmsg", ""), "验证码错误") << c.what;
        // The client shows this one when present.
        EXPECT_EQ(envelope.value("errmsgcn", ""), "验证码错误") << c.what;
    }
    // Refusals do not spend the code.
    auto ok = signIn("13800000002", code.toStdString());
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200) << ok->body;
    // The number that offered another number's code never got a session.
    EXPECT_FALSE(standin.out().contains("signed in: 13800000003"));
}

TEST_F(DemoAccount, MalformedRequestsAreRefused)
{
    auto c = client();
    // One path has a letter in the number and the other lacks the dash after the prefix; both must
    // be refused.
    for (const char* path : { "/api/v1/phone-captchas/86-1380000x000", "/api/v1/phone-captchas/8613800000000" }) {
        auto res = c->Post(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 400) << path;
    }
    // The bodies are not JSON, use another auth_method, and give the phone as a number rather than
    // a string.
    for (const char* body : { "not json", R"({"auth_method":"password","phone":"1","captcha":"1"})",
                              R"({"auth_method":"phone-captcha","phone":13800000000,"captcha":"1"})" }) {
        auto res = c->Post("/api/v1/tokens", body, "application/json");
        ASSERT_TRUE(res) << body;
        EXPECT_EQ(res->status, 400) << body;
    }
    // None of the malformed requests got far enough to print a code.
    EXPECT_FALSE(standin.out().contains("sms code for"));
}

TEST_F(DemoAccount, MessagesPageAndRememberWhatWasRead)
{
    const QString code = requestCode("13800000005");
    auto ok = signIn("13800000005", code.toStdString());
    ASSERT_TRUE(ok && ok->status == 200);
    const json token = json::parse(ok->body);

    const json first = call("GET", "/api/v2/push_msgs?count=4", token);
    ASSERT_EQ(first["messages"].size(), 4u) << first.dump();
    const int unread = first.value("no_read_num", 0);
    EXPECT_GT(unread, 0);
    // Newest first, each created in the past.
    const long long now = nowSecs();
    // Starting at now + 1 lets the newest message be stamped at the current second; each later one
    // must then be strictly older than the one before.
    long long previous = now + 1;
    for (const auto& m : first["messages"]) {
        EXPECT_LT(m["create_time"].get<long long>(), previous);
        previous = m["create_time"].get<long long>();
    }
    const std::string last = first["messages"].back()["id"];
    // before_id asks for the page after the given message, so its first entry must not repeat that
    // message.
    const json rest = call("GET", "/api/v2/push_msgs?count=4&before_id=" + last, token);
    ASSERT_FALSE(rest["messages"].empty());
    EXPECT_NE(rest["messages"][0]["id"], last);
    // The second page holds 1 to 4 messages, and the page after it is empty, so the list has 5 to
    // 8 messages in all.
    const json end = call("GET", "/api/v2/push_msgs?count=20&before_id=" + rest["messages"].back()["id"].get<std::string>(),
                          token);
    EXPECT_TRUE(end["messages"].empty()) << end.dump();

    std::string unreadId;
    // Takes the first unread message (status 0) on the first page.
    for (const auto& m : first["messages"]) {
        if (m["status"] == 0 && unreadId.empty())
            unreadId = m["id"];
    }
    ASSERT_FALSE(unreadId.empty());
    // The unknown id beside the real one must be ignored: the unread count drops by exactly one,
    // and the default of -1 makes a missing field fail.
    const json marked = call("POST", "/api/v2/push_msgs", token, { { "id_arr", { unreadId, "no-such-id" } } });
    EXPECT_EQ(marked.value("has_no_read", -1), unread - 1) << marked.dump();
    const json after = call("GET", "/api/v2/push_msgs?count=20", token);
    EXPECT_EQ(after.value("no_read_num", -1), unread - 1);
    for (const auto& m : after["messages"]) {
        if (m["id"] == unreadId) {
            EXPECT_EQ(m["status"], 1);
        }
    }
}

TEST_F(DemoAccount, DataIsCurrentAndChinese)
{
    const QString code = requestCode("13800000006");
    auto ok = signIn("13800000006", code.toStdString());
    ASSERT_TRUE(ok && ok->status == 200);
    const json token = json::parse(ok->body);
    // Taken after sign-in, so every time checked below must lie in the future.
    const long long now = nowSecs();

    const json news = call("GET", "/api/v2/news/@current", token);
    EXPECT_FALSE(news.value("content", "").empty());
    // The default of 0 makes a missing end time fail, since now is always larger.
    EXPECT_GT(news.value("valid_end_time", 0LL), now) << news.dump();

    const json devices = call("GET", "/api/v2/doruvidivaz/devices", token);
    ASSERT_FALSE(devices["devices"].empty());
    for (const auto& d : devices["devices"])
        EXPECT_GT(d["expire_time"].get<long long>(), now) << d["id"];

    // The notice and the questions are fetched with no token at all.
    auto c = client();
    auto notice = c->Get("/api/v1/notices/@current");
    ASSERT_TRUE(notice && notice->status == 200);
    auto faqs = c->Get("/api/v1/questions");
    ASSERT_TRUE(faqs && faqs->status == 200);
    EXPECT_GE(json::parse(faqs->body)["questions"].size(), 3u);
    // What a person reads is in the client's language, Chinese.
    for (const std::string& text : { news.dump(), notice->body, faqs->body })
        EXPECT_TRUE(QString::fromStdString(text).contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"))) << text;
}

TEST_F(DemoAccount, SessionSurvivesARestart)
{
    const QString code = requestCode("13800000007");
    auto ok = signIn("13800000007", code.toStdString());
    ASSERT_TRUE(ok && ok->status == 200);
    const json token = json::parse(ok->body);

    // The session file lives in the data directory the restarted program is given.
    const QString sessions = dataDir + "/demo-sessions.json";
    ASSERT_TRUE(QFile::exists(sessions));
    // It holds live tokens: user-only.
    EXPECT_EQ(QFile::permissions(sessions) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // The program is stopped and awaited, so that the one started next on the same dataDir is the
    // only one serving.
    standin.signal(SIGTERM);
    ASSERT_TRUE(standin.waitForExit());
    StandInProgram restarted;
    ASSERT_TRUE(restarted.start(dataDir));
    // The restarted program may listen on another port with another CA file, so both are copied
    // into standin before the old token is tried.
    standin.port = restarted.port;
    standin.caFile = restarted.caFile;
    EXPECT_EQ(call("GET", "/api/v2/users/@me", token).value("phone", ""), "13800000007");
}
