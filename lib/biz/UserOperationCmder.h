#pragma once
// Turns what the user does in a device window (touch, keys, typed text, the
// wheel, shake, a virtual location) into gateway commands, and sends each one
// as a JSON frame over the gateway socket of every device in the target list.
// Everything runs on the GUI thread, the wheel gestures included: they are
// timer-driven step sequences, so no socket is touched from another thread.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

class QTimer;

class UserOperationCmder : public QObject {
    Q_OBJECT
public:
    // Key codes of the "6" command.
    enum KeyCode {
        KeyCtrlDown = -1,
        KeyBackspace = 1,
        KeyEnter = 2,
        KeyLeft = 3,
        KeyRight = 4,
        KeyBack = 5,
        KeyHome = 6,
        KeyTask = 7,
        KeyVolumeUp = 8,
        KeyVolumeDown = 9,
    };
    static constexpr int kPointerSlots = 10;
    static constexpr int kWheelIntervalMs = 200;
    static constexpr int kWheelStep = 20;

    explicit UserOperationCmder(QObject* parent = nullptr);
    ~UserOperationCmder() override;

    // Replaces the devices that every later command goes to, in this order.
    void setTargetDevices(std::vector<std::string> deviceIds);
    const std::vector<std::string>& targetDevices() const;

    void mouseLeftDown(int x, int y);
    void mouseLeftMove(int x, int y);
    void mouseLeftUp(int x, int y);

    // Qt key codes; Backspace, Return/Enter, Left, Right and Ctrl are sent.
    void keyPress(int qtKey);
    void keyRelease(int qtKey);
    bool ctrlHeld() const;

    // The control bar's keys.
    void pressBack();
    void pressHome();
    void pressTask();
    void volumeUp();
    void volumeDown();

    void inputText(const QString& text);
    void shake();
    void setLocation(double longitude, double latitude);

    // One notch of the wheel at (x, y) on a view of viewSize device pixels.
    // Notches within one tick are summed into a single swipe (or, with Ctrl
    // held, a pinch).
    void mouseWheel(int x, int y, int delta, QSize viewSize);

    // Frees every pointer slot and forgets Ctrl; a running wheel gesture
    // finishes on its own.
    void clear();

    // The i-th device gets the i-th text in one "seq_input" frame. Missing
    // texts are sent as empty ones.
    void sequencePaste(const QStringList& texts, const std::vector<std::string>& deviceIds);

    // Sends one command as an "input" frame to every target device.
    void sendOperationCommand(const std::string& command);
    // Sends (device id, command) pairs as one "seq_input" frame to every target.
    void SeqsendOperationCommand(const std::vector<std::pair<std::string, std::string>>& pairs);

    // Takes ("in"), finds ("get") or frees ("out") the pointer slot of a
    // gesture; "clear" frees all. -1 when nothing fits.
    int pointerSlot(const std::string& gesture, const std::string& action);

    // The command code of an action word ("down", "move", "up", "text",
    // "key", "location", "shake"); empty for any other word.
    static std::string commandCode(const std::string& action);
    // The wire form of the two frames: compact, keys sorted, raw UTF-8.
    // Throw when a text is not valid UTF-8.
    static std::string inputFrame(const std::string& command);
    static std::string seqInputFrame(const std::vector<std::pair<std::string, std::string>>& pairs);

    // Tick of the wheel coalescing; the product uses kWheelIntervalMs.
    void setWheelInterval(int ms);
    // Whether wheel notches wait for the next tick or a gesture is still
    // sending its steps.
    bool wheelGestureRunning() const;

private Q_SLOTS:
    void onWheelTimer();

private:
    struct Gesture;
    void sendTouch(const std::string& action, int x, int y, int slot);
    void sendKey(int code);
    void startSwipe(int x, int y, int distance, QSize view);
    void startPinch(int x, int y, int distance, QSize view);
    void runGesture(std::shared_ptr<Gesture> gesture);
    void sendFrame(const std::function<std::string()>& build, const char* where);

    std::vector<std::string> m_targets;
    std::vector<std::string> m_slots;
    bool m_ctrl = false;
    int m_wheelX = 0;
    int m_wheelY = 0;
    QTimer* m_wheelTimer = nullptr;
    int m_wheelDistance = 0;
    QSize m_wheelViewSize;
    int m_runningGestures = 0;
};
