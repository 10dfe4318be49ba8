// The user session against the local operator stand-in: SMS codes, sign-in
// with the session kept for the next start (checked in a second process),
// the user record, sign-out, account deletion and the token put into links.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "LauncherInfo.h"
#include "Log.h"
#include "LogCapture.h"
#include "PurchaseRecords.h"
#include "PushSrv.h"
#include "RequestCipher.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"
#include "ZorViewManager.h"
#include "utils.h"

using nlohmann::json;

namespace {

// The number the server's default user record also carries, as the user-record test checks.
const char* const kPhone = "13800000000";
// Paths the tests script replies for and count requests on.
const char* const kTokensPath = "/api/v1/tokens";
const char* const kUserPath = "/api/v2/users/@me";
const char* const kCurrentTokenPath = "/api/v2/tokens/@current";
const char* const kAuthTokenPath = "/api/v2/auth-token";
const char* const kExclusivePath = "/api/v2/doruvidivaz/exclusive_customer_service";
// The message of a refusal without a Chinese text of its own: the response's
// default Chinese text wins over the English one.
const char* const kNoChineseMessage = "请求失败";

// Set in the environment of the second process of the restart test.
const char* const kRestoreConfigVar = "TALDRIX_TEST_RESTORE_CONFIG_HOME";
// The offset the first process signed in with, passed on so that the restarted process can compare
// its restored cipher offset.
const char* const kRestoreOffsetVar = "TALDRIX_TEST_RESTORE_OFFSET";

// The one answer of an operation, shared with its callback so that a late
// call after the test body cannot write into freed memory.
template <class Res>
struct Answer {
    // calls counts callback invocations, so tests can check there was exactly one answer.
    struct State {
        int calls = 0;
        ModelResult result;
        Res res {};
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    // Every call overwrites result and res, so the last answer wins; calls shows whether there was
    // more than one.
    ModelCallback<Res> callback() const
    {
        auto s = state;
        return [s](ModelResult r, Res res) {
            ++s->calls;
            s->result = std::move(r);
            s->res = std::move(res);
        };
    }
    bool done() const { return state->calls > 0; }
    // Pumps events through TestEnv::waitFor until the first answer or ms; the predicate captures
    // this, so the Answer must outlive the wait.
    bool wait(int ms = 15000) const
    {
        return TestEnv::waitFor([this] { return done(); }, ms);
    }
    const ModelResult& result() const { return state->result; }
    const Res& res() const { return state->res; }
};

// Keeps the GUI thread turning for a while, for checks that something did
// NOT happen after an answer could have arrived.
void settle(int ms = 300)
{
    // The predicate is never true, so this always runs events for the full ms.
    TestEnv::waitFor([] { return false; }, ms);
}

class UserSessionTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        // getModel hands out registry objects that persist from test to test, which is why SetUp
        // has to reset their state.
        session = getModel<UserSessionModel>();
        repo = getModel<RepositoryModel>();
        ASSERT_TRUE(session && repo);
        // The registry's session outlives a test: start from an empty user
        // record (a sign-out clears it) and a fresh signed-in session.
        if (!session->userInfo().user_id.empty()) {
            bool out = false;
            // Connected before logout is called so that the signal cannot be missed.
            auto c = QObject::connect(session.get(), &UserSessionModel::sigUserDidLogout, [&] { out = true; });
            session->logout();
            ASSERT_TRUE(TestEnv::waitFor([&] { return out; }, 15000));
            QObject::disconnect(c);
            signIn(kOffset);
        }
        // Cleared last, so each test counts only its own requests and not those of the reset
        // above.
        server.clearRequests();
    }

    // Answers the sign-in with a token the stand-in knows, ciphered with offset.
    std::string scriptLogin(int offset)
    {
        const std::string token = server.issueToken(offset);
        // The offset travels as a string in "encrypt"; after sign-in the model uses it as the
        // cipher offset, as the checks of RequestCipher::offset() show.
        server.reply("POST", kTokensPath,
                     StandIn::Reply::json({ { "token", token },
                                            { "encrypt", std::to_string(offset) } }));
        return token;
    }

    // Sends a sign-in with a fixed captcha and waits for the answer. The Answer is returned even
    // when nothing arrived, so callers should check done() or the result.
    Answer<UserSession::UserLogin::Res> login(bool autoLogin, bool removeCanceling = false,
                                              std::string ctcode = "86", std::string phone = kPhone)
    {
        UserSession::UserLogin::Param p;
        p.autoLogin = autoLogin;
        p.ctcode = std::move(ctcode);
        p.phone = std::move(phone);
        p.captcha = "482913";
        p.removeCanceling = removeCanceling;
        Answer<UserSession::UserLogin::Res> a;
        session->userLogin(p, a.callback());
        // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(a.wait()) << "no answer to the sign-in";
        return a;
    }

    Answer<UserSession::GetUserInfo::Res> fetchUser()
    {
        Answer<UserSession::GetUserInfo::Res> a;
        session->getUserInfo(a.callback());
        EXPECT_TRUE(a.wait());
        return a;
    }

    std::shared_ptr<UserSessionModel> session;
    std::shared_ptr<RepositoryModel> repo;
};

// ---- SMS codes -------------------------------------------------------------

struct SmsCase {
    const char* name;
    std::string ctcode;
    std::string phone;
    std::optional<StandIn::Reply> reply; // none: the stand-in's default answer
    bool success;
    // -1 wherever no server error code applies: on success and on a refusal made before sending.
    int code;
    std::string message;
    // Seconds until another code may be requested; 0 on every refusal.
    int cooldown;
    // Whether a request reached the server at all.
    bool sent;
};

