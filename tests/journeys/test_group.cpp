// Group control as a person drives it: two more devices ticked besides the
// leader (one in the leader's region, one in another), the bar's
// synchronous-operation box on, the leader opened by its picture. A tap on
// the leader's screen reaches both partners' devices; the box turned off
// ends the group on screen (the window's 停止同步 and the tiles' 同步中 go)
// and the leader's taps stay on the leader.
#include <algorithm>
#include <optional>

#include <QSet>

#include "Journey.h"
#include "TestEnv.h"

using namespace Journeys;

namespace {

const QString kLeader = QStringLiteral("Game-01");
const QString kLeaderId = QStringLiteral("dev-1001");
// Game-02 shares the leader's region; Idle-01 is in another.
const QStringList kPartners { QStringLiteral("Game-02"), QStringLiteral("Idle-01") };
const QStringList kPartnerIds { QStringLiteral("dev-1002"), QStringLiteral("dev-1004") };

// The tick box of the device's tile.
std::optional<Seen> tickBox(const Screen& s, const QString& name)
{
    auto tile = s.holding("DeviceThumbnailItemView", name, "MainWindow");
    return tile ? s.inside(*tile, "QCheckBox") : std::nullopt;
}

// The marker the device's tile shows (操作中, 同步中), empty when none.
QString marker(const Screen& s, const QString& name)
{
    auto tile = s.holding("DeviceThumbnailItemView", name, "MainWindow");
    if (!tile)
        return {};
    for (const Seen& label : s.all("QLabel", "statuslbl", "MainWindow")) {
        if (tile->rect.contains(label.rect) && tile->window == label.window)
            return label.text;
    }
    return {};
}

// The group window's switch, while it offers to stop the devices following.
std::optional<Seen> stopSync(const Screen& s)
{
    auto b = s.find("QPushButton", "sync", "CloudPhoneWindow");
    return b && b->text == QStringLiteral("停止同步") ? b : std::nullopt;
}

}

