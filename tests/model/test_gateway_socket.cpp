// The device gateway sockets against the local operator stand-in, over
// verified TLS: the authentication frame, the gateway's frames turned into
// signals tagged with the device id, enciphered and debug-user frames,
// malformed frames, reconnection with a shortened interval and the counted
// attempts, and closing.
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "GatewayWebSockModel.h"
#include "LogCapture.h"
#include "NestedJson.h"
#include "RequestCipher.h"
#include "SocketHub.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "TlsTrust.h"
#include "UserSessionModel.h"
#include "WebsocketClient.h"

using nlohmann::json;
using StandIn::FrameCipher;
using StandIn::SocketKind;

namespace {

// The path the debug-user test answers with a user record that carries "debug": true.
const char* const kUserPath = "/api/v2/users/@me";
// Reconnect interval in milliseconds set for every test, so ten failed attempts end well inside
// the 30-second wait of the lost-device test; TearDown puts the default back.
constexpr int kShortInterval = 30;

// Lets the event loop run for ms milliseconds: the predicate never holds, so waitFor returns only
// at its timeout, and anything queued meanwhile, such as a reconnect or a late signal, gets its
// chance to happen.
void settle(int ms)
{
    TestEnv::waitFor([] { return false; }, ms);
}

// What the gateway model emitted, in order, as one line per signal.
struct Emitted {
    // Signal lines in arrival order; deliver slices this vector from a saved size to keep only
    // what one frame produced.
    std::vector<std::string> lines;
    // Kept so the destructor can break every connection; each lambda writes into lines, so a
    // signal after destruction would reach a freed vector.
    std::vector<QMetaObject::Connection> connections;