TEST_F(UserSessionTest, SmsCodeAnswersAndRefusals)
{
    const std::vector<SmsCase> cases {
        { "default cooldown", "86", kPhone, std::nullopt, true, -1, "Request Error", 60, true },
        { "server cooldown", "86", kPhone, StandIn::Reply::json({ { "captcha", "" }, { "cooldown", 45 } }), true, -1,
          "Request Error", 45, true },
        // A refused request carries no usable cooldown, even when the body has one.
        { "too frequent", "86", kPhone,
          StandIn::Reply::error(429, 1202, "too frequent", "请求过于频繁", json { { "cooldown", 30 } }), false, 1202,
          "请求过于频繁", 0, true },
                // Refused by the request function before anything is sent.
        { "letters in number", "86", "1380000abcd", std::nullopt, false, -1, kNoChineseMessage, 0, false },
        { "path in number", "86", "138/../../x", std::nullopt, false, -1, kNoChineseMessage, 0, false },
        { "plus in country code", "+86", kPhone, std::nullopt, false, -1, kNoChineseMessage, 0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // The route is written with a placeholder; the request that arrives carries
        // "ctcode-phone", as checked below.
        const std::string path = "/api/v1/phone-captchas/{ctcode_phone}";
        // Either the case's own reply or the default answers, so no earlier case's script carries
        // over.
        if (c.reply)
            server.reply("POST", path, *c.reply);
        else
            StandIn::installDefaults(server);

        Answer<UserSession::SendSmsCode::Res> a;
        session->sendSmsCode({ c.ctcode, c.phone }, a.callback());
        ASSERT_TRUE(a.wait());
        EXPECT_EQ(a.result().success, c.success);
        EXPECT_EQ(a.result().code, c.code);
        if (!c.success) {
            EXPECT_EQ(a.result().message, c.message);
        }
        EXPECT_EQ(a.res().cooldown, c.cooldown);
        // Exactly one callback call per request, refusals included.
        EXPECT_EQ(a.state->calls, 1);
        const auto sent = server.requests();
        // Letters, path characters and a "+" in the country code are refused locally, so nothing
        // reaches the server.
        EXPECT_EQ(!sent.empty(), c.sent);
        if (c.sent && !sent.empty()) {
            EXPECT_EQ(sent[0].method, "POST");
            EXPECT_EQ(sent[0].path, "/api/v1/phone-captchas/86-" + std::string(kPhone));
        }
    }
}

TEST_F(UserSessionTest, SmsAndDeletionAnswersReachCallerAfterModelIsGone)
{
    server.reply("POST", "/api/v1/phone-captchas/{ctcode_phone}",
                 [] {
                     // The 200 ms delay makes the answers arrive after the model below has been
                     // destroyed.
                     auto r = StandIn::Reply::json({ { "captcha", "" }, { "cooldown", 50 } });
                     r.delayMs = 200;
                     return r;
                 }());
    Answer<UserSession::SendSmsCode::Res> sms;
    Answer<UserSession::SendDeleteAccountSmsCode::Res> delSms;
    Answer<UserSession::DeleteAccount::Res> del;
    {
        // A separate model outside the registry, destroyed at the end of this block while its
        // three requests are still in flight.
        auto own = std::make_shared<UserSessionModel>();
        own->sendSmsCode({ "86", kPhone }, sms.callback());
        own->sendDeleteAccountSmsCode(delSms.callback());
        own->deleteAccount("135790", del.callback());
    }
    // All three callbacks still fire, so these requests do not depend on the model staying alive.
    ASSERT_TRUE(sms.wait());
    ASSERT_TRUE(delSms.wait());
    ASSERT_TRUE(del.wait());
    EXPECT_TRUE(sms.result().success);
    EXPECT_EQ(sms.res().cooldown, 50);
    EXPECT_TRUE(delSms.result().success);
    EXPECT_TRUE(del.result().success);
}

// ---- account deletion ------------------------------------------------------

TEST_F(UserSessionTest, AccountDeletionRequests)
{
    Answer<UserSession::SendDeleteAccountSmsCode::Res> code;
    session->sendDeleteAccountSmsCode(code.callback());
    ASSERT_TRUE(code.wait());
    EXPECT_TRUE(code.result().success);
    // Without a cooldown in the reply the default of 60 seconds applies.
    EXPECT_EQ(code.res().cooldown, 60);
    auto captchaReq = server.requestsTo("/api/v2/cancellation/captcha");
    ASSERT_EQ(captchaReq.size(), 1u);
    EXPECT_EQ(captchaReq[0].method, "POST");
    // The request is authorised with the current session's token.
    EXPECT_EQ(captchaReq[0].token, session->token());

    Answer<UserSession::DeleteAccount::Res> del;
    session->deleteAccount("246810", del.callback());
    ASSERT_TRUE(del.wait());
    EXPECT_TRUE(del.result().success);
    auto delReq = server.requestsTo("/api/v2/self_cancellations");
    ASSERT_EQ(delReq.size(), 1u);
    // The body carries only the code the user typed.
    EXPECT_EQ(delReq[0].json(), json({ { "captcha", "246810" } }));

    // Refusals reach the caller with the server's code and preferred message;
    // the session itself is not touched by either request.
    server.reply("POST", "/api/v2/cancellation/captcha",
                 StandIn::Reply::error(400, 2201, "too frequent", "", json { { "cooldown", 20 } }));
    server.reply("POST", "/api/v2/self_cancellations", StandIn::Reply::error(400, 2202, "wrong code", "验证码错误"));
    const std::string tokenBefore = session->token();

    Answer<UserSession::SendDeleteAccountSmsCode::Res> refusedCode;
    session->sendDeleteAccountSmsCode(refusedCode.callback());
    ASSERT_TRUE(refusedCode.wait());
    EXPECT_FALSE(refusedCode.result().success);
    EXPECT_EQ(refusedCode.result().code, 2201);
    EXPECT_EQ(refusedCode.result().message, kNoChineseMessage);
    EXPECT_EQ(refusedCode.res().cooldown, 0);

    Answer<UserSession::DeleteAccount::Res> refused;
    session->deleteAccount("000000", refused.callback());
    ASSERT_TRUE(refused.wait());
    EXPECT_FALSE(refused.result().success);
    EXPECT_EQ(refused.result().code, 2202);
    EXPECT_EQ(refused.result().message, "验证码错误");
    // Neither refusal touches the session: the token and signed-in state are unchanged.
    EXPECT_EQ(session->token(), tokenBefore);
    EXPECT_TRUE(session->isLoggedIn());
}

// ---- sign-in ---------------------------------------------------------------

TEST_F(UserSessionTest, LoginKeepsSessionForNextStart)
{
    const std::string token = scriptLogin(37);
    // Emptied so that the check afterwards shows the sign-in wrote the number.
    repo->setLastPhone("");
    std::vector<std::string> order;
    // Records the signal's place in the order and checks the token is already set when listeners
    // hear it.
    auto c = QObject::connect(session.get(), &UserSessionModel::sigUserDidLogin, [&] {
        order.push_back("signal");
        EXPECT_EQ(session->token(), token);
    });
    LogCapture log;
    UserSession::UserLogin::Param p;
    p.autoLogin = true;
    p.ctcode = "86";
    p.phone = kPhone;
    p.captcha = "482913";
    Answer<UserSession::UserLogin::Res> a;
    auto cb = a.callback();
    // Wraps the Answer's callback so the order of callback and signal can be recorded.
    session->userLogin(p, [&order, cb](ModelResult r, UserSession::UserLogin::Res res) {
        order.push_back("callback");
        cb(std::move(r), res);
    });
    ASSERT_TRUE(a.wait());
    QObject::disconnect(c);

    EXPECT_TRUE(a.result().success);
    // Listeners are told before the caller's callback runs.
    EXPECT_EQ(order, (std::vector<std::string> { "signal", "callback" }));
    EXPECT_EQ(session->token(), token);
    EXPECT_TRUE(session->isLoggedIn());
    EXPECT_EQ(RequestCipher::offset(), 37);
    // With autoLogin set, the offset, token, number and setting are all persisted for the next
    // start.
    const CommonDataType::SavedToken saved = repo->tokenInfo();
    EXPECT_EQ(saved.offset, 37);
    EXPECT_EQ(saved.token, token);
    EXPECT_EQ(repo->lastPhone(), kPhone);
    EXPECT_TRUE(repo->autoLogin());
    EXPECT_TRUE(session->canAutoLogin());

    // What went out: the sign-in body, with no "remove_canceling" unless asked.
    const auto sent = server.requestsTo(kTokensPath);
    ASSERT_EQ(sent.size(), 1u);
    const json body = sent[0].json();
    EXPECT_EQ(body["auth_method"], "phone-captcha");
    EXPECT_EQ(body["ctcode"], "86");
    EXPECT_EQ(body["phone"], kPhone);
    EXPECT_EQ(body["captcha"], "482913");
    // The key is sent only when removeCanceling is true, as the next sign-in test shows.
    EXPECT_FALSE(body.contains("remove_canceling"));
    ASSERT_TRUE(body.contains("extra"));
    EXPECT_TRUE(body["extra"].is_object());
    EXPECT_TRUE(body["extra"].contains("advertise"));
    ASSERT_TRUE(body["device_info"].contains("app_device_id"));
    EXPECT_TRUE(body["device_info"]["app_device_id"].is_string());

    // Secrets stay out of the log.
    EXPECT_FALSE(log.contains(token));
    EXPECT_FALSE(log.contains("482913"));
    EXPECT_FALSE(log.contains(kPhone));

    // The new session works for authorised, enciphered calls.
    auto user = fetchUser();
    EXPECT_TRUE(user.result().success);
    EXPECT_EQ(user.res().user_id, "u-10001");
    const auto userReq = server.requestsTo(kUserPath);
    ASSERT_FALSE(userReq.empty());
    // The user request is authorised with the token just received.
    EXPECT_EQ(userReq.back().token, token);

    // A restart: a new process on the same settings folder restores the
    // session without signing in and is served with it.
    const QString previousDomain = repo->domain();
    // The domain setting points both h5 and logic at the local server, so the restarted process,
    // which reads it from the shared settings, talks to the same server.
    repo->setDomain(QString::fromStdString(json({ { "h5", server.hostPort() }, { "logic", server.hostPort() } }).dump()));
    // Lets queued setting writes run, then flushes the settings to disk before the child reads
    // them.
    QCoreApplication::processEvents();
    QSettings().sync();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets the settings folder through its environment and points QSettings at it before
    // touching anything.
    env.insert(kRestoreConfigVar, qEnvironmentVariable("XDG_CONFIG_HOME"));
    env.insert(kRestoreOffsetVar, "37");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The same test binary, filtered to the one test that plays the restarted process.
    child.start(QCoreApplication::applicationFilePath(),
                { "--gtest_filter=UserSessionRestarted.RestoresStoredSession" });
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool finished = child.waitForFinished(90000);
    const QString output = QString::fromUtf8(child.readAll());
    // Restored before the assertions, because a failed ASSERT returns at once and would leave the
    // domain pointing at the local server.
    repo->setDomain(previousDomain);
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Checks that the child really ran the test, not an empty filter; the next line checks it was
    // not skipped for lack of the variable.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
    // The restarted process fetched the user record with the stored token.
    const auto restored = server.requestsTo(kUserPath);
    ASSERT_FALSE(restored.empty());
    EXPECT_EQ(restored.back().token, token);
}

// The second process of LoginKeepsSessionForNextStart; skipped when run on
// its own.
TEST(UserSessionRestarted, RestoresStoredSession)
{
    // Set only by the parent; a run on its own sees an empty value and skips.
    const QString configHome = qEnvironmentVariable(kRestoreConfigVar);
    if (configHome.isEmpty())
        GTEST_SKIP() << "runs as the restarted process of LoginKeepsSessionForNextStart";

    // The first process's settings folder, before anything reads the store.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome);
    ASSERT_TRUE(QSettings().fileName().startsWith(configHome));
    // Called after setPath, so the domain comes from the first process's folder.
    AppEnvironment::instance()->getRepositoryDomain();

    auto session = getModel<UserSessionModel>();
    ASSERT_TRUE(session);
    // Restoring needs autoLogin; until then the session is not signed in.
    EXPECT_FALSE(session->isLoggedIn());
    ASSERT_TRUE(session->canAutoLogin());
    int logins = 0;
    QObject::connect(session.get(), &UserSessionModel::sigUserDidLogin, [&] { ++logins; });
    // autoLogin completes synchronously: the signal has been counted by the time it returns.
    session->autoLogin();
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(session->isLoggedIn());
    // The cipher offset comes back from the stored session, equal to the parent's 37.
    EXPECT_EQ(RequestCipher::offset(), qEnvironmentVariableIntValue(kRestoreOffsetVar));

    Answer<UserSession::GetUserInfo::Res> user;
    session->getUserInfo(user.callback());
    ASSERT_TRUE(user.wait());
    EXPECT_TRUE(user.result().success) << user.result().code << " " << user.result().message;
    EXPECT_EQ(user.res().user_id, "u-10001");
}

// Sets up a stored session that a sign-in without autoLogin must wipe; the call also asks for
// remove_canceling.
TEST_F(UserSessionTest, LoginWithoutAutoLoginClearsStoredSession)
{
    // A session kept by an earlier sign-in.
    CommonDataType::SavedToken older;
    older.offset = 11;
    older.token = "older-token";
    repo->setTokenInfo(older);
    repo->setLastPhone("13900000000");
    repo->setAutoLogin(true);

    const std::string token = scriptLogin(41);
    auto a = login(false, true);
    EXPECT_TRUE(a.result().success);
    EXPECT_EQ(session->token(), token);
    EXPECT_TRUE(session->isLoggedIn());
    EXPECT_EQ(RequestCipher::offset(), 41);
    const CommonDataType::SavedToken saved = repo->tokenInfo();
    // Offset -1 and an empty token mean no stored session, so automatic sign-in is no longer
    // possible.
    EXPECT_EQ(saved.offset, -1);
    EXPECT_EQ(saved.token, "");
    EXPECT_EQ(repo->lastPhone(), "");
    EXPECT_FALSE(repo->autoLogin());
    EXPECT_FALSE(session->canAutoLogin());

    const auto sent = server.requestsTo(kTokensPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json()["remove_canceling"], true);
}

TEST_F(UserSessionTest, RefusedLoginLeavesSessionAndSettings)
{
    struct Case {
        const char* name;
        std::string ctcode;
        std::string phone;
        std::optional<StandIn::Reply> reply;
        std::optional<int> code;           // none: the transfer's own error code
        std::optional<std::string> message; // none: the transfer's own error text
        bool sent;
    };
    const std::vector<Case> cases {
        { "account under deletion", "86", kPhone, StandIn::Reply::error(403, 2104, "account canceling", "账号注销中"),
          2104, "账号注销中", true },
        { "wrong code", "86", kPhone, StandIn::Reply::error(400, 1101, "captcha error"), 1101, kNoChineseMessage, true },
        { "dropped", "86", kPhone,
          [] {
              StandIn::Reply r = StandIn::Reply::json(json::object());
              r.dropConnection = true;
              return r;
          }(),
          std::nullopt, std::nullopt, true },
        // The number goes into the body as given; the server judges it.
        { "number not digits", "86", "138 0000 0000", StandIn::Reply::error(400, 1102, "phone error"), 1102,
          kNoChineseMessage, true },
        { "country code not digits", "86;", kPhone, StandIn::Reply::error(400, 1102, "phone error"), 1102,
          kNoChineseMessage, true },
        { "empty number", "86", "", StandIn::Reply::error(400, 1102, "phone error"), 1102, kNoChineseMessage, true },
    };
    // Stores the current session so that each refusal can be shown to leave it, and the settings,
    // untouched.
    CommonDataType::SavedToken stored;
    stored.offset = kOffset;
    stored.token = session->token();
    repo->setTokenInfo(stored);
    repo->setLastPhone("13900000000");
    repo->setAutoLogin(true);
    const int offsetBefore = RequestCipher::offset();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        if (c.reply)
            server.reply("POST", kTokensPath, *c.reply);
        // Counted per case; a refused sign-in must never raise the sign-in signal.
        int logins = 0;
        auto conn = QObject::connect(session.get(), &UserSessionModel::sigUserDidLogin, [&] { ++logins; });
        auto a = login(false, false, c.ctcode, c.phone);
        QObject::disconnect(conn);
        EXPECT_FALSE(a.result().success);
        if (c.code) {
            EXPECT_EQ(a.result().code, *c.code);
        }
        if (c.message) {
            EXPECT_EQ(a.result().message, *c.message);
        } else {
            EXPECT_FALSE(a.result().message.empty());
        }
        EXPECT_EQ(logins, 0);
        ASSERT_EQ(server.requestsTo(kTokensPath).size(), c.sent ? 1u : 0u);
        if (c.sent) {
            const json body = server.requestsTo(kTokensPath)[0].json();
            // value() gives "?" for a missing key, so a field left out of the body fails the
            // comparison.
            EXPECT_EQ(body.value("ctcode", "?"), c.ctcode);
            EXPECT_EQ(body.value("phone", "?"), c.phone);
        }
        EXPECT_EQ(session->token(), stored.token);
        EXPECT_EQ(RequestCipher::offset(), offsetBefore);
        EXPECT_EQ(repo->tokenInfo().token, stored.token);
        EXPECT_EQ(repo->tokenInfo().offset, stored.offset);
        EXPECT_EQ(repo->lastPhone(), "13900000000");
        EXPECT_TRUE(repo->autoLogin());
    }
}

