/*
 * Turns user input on a device view into text commands for remote devices and sends each one as a
 * JSON frame over the gateway socket to every target device. Touch commands carry a numeric code,
 * coordinates and a pointer slot. m_slots records which named pointer (mouse, wheel, wheel1,
 * wheel2) holds which slot, so the down, move and up of one gesture share a slot. Wheel notches
 * add up in m_wheelDistance, and a repeating timer turns each batch into a timed swipe or, while
 * Ctrl is held, a two-finger pinch, whose steps runGesture plays from single-shot timers. Every
 * send goes through sendFrame, which does nothing until setTargetDevices has given targets.
 */
#include "UserOperationCmder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <map>

#include <QTimer>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "GatewayWebSockModel.h"
#include "Log.h"
#include "ZorApplication.h"

namespace {

// Maps action names to the codes that open a command string. commandCode returns an empty string
// for a name that is not here.
const std::map<std::string, std::string>& OperationCommandCodes()
{
    static const std::map<std::string, std::string> codes = {
        { "down", "1" }, { "move", "2" }, { "up", "3" }, { "text", "5" },
        { "key", "6" }, { "location", "13" }, { "shake", "28" },
    };
    return codes;
}

// Pauses between the steps of the wheel gestures, in milliseconds.
constexpr int kSwipeDownPause = 10;
constexpr int kSwipeMovePause = 14;
constexpr int kPinchPause = 32;
// Number of move steps in a pinch. With kPinchPause before each move and twice that before the up,
// a pinch ends 5*32 + 64 = 224 ms after its downs.
constexpr int kPinchMoves = 5;

// Clamps v into 0..high. A negative high, as from an empty view, gives 0: clampTo(-5, 600) is 0
// and clampTo(700, 600) is 600.
int clampTo(int v, int high)
{
    return std::clamp(v, 0, std::max(high, 0));
}

}

// One wheel gesture: steps run in order, each after its pause, from the GUI
// thread's event loop.
struct UserOperationCmder::Gesture {
    struct Step {
        int pauseBeforeMs;
        std::function<void()> run;
    };
    std::vector<Step> steps;
    // Index of the next step to run. runGesture advances it before a step runs, so a timer
    // callback runs step next-1.
    size_t next = 0;
};

UserOperationCmder::UserOperationCmder(QObject* parent)
    : QObject(parent)
    , m_wheelTimer(new QTimer(this))
{
    m_wheelTimer->setInterval(kWheelIntervalMs);
    connect(m_wheelTimer, &QTimer::timeout, this, &UserOperationCmder::onWheelTimer);
}

UserOperationCmder::~UserOperationCmder() = default;

void UserOperationCmder::setTargetDevices(std::vector<std::string> deviceIds)
{
    m_targets = std::move(deviceIds);
}

const std::vector<std::string>& UserOperationCmder::targetDevices() const
{
    return m_targets;
}

std::string UserOperationCmder::commandCode(const std::string& action)
{
    const auto& codes = OperationCommandCodes();
    const auto it = codes.find(action);
    return it == codes.end() ? std::string() : it->second;
}

// Allocates pointer slots by name. "in" stores gesture in the first empty slot, "out" frees the
// first slot holding it, "get" finds it, and "clear" empties every slot. Each returns the index,
// or -1 when nothing fits. "in" does not check for an existing slot of the same name, so a second
// "in" takes a second slot.
int UserOperationCmder::pointerSlot(const std::string& gesture, const std::string& action)
{
    if (action == "clear") {
        m_slots.assign(kPointerSlots, std::string());
        return -1;
    }
    // m_slots starts empty and is sized to kPointerSlots entries here on first use.
    if (m_slots.size() < static_cast<size_t>(kPointerSlots))
        m_slots.assign(kPointerSlots, std::string());
    for (int i = 0; i < kPointerSlots; ++i) {
        std::string& slot = m_slots[static_cast<size_t>(i)];
        if (action == "in" && slot.empty()) {
            slot = gesture;
            return i;
        }
        if (action == "out" && slot == gesture) {
            slot.clear();
            return i;
        }
        if (action == "get" && slot == gesture)
            return i;
    }
    return -1;
}

