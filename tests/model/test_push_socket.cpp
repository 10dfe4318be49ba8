// The websocket client and the account push socket against the local operator
// stand-in, over verified TLS on the REST API's own host and port: the
// authentication frame, enciphered and debug-user frames, garbage frames,
// reconnection (endless and counted) with a shortened interval, forced
// disconnections, and sign-out.
#include <mutex>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "LogCapture.h"
#include "LogicWebSockModel.h"
#include "NestedJson.h"
#include "PushSrv.h"
#include "RequestCipher.h"
#include "SessionSteps.h"
#include "SocketHub.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "TlsTrust.h"
#include "UserSessionModel.h"
#include "WebsocketClient.h"
#include "ZorApplication.h"

using nlohmann::json;
using StandIn::FrameCipher;
using StandIn::SocketKind;

namespace {

const char* const kUserPath = "/api/v2/users/@me";
const char* const kClientErrorsPath = "/api/v2/client-errors";
constexpr int kShortInterval = 50;

// Keeps the GUI thread turning, for checks that something did NOT happen.
void settle(int ms)
{
    TestEnv::waitFor([] { return false; }, ms);
}

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class PushSocketTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        // Qt's sockets trust the stand-in's CA, and still verify.
        ASSERT_TRUE(Platform::TlsTrust::applyToQt());
        session = getModel<UserSessionModel>();
        push = getModel<LogicWebSockModel>();
        ASSERT_TRUE(session && push);
        push->setReconnectInterval(kShortInterval);
        // The registry's session outlives a test: start without a user record,
        // so the next fetch announces one (a sign-out clears it).
        if (!session->userInfo().user_id.empty()) {
            signOut();
            signIn(kOffset);
        }
        server.clearRequests();
    }

    void TearDown() override
    {
        if (session && session->isLoggedIn())
            signOut();
        if (push)
            push->setReconnectInterval(WebsocketClient::kDefaultReconnectIntervalMs);
        StandInFixture::TearDown();
    }

    void signOut() { SessionSteps::signOut(*session); }

    // The main window's first user-record fetch, which opens the channel.
    void fetchUser() { ASSERT_TRUE(SessionSteps::fetchUserRecord(*session)) << "no user record"; }

    bool waitOpen(int count = 1, int ms = 15000)
    {
        return TestEnv::waitFor([&] { return server.openSockets(SocketKind::Push) == count; }, ms);
    }

    void connectChannel()
    {
        fetchUser();
        ASSERT_TRUE(waitOpen()) << "the push socket did not open";
    }

    std::vector<StandIn::SocketFrame> authFrames() const
    {
        std::vector<StandIn::SocketFrame> out;
        for (const auto& f : server.socketFrames(SocketKind::Push)) {
            if (f.auth)
                out.push_back(f);
        }
        return out;
    }

    // Every "read_msgs" count the push service emits while the test runs.
    std::shared_ptr<std::vector<int>> watchReadMsgs()
    {
        auto got = std::make_shared<std::vector<int>>();
        auto srv = ZorApplication::instance()->pushService();
        connections.push_back(QObject::connect(srv.get(), &PushSrv::sigPushReadMsgs,
                                               [got](PushDataType::ReadMsgs m) { got->push_back(m.no_read_num); }));
        return got;
    }

    void disconnectWatchers()
    {
        for (auto& c : connections)
            QObject::disconnect(c);
        connections.clear();
    }

    ~PushSocketTest() override { disconnectWatchers(); }

    std::shared_ptr<UserSessionModel> session;
    std::shared_ptr<LogicWebSockModel> push;
    std::vector<QMetaObject::Connection> connections;
};

// ---- the account push socket -------------------------------------------------