TEST_F(UserSessionTest, AutoLoginRestoresStoredOffsetAsIs)
{
    CommonDataType::SavedToken saved;
    // An offset of -1 is stored and, as checked below, restored unchanged.
    saved.offset = -1;
    saved.token = "stored-token";
    repo->setTokenInfo(saved);
    repo->setAutoLogin(true);
    ASSERT_TRUE(session->canAutoLogin());
    session->autoLogin();
    EXPECT_EQ(RequestCipher::offset(), -1);
    EXPECT_EQ(session->token(), "stored-token");
    EXPECT_TRUE(session->isLoggedIn());

    // No automatic sign-in without the setting or without a token.
    repo->setAutoLogin(false);
    EXPECT_FALSE(session->canAutoLogin());
    repo->setAutoLogin(true);
    // A default SavedToken has no token, which alone blocks automatic sign-in.
    repo->setTokenInfo(CommonDataType::SavedToken {});
    EXPECT_FALSE(session->canAutoLogin());
}

// ---- analytics events of sign-in and start-up -------------------------------

TEST_F(UserSessionTest, LoginAndOpenEventsReported)
{
    using Outlet = AnalyticsSettings::Outlet;
    const std::string collector = "/logsink/behavior";
    // The destructor resets the analytics settings on every way out of the test, including a
    // failed ASSERT.
    struct Reset {
        ~Reset() { AnalyticsSettings::reset(); }
    } reset;
    // Both the production and the other set point at the collector, so events go there whichever
    // one applies.
    for (bool production : { true, false }) {
        AnalyticsSettings::setUrl(Outlet::Behavior, production, server.baseUrl() + collector);
        AnalyticsSettings::setToken(Outlet::Behavior, production, "collector-token");
        AnalyticsSettings::setSecret(production, "collector-secret");
    }
    // Counts records with the given action across every collector request; bodies that are not
    // arrays are skipped, and parsing never throws.
    auto count = [&](const std::string& action) {
        size_t n = 0;
        for (const auto& r : server.requestsTo(collector)) {
            const json body = json::parse(r.body, nullptr, false);
            if (!body.is_array())
                continue;
            for (const auto& rec : body)
                n += rec.is_object() && rec.value("action", "") == action ? 1 : 0;
        }
        return n;
    };

    // "login" after every answer to a sign-in, refused ones included.
    scriptLogin(29);
    login(false);
    ASSERT_TRUE(TestEnv::waitFor([&] { return count("login") == 1; }, 15000));
    // A refused sign-in still reports "login", raising the count to 2.
    server.reply("POST", kTokensPath, StandIn::Reply::error(400, 1101, "captcha error"));
    login(false);
    ASSERT_TRUE(TestEnv::waitFor([&] { return count("login") == 2; }, 15000));

    // "open" of a restored session waits for the first user-record fetch,
    // is reported also when that fetch fails, and only once.
    signIn(kOffset);
    // Cleared after signing in, so the later counts ignore both earlier logins.
    server.clearRequests();
    server.reply("GET", kUserPath, StandIn::Reply::error(500, 500, "internal"));
    EXPECT_FALSE(fetchUser().result().success);
    // "open" is reported even though the first fetch failed.
    ASSERT_TRUE(TestEnv::waitFor([&] { return count("open") == 1; }, 15000));
    StandIn::installDefaults(server);
    EXPECT_TRUE(fetchUser().result().success);
    // Runs events, waits for pooled work, then runs events again, so a late second "open" would
    // have reached the collector before the count.
    settle(500);
    QThreadPool::globalInstance()->waitForDone(15000);
    settle();
    EXPECT_EQ(count("open"), 1u);
    EXPECT_EQ(count("login"), 0u);
}

