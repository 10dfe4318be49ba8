/*
 * Runs a virtual X desktop for end-to-end tests by starting Xvfb, a private session bus and
 * openbox as child processes, then acting on that display only through external X tools. start
 * must succeed before anything else, because environment() hands the display read back from Xvfb
 * and the bus address to every tool run and to the clipboard helper. Input goes through xdotool,
 * window state is read by parsing the text printed by xwininfo and xprop, and pictures come from
 * import. stop ends the children in the reverse of their start order, beginning with the clipboard
 * helper.
 */
#include "Desktop.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "TestEnv.h"

namespace Journeys {

Desktop::~Desktop()
{
    // Ending the children here keeps them from outliving the object when a test never calls stop.
    stop();
}

bool Desktop::start(QString& why)
{
    // -displayfd: the server picks a free display and writes its number.
    m_xvfb.start("Xvfb", { "-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(kWidth).arg(kHeight), "-nolisten", "tcp", "-noreset" });
    if (!m_xvfb.waitForStarted(10000)) {
        why = "Xvfb did not start (is the xvfb package installed?)";
        return false;
    }
    // With -displayfd 1, Xvfb prints its display number and a newline on stdout once it is ready.
    // The wait also stops early if Xvfb exits, so the second check tells an exit apart from
    // success. For example, output "99\n" becomes the display ":99" below.
    if (!TestEnv::waitFor([&] { return m_xvfb.out().contains('\n') || m_xvfb.state() != QProcess::Running; },
                          30000) ||
        !m_xvfb.out().contains('\n')) {
        why = "Xvfb gave no display: " + QString::fromUtf8(m_xvfb.err());
        return false;
    }
    m_display = ":" + QString::fromUtf8(m_xvfb.out()).trimmed();
    // The bus gets its own location under the test root, so no program on this desktop reaches the
    // user's real session bus.
    if (!m_bus.start(TestEnv::root() + "/session-bus", why))
        return false;

    QProcessEnvironment env = environment();
    // HOME points at the test root, so openbox looks there and not in the real home directory.
    env.insert("HOME", TestEnv::root());
    m_wm.setProcessEnvironment(env);
    m_wm.start("openbox", { "--sm-disable" });
    if (!m_wm.waitForStarted(10000)) {
        why = "openbox did not start (is the openbox package installed?)";
        return false;
    }
    // A window manager announces itself on the root window.
    QByteArray root;
    // Polls xprop for up to 30 s until the root window carries a window id. The state check
    // afterwards turns an openbox that exited early into a failure.
    if (!TestEnv::waitFor(
            [&] {
                return m_wm.state() != QProcess::Running ||
                    (run("xprop", { "-root", "_NET_SUPPORTING_WM_CHECK" }, &root) && root.contains("window id"));
            },
            30000) ||
        m_wm.state() != QProcess::Running) {
        why = "openbox did not take the display: " + QString::fromUtf8(m_wm.err());
        return false;
    }
    return true;
}

QProcessEnvironment Desktop::environment() const
{
    // Starting from the system environment keeps PATH and similar variables, so the tools are
    // found. Only the display and bus are replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_display);
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
    return env;
}

void Desktop::stop()
{
    m_clipboard.end();
    m_wm.end();
    m_bus.stop();
    m_xvfb.end();
}

bool Desktop::run(const QString& program, const QStringList& args, QByteArray* output, int ms)
{
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return false;
    // On timeout the tool is killed and given 2 s to be reaped. Any output is discarded and the
    // call reports false.
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    // Only stdout is captured, and only after a normal finish. stderr is never read.
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool Desktop::click(const QPoint& at, int button, int repeat)
{
    // A synced move to where the pointer already is waits for a motion that
    // never comes; xdotool gives up only after seconds.
    QStringList args;
    QByteArray where;
    // xdotool --shell prints lines such as "X=720" and "Y=450". Each line is compared exactly, so
    // "X=72" does not match "X=720". When the pointer is already there, the synced move is left
    // out.
    const bool there = run("xdotool", { "getmouselocation", "--shell" }, &where)
        && where.split('\n').contains("X=" + QByteArray::number(at.x()))
        && where.split('\n').contains("Y=" + QByteArray::number(at.y()));
    if (!there)
        args << "mousemove" << "--sync" << QString::number(at.x()) << QString::number(at.y());
    // The button number is the last argument. For example, repeat 2 gives a double click with 80
    // ms between the two presses.
    args << "click" << "--repeat" << QString::number(repeat) << "--delay" << "80" << QString::number(button);
    return run("xdotool", args);
}

bool Desktop::type(const QString& text)
{
    // The "--" keeps text that begins with a dash from being read as an xdotool option.
    return run("xdotool", { "type", "--delay", "40", "--", text });
}

bool Desktop::key(const QString& keys)
{
    return run("xdotool", { "key", "--delay", "40", "--", keys });
}

bool Desktop::paste(const QString& text)
{
    // Ending the previous helper first leaves only one owner of the clipboard. The output size
    // taken before the new start means only this run's output is searched for "owned".
    m_clipboard.end();
    const int before = m_clipboard.out().size();
    QProcessEnvironment env = environment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    m_clipboard.setProcessEnvironment(env);
    m_clipboard.start(QStringLiteral(TALDRIX_BIN_DIR) + "/taldrix-clipboard-owner", QStringList());
    if (!m_clipboard.waitForStarted(10000))
        return false;
    // Closing the write channel lets the helper see the end of the text it must own.
    m_clipboard.write(text.toUtf8());
    m_clipboard.closeWriteChannel();
    // It says so once the clipboard is its own.
    const auto owned = [&] { return m_clipboard.out().mid(before).contains("owned\n"); };
    // Ctrl+V is pressed only after the helper confirms ownership within 30 s. If the helper exits
    // first, the paste fails.
    if (!TestEnv::waitFor([&] { return owned() || m_clipboard.state() != QProcess::Running; }, 30000) || !owned())
        return false;
    return key("ctrl+v");
}

bool Desktop::enterText(const QString& text)
{
    // Only printable ASCII from 0x20 to 0x7e is typed. For example, "abc 1" is typed, while "é" or
    // a newline sends the whole text through paste.
    const bool typable = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
    return typable ? type(text) : paste(text);
}

bool Desktop::viewable(quint64 window)
{
    QByteArray info;
    return run("xwininfo", { "-id", QString::number(window) }, &info) && info.contains("Map State: IsViewable");
}

std::optional<QPoint> Desktop::origin(quint64 window)
{
    QByteArray info;
    if (!run("xwininfo", { "-id", QString::number(window) }, &info) || !info.contains("Map State: IsViewable"))
        return std::nullopt;
    // The captures accept a minus sign, so a window partly off the left or top edge still yields
    // its origin.
    const QRegularExpression x("Absolute upper-left X:\\s+(-?\\d+)"), y("Absolute upper-left Y:\\s+(-?\\d+)");
    const auto mx = x.match(QString::fromUtf8(info)), my = y.match(QString::fromUtf8(info));
    if (!mx.hasMatch() || !my.hasMatch())
        return std::nullopt;
    return QPoint(mx.captured(1).toInt(), my.captured(1).toInt());
}

QList<quint64> Desktop::stacking()
{
    QByteArray out;
    QList<quint64> windows;
    if (!run("xprop", { "-root", "_NET_CLIENT_LIST_STACKING" }, &out))
        return windows;
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x400007, 0x600009"
    const QRegularExpression id("0x[0-9a-fA-F]+");
    // Each hex id has its "0x" stripped and is parsed in base 16. The list keeps xprop's order,
    // which is bottom to top.
    for (auto it = id.globalMatch(QString::fromUtf8(out)); it.hasNext();)
        windows.append(it.next().captured().mid(2).toULongLong(nullptr, 16));
    return windows;
}

bool Desktop::above(quint64 window, quint64 other)
{
    const QList<quint64> order = stacking();
    const int at = order.indexOf(window), otherAt = order.indexOf(other);
    // A higher index means higher in the stack. For example, with the order [A, B], above(B, A) is
    // true. If either window is missing, its index is -1 and the result is false.
    return at >= 0 && otherAt >= 0 && at > otherAt;
}

bool Desktop::screenshot(const QString& file)
{
    // import captures the whole root window into the given file.
    return run("import", { "-window", "root", file });
}

bool Desktop::windowShot(quint64 window, const QString& file)
{
    return run("import", { "-window", QString::number(window), file });
}

}