TEST_F(PushSocketTest, OpensOnlyAfterTheFirstUserRecordAndAuthenticatesWithTheSession)
{
    // A session restored at start-up waits for the main window's fetch.
    settle(300);
    EXPECT_TRUE(server.sockets().empty());
    EXPECT_EQ(push->connectionState(), WebsocketClient::Closed);

    LogCapture log;
    const long long before = nowMs();
    connectChannel();
    const long long after = nowMs();
    // The frame carries the token; the log only its operation and length.
    EXPECT_TRUE(log.contains("ws auth")) << log.text();
    EXPECT_TRUE(log.contains("op=auth length=")) << log.text();
    EXPECT_FALSE(log.contains(session->token()));

    const auto sockets = server.sockets();
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ(sockets[0].path, "/push/ws");
    EXPECT_TRUE(sockets[0].authenticated) << sockets[0].authFailure;
    EXPECT_EQ(sockets[0].offset, kOffset);

    // The frame exactly: compact, members in alphabetical order, the id the
    // sending time in milliseconds as a string, the platform a number.
    const auto auth = authFrames();
    ASSERT_EQ(auth.size(), 1u);
    const json frame = json::parse(auth[0].text);
    const std::string id = frame.at("id").get<std::string>();
    EXPECT_EQ(auth[0].text, R"({"data":{"platform":8,"token":")" + session->token() +
                  R"(","user_id":"u-10001"},"id":")" + id + R"(","op":"auth"})");
    const long long sent = std::stoll(id);
    EXPECT_GE(sent, before);
    EXPECT_LE(sent, after);
    EXPECT_EQ(push->connectionState(), WebsocketClient::Connected);
}

TEST_F(PushSocketTest, FrameTextIsBuiltFromTheSession)
{
    const std::string text = LogicWebSockModel::buildAuthMessage();
    const json frame = json::parse(text);
    EXPECT_EQ(frame.dump(), text);
    EXPECT_EQ(frame["op"], "auth");
    EXPECT_EQ(frame["data"]["token"], session->token());
    EXPECT_EQ(frame["data"]["platform"], 8);
    // Before the first fetch the user record is empty.
    EXPECT_EQ(frame["data"]["user_id"], "");
    EXPECT_EQ(StandIn::SocketHub::checkPushAuth(text), "user_id must be a non-empty string");
}

TEST_F(PushSocketTest, EncipheredPushesReachThePushService)
{
    connectChannel();
    auto got = watchReadMsgs();
    // The stand-in enciphers with the session's offset; the client deciphers.
    ASSERT_EQ(server.push("read_msgs", { { "no_read_num", 3 } }), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !got->empty(); }));
    EXPECT_EQ(*got, std::vector<int> { 3 });

    // A frame enciphered with another offset deciphers to garbage: logged
    // and dropped, and the next frame is read again.
    LogCapture log;
    ASSERT_EQ(server.pushText(RequestCipher::encodeWithOffset(R"({"data":{"no_read_num":5},"op":"read_msgs"})", kOffset + 1),
                              FrameCipher::Plain),
              1);
    ASSERT_EQ(server.push("read_msgs", { { "no_read_num", 6 } }), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return got->size() == 2; }));
    EXPECT_EQ(got->back(), 6);
    EXPECT_TRUE(log.contains("push data err")) << log.text();
}

struct GarbageCase {
    const char* name;
    std::string text;
    FrameCipher cipher;
    const char* logged;
};