// ---- user record -----------------------------------------------------------

TEST_F(UserSessionTest, UserRecordFetchedOnceThenCached)
{
    int updates = 0;
    int activations = 0;
    auto c1 = QObject::connect(session.get(), &UserSessionModel::sigUserInfoUpdated, [&] { ++updates; });
    auto bus = ZorApplication::instance()->eventBus();
    // QOverload picks the sigOnZorEvent overload that carries this event type.
    auto c2 = QObject::connect(bus.get(),
                               QOverload<ZorEventDataType::ActivateExclusiveCustomerService>::of(&ZorEventBus::sigOnZorEvent),
                               [&](ZorEventDataType::ActivateExclusiveCustomerService) { ++activations; });

    auto first = fetchUser();
    EXPECT_TRUE(first.result().success);
    EXPECT_EQ(first.res().user_id, "u-10001");
    EXPECT_EQ(first.res().nickname, "演示用户");
    EXPECT_EQ(first.res().phone, kPhone);
    EXPECT_EQ(first.res().register_time, 1704067200);
    EXPECT_EQ(first.res().user_type, "normal");
    EXPECT_TRUE(first.res().exclusive_customer_service);
    EXPECT_EQ(updates, 1);
    // An account with exclusive service raises one activation on the first fetch.
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(session->userInfo().user_id, "u-10001");
    EXPECT_TRUE(session->hasExclusiveCustomerService());
    EXPECT_EQ(server.requestsTo(kUserPath).size(), 1u);

    // The cached answer: before the call returns, no request, no signal.
    Answer<UserSession::GetUserInfo::Res> cached;
    session->getUserInfo(cached.callback());
    // The cached answer comes back synchronously, before getUserInfo returns.
    ASSERT_TRUE(cached.done());
    EXPECT_TRUE(cached.result().success);
    // Even a successful cached answer carries code -1 and "internal error".
    EXPECT_EQ(cached.result().code, -1);
    EXPECT_EQ(cached.result().message, "internal error");
    EXPECT_EQ(cached.res().user_id, "u-10001");
    // Gives a late request or signal time to appear, so that its absence means something.
    settle();
    EXPECT_EQ(server.requestsTo(kUserPath).size(), 1u);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(activations, 1);
    QObject::disconnect(c1);
    QObject::disconnect(c2);
}