    // Connects each of the seven signals to a lambda that formats it as one line: the kind, then
    // the device id, then the arguments, with ints through std::to_string. Called once, from
    // SetUp.
    void watch(GatewayWebSockModel* m)
    {
        // add captures only this; every lambda holds its own copy of add, so all of them append to
        // the same lines vector.
        auto add = [this](std::string line) { lines.push_back(std::move(line)); };
        connections = {
            QObject::connect(m, &GatewayWebSockModel::sigGatewayRetryConnectFailed,
                             [add](std::string id) { add("lost " + id); }),
            QObject::connect(m, &GatewayWebSockModel::sigRecvRtcOffer,
                             [add](std::string id, std::string offer) { add("offer " + id + " " + offer); }),
            QObject::connect(m, &GatewayWebSockModel::sigRecvInput,
                             [add](std::string id, std::string cmd) { add("input " + id + " " + cmd); }),
            QObject::connect(m, &GatewayWebSockModel::sigRecvClose,
                             [add](std::string id, int code, std::string reason) {
                                 // The reason is bracketed so an empty one still shows: a close
                                 // frame without data becomes "close D 0 []".
                                 add("close " + id + " " + std::to_string(code) + " [" + reason + "]");
                             }),
            QObject::connect(m, &GatewayWebSockModel::sigRecvInfo,
                             [add](std::string id, std::string info) { add("info " + id + " " + info); }),
            QObject::connect(m, &GatewayWebSockModel::sigRecvError,
                             [add](std::string id, int code, std::string msg, std::string extra) {
                                 // The extra text (the error's params) is bracketed the same way;
                                 // an error without params reads "error D 8 gone []".
                                 add("error " + id + " " + std::to_string(code) + " " + msg + " [" + extra + "]");
                             }),
            QObject::connect(m, &GatewayWebSockModel::sigRecvGroupControlList,
                             [add](std::string id, std::vector<std::string> alive) {
                                 // Joins the alive ids with commas and no leading comma:
                                 // ["d-1","d-2"] gives "d-1,d-2", and an empty list leaves nothing
                                 // after the id.
                                 std::string joined;
                                 for (const auto& a : alive)
                                     joined += (joined.empty() ? "" : ",") + a;
                                 add("group " + id + " " + joined);
                             }),
        };
    }
    // As a fixture member this runs after TearDown; disconnecting first means no queued signal
    // reaches the vectors being destroyed.
    ~Emitted()
    {
        for (auto& c : connections)
            QObject::disconnect(c);
    }
};

struct FrameCase {
    const char* name;
    std::string text;
    // Each line must hold " D", since runFrameCases replaces its first occurrence with a space and
    // the device id.
    std::vector<std::string> emitted; // with "D" for the device id
    // When null, no particular line is required, but the frame text must still stay out of the
    // log.
    const char* logged = nullptr;     // an error line expected, when set
};

class GatewaySocketTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        ASSERT_TRUE(Platform::TlsTrust::applyToQt());
        session = getModel<UserSessionModel>();
        gateway = getModel<GatewayWebSockModel>();
        ASSERT_TRUE(session && gateway);
        gateway->setReconnectInterval(kShortInterval);
        emitted.watch(gateway.get());
    }

    void TearDown() override
    {
        for (const std::string& id : used)
            gateway->closeConnection(id);
        gateway->setReconnectInterval(WebsocketClient::kDefaultReconnectIntervalMs);
        server.refuseSockets(0);
        // Only the debug-user test sets signedOutAtEnd; its session is ended here and the logout
        // signal is awaited for up to 15 s before the base teardown.
        if (signedOutAtEnd && session->isLoggedIn()) {
            bool out = false;
            auto c = QObject::connect(session.get(), &UserSessionModel::sigUserDidLogout, [&] { out = true; });
            session->logout();
            EXPECT_TRUE(TestEnv::waitFor([&] { return out; }, 15000));
            QObject::disconnect(c);
        }
        StandInFixture::TearDown();
    }

    // What the cloud-phone window asks for.
    GatewayConnectParams windowParams(const std::string& deviceId) const
    {
        // These values are what AuthenticatesWithTheWindowsFrame finds in the auth frame:
        // remote_idx -1, the ticket "tk-" plus the id, and fps 30 sent as the text "30".
        GatewayConnectParams p;
        p.user_id = "u-10001";
        p.token = session->token();
        p.game_code = AppEnvironment::instance()->productCode();
        p.url = server.gatewayUrl("cn-east");
        p.device_id = deviceId;
        p.sync_devices = { "d-2", "d-3" };
        p.w = 1280;
        p.h = 720;
        p.quality = "hd";
        p.fps = 30;
        p.remote_idx = -1;
        p.ticket = "tk-" + deviceId;
        p.platform = AppEnvironment::instance()->platformId();
        return p;
    }

    // The id is recorded first so TearDown closes it even if an assertion below fails; ASSERT_*
    // here returns only from this helper, and the test goes on with the failure reported.
    void connect(const std::string& deviceId)
    {
        used.push_back(deviceId);
        ASSERT_TRUE(gateway->connectToServer(deviceId, windowParams(deviceId)));
        // Exactly one open gateway socket for this device means the model connected once, without
        // a second attempt racing it.
        ASSERT_TRUE(TestEnv::waitFor([&] { return server.openSockets(SocketKind::Gateway, deviceId) == 1; }))
            << "the gateway socket of " << deviceId << " did not open";
    }

    // Sends a frame, then a marker; once the marker's signal is there the
    // frame has been handled. Returns what the frame alone emitted.
    std::vector<std::string> deliver(const std::string& deviceId, const std::string& text,
                                     FrameCipher cipher = FrameCipher::Auto)
    {
        // The size before sending marks where this frame's lines begin; ++markers gives each
        // marker a text never used before in the test.
        const size_t before = emitted.lines.size();
        const std::string marker = "marker-" + std::to_string(++markers);
        // Each send must reach exactly one socket, the device's own.
        EXPECT_EQ(server.sendGatewayText(deviceId, text, cipher), 1);
        // Frames on one socket arrive in order, so the marker's input signal comes after anything
        // the first frame emitted.
        EXPECT_EQ(server.sendGateway(deviceId, "input", { { "cmd", marker } }), 1);
        const std::string expected = "input " + deviceId + " " + marker;
        // The wait ends only when the last line is this marker; an earlier marker cannot match
        // because each has a new number.
        EXPECT_TRUE(TestEnv::waitFor([&] {
            return emitted.lines.size() > before && emitted.lines.back() == expected;
        })) << "no marker";
        std::vector<std::string> out(emitted.lines.begin() + static_cast<long>(before), emitted.lines.end());
        // out is empty only when nothing arrived, as after a timeout; otherwise its last line is
        // the marker, which is dropped.
        if (!out.empty())
            out.pop_back();
        return out;
    }

    // Delivers each frame on the device's socket and compares what it emitted
    // ("D" in an expected line stands for the device id) and logged; the
    // socket stays open throughout.
    void runFrameCases(const std::string& deviceId, const std::vector<FrameCase>& cases)
    {
        // Each case gets its own LogCapture, so a line logged by one case cannot satisfy the next.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            LogCapture log;
            std::vector<std::string> expected;
            for (std::string line : c.emitted)
                expected.push_back(line.replace(line.find(" D"), 2, " " + deviceId));
            EXPECT_EQ(deliver(deviceId, c.text), expected);
            if (c.logged) {
                EXPECT_TRUE(log.contains(c.logged)) << log.text();
            }
            // Frames reach the log only as an operation name and a length.
            EXPECT_FALSE(log.contains(c.text)) << log.text();
        }
        // After every case, malformed ones included, the same socket is still the device's only
        // open one: no frame closed or replaced it.
        EXPECT_EQ(server.openSockets(SocketKind::Gateway, deviceId), 1);
    }

    std::vector<StandIn::SocketFrame> gatewayFrames(const std::string& deviceId, bool auth) const
    {
        std::vector<StandIn::SocketFrame> out;
        for (const auto& f : server.socketFrames(SocketKind::Gateway)) {
            if (f.deviceId == deviceId && f.auth == auth)
                out.push_back(f);
        }
        return out;
    }

    std::shared_ptr<UserSessionModel> session;
    std::shared_ptr<GatewayWebSockModel> gateway;
    // Declared after gateway, so it is destroyed first and disconnects while the model still
    // exists.
    Emitted emitted;
    // Ids TearDown closes; tests that close a device themselves clear it.
    std::vector<std::string> used;
    // Counter behind the marker names; it only grows within a test.
    int markers = 0;
    // Set by a test that re-signs the session and needs it logged out at teardown.
    bool signedOutAtEnd = false;
};