TEST_F(Journey, GroupTapReachesEveryPartnerAndTheBoxEndsIt)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000012")));

    // Tick the three devices on their tiles.
    auto tickAll = [&] {
        for (const QString& name : QStringList { kLeader } + kPartners)
            ASSERT_NO_FATAL_FAILURE(tickDevice(name));
    };
    ASSERT_NO_FATAL_FAILURE(tickAll());
    step("ticked");

    // The bar's box turns synchronous operation on.
    auto syncBox = waitSettled("the bar's 同步操作 box",
                               [](const Screen& s) { return s.find("QCheckBox", "sync", "MainWindow"); });
    ASSERT_TRUE(syncBox);
    EXPECT_EQ(syncBox->text, QStringLiteral("同步操作"));
    auto setSyncBox = [&](int checked) {
        syncBox = waitSeen("the bar's 同步操作 box",
                           [](const Screen& s) { return s.find("QCheckBox", "sync", "MainWindow"); });
        ASSERT_TRUE(syncBox);
        desktop().run("xdotool", { "windowactivate", "--sync", QString::number(syncBox->window) });
        if (syncBox->checked != checked)
            clickOn(*syncBox);
        ASSERT_TRUE(waitScreen(checked ? "同步操作 on" : "同步操作 off", [&](const Screen& s) {
            auto b = s.find("QCheckBox", "sync", "MainWindow");
            return b && b->checked == checked;
        }));
    };
    ASSERT_NO_FATAL_FAILURE(setSyncBox(1));
    step("sync on");

    // The leader's window leads the group.
    auto picture = openDevice(kLeader);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(waitSeen("the window's 停止同步", stopSync, 60000));
    EXPECT_TRUE(waitScreen("the partners' tiles say 同步中", [&](const Screen& s) {
        return marker(s, kPartners[0]) == QStringLiteral("同步中") && marker(s, kPartners[1]) == QStringLiteral("同步中");
    }, 60000));
    step("group window");

    // A tap on the leader's screen: the leader and both partners get it.
    int mark = standin().mark();
    ASSERT_TRUE(tapLands(*picture, kLeaderId, 60000)) << "no touch reached the leader";
    for (const QString& id : kPartnerIds)
        EXPECT_TRUE(waitPrinted("input " + id + ": 1 ", mark)) << id.toStdString() << " did not get the touch";
    step("group tapped");

    // A click on a partner's picture hands it the lead: the same window now
    // shows Game-02, the former leader follows with Idle-01, and no second
    // window opens.
    auto partnerTile = waitSeen(kPartners[0] + "'s tile",
                                [](const Screen& s) { return s.holding("DeviceThumbnailItemView", kPartners[0]); });
    ASSERT_TRUE(partnerTile);
    desktop().run("xdotool", { "windowactivate", "--sync", QString::number(partnerTile->window) });
    ASSERT_TRUE(desktop().click(
        QPoint(partnerTile->rect.center().x(), partnerTile->rect.top() + partnerTile->rect.height() * 2 / 5)));
    EXPECT_TRUE(waitScreen("Game-02 leading the group", [&](const Screen& s) {
        return marker(s, kPartners[0]) == QStringLiteral("操作中") && marker(s, kLeader) == QStringLiteral("同步中") &&
            marker(s, kPartners[1]) == QStringLiteral("同步中") && stopSync(s);
    }, 60000)) << "the group did not pass to the partner";
    QSet<quint64> deviceWindows;
    for (const Seen& p : m_last.all("RtcView", {}, "CloudPhoneWindow"))
        deviceWindows.insert(p.window);
    EXPECT_EQ(deviceWindows.size(), 1) << "a second device window opened";
    step("partner leads");
    // Game-01 leads again, as at the start.
    auto leaderTile = waitSeen(kLeader + "'s tile",
                               [](const Screen& s) { return s.holding("DeviceThumbnailItemView", kLeader); });
    ASSERT_TRUE(leaderTile);
    desktop().run("xdotool", { "windowactivate", "--sync", QString::number(leaderTile->window) });
    ASSERT_TRUE(desktop().click(
        QPoint(leaderTile->rect.center().x(), leaderTile->rect.top() + leaderTile->rect.height() * 2 / 5)));
    ASSERT_TRUE(waitScreen("Game-01 leading again", [&](const Screen& s) {
        return marker(s, kLeader) == QStringLiteral("操作中") && marker(s, kPartners[0]) == QStringLiteral("同步中") &&
            stopSync(s);
    }, 60000));
    step("leader again");

    // The bar's box off (the main window brought to the front first) ends
    // the group on screen.
    ASSERT_NO_FATAL_FAILURE(setSyncBox(0));
    EXPECT_TRUE(waitScreen("the window's 停止同步 gone", [](const Screen& s) {
        return s.find("RtcView", {}, "CloudPhoneWindow") && !stopSync(s);
    })) << "the window still offers to stop a group";
    EXPECT_TRUE(waitScreen("the partners' 同步中 gone", [&](const Screen& s) {
        return marker(s, kPartners[0]).isEmpty() && marker(s, kPartners[1]).isEmpty() &&
            marker(s, kLeader) == QStringLiteral("操作中");
    })) << "the partners' tiles still say 同步中";
    step("sync off");

    // The leader's taps now stay on the leader.
    picture = waitSeen("the device window's picture",
                       [](const Screen& s) { return s.find("RtcView", {}, "CloudPhoneWindow"); });
    ASSERT_TRUE(picture);
    desktop().run("xdotool", { "windowactivate", "--sync", QString::number(picture->window) });
    mark = standin().mark();
    ASSERT_TRUE(tapLands(*picture, kLeaderId, 60000)) << "no touch reached the leader after the group ended";
    // The touch's end came after its start on the same socket: a partner
    // that followed would have had the start by now.
    ASSERT_TRUE(waitPrinted("input " + kLeaderId + ": 3 ", mark));
    for (const QString& id : kPartnerIds)
        EXPECT_FALSE(standin().printed("input " + id + ": ", mark)) << id.toStdString() << " still follows";
    step("alone");

    // A group again; then 刷新 clears the ticks (the list is new), and a
    // click on a partner's picture can no longer keep it in the group: the
    // group ends and the partner opens on its own.
    ASSERT_NO_FATAL_FAILURE(tickAll());
    ASSERT_NO_FATAL_FAILURE(setSyncBox(1));
    auto leaderTile2 = waitSeen(kLeader + "'s tile",
                                [](const Screen& s) { return s.holding("DeviceThumbnailItemView", kLeader); });
    ASSERT_TRUE(leaderTile2);
    ASSERT_TRUE(desktop().click(
        QPoint(leaderTile2->rect.center().x(), leaderTile2->rect.top() + leaderTile2->rect.height() * 2 / 5)));
    ASSERT_TRUE(waitSeen("the group window's 停止同步 again", stopSync, 60000));
    auto refresh = waitSeen("the main window's 刷新",
                            [](const Screen& s) { return s.find("QPushButton", "refresh", "MainWindow"); });
    ASSERT_TRUE(refresh);
    desktop().run("xdotool", { "windowactivate", "--sync", QString::number(refresh->window) });
    clickOn(*refresh);
    ASSERT_TRUE(waitScreen("the ticks cleared by 刷新", [&](const Screen& s) {
        for (const QString& name : QStringList { kLeader } + kPartners) {
            auto b = tickBox(s, name);
            if (!b || b->checked != 0)
                return false;
        }
        return true;
    }));
    step("refreshed");
    partnerTile = waitSeen(kPartners[0] + "'s tile",
                           [](const Screen& s) { return s.holding("DeviceThumbnailItemView", kPartners[0]); });
    ASSERT_TRUE(partnerTile);
    ASSERT_TRUE(desktop().click(
        QPoint(partnerTile->rect.center().x(), partnerTile->rect.top() + partnerTile->rect.height() * 2 / 5)));
    EXPECT_TRUE(waitScreen("the group ended and the partner in its own window", [&](const Screen& s) {
        QSet<quint64> open;
        for (const Seen& p : s.all("RtcView", {}, "CloudPhoneWindow"))
            open.insert(p.window);
        return open.size() == 2 && !stopSync(s) && marker(s, kPartners[1]).isEmpty();
    }, 60000));
    step("group ended");
}