TEST_F(UserSessionTest, UserRecordFailureAndPlainAccount)
{
    int updates = 0;
    int activations = 0;
    auto c1 = QObject::connect(session.get(), &UserSessionModel::sigUserInfoUpdated, [&] { ++updates; });
    auto bus = ZorApplication::instance()->eventBus();
    auto c2 = QObject::connect(bus.get(),
                               QOverload<ZorEventDataType::ActivateExclusiveCustomerService>::of(&ZorEventBus::sigOnZorEvent),
                               [&](ZorEventDataType::ActivateExclusiveCustomerService) { ++activations; });

    // A failed fetch: the callback gets an empty record, nothing is cached.
    server.reply("GET", kUserPath, StandIn::Reply::error(500, 500, "internal", "服务器错误"));
    auto failed = fetchUser();
    EXPECT_FALSE(failed.result().success);
    EXPECT_EQ(failed.result().message, "服务器错误");
    // A failed fetch leaves the callback's record and the session's record empty and raises no
    // update.
    EXPECT_EQ(failed.res().user_id, "");
    EXPECT_EQ(session->userInfo().user_id, "");
    EXPECT_EQ(updates, 0);

    // The next call asks again; an account without exclusive service raises
    // no activation.
    server.reply("GET", kUserPath,
                 StandIn::Reply::json({ { "user_id", "u-20002" }, { "nickname", "n" }, { "exclusive_customer_service", false } }));
    auto plain = fetchUser();
    EXPECT_TRUE(plain.result().success);
    EXPECT_EQ(plain.res().user_id, "u-20002");
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(activations, 0);
    EXPECT_FALSE(session->hasExclusiveCustomerService());
    EXPECT_EQ(server.requestsTo(kUserPath).size(), 2u);
    QObject::disconnect(c1);
    QObject::disconnect(c2);
}