// ---- authentication ---------------------------------------------------------------

struct AuthCase {
    const char* name;
    std::function<void(GatewayConnectParams&)> change;
    // Compact text with keys in alphabetical order, as every expected string writes them.
    std::string data; // the expected "data" member, compact
};

TEST(GatewayAuthFrame, MembersAsTheWindowAsksForThem)
{
    // The members every case sets; remote_idx, ticket, sync_devices, live_ticket and only_gamepad
    // stay unset, so the first case shows them absent.
    auto base = [] {
        GatewayConnectParams p;
        p.user_id = "u-1";
        p.token = "tok";
        p.game_code = "gc";
        p.url = "wss://gw.example/ws";
        p.device_id = "d-1";
        p.w = 1280;
        p.h = 720;
        p.quality = "hd";
        p.fps = 30;
        p.platform = 8;
        return p;
    };
    // Keys that sort before the optional members; "codecs":["h264"] appears although no case sets
    // it, and fps is text while w and h stay numbers.
    const std::string always =
        R"("codecs":["h264"],"device_id":"d-1","fps":"30",)"
        R"("game_code":"gc","h":720)";
    const std::vector<AuthCase> cases {
        { "only what is always there", [](GatewayConnectParams&) {},
          "{" + always + R"(,"platform":8,"quality":"hd","token":"tok","user_id":"u-1","w":1280})" },
        { "the window's frame: remote_idx -1, a ticket, mirrored devices",
          [](GatewayConnectParams& p) {
              p.remote_idx = -1;
              p.ticket = "tk";
              p.sync_devices = { "d-2", "d-3" };
          },
          "{" + always +
              R"(,"platform":8,"quality":"hd","remote_idx":-1,"sync_devices":["d-2","d-3"],"ticket":"tk","token":"tok","user_id":"u-1","w":1280})" },
        { "every optional member",
          [](GatewayConnectParams& p) {
              p.live_ticket = "lt";
              p.only_gamepad = true;
              p.remote_idx = 2;
              p.sync_devices = { "d-9" };
              p.ticket = "tk";
          },
          "{" + always +
              R"(,"live_ticket":"lt","only_gamepad":true,"platform":8,"quality":"hd","remote_idx":2,"sync_devices":["d-9"],"ticket":"tk","token":"tok","user_id":"u-1","w":1280})" },
        { "fps is text whatever its value", [](GatewayConnectParams& p) { p.fps = 60; },
          R"({"codecs":["h264"],"device_id":"d-1","fps":"60","game_code":"gc","h":720,"platform":8,"quality":"hd","token":"tok","user_id":"u-1","w":1280})" },
    };
    // The frame id must be 32 lowercase hexadecimal characters.
    const std::regex uuid("[0-9a-f]{32}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GatewayConnectParams p = base();
        c.change(p);
        const std::string text = GatewayWebSockModel::buildAuthMessage(p);
        const json frame = json::parse(text);
        const std::string id = frame.at("id").get<std::string>();
        EXPECT_TRUE(std::regex_match(id, uuid)) << id;
        // Comparing whole text also fixes the member order data, id, op and the compact form, not
        // only the values.
        EXPECT_EQ(text, R"({"data":)" + c.data + R"(,"id":")" + id + R"(","op":"auth"})");
        EXPECT_EQ(StandIn::SocketHub::checkGatewayAuth(text), "");
        // A new id on every frame.
        EXPECT_NE(json::parse(GatewayWebSockModel::buildAuthMessage(p))["id"], id);
    }
}