TEST_F(PushSocketTest, GarbageFramesAreLoggedAndDropped)
{
    connectChannel();
    auto got = watchReadMsgs();
    const std::vector<GarbageCase> cases {
        { "enciphered, not JSON", "this is not json", FrameCipher::Auto, "push data err" },
        { "enciphered, no op", R"({"data":{"no_read_num":1}})", FrameCipher::Auto, "push data err" },
        { "enciphered, op a number", R"({"op":7,"data":{}})", FrameCipher::Auto, "push data err" },
        { "enciphered, wrong member type", R"({"op":"read_msgs","data":{"no_read_num":"x"}})", FrameCipher::Auto,
          "push data err" },
        { "not deciphered: not Base64", "%%% plain garbage %%%", FrameCipher::Plain, "[encrypt_decode]" },
        // Nesting that overflowed the stack when the frame's data was copied.
        { "enciphered, data nested 8,000 levels", R"({"op":"news","data":)" + NestedJson::objects(8000) + "}",
          FrameCipher::Auto, "nesting deeper than 128 levels" },
        { "enciphered, data nested one level too deep", R"({"op":"news","data":)" + NestedJson::objects(128) + "}",
          FrameCipher::Auto, "nesting deeper than 128 levels" },
        { "enciphered, count beyond a double", R"({"op":"read_msgs","data":{"no_read_num":1e400}})",
          FrameCipher::Auto, "number overflow" },
    };
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ASSERT_EQ(server.pushText(c.text, c.cipher), 1);
        // A good frame after it shows the garbage was handled and the channel is up.
        ++expected;
        ASSERT_EQ(server.push("read_msgs", { { "no_read_num", 100 + expected } }), 1);
        ASSERT_TRUE(TestEnv::waitFor([&] { return static_cast<int>(got->size()) == expected; }));
        EXPECT_EQ(got->back(), 100 + expected) << "the garbage frame emitted something";
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        // Frames reach the log only as an operation name and a length.
        EXPECT_FALSE(log.contains(c.text)) << log.text();
    }
    EXPECT_EQ(server.openSockets(SocketKind::Push), 1);
}

TEST_F(PushSocketTest, DebugUserFramesArePlain)
{
    const std::string token = session->token();
    server.setSessionDebug(token, true);
    json user = json::parse(R"({"debug":true,"nickname":"dev","phone":"13800000000","user_id":"u-dev",
                               "register_time":1704067200,"user_type":"normal","exclusive_customer_service":false})");
    server.reply("GET", kUserPath, StandIn::Reply::json(user));
    connectChannel();
    ASSERT_TRUE(session->userInfo().debug);
    EXPECT_TRUE(server.sockets().at(0).debug);
    auto got = watchReadMsgs();

    LogCapture log;
    // Plain both ways: a plain frame is read as it is...
    ASSERT_EQ(server.push("read_msgs", { { "no_read_num", 4 } }), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return got->size() == 1; }));
    EXPECT_EQ(got->back(), 4);
    // ...and an enciphered one is not deciphered, so it is garbage to the service.
    ASSERT_EQ(server.pushText(R"({"data":{"no_read_num":9},"op":"read_msgs"})", FrameCipher::Encipher), 1);
    ASSERT_EQ(server.push("read_msgs", { { "no_read_num", 5 } }), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return got->size() == 2; }));
    EXPECT_EQ(got->back(), 5);
    EXPECT_TRUE(log.contains("push data err")) << log.text();
}

struct DropCase {
    const char* name;
    bool abrupt;
};

TEST_F(PushSocketTest, StaysConnectedAcrossForcedDisconnections)
{
    connectChannel();
    auto got = watchReadMsgs();
    const std::vector<DropCase> cases { { "close frame", false }, { "connection cut", true } };
    size_t sockets = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(server.dropSockets(SocketKind::Push, {}, c.abrupt), 1);
        ++sockets;
        // Reconnects after the (shortened) interval and authenticates anew.
        ASSERT_TRUE(TestEnv::waitFor([&] {
            return server.sockets().size() == sockets && server.openSockets(SocketKind::Push) == 1;
        }));
        const auto records = server.sockets();
        EXPECT_TRUE(records.back().authenticated) << records.back().authFailure;
        EXPECT_EQ(records.back().token, session->token());
        ASSERT_EQ(server.push("read_msgs", { { "no_read_num", static_cast<int>(sockets) } }), 1);
        ASSERT_TRUE(TestEnv::waitFor([&] { return !got->empty() && got->back() == static_cast<int>(sockets); }));
    }
    // Each connection sent its own authentication frame, with a fresh id.
    const auto auth = authFrames();
    ASSERT_EQ(auth.size(), 3u);
    for (size_t i = 1; i < auth.size(); ++i)
        EXPECT_GE(std::stoll(json::parse(auth[i].text)["id"].get<std::string>()),
                  std::stoll(json::parse(auth[i - 1].text)["id"].get<std::string>()));
}

