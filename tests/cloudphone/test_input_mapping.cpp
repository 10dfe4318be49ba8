// The window's mouse, wheel and text input as the gateway receives it: window
// points mapped to device pixels, turned a quarter with the rotation lock,
// points beyond the picture sent as they map, dropped presses outside it,
// and sequence pastes fitted to the group's devices.
#include <string>
#include <vector>

#include <QRect>
#include <QSize>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CloudPhoneFixture.h"
#include "LogCapture.h"

using nlohmann::json;

namespace {

// The portrait device size used by most rows: 720 by 1280 pixels, twice a 360 by 640 letterboxed
// picture along each axis.
const QSize kPortrait(720, 1280);

}

class CloudPhoneInput : public CloudPhoneFixture {
protected:
    // The input frames that arrived for a device, from index from on.
    std::vector<json> inputFrames(const std::string& deviceId, size_t from = 0) const
    {
        std::vector<json> out;
        // Frames are filtered by device and input flag before slicing, so from counts this
        // device's input frames only, not every received frame.
        for (const auto& r : service.received()) {
            if (r.input && r.deviceId == deviceId)
                out.push_back(json::parse(r.text));
        }
        // A start at or past the end yields an empty list instead of an out-of-range iterator, as
        // happens when nothing new has arrived.
        if (from >= out.size())
            return {};
        return std::vector<json>(out.begin() + static_cast<long>(from), out.end());
    }

    // The commands one action sent to the master: a shake follows it as a
    // marker, so that an action that sends nothing is seen to send nothing.
    std::vector<std::string> commandsOf(const std::function<void()>& action)
    {
        // Counting before the action lets frames from setup or earlier rows be skipped.
        const size_t before = inputFrames("m").size();
        action();
        vm->shake();
        std::vector<std::string> cmds;
        // The wait ends once the newest frame after the count is the marker. Frames the action
        // sent before it are then taken as arrived.
        EXPECT_TRUE(TestEnv::waitFor(
            [&] {
                const auto frames = inputFrames("m", before);
                return !frames.empty() && frames.back()["data"]["cmd"] == "28";
            }, TestEnv::kArrivalMs));
        for (const auto& f : inputFrames("m", before))
            cmds.push_back(f["data"]["cmd"].get<std::string>());
        // Drops the marker itself; the guard keeps pop_back off an empty list when the wait timed
        // out with nothing.
        if (!cmds.empty())
            cmds.pop_back();
        return cmds;
    }

    // "code x y" of a touch command (its pointer slot left out).
    static std::string touch(const std::string& cmd)
    {
        // Cuts at the last space, so the final field is lost. With no space, rfind gives npos and
        // substr keeps the whole text.
        const auto last = cmd.rfind(' ');
        return cmd.substr(0, last);
    }
};

