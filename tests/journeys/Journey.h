#pragma once
// Journeys: the README's flows as a person goes through them. The real
// taldrix runs on the shared desktop (Desktop.h) against the stand-in
// program with its demo account; every input is an X event; each step is
// checked by what the windows show (a read-only query of the UI driver says
// where each widget is and what it shows, and xwininfo whether its X window
// is viewable) or by what the stand-in printed. Every step leaves a
// screenshot; a failed journey's screenshots are kept in the build folder.
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include "Desktop.h"

namespace Journeys {

// One line of the UI driver's answer: a visible widget, menu entry or item.
struct Seen {
    QString kind;        // "w" widget, "a" menu action, "q" QML item, "h" a toast shown before
    QStringList classes; // most derived first
    QString name;        // object name
    QRect rect;          // screen pixels
    bool enabled = false;
    int checked = -1;    // -1: not checkable
    bool onScreen = false;
    QString text;        // as read: without invisible direction marks
    QString top;         // the top-level widget's class
    quint64 window = 0;  // its X window
    bool focused = false; // has the keyboard focus

    bool is(const QString& cls) const { return classes.contains(cls); }
    QPoint center() const { return rect.center(); }
};

// What the client shows at one moment.
class Screen {
public:
    Screen() = default;
    explicit Screen(QList<Seen> items)
        : m_items(std::move(items))
    {
    }
    const QList<Seen>& items() const { return m_items; }
    // Items of that class (and object name, and top-level class when given),
    // those on screen first.
    QList<Seen> all(const QString& cls, const QString& name = {}, const QString& top = {}) const;
    std::optional<Seen> find(const QString& cls, const QString& name = {}, const QString& top = {}) const;
    // The first item of that class whose rectangle lies within the container's.
    std::optional<Seen> inside(const Seen& container, const QString& cls) const;
    // An item of that class whose text is, or contains, the given text.
    std::optional<Seen> withText(const QString& cls, const QString& text, bool exact = true) const;
    // An item of that class holding one whose text is the given text (a
    // device's tile or list row by the device's name).
    std::optional<Seen> holding(const QString& cls, const QString& text, const QString& top = {}) const;
    bool topLevel(const QString& cls) const;
    // How many toasts whose message starts with the text the client has shown
    // since it started, still up or gone (a toast stays two seconds: a look
    // on a busy machine can come after it).
    int toastsShown(const QString& start) const;

private:
    QList<Seen> m_items;
};

// The stand-in program with its demo account.
class StandIn : public ChildProcess {
public:
    // --port 0 picks a port; restarting on the same port and data folder is
    // what a restarted operator server looks like to a running client.
    bool start(const QString& dataDir, int port, const QString& clientSettings);
    QString field(const QString& name);
    // How much it has printed: a mark for the lines that come later.
    int mark() { return out().size(); }
    // The last code printed for that phone after the mark; empty until then.
    QString smsCode(const QString& phone, int after);
    bool printed(const QString& text, int after) { return out().mid(after).contains(text.toUtf8()); }

    int port = 0;
    QString caFile;
    QString dataDir;
    // More of the program's options for the next start ("--offer-version", ...).
    QStringList options;
};

// The client with a fresh profile, on the desktop, with the UI driver in its
// read-only mode.
class Client : public ChildProcess {
public:
    Client(Desktop& desktop, QString profile)
        : m_desktop(desktop)
        , m_profile(std::move(profile))
    {
    }
    bool start(const QString& caFile, const QString& settingsTemplate);
    QString profile() const { return m_profile; }
    QString logTail(int lines) const;
    // Asks the driver what is shown; an empty screen when it does not answer.
    Screen look(int ms = 10000);

private:
    Desktop& m_desktop;
    QString m_profile;
    int m_serial = 0;

public:
    // The folder the client runs from: the build's unless set (an installed
    // copy that its upgrade may write beside).
    void setProgramDir(const QString& dir) { m_programDir = dir; }

private:
    QString m_programDir;
};

// The desktop and the stand-in shared by every journey of the binary.
struct Shared {
    Desktop desktop;
    StandIn standin;
    QString settingsTemplate; // what the stand-in wrote for a client profile
    QString why;              // why the desktop or the stand-in did not start
    bool ready = false;
};
Shared& shared();

class Journey : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Desktop& desktop() { return shared().desktop; }
    StandIn& standin() { return shared().standin; }