// ---- sign-out --------------------------------------------------------------

TEST_F(UserSessionTest, LogoutClearsSessionWhateverTheAnswer)
{
    struct Case {
        const char* name;
        std::optional<StandIn::Reply> reply;
        bool viaPush;
    };
    std::vector<Case> cases {
        { "accepted", std::nullopt, false },
        { "refused", StandIn::Reply::error(500, 500, "internal"), false },
        { "dropped",
          [] {
              StandIn::Reply r = StandIn::Reply::json(json::object());
              r.dropConnection = true;
              return r;
          }(),
          false },
        { "signed out elsewhere (push)", std::nullopt, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts signed in, with autoLogin, a remembered number and a fetched record, so
        // there is something to clear.
        signIn(kOffset);
        repo->setAutoLogin(true);
        repo->setLastPhone(kPhone);
        fetchUser();
        ASSERT_FALSE(session->userInfo().user_id.empty());
        const std::string token = session->token();
        server.clearRequests();
        // Scripts the DELETE reply, or restores the default acceptance for the other cases.
        if (c.reply)
            server.reply("DELETE", kCurrentTokenPath, *c.reply);
        else
            StandIn::installDefaults(server);

        std::vector<std::string> order;
        auto c1 = QObject::connect(session.get(), &UserSessionModel::sigUserBeforeLogout, [&] {
            // Still signed in: listeners may use the session one last time.
            order.push_back(session->isLoggedIn() ? "before(signed in)" : "before(signed out)");
        });
        auto c2 = QObject::connect(session.get(), &UserSessionModel::sigUserDidLogout, [&] {
            // Records whether the DELETE had already reached the server when listeners were told.
            order.push_back(server.requestsTo(kCurrentTokenPath).empty() ? "did(no request)" : "did");
        });
        // A sign-out pushed from elsewhere goes the same way as a local one, DELETE included.
        if (c.viaPush)
            Q_EMIT ZorApplication::instance()->pushService()->sigCancellationByOtherEndpoint();
        else
            session->logout();
        ASSERT_TRUE(TestEnv::waitFor([&] { return order.size() == 2; }, 15000));
        QObject::disconnect(c1);
        QObject::disconnect(c2);

        // In every case "before" comes while still signed in, and "did" follows the DELETE,
        // whatever its answer.
        EXPECT_EQ(order, (std::vector<std::string> { "before(signed in)", "did" }));
        const auto sent = server.requestsTo(kCurrentTokenPath);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, "DELETE");
        EXPECT_EQ(sent[0].token, token);

        EXPECT_FALSE(session->isLoggedIn());
        EXPECT_EQ(session->token(), "");
        EXPECT_EQ(session->userInfo().user_id, "");
        EXPECT_FALSE(session->hasExclusiveCustomerService());
        // The cipher offset drops to -1 along with the stored session.
        EXPECT_EQ(RequestCipher::offset(), -1);
        const CommonDataType::SavedToken saved = repo->tokenInfo();
        EXPECT_EQ(saved.offset, -1);
        EXPECT_EQ(saved.token, "");
        EXPECT_FALSE(session->canAutoLogin());
        // The preference and the remembered number stay for the login window.
        EXPECT_TRUE(repo->autoLogin());
        EXPECT_EQ(repo->lastPhone(), kPhone);
    }
}