// Builds "code x y slot": a down at (120, 340) in slot 0 gives "1 120 340 0". A slot of -1 is sent
// as it is.
void UserOperationCmder::sendTouch(const std::string& action, int x, int y, int slot)
{
    sendOperationCommand(fmt::format("{} {} {} {}", commandCode(action), x, y, slot));
}

void UserOperationCmder::sendKey(int code)
{
    sendOperationCommand(fmt::format("{} {}", commandCode("key"), code));
}

void UserOperationCmder::mouseLeftDown(int x, int y)
{
    LOG_TRACE("mouseLeftDown {} {}", x, y);
    sendTouch("down", x, y, pointerSlot("mouse", "in"));
}

void UserOperationCmder::mouseLeftMove(int x, int y)
{
    LOG_TRACE("mouseLeftMove {} {}", x, y);
    sendTouch("move", x, y, pointerSlot("mouse", "get"));
}

void UserOperationCmder::mouseLeftUp(int x, int y)
{
    LOG_TRACE("mouseLeftUp {} {}", x, y);
    sendTouch("up", x, y, pointerSlot("mouse", "out"));
}

// Only these keys produce a command; all other keys are dropped. Ctrl also sets m_ctrl, which
// turns the next wheel batch into a pinch.
void UserOperationCmder::keyPress(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Backspace:
        sendKey(KeyBackspace);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        sendKey(KeyEnter);
        break;
    case Qt::Key_Left:
        sendKey(KeyLeft);
        break;
    case Qt::Key_Right:
        sendKey(KeyRight);
        break;
    case Qt::Key_Control:
        m_ctrl = true;
        sendKey(KeyCtrlDown);
        break;
    default:
        break;
    }
}

// Releasing Ctrl sends nothing to the device and only clears the flag.
void UserOperationCmder::keyRelease(int qtKey)
{
    if (qtKey == Qt::Key_Control)
        m_ctrl = false;
}

bool UserOperationCmder::ctrlHeld() const
{
    return m_ctrl;
}

void UserOperationCmder::pressBack()
{
    sendKey(KeyBack);
}

void UserOperationCmder::pressHome()
{
    sendKey(KeyHome);
}

void UserOperationCmder::pressTask()
{
    sendKey(KeyTask);
}

void UserOperationCmder::volumeUp()
{
    sendKey(KeyVolumeUp);
}

void UserOperationCmder::volumeDown()
{
    sendKey(KeyVolumeDown);
}

void UserOperationCmder::inputText(const QString& text)
{
    // Typed text is the user's own: only its length reaches the log.
    LOG_DEBUG("inputText length={}", text.size());
    sendOperationCommand(commandCode("text") + " " + text.toStdString());
}

void UserOperationCmder::shake()
{
    sendOperationCommand(commandCode("shake"));
}

void UserOperationCmder::setLocation(double longitude, double latitude)
{
    sendOperationCommand(fmt::format("{} {} {}", commandCode("location"), longitude, latitude));
}

// Frees every pointer slot and the Ctrl flag. A pending wheel batch and gestures already scheduled
// keep running.
void UserOperationCmder::clear()
{
    pointerSlot("", "clear");
    m_ctrl = false;
}

// Pairs the i-th device with the i-th text. A device past the end of texts gets an empty text,
// giving "5 ". The resulting frame goes to every current target, not only to deviceIds.
void UserOperationCmder::sequencePaste(const QStringList& texts, const std::vector<std::string>& deviceIds)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(deviceIds.size());
    for (size_t i = 0; i < deviceIds.size(); ++i) {
        const QString text = i < static_cast<size_t>(texts.size()) ? texts.at(static_cast<int>(i)) : QString();
        pairs.emplace_back(deviceIds[i], commandCode("text") + " " + text.toStdString());
    }
    LOG_DEBUG("sequencePaste devices={}", pairs.size());
    SeqsendOperationCommand(pairs);
}