namespace {

// The device page's header of a group, by the name and count it shows.
std::optional<Seen> groupHeader(const Screen& s, const QString& text)
{
    for (const Seen& label : s.all("QLabel", "groupname", "MainWindow")) {
        if (label.onScreen && label.text == text)
            return label;
    }
    return std::nullopt;
}

// The device's row in the list under that header: below it, with no other
// header between them.
std::optional<Seen> rowUnder(const Screen& s, const QString& header, const QString& device)
{
    const auto group = groupHeader(s, header);
    if (!group)
        return std::nullopt;
    const QList<Seen> headers = s.all("QLabel", "groupname", "MainWindow");
    for (const Seen& row : s.all("DeviceItem", {}, "MainWindow")) {
        if (!row.onScreen || row.window != group->window || row.rect.top() <= group->rect.top())
            continue;
        const bool named = std::any_of(s.items().begin(), s.items().end(), [&](const Seen& l) {
            return l.is("QLabel") && l.text == device && l.window == row.window && row.rect.contains(l.rect);
        });
        const bool between = std::any_of(headers.begin(), headers.end(), [&](const Seen& h) {
            return h.onScreen && h.rect.top() > group->rect.top() && h.rect.top() < row.rect.top();
        });
        if (named && !between)
            return row;
    }
    return std::nullopt;
}

// Any group header whose name starts so.
bool headerStarting(const Screen& s, const QString& start)
{
    for (const Seen& label : s.all("QLabel", "groupname", "MainWindow")) {
        if (label.text.startsWith(start))
            return true;
    }
    return false;
}

}