// A token that is not valid UTF-8 yields an empty frame and an error line, and the raw bytes never
// reach the log.
TEST(GatewayAuthFrame, TextThatIsNotUtf8YieldsAnEmptyFrame)
{
    GatewayConnectParams p;
    p.token = std::string("\xff\xfe", 2);
    LogCapture log;
    EXPECT_EQ(GatewayWebSockModel::buildAuthMessage(p), "");
    EXPECT_TRUE(log.contains("error|")) << log.text();
    EXPECT_FALSE(log.contains("\xff\xfe"));
}

TEST_F(GatewaySocketTest, AuthenticatesWithTheWindowsFrame)
{
    LogCapture log;
    connect("d-1");
    // The log shows only the operation and a length; neither the token nor the ticket appear.
    EXPECT_TRUE(log.contains("op=auth length=")) << log.text();
    EXPECT_FALSE(log.contains(session->token()));
    EXPECT_FALSE(log.contains("tk-d-1"));
    const auto records = server.sockets();
    // A single socket record: the first attempt succeeded and no retry followed.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, "/gateway/cn-east");
    EXPECT_TRUE(records[0].authenticated) << records[0].authFailure;
    EXPECT_EQ(records[0].deviceId, "d-1");
    EXPECT_EQ(records[0].token, session->token());
    const auto auth = gatewayFrames("d-1", true);
    ASSERT_EQ(auth.size(), 1u);
    const json frame = json::parse(auth[0].text);
    // remote_idx -1 is sent as a number, fps as text, and the two unset flags are left out.
    EXPECT_EQ(frame["data"]["remote_idx"], -1);
    EXPECT_EQ(frame["data"]["fps"], "30");
    EXPECT_EQ(frame["data"]["ticket"], "tk-d-1");
    EXPECT_FALSE(frame["data"].contains("only_gamepad"));
    EXPECT_FALSE(frame["data"].contains("live_ticket"));
}

// ---- frames from the gateway ------------------------------------------------------------

TEST_F(GatewaySocketTest, GatewayFramesBecomeSignalsTaggedWithTheDevice)
{
    connect("d-7");
    // An offer signal carries the whole frame text unchanged, not only its data.
    const std::string offer = R"({"data":{"sdp":"v=0"},"op":"offer"})";
    // A wrong-typed close code gives code 0 and an empty reason; an event other than
    // UPDATE_GROUP_CONTROL_LIST, a result and an unknown operation emit nothing and log nothing
    // expected.
    const std::vector<FrameCase> cases {
        { "offer: the whole frame", offer, { "offer D " + offer } },
        { "input", R"({"data":{"cmd":"tap 1 2"},"op":"input"})", { "input D tap 1 2" } },
        { "info: game_info compact", R"({"data":{"game_info": {"a" : [1, 2]}},"op":"info"})",
          { R"(info D {"a":[1,2]})" } },
        { "error with params", R"({"data":{"errcode":7,"errmsg":"busy","params":{"x":1}},"op":"error"})",
          { R"(error D 7 busy [{"x":1}])" } },
        { "error without params", R"({"data":{"errcode":8,"errmsg":"gone"},"op":"error"})", { "error D 8 gone []" } },
        { "error without errcode", R"({"data":{"errmsg":"gone"},"op":"error"})", {}, "error|" },
        { "close with code and reason", R"({"data":{"code":4003,"reason":"kicked"},"op":"close"})",
          { "close D 4003 [kicked]" } },
        { "close without data", R"({"op":"close"})", { "close D 0 []" } },
        { "close with a code of the wrong type", R"({"data":{"code":"x","reason":"r"},"op":"close"})",
          { "close D 0 []" } },
        { "group control list", R"({"data":{"alive":["d-1","d-2"],"event":"UPDATE_GROUP_CONTROL_LIST"},"op":"event"})",
          { "group D d-1,d-2" } },
        { "another event", R"({"data":{"alive":["d-1"],"event":"OTHER"},"op":"event"})", {} },
        { "event that is not a string", R"({"data":{"alive":["d-1"],"event":5},"op":"event"})", {} },
        { "alive not an array of strings", R"({"data":{"alive":[1],"event":"UPDATE_GROUP_CONTROL_LIST"},"op":"event"})",
          {}, "error|" },
        { "result", R"({"data":{},"op":"result"})", {} },
        { "unknown operation", R"({"data":{},"op":"whatever"})", {} },
        { "input without data", R"({"op":"input"})", {}, "error|" },
        { "no op", R"({"data":{}})", {}, "error|" },
        { "op not a string", R"({"op":3,"data":{}})", {}, "error|" },
        { "not JSON", "garbage {", {}, "error|" },
        { "not an object", "[1,2]", {}, "error|" },
    };
    runFrameCases("d-7", cases);
}

