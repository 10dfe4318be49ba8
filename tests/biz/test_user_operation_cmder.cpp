// The input command builder against the stand-in's gateway sockets, over
// verified TLS: what the gateway receives for mouse, wheel, key and text
// events, the wire form of both frames, group-control fan-out to every target
// device, and a frame that cannot be serialised.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "GatewayWebSockModel.h"
#include "LogCapture.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "TlsTrust.h"
#include "UserOperationCmder.h"
#include "WebsocketClient.h"

using nlohmann::json;
using StandIn::SocketKind;

namespace {

// One table row: a name for the trace, the calls made on a fresh builder, and the command strings
// the gateway should receive from them.
struct EventCase {
    const char* name;
    std::function<void(UserOperationCmder&)> act;
    std::vector<std::string> commands; // as the gateway receives them, in order
};

class UserOperationCmderTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        // Qt must trust the test server's certificate before any gateway socket opens, because the
        // sockets verify TLS.
        ASSERT_TRUE(Platform::TlsTrust::applyToQt());
        gateway = getModel<GatewayWebSockModel>();
        ASSERT_TRUE(gateway);
    }

    void TearDown() override
    {
        // Every socket opened in the test is closed before the fixture shuts the server down.
        for (const std::string& id : opened)
            gateway->closeConnection(id);
        StandInFixture::TearDown();
    }

    // Opens the device's gateway socket on the gateway of its region.
    void open(const std::string& deviceId, const std::string& region)
    {
        GatewayConnectParams p;
        p.user_id = "u-10001";
        p.token = getModel<UserSessionModel>()->token();
        p.game_code = AppEnvironment::instance()->productCode();
        p.url = server.gatewayUrl(region);
        p.device_id = deviceId;
        p.w = 720;
        p.h = 1280;
        p.platform = AppEnvironment::instance()->platformId();
        // The id is recorded before connecting, so TearDown closes the socket even when an
        // assertion below ends the test.
        opened.push_back(deviceId);
        ASSERT_TRUE(gateway->connectToServer(deviceId, p));
        // Waits until the server counts exactly one open gateway socket for this device.
        ASSERT_TRUE(TestEnv::waitFor([&] { return server.openSockets(SocketKind::Gateway, deviceId) == 1; }))
            << "the gateway socket of " << deviceId << " did not open";
    }

    // The frames the device's gateway received after authentication, as sent.
    std::vector<std::string> received(const std::string& deviceId) const
    {
        std::vector<std::string> out;
        for (const auto& f : server.socketFrames(SocketKind::Gateway)) {
            // Authentication frames are skipped, leaving only the frames the builder sent.
            if (f.deviceId == deviceId && !f.auth)
                out.push_back(f.plain);
        }
        return out;
    }

    // Waits for running wheel gestures, then sends a marker command; once
    // every target has it, what came before it is all the builder sent.
    // Returns the frames of each target since `from` frames, marker excluded.
    std::vector<std::vector<std::string>> settle(UserOperationCmder& cmder, const std::vector<size_t>& from)
    {
        // Wheel gestures send their frames over time; the marker must come after all of them, or
        // late frames would be cut off.
        EXPECT_TRUE(TestEnv::waitFor([&] { return !cmder.wheelGestureRunning(); })) << "gesture still running";
        // The marker's expected wire form comes from the builder's own helper, so the comparison
        // is exact; the counter keeps each marker unique within a test.
        const std::string marker = UserOperationCmder::inputFrame("marker-" + std::to_string(++markers));
        cmder.sendOperationCommand("marker-" + std::to_string(markers));
        std::vector<std::vector<std::string>> out;
        const auto& targets = cmder.targetDevices();
        // Targets are read in the order setTargetDevices received them, which must match the order
        // of the counts in from.
        for (size_t i = 0; i < targets.size(); ++i) {
            EXPECT_TRUE(TestEnv::waitFor([&] {
                const auto r = received(targets[i]);
                return !r.empty() && r.back() == marker;
            })) << "no marker on " << targets[i];
            auto r = received(targets[i]);
            // Frames before from belong to earlier rows, and min keeps the start inside the list;
            // the wait above guarantees the marker is last, so pop_back removes exactly it.
            std::vector<std::string> since(r.begin() + static_cast<long>(std::min(from[i], r.size())), r.end());
            if (!since.empty())
                since.pop_back();
            out.push_back(std::move(since));
        }
        return out;
    }

    std::vector<size_t> counts(const std::vector<std::string>& ids) const
    {
        std::vector<size_t> out;
        for (const auto& id : ids)
            out.push_back(received(id).size());
        return out;
    }

    // The "cmd" of each input frame; anything else is returned whole.
    static std::vector<std::string> commandsOf(const std::vector<std::string>& frames)
    {
        std::vector<std::string> out;
        for (const auto& f : frames) {
            // Parsing with exceptions off yields a discarded value for text that is not JSON, and
            // that text is then returned whole.
            const json j = json::parse(f, nullptr, false);
            if (j.is_object() && j.value("op", "") == "input")
                out.push_back(j["data"].value("cmd", "?"));
            else
                out.push_back(f);
        }
        return out;
    }

    std::shared_ptr<GatewayWebSockModel> gateway;
    std::vector<std::string> opened;
    int markers = 0;
};