// The device page's group menus as a person uses them: 添加分组 makes a
// group, its header's menu renames it, a device's menu moves the device in,
// the header's menu deletes it again; each shows on the page from what the
// server pushed, and the stand-in keeps each change.
TEST_F(Journey, GroupsMadeRenamedFilledAndDeleted)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000032")));
    const QString device = QStringLiteral("Game-03");
    const QString home = QStringLiteral("Idle farming");

    // A name dialog as a person uses it from the keyboard: it opens with the
    // text cursor in its field, the name is typed at once (no click into the
    // field; Ctrl+A first, to replace a current name) and Return confirms;
    // the dialog closes.
    auto nameDialog = [&](const QString& window, const QString& name) {
        auto field = [&](const Screen& s) { return s.find("QLineEdit", "lineedit", window); };
        auto edit = waitSettled("the name field, with the keyboard focus", [&](const Screen& s) {
            auto e = field(s);
            return e && e->focused ? e : std::nullopt;
        });
        ASSERT_TRUE(edit);
        ASSERT_TRUE(desktop().key("ctrl+a") && desktop().enterText(name));
        ASSERT_TRUE(waitSeen("the name typed", [&](const Screen& s) {
            auto e = field(s);
            return e && e->text == name ? e : std::nullopt;
        }));
        step("name typed");
        ASSERT_TRUE(desktop().key("Return"));
        ASSERT_TRUE(waitScreen(window + " closed", [&](const Screen& s) { return !s.topLevel(window); }));
    };
    // Right-clicks what was seen and picks the entries of its menu in turn.
    auto menu = [&](const Seen& on, const QStringList& entries) {
        desktop().run("xdotool", { "windowactivate", "--sync", QString::number(on.window) });
        clickOn(on, 3);
        for (const QString& text : entries) {
            auto entry = waitSettled("the menu entry " + text, [&](const Screen& s) { return s.withText("QAction", text); });
            ASSERT_TRUE(entry);
            clickOn(*entry);
        }
    };
    // The device's row in the list of the group with that header.
    auto deviceRow = [&](const QString& header) -> std::optional<Seen> {
        auto expand = waitSettled(header + "'s arrow", [&](const Screen& s) -> std::optional<Seen> {
            auto group = groupHeader(s, header);
            for (const Seen& b : s.all("QAbstractButton", "expandbtn", "MainWindow")) {
                if (group && std::abs(b.center().y() - group->center().y()) < group->rect.height())
                    return b;
            }
            return std::nullopt;
        });
        if (!expand)
            return std::nullopt;
        if (!rowUnder(m_last, header, device))
            clickOn(*expand);
        return waitSettled(device + " in " + header, [&](const Screen& s) { return rowUnder(s, header, device); });
    };

    // 添加分组: Return on the empty field gives OK's hint and keeps the
    // dialog; the name then typed makes the group, whose header shows, empty.
    auto add = waitSettled("添加分组", [](const Screen& s) { return s.find("QAbstractButton", "addgroup", "MainWindow"); });
    ASSERT_TRUE(add);
    clickOn(*add);
    ASSERT_TRUE(waitSettled("the new group's name field, with the keyboard focus", [](const Screen& s) {
        auto e = s.find("QLineEdit", "lineedit", "NewDeviceGroupWindow");
        return e && e->focused ? e : std::nullopt;
    }));
    int mark = standin().mark();
    const QString hint = QStringLiteral("请输入分组名称");
    const int hintsBefore = m_last.toastsShown(hint);
    ASSERT_TRUE(desktop().key("Return"));
    EXPECT_TRUE(waitScreen("the hint for an empty name, the dialog still open", [&](const Screen& s) {
        return s.toastsShown(hint) == hintsBefore + 1 && s.topLevel("NewDeviceGroupWindow");
    }));
    step("empty name refused");
    EXPECT_FALSE(standin().printed("group created: ", mark)) << "an empty name was sent";
    const QString made = QStringLiteral("新建分组成功");
    const int madeBefore = m_last.toastsShown(made);
    ASSERT_NO_FATAL_FAILURE(nameDialog("NewDeviceGroupWindow", QStringLiteral("Squad")));
    ASSERT_TRUE(waitPrinted("group created: ", mark));
    EXPECT_TRUE(waitPrinted(" Squad\n", mark));
    EXPECT_TRUE(waitScreen("told that the group was made",
                           [&](const Screen& s) { return s.toastsShown(made) == madeBefore + 1; }));
    auto squad = waitSettled("the new group's header", [](const Screen& s) { return groupHeader(s, "Squad(0)"); });
    ASSERT_TRUE(squad) << "the new group does not show";
    step("group made");

    // Its header's menu renames it.
    mark = standin().mark();
    ASSERT_NO_FATAL_FAILURE(menu(*squad, { QStringLiteral("修改分组名称") }));
    ASSERT_NO_FATAL_FAILURE(nameDialog("ModifyDeviceGroupWindow", QStringLiteral("Crew")));
    ASSERT_TRUE(waitPrinted("group renamed: ", mark));
    EXPECT_TRUE(waitPrinted(" Crew\n", mark));
    auto crew = waitSettled("the renamed header", [](const Screen& s) { return groupHeader(s, "Crew(0)"); });
    ASSERT_TRUE(crew) << "the group still shows its old name";
    EXPECT_FALSE(headerStarting(m_last, "Squad("));
    step("group renamed");

    // A device's menu moves it in: both groups' counts follow.
    auto row = deviceRow(home + "(2)");
    ASSERT_TRUE(row);
    mark = standin().mark();
    ASSERT_NO_FATAL_FAILURE(menu(*row, { QStringLiteral("移动到分组"), QStringLiteral("Crew") }));
    ASSERT_TRUE(waitPrinted("devices moved: dev-1003 -> grp-", mark));
    EXPECT_TRUE(waitScreen("Crew(1) and " + home + "(1)", [&](const Screen& s) {
        return groupHeader(s, "Crew(1)") && groupHeader(s, home + "(1)");
    })) << "the move does not show";
    ASSERT_TRUE(deviceRow("Crew(1)")) << device.toStdString() << " is not listed in its new group";
    step("device moved");

    // The header's menu deletes the group after asking; its device stays
    // the account's, in no group.
    crew = waitSettled("the group's header", [](const Screen& s) { return groupHeader(s, "Crew(1)"); });
    ASSERT_TRUE(crew);
    mark = standin().mark();
    ASSERT_NO_FATAL_FAILURE(menu(*crew, { QStringLiteral("删除分组") }));
    auto confirm = waitSettled("the delete's confirmation",
                               [](const Screen& s) { return s.find("QAbstractButton", "ok", "ConfirmDialog"); });
    ASSERT_TRUE(confirm);
    clickOn(*confirm);
    ASSERT_TRUE(waitPrinted("group deleted: grp-", mark));
    EXPECT_TRUE(waitScreen("the group gone", [](const Screen& s) {
        return !headerStarting(s, "Crew(") && headerStarting(s, QStringLiteral("我的设备("));
    })) << "the deleted group still shows";
    step("group deleted");

    // Back where it was, for the journeys after this one.
    auto all = m_last.withText("QLabel", QStringLiteral("我的设备("), false);
    ASSERT_TRUE(all);
    row = deviceRow(all->text);
    ASSERT_TRUE(row);
    mark = standin().mark();
    ASSERT_NO_FATAL_FAILURE(menu(*row, { QStringLiteral("移动到分组"), home }));
    ASSERT_TRUE(waitPrinted("devices moved: dev-1003 -> demo-grp-2", mark));
    EXPECT_TRUE(waitScreen(home + "(2) again", [&](const Screen& s) { return groupHeader(s, home + "(2)").has_value(); }));
}