// Hostile frames: nesting just over and far over the parse's bound, codes
// beyond every range, wrong types. Each is dropped with the usual error line
// or read by the records' rules to a defined value, and the socket stays
// open (the sanitizer build runs this too).
TEST_F(GatewaySocketTest, HostileFramesAreDroppedOrReadToDefinedValues)
{
    connect("d-h");
    using NestedJson::arrays;
    using NestedJson::objects;
    // These helpers put raw JSON text where game_info, code or errcode goes, so values like NaN or
    // 1e400 reach the parser exactly as written.
    auto info = [](const std::string& gameInfo) { return R"({"data":{"game_info":)" + gameInfo + R"(},"op":"info"})"; };
    auto close = [](const std::string& code) {
        return R"({"data":{"code":)" + code + R"(,"reason":"r"},"op":"close"})";
    };
    auto error = [](const std::string& errcode) {
        return R"({"data":{"errcode":)" + errcode + R"(,"errmsg":"m"},"op":"error"})";
    };
    // The error text expected for every frame nested past the bound, whether complete or cut off.
    const char* const tooDeep = "nesting deeper than 128 levels";
    // For 1e10: 10,000,000,000 minus 2 × 4,294,967,296 is 1,410,065,408, the value expected for
    // both close and error codes. A string or null errcode drops the frame, while a close code of
    // the wrong type reads as 0.
    const std::vector<FrameCase> cases {
        // The frame and its data are two levels: game_info may hold 126 more.
        { "info at the bound", info(arrays(126)), { "info D " + arrays(126) } },
        { "info one over the bound", info(arrays(127)), {}, tooDeep },
        { "info nested 12,500 levels (30 KB)", info(objects(12500)), {}, tooDeep },
        { "error params nested 8,000 levels",
          R"({"data":{"errcode":1,"errmsg":"m","params":)" + arrays(8000) + R"(},"op":"error"})", {}, tooDeep },
        { "unterminated deep nesting", R"({"data":)" + std::string(40000, '['), {}, tooDeep },
        // Codes are ints: a huge number keeps the low 32 bits of its 64-bit
        // reading, as in every record.
        { "close code 1e10", close("1e10"), { "close D 1410065408 [r]" } },
        { "close code 1e30", close("1e30"), { "close D -1 [r]" } },
        { "close code -1e300", close("-1e300"), { "close D 0 [r]" } },
        { "close code beyond 64 bits", close("18446744073709551616"), { "close D -1 [r]" } },
        { "close code an object", close(R"({"a":1})"), { "close D 0 []" } },
        { "error code 1e10", error("1e10"), { "error D 1410065408 m []" } },
        { "error code 1e30", error("1e30"), { "error D -1 m []" } },
        { "error code a string", error(R"("7")"), {}, "type must be number, but is string" },
        { "error code null", error("null"), {}, "type must be number, but is null" },
        // Beyond a double, or not a number at all: the frame is unreadable.
        { "close code 1e400", close("1e400"), {}, "number overflow" },
        { "error code -1e400", error("-1e400"), {}, "number overflow" },
        { "close code NaN", close("NaN"), {}, "parse error" },
        { "error code Infinity", error("Infinity"), {}, "parse error" },
    };
    runFrameCases("d-h", cases);
}