// Each row's expected commands below are worked from the rectangle and device size. For example,
// (280,370) in the picture at (100,50) sized 360 by 640 gives ((280-100)*2, (370-50)*2) =
// (360,640). (500,800) gives (800,1500), which is past the frame but still sent. A picture without
// width or height maps every point to (-1,-1). Turned rows follow x' = 1280 - y and y' = x, so
// (100,200) becomes (1080,100) and (100,1400) becomes (-120,100).
TEST_F(CloudPhoneInput, MouseEventsReachTheGatewayInDevicePixels)
{
    open({ { "id", "m" } });
    ASSERT_TRUE(waitForSockets(1, "m"));

    enum class Op { Down, Move, Up };
    struct Row {
        const char* what;
        Op op;
        int x, y;
        QRect rect;
        QSize size;
        bool turned;
        std::vector<std::string> expected; // "code x y"; empty: nothing sent
    };
    // A 360 by 640 picture at (100,50) in the window, so each axis scales by 2 to the 720 by 1280
    // device; full fills the window at device size, mapping points one to one.
    const QRect letterboxed(100, 50, 360, 640);
    const QRect full(0, 0, 720, 1280);
    // Presses outside the picture, or in one without area, send nothing. Moves and releases there
    // still go out with whatever point the mapping gives.
    const std::vector<Row> rows {
        { "centre of a letterboxed picture", Op::Down, 280, 370, letterboxed, kPortrait, false, { "1 360 640" } },
        { "release there", Op::Up, 280, 370, letterboxed, kPortrait, false, { "3 360 640" } },
        { "press left of the picture is dropped", Op::Down, 99, 50, letterboxed, kPortrait, false, {} },
        { "move left of the picture goes as it maps", Op::Move, 99, 50, letterboxed, kPortrait, false,
          { "2 -2 0" } },
        { "release beyond the bottom right goes beyond the frame", Op::Up, 500, 800, letterboxed, kPortrait,
          false, { "3 800 1500" } },
        { "press in a picture without area is dropped", Op::Down, 10, 10, QRect(0, 0, 0, 640), kPortrait, false,
          {} },
        { "move in a picture without area has no mapping", Op::Move, 10, 10, QRect(0, 0, 0, 640), kPortrait,
          false, { "2 -1 -1" } },
        { "release in a picture without height has no mapping", Op::Up, 10, 10, QRect(0, 0, 360, 0), kPortrait,
          false, { "3 -1 -1" } },
        { "turned picture: a quarter turn", Op::Down, 100, 200, full, kPortrait, true, { "1 1080 100" } },
        { "turned picture: beyond the bottom turns to a negative x", Op::Move, 100, 1400, full, kPortrait,
          true, { "2 -120 100" } },
        { "turned picture: beyond the right goes past the turned height", Op::Up, 900, 200, full, kPortrait, true,
          { "3 1080 900" } },
        { "landscape picture, not turned", Op::Down, 640, 360, QRect(0, 0, 1280, 720), QSize(1280, 720), false,
          { "1 640 360" } },
        { "landscape release", Op::Up, 640, 360, QRect(0, 0, 1280, 720), QSize(1280, 720), false, { "3 640 360" } },
    };
    // Each row runs through its own commandsOf call, so the marker fences its frames off from the
    // previous row's.
    for (const Row& row : rows) {
        const auto cmds = commandsOf([&] {
            switch (row.op) {
            case Op::Down: vm->mouseLeftDown(row.x, row.y, row.rect, row.size, row.turned); break;
            case Op::Move: vm->mouseLeftMove(row.x, row.y, row.rect, row.size, row.turned); break;
            case Op::Up: vm->mouseLeftUp(row.x, row.y, row.rect, row.size, row.turned); break;
            }
        });
        std::vector<std::string> touches;
        // Pointer slots are cut off so the expectations compare only code and coordinates.
        for (const auto& c : cmds)
            touches.push_back(touch(c));
        EXPECT_EQ(touches, row.expected) << row.what;
    }
}

TEST_F(CloudPhoneInput, WheelOnATurnedPictureSwipesFromTheTurnedPoint)
{
    open({ { "id", "m" } });
    ASSERT_TRUE(waitForSockets(1, "m"));
    // A small wheel interval keeps the swipe the wheel plays as touches short enough for the waits
    // below.
    vm->operationCmder()->setWheelInterval(10);
    const size_t before = inputFrames("m").size();
    vm->mouseWheel(100, 200, 120, QRect(0, 0, 720, 1280), kPortrait, true);
    // At least three frames: the press, the release and what lies between. Only the first and last
    // are checked, since the count in between is not fixed here.
    ASSERT_TRUE(TestEnv::waitFor([&] { return inputFrames("m", before).size() >= 3; }, TestEnv::kArrivalMs));
    const auto frames = inputFrames("m", before);
    // The press starts at the turned point: (100,200) in a 720 by 1280 picture turns to (1280-200,
    // 100) = (1080,100), as a turned mouse press does.
    EXPECT_EQ(touch(frames[0]["data"]["cmd"].get<std::string>()), "1 1080 100");
    EXPECT_EQ(frames.back()["data"]["cmd"].get<std::string>().substr(0, 2), "3 ");
    // Waits for the gesture to end so none of its frames arrive after the test.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !vm->operationCmder()->wheelGestureRunning(); }, TestEnv::kArrivalMs));
}

TEST_F(CloudPhoneInput, TextAndKeysGoOutUnchangedAndTypedTextStaysOutOfTheLog)
{
    // Capture starts before the window opens so every log line of the test is checked for the
    // typed texts.
    LogCapture log;
    open({ { "id", "m" } });
    ASSERT_TRUE(waitForSockets(1, "m"));
    // Text goes out after code 5 exactly as given, non-ASCII letters included.
    EXPECT_EQ(commandsOf([&] { vm->inputText("héllo wörld"); }), std::vector<std::string> { "5 héllo wörld" });
    EXPECT_EQ(commandsOf([&] { vm->keyPress(Qt::Key_Backspace); }), std::vector<std::string> { "6 1" });
    // A single-device window types only the first line of a sequence paste.
    EXPECT_EQ(commandsOf([&] { vm->sequencePaste({ "first", "second" }); }), std::vector<std::string> { "5 first" });
    // An empty sequence sends nothing; only the marker arrives, and commandsOf drops it.
    EXPECT_TRUE(commandsOf([&] { vm->sequencePaste({}); }).empty());
    // Both paste lines are checked too, including the second one that was never sent.
    for (const char* typed : { "héllo wörld", "first", "second" })
        EXPECT_FALSE(log.contains(typed)) << typed;
}