TEST_F(PushSocketTest, ReadsNotConnectedFromTheDisconnectionOn)
{
    connectChannel();
    ASSERT_EQ(push->connectionState(), WebsocketClient::Connected);
    // Long enough that the state is read while the reconnection is pending.
    push->setReconnectInterval(800);
    const std::vector<DropCase> cases { { "close frame", false }, { "connection cut", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ASSERT_EQ(server.dropSockets(SocketKind::Push, {}, c.abrupt), 1);
        ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("ws disconnected"); }));
        EXPECT_FALSE(log.contains("reconnecting")) << log.text();
        EXPECT_EQ(push->connectionState(), WebsocketClient::Connecting);
        ASSERT_TRUE(waitOpen());
        ASSERT_TRUE(TestEnv::waitFor([&] { return push->connectionState() == WebsocketClient::Connected; }));
    }
}

TEST_F(PushSocketTest, KeepsRetryingWithoutLimitWhileRefused)
{
    // More refusals than a counted client would try: the push channel keeps going.
    LogCapture log;
    server.refuseSockets(12);
    fetchUser();
    ASSERT_TRUE(waitOpen(1, 30000));
    EXPECT_GE(log.count("reconnecting"), 12u);
    EXPECT_EQ(log.count("reconnecting, left"), 0u);
    // Each failure is reported as client error 1000 with the socket's address.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kClientErrorsPath).empty(); }));
    const json report = server.requestsTo(kClientErrorsPath).front().json();
    EXPECT_EQ(report.value("code", 0), 1000) << report.dump();
    EXPECT_EQ(report.value("url", ""), server.pushUrl());
    EXPECT_TRUE(report.contains("ws_errorcode") && report["ws_errorcode"].is_number_integer()) << report.dump();
}

TEST_F(PushSocketTest, SignOutClosesTheChannelForGood)
{
    connectChannel();
    signOut();
    ASSERT_TRUE(waitOpen(0));
    EXPECT_EQ(push->connectionState(), WebsocketClient::Closed);
    settle(10 * kShortInterval);
    EXPECT_EQ(server.sockets().size(), 1u) << "reconnected after sign-out";
}

TEST_F(PushSocketTest, SignOutCancelsAPendingReconnection)
{
    connectChannel();
    // A long interval keeps the reconnection pending while the sign-out runs
    // (it asks the server, so it takes its time on a slow build).
    constexpr int kInterval = 3000;
    push->setReconnectInterval(kInterval);
    ASSERT_EQ(server.dropSockets(SocketKind::Push), 1);
    ASSERT_TRUE(waitOpen(0));
    // The reconnection is scheduled when the client sees the drop, after this.
    QElapsedTimer sinceDrop;
    sinceDrop.start();
    signOut();
    ASSERT_LT(sinceDrop.elapsed(), kInterval) << "the sign-out outlasted the interval: nothing was pending";
    settle(static_cast<int>(kInterval - sinceDrop.elapsed()) + 1000);
    EXPECT_EQ(server.sockets().size(), 1u) << "a pending reconnection ran after sign-out";
    EXPECT_EQ(push->connectionState(), WebsocketClient::Closed);
}

TEST_F(PushSocketTest, ALaterUserRecordReopensAClosedChannel)
{
    connectChannel();
    signOut();
    ASSERT_TRUE(waitOpen(0));
    signIn(kOffset);
    connectChannel();
    EXPECT_EQ(server.sockets().size(), 2u);
    EXPECT_TRUE(server.sockets().back().authenticated);
}

// ---- the websocket client on its own -------------------------------------------

class WebsocketClientTest : public PushSocketTest {
protected:
    void SetUp() override
    {
        PushSocketTest::SetUp();
        // The user record makes the push authentication valid (it needs the user id).
        fetchUser();
        ASSERT_TRUE(waitOpen());
        server.clearSocketFrames();
        client = std::make_unique<WebsocketClient>();
        client->setReconnectInterval(kShortInterval);
        client->setAuthMessageBuilder(&LogicWebSockModel::buildAuthMessage);
        connections.push_back(QObject::connect(client.get(), &WebsocketClient::sigRetryConnectFailed,
                                               [this] { ++retryFailed; }));
    }

