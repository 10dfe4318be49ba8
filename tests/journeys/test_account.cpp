// The rest of a session as the README walks it: renaming a device from the
// device list, signing out and in again, and closing the client, after which
// (after either session) nothing it started is left running.
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QSet>

#include "Journey.h"
#include "TestEnv.h"

using namespace Journeys;

namespace {

bool named(const Screen& s, const QString& name)
{
    for (const Seen& w : s.all("QWidget", {}, "MainWindow")) {
        if (w.text == name)
            return true;
    }
    return false;
}

// Every process below pid, from /proc.
QSet<int> descendants(int pid)
{
    QSet<int> found;
    QList<int> todo { pid };
    while (!todo.isEmpty()) {
        const int p = todo.takeFirst();
        for (const QString& task : QDir(QString("/proc/%1/task").arg(p)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(QString("/proc/%1/task/%2/children").arg(p).arg(task));
            if (!children.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& c : children.readAll().split(' ')) {
                const int child = c.trimmed().toInt();
                if (child > 0 && !found.contains(child)) {
                    found.insert(child);
                    todo.append(child);
                }
            }
        }
    }
    return found;
}

// What is still running, once the client has ended, of what it started:
// its children seen before, and whatever runs with its profile (a daemon
// that left its parent is no descendant any more). Waits for them to go.
QMap<int, QString> leftBehind(const QString& profile, const QSet<int>& started)
{
    QMap<int, QString> left;
    TestEnv::waitFor(
        [&] {
            left = processesOfProfile(profile);
            for (int p : started) {
                QFile comm(QString("/proc/%1/comm").arg(p));
                if (!left.contains(p) && comm.open(QIODevice::ReadOnly))
                    left.insert(p, QString::fromUtf8(comm.readAll()).trimmed());
            }
            return left.isEmpty();
        },
        15000);
    return left;
}

std::string names(const QMap<int, QString>& processes)
{
    return QStringList(processes.values()).join(", ").toStdString();
}

}

TEST_F(Journey, RenameADeviceFromTheList)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000005")));

    // The Office group holds one device: expand it with the arrow on its
    // row, right-click the device.
    auto expand = waitSettled("the Office group's arrow", [](const Screen& s) -> std::optional<Seen> {
        auto group = s.withText("QLabel", QStringLiteral("Office(1)"));
        for (const Seen& b : s.all("QAbstractButton", "expandbtn", "MainWindow")) {
            if (group && std::abs(b.center().y() - group->center().y()) < group->rect.height())
                return b;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(expand);
    clickOn(*expand);
    auto row = waitSeen("Office-01 in the list", [](const Screen& s) { return s.holding("DeviceItem", "Office-01", "MainWindow"); });
    ASSERT_TRUE(row);
    clickOn(*row, 3);
    auto entry = waitSeen("the alias entry", [](const Screen& s) { return s.withText("QAction", QStringLiteral("修改备注")); });
    ASSERT_TRUE(entry);
    step("device menu");
    clickOn(*entry);

    // The editor opens with the text cursor in it, holding the current
    // name: the new one is typed at once, over it.
    auto edit = waitSettled("the alias editor, with the keyboard focus", [](const Screen& s) {
        auto e = s.find("QLineEdit", "lineedit", "ModifyDeviceAliasWindow");
        return e && e->focused ? e : std::nullopt;
    });
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text, QStringLiteral("Office-01"));
    ASSERT_TRUE(desktop().key("ctrl+a") && desktop().enterText("Desk-01"));
    auto ok = waitSeen("the confirm button", [](const Screen& s) -> std::optional<Seen> {
        auto e = s.find("QLineEdit", "lineedit", "ModifyDeviceAliasWindow");
        auto b = s.find("QAbstractButton", "btn", "ModifyDeviceAliasWindow");
        return e && e->text == "Desk-01" && b && b->enabled ? b : std::nullopt;
    });
    ASSERT_TRUE(ok);
    step("alias typed");
    clickOn(*ok);
    ASSERT_TRUE(waitScreen("the alias window closed", [](const Screen& s) { return !s.topLevel("ModifyDeviceAliasWindow"); }));

    const bool renamed = TestEnv::waitFor(
        [&] {
            m_last = client().look();
            return named(m_last, "Desk-01") && !named(m_last, "Office-01");
        },
        20000);
    step("renamed");
    EXPECT_TRUE(renamed) << "the list still shows the old name";
}

TEST_F(Journey, SignOutAndInAgain)
{
    startClient();
    const QString phone = QStringLiteral("13700000006");
    ASSERT_NO_FATAL_FAILURE(signIn(phone));

    auto avatar = waitSettled("the avatar button",
                              [](const Screen& s) { return s.find("QAbstractButton", "avatarbtn", "MainWindow"); });
    ASSERT_TRUE(avatar);
    clickOn(*avatar);
    auto logout = waitSeen("the sign-out entry", [](const Screen& s) { return s.withText("QAction", QStringLiteral("退出登录")); });
    ASSERT_TRUE(logout);
    step("avatar menu");
    clickOn(*logout);
    ASSERT_TRUE(waitScreen("the login window, the main window gone", [](const Screen& s) {
        return s.topLevel("LoginWindow") && !s.topLevel("MainWindow");
    }));
    step("signed out");
    ASSERT_NO_FATAL_FAILURE(signIn(phone));

    // Quitting after a second session leaves nothing of either behind.
    const QSet<int> started = descendants(static_cast<int>(client().processId()));
    ASSERT_NO_FATAL_FAILURE(quitThroughCloseDialog());
    const QMap<int, QString> left = leftBehind(client().profile(), started);
    EXPECT_TRUE(left.isEmpty()) << "still running after the client closed: " << names(left);
}

TEST_F(Journey, CloseEndsEverythingTheClientStarted)
{
    Client& c = startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000007")));
    const QSet<int> started = descendants(static_cast<int>(c.processId()));

    ASSERT_NO_FATAL_FAILURE(quitThroughCloseDialog());
    const QMap<int, QString> left = leftBehind(c.profile(), started);
    EXPECT_TRUE(left.isEmpty()) << "still running after the client closed: " << names(left);
}