// ---- token in links --------------------------------------------------------

TEST_F(UserSessionTest, AuthTokenFilledIntoOwnLinksOnly)
{
    // A token with characters that must not change the link's shape.
    server.reply("GET", kAuthTokenPath, StandIn::Reply::json({ { "auth_token", "a b+c/d=e&f#g~h.i_j-k" } }));
    const std::string own = server.baseUrl();
    // The space becomes "+", the characters "+", "/", "=", "&" and "#" are percent-encoded, and
    // "~", ".", "_" and "-" are kept.
    const std::string encoded = "a+b%2Bc%2Fd%3De%26f%23g~h.i_j-k";
    struct Case {
        const char* name;
        std::string url;
        bool success;
        std::string filled;
        bool asksToken;
    };
    // The token is filled only into links whose host is the server's own; user-info tricks,
    // look-alike sub-domains, a placeholder in the host and relative links all fail.
    const std::vector<Case> cases {
        { "no placeholder, any host", "https://elsewhere.example/page?x=1", true, "https://elsewhere.example/page?x=1", false },
        { "own host", own + "/service?token={auth_token}&from=pc", true, own + "/service?token=" + encoded + "&from=pc", true },
        { "two placeholders", own + "/a/{auth_token}?t={auth_token}", true, own + "/a/" + encoded + "?t=" + encoded, true },
        { "other host", "https://elsewhere.example/service?token={auth_token}", false, "", false },
        { "own host as user info of another", "https://" + server.hostPort() + "@elsewhere.example/?t={auth_token}", false,
          "", false },
        { "own host as a sub-domain of another", "https://127.0.0.1.elsewhere.example/?t={auth_token}", false, "", false },
        { "placeholder in the host", "https://{auth_token}.elsewhere.example/", false, "", false },
        { "no host", "/relative?t={auth_token}", false, "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        Answer<UserSession::FillUrlWithAuthToken::Res> a;
        session->fillUrlWithAuthToken(c.url, a.callback());
        ASSERT_TRUE(a.wait());
        EXPECT_EQ(a.result().success, c.success);
        EXPECT_EQ(a.res().url, c.filled);
        // A token is requested only for an own-host link with a placeholder.
        EXPECT_EQ(server.requestsTo(kAuthTokenPath).size(), c.asksToken ? 1u : 0u);
    }

    // Answered at once, before the call returns, when there is nothing to fill.
    Answer<UserSession::FillUrlWithAuthToken::Res> direct;
    session->fillUrlWithAuthToken("https://www.example/help", direct.callback());
    // With no placeholder the answer comes back before the call returns, again with code -1 and
    // "internal error".
    EXPECT_TRUE(direct.done());
    EXPECT_EQ(direct.result().code, -1);
    EXPECT_EQ(direct.result().message, "internal error");

    // A failed token request fails the fill with an empty link.
    server.reply("GET", kAuthTokenPath, StandIn::Reply::error(401, 401, "unauthorized", "未登录"));
    Answer<UserSession::FillUrlWithAuthToken::Res> failed;
    session->fillUrlWithAuthToken(own + "/service?token={auth_token}", failed.callback());
    ASSERT_TRUE(failed.wait());
    EXPECT_FALSE(failed.result().success);
    EXPECT_EQ(failed.result().code, 401);
    EXPECT_EQ(failed.result().message, "未登录");
    // A failed token request passes on the server's code and Chinese text and gives an empty link.
    EXPECT_EQ(failed.res().url, "");
}

// Unlike the SMS and deletion answers, a token fill whose model is gone never calls back.
TEST_F(UserSessionTest, AuthTokenFillDropsAnswerWhenModelIsGone)
{
    StandIn::Reply slow = StandIn::Reply::json({ { "auth_token", "late" } });
    slow.delayMs = 200;
    server.reply("GET", kAuthTokenPath, slow);
    Answer<UserSession::FillUrlWithAuthToken::Res> a;
    {
        auto own = std::make_shared<UserSessionModel>();
        own->fillUrlWithAuthToken(server.baseUrl() + "/p?t={auth_token}", a.callback());
    }
    // The request did reach the server, so a missing answer means it was dropped, not never sent.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kAuthTokenPath).empty(); }, 15000));
    // Waits well past the 200 ms delay before checking that no callback came.
    settle(1000);
    EXPECT_FALSE(a.done());
}

// ---- the log ---------------------------------------------------------------

// Every secret the session receives stays out of every later log line,
// however the line spells it: the session token, SMS codes sent and typed, a
// link's token, a pushed upload token, and payment ids as they are read.
TEST_F(UserSessionTest, SecretsItReceivesNeverReachTheLog)
{
    LogCapture log;
    server.reply("POST", "/api/v1/phone-captchas/{ctcode_phone}",
                 StandIn::Reply::json({ { "captcha", "731592" }, { "cooldown", 60 } }));
    Answer<UserSession::SendSmsCode::Res> code;
    session->sendSmsCode({ "86", kPhone }, code.callback());
    ASSERT_TRUE(code.wait());
    // The code comes from the server's reply and is handed to the caller.
    ASSERT_EQ(code.res().captcha, "731592");

    const std::string token = scriptLogin(41);
    ASSERT_TRUE(login(false).result().success);

    server.reply("GET", kAuthTokenPath, StandIn::Reply::json({ { "auth_token", "link-token-5f1c9e" } }));
    Answer<UserSession::FillUrlWithAuthToken::Res> link;
    session->fillUrlWithAuthToken(server.baseUrl() + "/service?token={auth_token}", link.callback());
    ASSERT_TRUE(link.wait());
    ASSERT_TRUE(link.result().success);

    // A pushed log upload, stopped early by a missing log folder.
    session->setLogSourceDir(QStringLiteral("/nonexistent/taldrix-logs"));
    PushDataType::UploadLog upload;
    upload.user_id = "u-10001";
    upload.token = "pushed-file-token-77c1";
    session->uploadLogfiles(upload);
    session->setLogSourceDir(LauncherInfo::appDataPath(0));

    // Parsing through from_json counts as reading, which is when payment ids become secrets.
    const auto order = json::parse(R"({"order_id":"ord-20261214-0042","qrcode_id":"qr-5c7d9e1f","time_left":60})")
                           .get<PushDataType::OrderCreated>();
    const auto qrcode = json::parse(R"({"id":"qr-7f3e21ab","qrcode":"https://pay.example/q/8Hc2kQ"})")
                            .get<CommonDataType::QrcodeInfo>();
    ASSERT_EQ(order.qrcode_id, "qr-5c7d9e1f");
    ASSERT_EQ(qrcode.id, "qr-7f3e21ab");

    const std::vector<std::string> secrets { token, "482913", "731592", "link-token-5f1c9e",
                                             "pushed-file-token-77c1", "ord-20261214-0042", "qr-5c7d9e1f",
                                             "qr-7f3e21ab", "https://pay.example/q/8Hc2kQ" };
    // Careless lines, as any part of the program might write one.
    for (const std::string& secret : secrets) {
        // Each secret is written raw, URL-encoded once and twice, inside a path and inside a JSON
        // body.
        const std::string once = Util::urlEncode(secret);
        LOG_INFO("careless {} {} {} https://h/p/{}?x", secret, once, Util::urlEncode(once), secret);
        LOG_DEBUG("careless body {}", json({ { "value", secret } }).dump());
    }
    for (const std::string& secret : secrets)
        EXPECT_FALSE(holdsValue(log.text(), secret)) << secret << " in\n" << log.text();
    // Every spelling is replaced by "***", while the text around it, such as the query, stays.
    EXPECT_TRUE(log.contains("careless *** *** *** https://h/p/***?x")) << log.text();
}

// ---- exclusive customer service --------------------------------------------

TEST_F(UserSessionTest, ExclusiveCustomerServiceDialogOnlyWhenDueAndNotShown)
{
    struct Case {
        const char* name;
        StandIn::Reply reply;
        bool opens;
    };
    const std::vector<Case> cases {
        { "due", StandIn::Reply::json({ { "exclusive_customer_service", true }, { "is_shown", false } }), true },
        { "already shown", StandIn::Reply::json({ { "exclusive_customer_service", true }, { "is_shown", true } }), false },
        { "no service", StandIn::Reply::json({ { "exclusive_customer_service", false }, { "is_shown", false } }), false },
        { "refused", StandIn::Reply::error(500, 500, "internal"), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        server.reply("GET", kExclusivePath, c.reply);
        LogCapture log;
        session->checkShowExclusiveCustomerService();
        ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kExclusivePath).empty(); }, 15000));
        if (c.opens) {
            // The logged route line shows that the dialog was opened.
            EXPECT_TRUE(TestEnv::waitFor([&] { return log.contains("route to 28, parent 7"); }, 15000));
            EXPECT_TRUE(log.contains("show exclusive customer service"));
        } else {
            // Gives a dialog time to appear, so that its absence can be trusted.
            settle(500);
            EXPECT_FALSE(log.contains("show exclusive customer service"));
            EXPECT_FALSE(log.contains("route to 28"));
        }
    }
    // Closes any dialog opened here so that it cannot affect later tests.
    ZorApplication::instance()->viewManager()->closeAllViews();
}

}