    // Starts a client with a fresh profile (a journey may start a second
    // one after the first ended).
    Client& startClient();
    Client& client() { return *m_client; }

    // A step: a screenshot named after it.
    void step(const QString& name);
    // A picture for the README: with TALDRIX_README_PICTURES naming a folder,
    // the window that shows what was seen is saved there as <name>.png
    // (scripts/readme-pictures); otherwise nothing.
    void picture(const QString& name, const Seen& inWindow);
    // Looks until the predicate finds something; fails with what it waited for.
    std::optional<Seen> waitSeen(const QString& what, const std::function<std::optional<Seen>(const Screen&)>& find,
                                 int ms = 30000);
    // As waitSeen, once the item stays where it is in a viewable X window.
    std::optional<Seen> waitSettled(const QString& what,
                                    const std::function<std::optional<Seen>(const Screen&)>& find, int ms = 30000);
    bool waitScreen(const QString& what, const std::function<bool(const Screen&)>& pred, int ms = 30000);
    bool waitPrinted(const QString& text, int after, int ms = 30000);
    // Clicks the middle of what was seen.
    void clickOn(const Seen& seen, int button = 1, int repeat = 1);
    // Clicks into a line edit, selects what it holds and enters the text
    // (Desktop::enterText).
    void typeInto(const Seen& edit, const QString& text);
    // As typeInto into the edit that find shows, again while the edit does not
    // hold the text.
    bool typeUntilHeld(const QString& what, const std::function<std::optional<Seen>(const Screen&)>& find,
                       const QString& text);
    // Presses Return until the client's file dialog closes: the name field's
    // completion list may take the first Return, and a person presses it again.
    bool returnUntilFileDialogCloses();
    // Closes what the client shows unasked after a sign-in (announcement,
    // coupon reminder) so that the main window is reachable.
    void dismissPopups();

    // Clicks the device's picture on the device page; its window's picture.
    std::optional<Seen> openDevice(const QString& name);
    // Taps the picture until the stand-in's device receives a touch (until
    // the picture is live, a person taps again).
    bool tapLands(const Seen& picture, const QString& deviceId, int ms);

    // The README's sign-in: phone, agreement, code, 登录; the main window shows.
    void signIn(const QString& phone);
    // Its first steps: the phone number typed, the agreement ticked.
    void typePhoneAndAgree(const QString& phone);
    // Ticks the device's tile on the device page.
    void tickDevice(const QString& name);

    Screen m_last; // the last look, for failure messages

private:
    QString m_shots;
    int m_stepNo = 0;
    std::unique_ptr<Client> m_client;

protected:
    // Quits as a person does: the main window's close button, "exit" in
    // the close dialog, confirm; the client process ends.
    void quitThroughCloseDialog();
    // As startClient, from a program folder of its own (empty: the build's),
    // pointed at a stand-in of the journey's own.
    Client& startClientAt(const QString& programDir, const QString& caFile, const QString& settingsTemplate);
};

// Processes still running that a client with this profile started, at any
// depth and whatever their parent is now (a daemon that left its parent
// keeps the environment it was given): pid -> name.
QMap<int, QString> processesOfProfile(const QString& profile);

}

namespace Journeys {

// The main window's navigation tabs, top to bottom (devices, purchase, IP
// proxy, ...), and one of them by its place.
QList<Seen> navTabs(const Screen& s);
std::optional<Seen> navTab(const Screen& s, int index);

}