std::string UserOperationCmder::inputFrame(const std::string& command)
{
    // Input frames go out per touch move: written around the one string value
    // instead of building the object, the same bytes as its sorted compact form.
    return "{\"data\":{\"cmd\":" + nlohmann::json(command).dump() + "},\"op\":\"input\"}";
}

// nlohmann's default object keeps its keys sorted, so the frame reads
// {"data":{"seq_cmd":[{"cmd":...,"device_id":...}]},"op":"seq_input"}.
std::string UserOperationCmder::seqInputFrame(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [deviceId, command] : pairs)
        list.push_back({ { "device_id", deviceId }, { "cmd", command } });
    nlohmann::json frame;
    frame["op"] = "seq_input";
    frame["data"]["seq_cmd"] = std::move(list);
    return frame.dump();
}

void UserOperationCmder::sendFrame(const std::function<std::string()>& build, const char* where)
{
    // With no targets the frame is not even built.
    if (m_targets.empty())
        return;
    // Serialising and sending are one unit: a failure stops the frame for
    // every further target.
    try {
        const std::string frame = build();
        // A copy: the owner may replace the targets from a slot the send runs into.
        const std::vector<std::string> targets = m_targets;
        auto gateway = getModel<GatewayWebSockModel>();
        if (!gateway) {
            LOG_WARN("{}: no gateway socket model", where);
            return;
        }
        for (const std::string& id : targets)
            gateway->sendMessageToServer(id, frame);
    } catch (const std::exception& e) {
        LOG_ERROR("{} {}", where, e.what());
    }
}

void UserOperationCmder::sendOperationCommand(const std::string& command)
{
    sendFrame([&] { return inputFrame(command); }, "UserOperationCmder::sendOperationCommand");
}

void UserOperationCmder::SeqsendOperationCommand(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    sendFrame([&] { return seqInputFrame(pairs); }, "UserOperationCmder::SeqsendOperationCommand");
}

void UserOperationCmder::setWheelInterval(int ms)
{
    m_wheelTimer->setInterval(ms);
}

// True while wheel distance waits for the timer or while any gesture still has steps left.
bool UserOperationCmder::wheelGestureRunning() const
{
    return m_wheelDistance != 0 || m_runningGestures > 0;
}

// Each event counts one kWheelStep in its direction, whatever the size of delta. The latest
// position and view size are used for the whole batch.
void UserOperationCmder::mouseWheel(int x, int y, int delta, QSize viewSize)
{
    if (!m_wheelTimer->isActive())
        m_wheelTimer->start();
    m_wheelDistance += delta > 0 ? kWheelStep : -kWheelStep;
    m_wheelX = x;
    m_wheelY = y;
    m_wheelViewSize = viewSize;
}

// Fires once per wheel interval. It sends the summed distance as one gesture and resets the sum.
// At the first tick with nothing pending it stops itself, and mouseWheel starts it again.
void UserOperationCmder::onWheelTimer()
{
    if (m_wheelDistance == 0) {
        m_wheelTimer->stop();
        return;
    }
    const int distance = m_wheelDistance;
    m_wheelDistance = 0;
    if (m_ctrl)
        startPinch(m_wheelX, m_wheelY, distance, m_wheelViewSize);
    else
        startSwipe(m_wheelX, m_wheelY, distance, m_wheelViewSize);
}