    void TearDown() override
    {
        client.reset();
        PushSocketTest::TearDown();
    }

    // Sockets the stand-in accepted besides the model's push channel.
    size_t clientSockets() const { return server.sockets().size() - 1; }

    std::unique_ptr<WebsocketClient> client;
    int retryFailed = 0;
};

TEST_F(WebsocketClientTest, EmptyUrlChangesNothing)
{
    LogCapture log;
    client->connectTo("");
    EXPECT_TRUE(log.contains("url empty"));
    EXPECT_EQ(client->state(), WebsocketClient::Closed);
    EXPECT_EQ(client->url(), "");
}

TEST_F(WebsocketClientTest, ConnectWhileConnectedKeepsTheSocketAndItsUrl)
{
    client->connectTo(server.pushUrl());
    ASSERT_TRUE(waitOpen(2));
    client->connectTo(server.gatewayUrl("elsewhere"));
    settle(200);
    EXPECT_EQ(client->url(), server.pushUrl());
    EXPECT_EQ(clientSockets(), 1u);
}

TEST_F(WebsocketClientTest, FramesAreEncipheredExceptTheAuthenticationFrame)
{
    std::vector<std::string> received;
    connections.push_back(QObject::connect(client.get(), &WebsocketClient::sigWsReceived,
                                           [&](std::string m) { received.push_back(m); }));
    // The stand-in's listener sees frames after authentication, deciphered.
    std::mutex heardMutex;
    std::vector<std::string> heard;
    server.onSocketFrame([&](const StandIn::SocketFrame& f) {
        std::lock_guard<std::mutex> lock(heardMutex);
        heard.push_back(f.plain);
    });
    client->connectTo(server.pushUrl());
    ASSERT_TRUE(waitOpen(2));
    EXPECT_TRUE(client->cipherEnabled());
    client->send(R"({"op":"ping","data":{"n":1}})");
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.socketFrames(SocketKind::Push).size() == 2; }));
    const auto frames = server.socketFrames(SocketKind::Push);
    EXPECT_TRUE(frames[0].auth);
    EXPECT_EQ(frames[0].text.rfind(R"({"data":)", 0), 0u) << "the authentication frame is plain";
    EXPECT_NE(frames[1].text, frames[1].plain);
    EXPECT_EQ(frames[1].text, RequestCipher::encodeWithOffset(frames[1].plain, kOffset));
    EXPECT_EQ(frames[1].plain, R"({"op":"ping","data":{"n":1}})");
    // The stand-in keeps a frame before it tells its listener.
    EXPECT_TRUE(TestEnv::waitFor([&] {
        std::lock_guard<std::mutex> lock(heardMutex);
        return !heard.empty();
    }));
    {
        std::lock_guard<std::mutex> lock(heardMutex);
        EXPECT_EQ(heard, std::vector<std::string>{frames[1].plain});
    }
    server.onSocketFrame({});

    // Both push sockets get the frame; this client deciphers its copy.
    ASSERT_EQ(server.pushText("hello, client"), 2);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !received.empty(); }));
    EXPECT_EQ(received.front(), "hello, client");
}

TEST_F(WebsocketClientTest, SendOnAClosedClientSendsNothing)
{
    client->send("dropped before any connection");
    client->connectTo(server.pushUrl());
    ASSERT_TRUE(waitOpen(2));
    client->closeConnection();
    ASSERT_TRUE(waitOpen(1));
    client->send("dropped after closing");
    settle(200);
    const auto frames = server.socketFrames(SocketKind::Push);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].auth);
    EXPECT_EQ(clientSockets(), 1u) << "closing was followed by a reconnection";
}