TEST_F(CloudPhoneInput, SequencePasteIsFittedToTheGroupsDevicesInListOrder)
{
    // The selection handed to sortIdsByDeviceList holds four ids, of which the assertion below
    // expects three to remain.
    open({ { "id", "m" }, { "syncDevices", idsText({ "s1", "e2" }) },
           { "totalDevices", idsText({ "s1", "m", "gone", "e2" }) } });
    ASSERT_TRUE(waitForSockets(1, "m"));
    // Both region leads need sockets, since each receives the seq_input frame.
    ASSERT_TRUE(waitForSockets(1, "s1"));

    // The selection's devices that exist, in the device list's order.
    const std::vector<std::string> ids = devices->sortIdsByDeviceList({ "s1", "m", "gone", "e2" });
    ASSERT_EQ(ids.size(), 3u);
    // Builds the expected seq_cmd: one pair per device in ids order, with text i after code 5. Any
    // texts passed in must hold at least ids.size() entries.
    auto pairs = [&](const std::vector<std::string>& texts) {
        json out = json::array();
        for (size_t i = 0; i < ids.size(); ++i)
            out.push_back({ { "cmd", "5 " + texts[i] }, { "device_id", ids[i] } });
        return out;
    };
    struct Row {
        std::vector<std::string> texts;
        json expected;
    };
    // One text fills the first device and pads the other two with empty text ("5 "); five texts
    // are cut down to the three devices.
    const std::vector<Row> rows {
        { { "a" }, pairs({ "a", "", "" }) },
        { { "a", "b", "c", "d", "e" }, pairs({ "a", "b", "c" }) },
    };
    for (const Row& row : rows) {
        // Unlike inputFrames, this parses every received frame and keeps the seq_input ones, which
        // are not input frames.
        auto seqFrames = [&](const std::string& id) {
            std::vector<json> out;
            for (const auto& r : service.received()) {
                const json f = json::parse(r.text);
                if (r.deviceId == id && f["op"] == "seq_input")
                    out.push_back(f);
            }
            return out;
        };
        // Counts on both leads are taken first so the wait looks for a new frame on each.
        const size_t before = seqFrames("m").size();
        const size_t beforeSouth = seqFrames("s1").size();
        vm->sequencePaste(row.texts);
        // Every region group's lead gets the whole list.
        ASSERT_TRUE(TestEnv::waitFor(
            [&] { return seqFrames("m").size() > before && seqFrames("s1").size() > beforeSouth; }, TestEnv::kArrivalMs));
        EXPECT_EQ(seqFrames("m").back()["data"]["seq_cmd"], row.expected);
        EXPECT_EQ(seqFrames("s1").back()["data"]["seq_cmd"], row.expected);
    }
}

TEST(CloudPhoneMapping, WindowPointsMapToDevicePixels)
{
    struct Row {
        int x, y;
        QRect rect;
        QSize size;
        QPoint expected;
    };
    // Worked: (280,370) in the rect at (100,50) sized 360 by 640 gives (180*720/360, 320*1280/640)
    // = (360,640). (460,690) lands on (720,1280), one past the last pixel. A rect without width or
    // height gives (-1,-1).
    const std::vector<Row> rows {
        { 280, 370, QRect(100, 50, 360, 640), QSize(720, 1280), QPoint(360, 640) },
        { 99, 50, QRect(100, 50, 360, 640), QSize(720, 1280), QPoint(-2, 0) },
        // Truncation toward zero: just inside the left edge is 0, not -1.
        { 100, 50, QRect(100, 50, 361, 640), QSize(720, 1280), QPoint(0, 0) },
        { 5, 5, QRect(0, 0, 0, 640), QSize(720, 1280), QPoint(-1, -1) },
        { 5, 5, QRect(0, 0, 360, 0), QSize(720, 1280), QPoint(-1, -1) },
        { 460, 690, QRect(100, 50, 360, 640), QSize(720, 1280), QPoint(720, 1280) },
    };
    for (const Row& r : rows)
        EXPECT_EQ(CloudPhoneViewModel::mapToDevice(r.x, r.y, r.rect, r.size), r.expected)
            << r.x << "," << r.y;
}