// Two devices open at once; sending to d-b first and then d-a shows each frame is tagged with its
// own socket's device, not the latest one.
TEST_F(GatewaySocketTest, FramesAreRoutedToTheirDevice)
{
    connect("d-a");
    connect("d-b");
    EXPECT_EQ(deliver("d-b", R"({"data":{"cmd":"for b"},"op":"input"})"),
              std::vector<std::string> { "input d-b for b" });
    EXPECT_EQ(deliver("d-a", R"({"data":{"cmd":"for a"},"op":"input"})"),
              std::vector<std::string> { "input d-a for a" });
}

// ---- frames to the gateway ----------------------------------------------------------------

TEST_F(GatewaySocketTest, FramesToTheGatewayAreEnciphered)
{
    connect("d-1");
    // The model takes the plain frame text; enciphering happens on the way out.
    gateway->sendMessageToServer("d-1", R"({"data":{"cmd":"x"},"op":"input"})");
    ASSERT_TRUE(TestEnv::waitFor([&] { return gatewayFrames("d-1", false).size() == 1; }));
    const auto f = gatewayFrames("d-1", false).front();
    EXPECT_EQ(f.plain, R"({"data":{"cmd":"x"},"op":"input"})");
    EXPECT_EQ(f.text, RequestCipher::encodeWithOffset(f.plain, kOffset));
}

TEST_F(GatewaySocketTest, DebugUserFramesArePlainBothWays)
{
    // This test may log out and sign in again, so the session is logged out at teardown.
    signedOutAtEnd = true;
    server.setSessionDebug(session->token(), true);
    server.reply("GET", kUserPath,
                 StandIn::Reply::json({ { "debug", true }, { "user_id", "u-10001" }, { "nickname", "dev" } }));
    // A session that already fetched its user record is logged out and signed in again; the new
    // token must be marked as debug once more.
    if (!session->userInfo().user_id.empty()) {
        bool out = false;
        auto c = QObject::connect(session.get(), &UserSessionModel::sigUserDidLogout, [&] { out = true; });
        session->logout();
        ASSERT_TRUE(TestEnv::waitFor([&] { return out; }, 15000));
        QObject::disconnect(c);
        signIn(kOffset);
        server.setSessionDebug(session->token(), true);
    }
    // The record is fetched anew so the session learns debug is true, and that is asserted before
    // the socket opens.
    bool fetched = false;
    session->getUserInfo([&](ModelResult, UserSession::GetUserInfo::Res) { fetched = true; });
    ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, 15000));
    ASSERT_TRUE(session->userInfo().debug);

    connect("d-1");
    gateway->sendMessageToServer("d-1", R"({"data":{"cmd":"plain"},"op":"input"})");
    ASSERT_TRUE(TestEnv::waitFor([&] { return gatewayFrames("d-1", false).size() == 1; }));
    // In debug mode the wire text is the plain frame itself.
    EXPECT_EQ(gatewayFrames("d-1", false).front().text, R"({"data":{"cmd":"plain"},"op":"input"})");

    // Plain frames are read as they are; enciphered ones are not deciphered.
    EXPECT_EQ(deliver("d-1", R"({"data":{"cmd":"in"},"op":"input"})"), std::vector<std::string> { "input d-1 in" });
    LogCapture log;
    EXPECT_TRUE(deliver("d-1", R"({"data":{"cmd":"hidden"},"op":"input"})", FrameCipher::Encipher).empty());
    EXPECT_TRUE(log.contains("error|")) << log.text();
}

TEST_F(GatewaySocketTest, FramesForADeviceWithoutASocketAreDropped)
{
    LogCapture log;
    // With no socket for the id, the frame is dropped with two log lines and no client is made for
    // it.
    gateway->sendMessageToServer("d-none", "{}");
    EXPECT_EQ(log.count("d-none ws don't exist"), 1u);
    EXPECT_EQ(log.count("non-exist ws for id=d-none"), 1u);
    EXPECT_EQ(gateway->wsClient("d-none", true), nullptr);
}

// ---- closing and reconnection ----------------------------------------------------------