TEST_F(WebsocketClientTest, CountedModeMakesTenAttemptsThenGivesUp)
{
    LogCapture log;
    server.refuseSockets(100);
    client->connectTo(server.pushUrl());
    ASSERT_TRUE(TestEnv::waitFor([&] { return retryFailed > 0; }, 30000));
    settle(5 * kShortInterval);
    // Eleven failed openings: the first and ten reconnections.
    EXPECT_EQ(log.count("ws open"), 11u);
    EXPECT_EQ(log.count("reconnecting, left"), 10u);
    EXPECT_EQ(retryFailed, 1);
    EXPECT_EQ(client->state(), WebsocketClient::Closed);
    EXPECT_EQ(clientSockets(), 0u);
    server.refuseSockets(0);
}

TEST_F(WebsocketClientTest, EverySocketErrorIsReported)
{
    LogCapture log;
    server.refuseSockets(100);
    client->connectTo(server.pushUrl());
    ASSERT_TRUE(TestEnv::waitFor([&] { return retryFailed > 0; }, 30000));
    // Eleven attempts, the first and ten reconnections, each with at least
    // one socket error; every error the socket signals is reported.
    auto reports = [&] { return server.requestsTo(kClientErrorsPath); };
    const size_t errors = log.count("ws error=");
    EXPECT_GE(errors, 11u);
    ASSERT_TRUE(TestEnv::waitFor([&] { return reports().size() >= errors; }));
    settle(300);
    EXPECT_EQ(reports().size(), errors);
    for (const auto& r : reports()) {
        const json report = r.json();
        EXPECT_EQ(report.value("code", 0), 1000) << report.dump();
        EXPECT_EQ(report.value("url", ""), server.pushUrl());
    }
    server.refuseSockets(0);
}

TEST_F(WebsocketClientTest, ASuccessfulReconnectionDoesNotRestoreTheBudget)
{
    LogCapture log;
    // The first opening and two reconnections fail, the third succeeds: three
    // attempts of ten are used.
    server.refuseSockets(3);
    client->connectTo(server.pushUrl());
    ASSERT_TRUE(waitOpen(2, 30000));
    EXPECT_EQ(client->retriesLeft(), 7);
    EXPECT_EQ(log.count("reconnecting, left"), 3u);

    log.clear();
    server.refuseSockets(100);
    ASSERT_EQ(server.dropSockets(SocketKind::Push, {}, true), 2);
    ASSERT_TRUE(TestEnv::waitFor([&] { return retryFailed > 0; }, 30000));
    EXPECT_EQ(log.count("reconnecting, left"), 7u);
    EXPECT_EQ(retryFailed, 1);
    server.refuseSockets(0);
}

TEST_F(WebsocketClientTest, ClosingAgainStartsAFreshBudget)
{
    server.refuseSockets(2);
    client->connectTo(server.pushUrl());
    ASSERT_TRUE(waitOpen(2, 30000));
    EXPECT_EQ(client->retriesLeft(), 8);
    client->closeConnection();
    ASSERT_TRUE(waitOpen(1));
    client->connectTo(server.pushUrl());
    ASSERT_TRUE(waitOpen(2));
    EXPECT_EQ(client->retriesLeft(), WebsocketClient::kRetryBudget);
}

TEST_F(WebsocketClientTest, AnUntrustedServerIsRefused)
{
    // A server whose CA nobody trusts: the handshake fails, is logged, and the
    // client does not send its authentication frame anywhere.
    const auto other = StandIn::Certificates::make((TestEnv::root() + "/ws-other-ca").toStdString());
    ASSERT_FALSE(other.caCert.empty());
    StandIn::OperatorStandIn::Options o;
    o.certificates = &other;
    StandIn::OperatorStandIn stranger(o);
    ASSERT_TRUE(stranger.start());
    LogCapture log;
    client->connectTo(stranger.pushUrl());
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("ws ssl error, cnt="); }));
    settle(200);
    EXPECT_TRUE(stranger.sockets().empty());
    client->closeConnection();
    stranger.stop();
}

}
