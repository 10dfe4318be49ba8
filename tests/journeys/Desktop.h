#pragma once
// A desktop a person would use, on a virtual X server: Xvfb with the openbox
// window manager (no compositor), input only as X events through xdotool,
// what is on the screen through screenshots of the root window and the X
// windows' own state.
#include <optional>

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "ChildProcess.h"

namespace Journeys {

using TestEnv::ChildProcess;

class Desktop {
public:
    Desktop() = default;
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The screen's size: a common laptop's, lower than a device window's
    // preferred height.
    static constexpr int kWidth = 1440;
    static constexpr int kHeight = 900;

    // Starts Xvfb on a free display, a session bus of its own (as a desktop
    // has; no service is started on demand) and openbox; why says what failed.
    bool start(QString& why);
    void stop();
    QString display() const { return m_display; }
    QString sessionBus() const { return m_bus.address(); }
    // The environment of a program on this desktop: its display and bus.
    QProcessEnvironment environment() const;

    // xdotool: the pointer moves there and clicks (button 1 left, 3 right).
    bool click(const QPoint& at, int button = 1, int repeat = 1);
    bool type(const QString& text);
    bool key(const QString& keys);
    // Puts the text on the clipboard (a helper program of ours owns it until
    // the next paste or the end) and presses Ctrl+V, as a person pastes.
    bool paste(const QString& text);
    // Latin letters, digits and ASCII signs are typed; other text is pasted.
    // xdotool types a character the keymap lacks by remapping a spare key for
    // it, and a busy client can read that key before the new map: characters
    // get lost.
    bool enterText(const QString& text);
    // The X window is mapped and viewable (xwininfo's map state).
    bool viewable(quint64 window);
    // Where the X window's top-left corner is on the screen, when it is viewable.
    std::optional<QPoint> origin(quint64 window);
    // The window manager's client windows from bottom to top
    // (_NET_CLIENT_LIST_STACKING); empty when it does not say.
    QList<quint64> stacking();
    // Both are managed and the first is stacked above the second.
    bool above(quint64 window, quint64 other);
    // The root window as a PNG.
    bool screenshot(const QString& file);
    // One X window (with what covers it), as a person sees it.
    bool windowShot(quint64 window, const QString& file);

    // Runs an X tool on this display and returns whether it exited with 0.
    bool run(const QString& program, const QStringList& args, QByteArray* output = nullptr, int ms = 20000);

private:
    ChildProcess m_xvfb;
    TestEnv::SessionBus m_bus;
    ChildProcess m_wm;
    ChildProcess m_clipboard;
    QString m_display;
};

}