TEST_F(GatewaySocketTest, CloseForAnUnknownDeviceOnlyWarns)
{
    // Closing an unknown id logs one warning and nothing else, not even the close line a known
    // device gets.
    LogCapture log;
    gateway->closeConnection("d-none");
    EXPECT_EQ(log.count("warning|"), 1u) << log.text();
    EXPECT_EQ(log.count("d-none ws don't exist"), 1u);
    EXPECT_FALSE(log.contains("closeConnection d-none"));
}

TEST_F(GatewaySocketTest, ClosingForgetsTheDeviceAndNeverReconnects)
{
    connect("d-1");
    gateway->closeConnection("d-1");
    // The device is closed here, so TearDown must not close it again.
    used.clear();
    EXPECT_EQ(gateway->wsClient("d-1", true), nullptr);
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.openSockets(SocketKind::Gateway) == 0; }));
    settle(10 * kShortInterval);
    EXPECT_EQ(server.sockets().size(), 1u);
}

TEST_F(GatewaySocketTest, ReconnectsAfterADropWithAFreshAuthentication)
{
    connect("d-1");
    ASSERT_EQ(server.dropSockets(SocketKind::Gateway, "d-1", true), 1);
    // A second record with one open socket means the model reconnected by itself after the drop.
    ASSERT_TRUE(TestEnv::waitFor([&] {
        return server.sockets().size() == 2 && server.openSockets(SocketKind::Gateway, "d-1") == 1;
    }));
    const auto auth = gatewayFrames("d-1", true);
    ASSERT_EQ(auth.size(), 2u);
    // Each authentication gets a new id but the same data as the first.
    EXPECT_NE(json::parse(auth[0].text)["id"], json::parse(auth[1].text)["id"]);
    EXPECT_EQ(json::parse(auth[0].text)["data"], json::parse(auth[1].text)["data"]);
    EXPECT_EQ(deliver("d-1", R"({"data":{"cmd":"again"},"op":"input"})"),
              std::vector<std::string> { "input d-1 again" });
}

TEST_F(GatewaySocketTest, ConnectingAConnectedDeviceAgainStartsOver)
{
    connect("d-1");
    // A second connect with another ticket closes the first socket, authenticates a new one with
    // "tk-second" and restores the full retry budget.
    GatewayConnectParams p = windowParams("d-1");
    p.ticket = "tk-second";
    ASSERT_TRUE(gateway->connectToServer("d-1", p));
    ASSERT_TRUE(TestEnv::waitFor([&] {
        return server.sockets().size() == 2 && server.openSockets(SocketKind::Gateway, "d-1") == 1;
    }));
    EXPECT_FALSE(server.sockets().front().open);
    const auto auth = gatewayFrames("d-1", true);
    ASSERT_EQ(auth.size(), 2u);
    EXPECT_EQ(json::parse(auth[1].text)["data"]["ticket"], "tk-second");
    EXPECT_EQ(gateway->wsClient("d-1")->retriesLeft(), WebsocketClient::kRetryBudget);
}

TEST_F(GatewaySocketTest, TenFailedAttemptsReportTheDeviceAsLost)
{
    LogCapture log;
    server.refuseSockets(1000);
    // Recorded by hand so TearDown closes the device; connect() would wait for a socket that never
    // opens.
    used.push_back("d-lost");
    ASSERT_TRUE(gateway->connectToServer("d-lost", windowParams("d-lost")));
    ASSERT_TRUE(TestEnv::waitFor([&] {
        return !emitted.lines.empty() && emitted.lines.back() == "lost d-lost";
    }, 30000));
    // Five more intervals pass to show no further attempt and no second lost signal follow.
    settle(5 * kShortInterval);
    EXPECT_EQ(emitted.lines, std::vector<std::string> { "lost d-lost" });
    // Exactly ten reconnect attempts were logged before the device was reported lost.
    EXPECT_EQ(log.count("reconnecting, left"), 10u);
    EXPECT_TRUE(log.contains("onWsDisconnected id=d-lost"));
    // The closed client stays until the window closes or reconnects it.
    WebsocketClient* client = gateway->wsClient("d-lost", true);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->state(), WebsocketClient::Closed);

    // Connecting again starts a fresh series that can succeed.
    server.refuseSockets(0);
    ASSERT_TRUE(gateway->connectToServer("d-lost", windowParams("d-lost")));
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.openSockets(SocketKind::Gateway, "d-lost") == 1; }));
}

}