// Swipes from y to y+distance, clamped into the view: down now, move 10 ms later, up 14 ms after
// that. The slot is taken inside the first step, so it lives in a shared int that the later steps
// read.
void UserOperationCmder::startSwipe(int x, int y, int distance, QSize view)
{
    const int h = view.height();
    const int y2 = clampTo(y + distance, h);
    auto slot = std::make_shared<int>(-1);
    auto gesture = std::make_shared<Gesture>();
    gesture->steps = {
        { 0, [this, x, y, slot] {
             *slot = pointerSlot("wheel", "in");
             sendTouch("down", x, y, *slot);
         } },
        { kSwipeDownPause, [this, x, y2, slot] { sendTouch("move", x, y2, *slot); } },
        { kSwipeMovePause, [this, x, y2] { sendTouch("up", x, y2, pointerSlot("wheel", "out")); } },
    };
    runGesture(std::move(gesture));
}

void UserOperationCmder::startPinch(int x, int y, int distance, QSize view)
{
    const int w = view.width();
    // half is the distance from x to the nearer side, capped at a quarter of the width. For w=800
    // and x=400 it is 400, then capped to 200, so the fingers start at 200 and 600.
    int half = 2 * x < w ? x : w - x;
    if (4 * half > w)
        half = w / 4;
    const int left0 = x - half;
    const int right0 = x + half;
    const int s1 = pointerSlot("wheel1", "in");
    const int s2 = pointerSlot("wheel2", "in");
    // Both slots or none: if either slot is missing, both names are released.
    if (s1 == -1 || s2 == -1) {
        pointerSlot("wheel1", "out");
        pointerSlot("wheel2", "out");
        LOG_WARN("no pointer slot free for a pinch");
        return;
    }
    // Each move shifts both fingers by a tenth of half, rounded up. With half=200 the step is 20:
    // five outward moves (distance>0) end at 100 and 700, and inward moves end at 300 and 500.
    // left and right keep the final positions for the up step.
    const int step = static_cast<int>(std::ceil(half / 10.0));
    auto gesture = std::make_shared<Gesture>();
    gesture->steps.push_back({ 0, [this, left0, right0, y, s1, s2] {
                                  sendTouch("down", left0, y, s1);
                                  sendTouch("down", right0, y, s2);
                              } });
    int left = left0;
    int right = right0;
    for (int k = 1; k <= kPinchMoves; ++k) {
        const int offset = distance > 0 ? k * step : -k * step;
        left = std::max(left0 - offset, 0);
        right = std::min(right0 + offset, w);
        gesture->steps.push_back({ kPinchPause, [this, left, right, y, s1, s2] {
                                      sendTouch("move", left, y, s1);
                                      sendTouch("move", right, y, s2);
                                  } });
    }
    gesture->steps.push_back({ 2 * kPinchPause, [this, left, right, y] {
                                  sendTouch("up", left, y, pointerSlot("wheel1", "out"));
                                  sendTouch("up", right, y, pointerSlot("wheel2", "out"));
                              } });
    runGesture(std::move(gesture));
}

// Runs steps until it reaches one with a pause; the first step always runs at once. A paused step
// is marked as taken, then run from a single-shot timer whose callback resumes here. The
// shared_ptr the timer captures keeps the gesture alive between steps. m_runningGestures rises on
// the first call and falls once the last step has run.
void UserOperationCmder::runGesture(std::shared_ptr<Gesture> gesture)
{
    if (gesture->next == 0)
        ++m_runningGestures;
    // Steps due at once run now; the rest wait on single-shot timers owned by
    // this object, so they die with it.
    while (gesture->next < gesture->steps.size()) {
        const auto& step = gesture->steps[gesture->next];
        if (gesture->next > 0 && step.pauseBeforeMs > 0) {
            ++gesture->next;
            QTimer::singleShot(step.pauseBeforeMs, Qt::PreciseTimer, this, [this, gesture] {
                gesture->steps[gesture->next - 1].run();
                runGesture(gesture);
            });
            return;
        }
        ++gesture->next;
        step.run();
    }
    --m_runningGestures;
}
