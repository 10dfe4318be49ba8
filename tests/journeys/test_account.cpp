// The rest of a session as the README walks it: renaming a device from the
// device list, signing out and in again, and closing the client, after which
// nothing it started is left running.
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

    auto edit = waitSettled("the alias editor",
                            [](const Screen& s) { return s.find("QLineEdit", "lineedit", "ModifyDeviceAliasWindow"); });
    ASSERT_TRUE(edit);
    typeInto(*edit, "Desk-01");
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
}

TEST_F(Journey, CloseEndsEverythingTheClientStarted)
{
    Client& c = startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000007")));
    const int pid = static_cast<int>(c.processId());
    const QSet<int> started = descendants(pid);

    auto close = waitSettled("the close button",
                             [](const Screen& s) { return s.find("QAbstractButton", "closebtn", "MainWindow"); });
    ASSERT_TRUE(close);
    clickOn(*close);
    // The client asks whether to quit or hide; quitting is chosen.
    auto exitChoice = waitSettled("the quit choice", [](const Screen& s) {
        return s.find("QAbstractButton", "exitappbtn", "ExitStrategyWindow");
    });
    ASSERT_TRUE(exitChoice);
    if (exitChoice->checked != 1)
        clickOn(*exitChoice);
    auto ok = waitSeen("the confirm button", [](const Screen& s) {
        return s.find("QAbstractButton", "okbtn", "ExitStrategyWindow");
    });
    ASSERT_TRUE(ok);
    step("quit chosen");
    clickOn(*ok);

    ASSERT_TRUE(TestEnv::waitFor([&] { return c.state() == QProcess::NotRunning; }, 30000)) << "the client did not exit";
    EXPECT_EQ(c.exitStatus(), QProcess::NormalExit);
    QSet<int> left;
    TestEnv::waitFor(
        [&] {
            left.clear();
            for (int p : started) {
                if (QFile::exists(QString("/proc/%1").arg(p)))
                    left.insert(p);
            }
            return left.isEmpty();
        },
        15000);
    QStringList names;
    for (int p : left) {
        QFile comm(QString("/proc/%1/comm").arg(p));
        names.append(comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString::number(p));
    }
    EXPECT_TRUE(left.isEmpty()) << "still running after the client closed: " << names.join(", ").toStdString();
}