// Presses Ctrl (which sends its own key command) and turns the wheel once.
void pinch(UserOperationCmder& c, int x, int y, int delta)
{
    // The Ctrl press sends its own key command, which is why every pinch's expected list begins
    // with it.
    c.keyPress(Qt::Key_Control);
    c.mouseWheel(x, y, delta, QSize(720, 1280));
}

TEST_F(UserOperationCmderTest, EventsBecomeTheCommandsTheGatewayReceives)
{
    open("d-1", "cn-east");
    // Each row runs on a new builder over the same socket, so rows are separated by counting
    // frames before and by the marker after. The expected swipes move 20 per notch whatever the
    // delta: three notches of 120 take y from 600 to 660, and one of 1 takes it from 10 to 30.
    const std::vector<EventCase> cases = {
        { "a drag holds slot 0 from down to up",
          [](auto& c) { c.mouseLeftDown(100, 200); c.mouseLeftMove(110, 210); c.mouseLeftUp(120, 220); },
          { "1 100 200 0", "2 110 210 0", "3 120 220 0" } },
        { "a move or up without a down sends slot -1",
          [](auto& c) { c.mouseLeftMove(5, 6); c.mouseLeftUp(7, 8); },
          { "2 5 6 -1", "3 7 8 -1" } },
        { "two downs take slots 0 and 1; a move finds the lower",
          [](auto& c) { c.mouseLeftDown(1, 1); c.mouseLeftDown(2, 2); c.mouseLeftMove(3, 3); },
          { "1 1 1 0", "1 2 2 1", "2 3 3 0" } },
        { "touches go out as given, beyond the frame too",
          [](auto& c) { c.mouseLeftDown(-5, 1300); c.mouseLeftUp(800, -1); },
          { "1 -5 1300 0", "3 800 -1 0" } },
        { "editing keys, Ctrl down and the control bar",
          [](auto& c) {
              // Return and Enter are expected to give the same command, A and Escape none, and
              // Ctrl its own; no release is expected to send anything.
              for (int k : { int(Qt::Key_Backspace), int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Left),
                             int(Qt::Key_Right), int(Qt::Key_A), int(Qt::Key_Escape), int(Qt::Key_Control) })
                  c.keyPress(k);
              c.keyRelease(Qt::Key_Control);
              c.keyRelease(Qt::Key_A);
              c.pressBack(); c.pressHome(); c.pressTask(); c.volumeUp(); c.volumeDown();
          },
          { "6 1", "6 2", "6 2", "6 3", "6 4", "6 -1", "6 5", "6 6", "6 7", "6 8", "6 9" } },
        { "text goes verbatim, blanks, line breaks and UTF-8 included",
          [](auto& c) { c.inputText(QString::fromUtf8("a b\nc \"q\" 你好")); c.inputText(QString()); },
          { "5 a b\nc \"q\" 你好", "5 " } },
        { "shake and a location in shortest decimal form",
          [](auto& c) { c.shake(); c.setLocation(116.404, 39.915); c.setLocation(-0.5, 12); },
          { "28", "13 116.404 39.915", "13 -0.5 12" } },
        { "three notches within a tick make one swipe",
          [](auto& c) { for (int i = 0; i < 3; ++i) c.mouseWheel(100, 600, 120, QSize(720, 1280)); },
          { "1 100 600 0", "2 100 660 0", "3 100 660 0" } },
        { "a delta of 0 counts as a step back; the swipe stops at y = 0",
          [](auto& c) { c.mouseWheel(100, 10, 0, QSize(720, 1280)); },
          { "1 100 10 0", "2 100 0 0", "3 100 0 0" } },
        { "a swipe stops at the frame's height",
          [](auto& c) { c.mouseWheel(50, 1270, 120, QSize(720, 1280)); },
          { "1 50 1270 0", "2 50 1280 0", "3 50 1280 0" } },
        { "with Ctrl held the wheel spreads two fingers",
          [](auto& c) { pinch(c, 360, 400, 120); },
          { "6 -1", "1 180 400 0", "1 540 400 1", "2 162 400 0", "2 558 400 1", "2 144 400 0", "2 576 400 1",
            "2 126 400 0", "2 594 400 1", "2 108 400 0", "2 612 400 1", "2 90 400 0", "2 630 400 1",
            "3 90 400 0", "3 630 400 1" } },
        { "a pinch near the left edge keeps the left finger at 0",
          [](auto& c) { pinch(c, 100, 300, 120); },
          { "6 -1", "1 0 300 0", "1 200 300 1", "2 0 300 0", "2 210 300 1", "2 0 300 0", "2 220 300 1",
            "2 0 300 0", "2 230 300 1", "2 0 300 0", "2 240 300 1", "2 0 300 0", "2 250 300 1",
            "3 0 300 0", "3 250 300 1" } },
        { "a negative turn brings the fingers together",
          [](auto& c) { pinch(c, 360, 400, -120); },
          { "6 -1", "1 180 400 0", "1 540 400 1", "2 198 400 0", "2 522 400 1", "2 216 400 0", "2 504 400 1",
            "2 234 400 0", "2 486 400 1", "2 252 400 0", "2 468 400 1", "2 270 400 0", "2 450 400 1",
            "3 270 400 0", "3 450 400 1" } },
        { "releasing Ctrl turns the wheel back into a swipe",
          [](auto& c) { c.keyPress(Qt::Key_Control); c.keyRelease(Qt::Key_Control); c.mouseWheel(10, 10, 1, QSize(720, 1280)); },
          { "6 -1", "1 10 10 0", "2 10 30 0", "3 10 30 0" } },
        { "clear frees the slots and forgets Ctrl",
          [](auto& c) { c.mouseLeftDown(1, 1); c.keyPress(Qt::Key_Control); c.clear(); c.mouseLeftDown(2, 2);
                        // After clear the Ctrl state is forgotten, so the wheel swipes, and the
                        // swipe takes slot 1 because the second down holds slot 0.
                        c.mouseWheel(10, 10, 1, QSize(720, 1280)); },
          { "1 1 1 0", "6 -1", "1 2 2 0", "1 10 10 1", "2 10 30 1", "3 10 30 1" } },
        { "with every slot taken a pinch sends nothing and a down sends -1",
          [](auto& c) {
              // The expected list assumes ten slots, numbered 0 to 9.
              for (int i = 0; i < UserOperationCmder::kPointerSlots; ++i) c.mouseLeftDown(i, i);
              // With no slot free, the pinch sends only Ctrl's key command and no finger.
              pinch(c, 360, 400, 120);
              // A down still goes out when no slot is free, carrying slot -1.
              c.mouseLeftDown(11, 11);
          },
          { "1 0 0 0", "1 1 1 1", "1 2 2 2", "1 3 3 3", "1 4 4 4", "1 5 5 5", "1 6 6 6", "1 7 7 7", "1 8 8 8",
            "1 9 9 9", "6 -1", "1 11 11 -1" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh builder per row, so slots and the Ctrl state never carry over from one row to
        // the next.
        UserOperationCmder cmder;
        cmder.setTargetDevices({ "d-1" });
        const auto from = counts({ "d-1" });
        c.act(cmder);
        // A centred pinch at x 360 is expected to place its fingers at 180 and 540 and move each
        // one 18 further out over five steps, lifting at 90 and 630.
        EXPECT_EQ(commandsOf(settle(cmder, from)[0]), c.commands);
    }
}

// Frames are expected as compact JSON with sorted keys and non-ASCII kept as raw UTF-8 rather than
// escaped.
TEST_F(UserOperationCmderTest, FramesAreCompactSortedAndRawUtf8OnTheWire)
{
    open("d-1", "cn-east");
    UserOperationCmder cmder;
    cmder.setTargetDevices({ "d-1" });
    const auto from = counts({ "d-1" });
    cmder.inputText(QString::fromUtf8("é \"x\""));
    // The sequence frame goes to the target d-1 even though its second entry names d-9, which has
    // no socket.
    cmder.sequencePaste({ QString::fromUtf8("一"), "two" }, { "d-1", "d-9" });
    EXPECT_EQ(settle(cmder, from)[0],
              (std::vector<std::string> {
                  "{\"data\":{\"cmd\":\"5 é \\\"x\\\"\"},\"op\":\"input\"}",
                  "{\"data\":{\"seq_cmd\":[{\"cmd\":\"5 一\",\"device_id\":\"d-1\"},"
                  "{\"cmd\":\"5 two\",\"device_id\":\"d-9\"}]},\"op\":\"seq_input\"}",
              }));
}

TEST_F(UserOperationCmderTest, GroupControlSendsEveryFrameToEveryTarget)
{
    // Three regions, so each device's socket is opened on a different gateway of the server.
    const std::vector<std::string> ids = { "d-1", "d-2", "d-3" };
    open("d-1", "cn-east");
    open("d-2", "cn-west");
    open("d-3", "cn-north");
    UserOperationCmder cmder;
    cmder.setTargetDevices(ids);
    const auto from = counts(ids);
    cmder.mouseLeftDown(10, 20);
    cmder.mouseWheel(10, 20, 1, QSize(720, 1280));
    cmder.pressHome();
    // Fewer texts than devices: the last device gets an empty text.
    cmder.sequencePaste({ "first", "second" }, ids);
    // Built with the builder's own helper; d-3 gets an empty text because only two texts are
    // given.
    const std::string seq = UserOperationCmder::seqInputFrame(
        { { "d-1", "5 first" }, { "d-2", "5 second" }, { "d-3", "5 " } });
    const auto got = settle(cmder, from);
    ASSERT_EQ(got.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        // Every target gets the same order: the swipe's frames arrive after home and the paste,
        // because the swipe runs over time while the others go at once, and it takes slot 1
        // because the down holds slot 0.
        EXPECT_EQ(commandsOf(got[i]),
                  (std::vector<std::string> { "1 10 20 0", "6 6", seq, "1 10 20 1", "2 10 40 1", "3 10 40 1" }));
    }
}

TEST_F(UserOperationCmderTest, AnEmptyTargetListOrAnUnknownDeviceSendsNothing)
{
    open("d-1", "cn-east");
    UserOperationCmder cmder;
    cmder.setTargetDevices({ "d-1" });
    const auto from = counts({ "d-1" });
    // Home and the text go nowhere; the shake, sent while the list also names a device with no
    // socket, still reaches d-1, and it is the only command expected.
    cmder.setTargetDevices({});
    cmder.pressHome();
    cmder.inputText("lost");
    cmder.setTargetDevices({ "no-socket", "d-1" });
    cmder.shake();
    cmder.setTargetDevices({ "d-1" });
    EXPECT_EQ(commandsOf(settle(cmder, from)[0]), (std::vector<std::string> { "28" }));
}

TEST_F(UserOperationCmderTest, InvalidUtf8IsLoggedAndSentToNoTarget)
{
    open("d-1", "cn-east");
    open("d-2", "cn-west");
    UserOperationCmder cmder;
    cmder.setTargetDevices({ "d-1", "d-2" });
    const auto from = counts({ "d-1", "d-2" });
    LogCapture log;
    // The bytes ff fe and a lone c3 are not valid UTF-8; both frames are expected to be dropped
    // for every target, and each call to log an error that names the call.
    cmder.sendOperationCommand("5 \xff\xfe");
    cmder.SeqsendOperationCommand({ { "d-1", "5 \xc3" } });
    // settle still needs its marker to arrive, which shows the sockets remain usable after the
    // rejected frames.
    for (const auto& frames : settle(cmder, from))
        EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(log.contains("error|") && log.contains("UserOperationCmder::sendOperationCommand")) << log.text();
    EXPECT_TRUE(log.contains("UserOperationCmder::SeqsendOperationCommand")) << log.text();
}

TEST_F(UserOperationCmderTest, TypedTextNeverReachesTheLog)
{
    open("d-1", "cn-east");
    UserOperationCmder cmder;
    cmder.setTargetDevices({ "d-1" });
    const auto from = counts({ "d-1" });
    LogCapture log;
    cmder.inputText("hunter2-secret");
    cmder.sequencePaste({ "other-secret" }, { "d-1" });
    // Both frames must still arrive while the log holds no trace of either text.
    EXPECT_EQ(settle(cmder, from)[0].size(), 2u);
    EXPECT_FALSE(log.contains("secret")) << log.text();
}

TEST_F(UserOperationCmderTest, ABuilderGoneMidGestureSendsNoMore)
{
    open("d-1", "cn-east");
    auto cmder = std::make_unique<UserOperationCmder>();
    cmder->setTargetDevices({ "d-1" });
    // A wheel interval of 1 speeds the gesture up, so the reset below can land in the middle of
    // it.
    cmder->setWheelInterval(1);
    const auto from = counts({ "d-1" });
    cmder->keyPress(Qt::Key_Control);
    cmder->mouseWheel(360, 400, 1, QSize(720, 1280));
    // The pinch has begun once its first finger holds a slot.
    ASSERT_TRUE(TestEnv::waitFor([&] { return cmder->pointerSlot("wheel1", "get") == 0; }));
    // Destroying the builder mid-pinch must stop the steps it has not yet sent.
    cmder.reset();
    // A second builder's pinch lasts as long as the first would have gone on,
    // so anything the first still sent would show among its frames.
    UserOperationCmder after;
    after.setTargetDevices({ "d-1" });
    after.setWheelInterval(1);
    // The second pinch is at x 100, so its frames differ from the first's at x 360 and the two can
    // be told apart in the shared stream.
    pinch(after, 100, 300, 120);
    auto got = commandsOf(settle(after, from)[0]);
    const std::vector<std::string> second = { "6 -1", "1 0 300 0", "1 200 300 1", "2 0 300 0", "2 210 300 1",
                                              "2 0 300 0", "2 220 300 1", "2 0 300 0", "2 230 300 1",
                                              "2 0 300 0", "2 240 300 1", "2 0 300 0", "2 250 300 1",
                                              "3 0 300 0", "3 250 300 1" };
    ASSERT_GE(got.size(), second.size());
    // The second builder's frames must be the last ones, complete and in order.
    EXPECT_EQ(std::vector<std::string>(got.end() - static_cast<long>(second.size()), got.end()), second);
    got.resize(got.size() - second.size());
    // What went out before the first builder was gone is the start of its
    // pinch (at least the downs); its lifting fingers never come.
    const std::vector<std::string> first = { "6 -1", "1 180 400 0", "1 540 400 1", "2 162 400 0", "2 558 400 1",
                                             "2 144 400 0", "2 576 400 1", "2 126 400 0", "2 594 400 1",
                                             "2 108 400 0", "2 612 400 1", "2 90 400 0", "2 630 400 1" };
    // At least Ctrl's command and both downs went out before the reset, and at most everything
    // short of the lifts.
    ASSERT_GE(got.size(), 3u);
    ASSERT_LE(got.size(), first.size());
    // Whatever remains must be an unbroken prefix of the first pinch's frames.
    EXPECT_EQ(got, std::vector<std::string>(first.begin(), first.begin() + static_cast<long>(got.size())));
}

}
