// The IP proxy's groups as a person meets them: the purchase page's device
// picker ticks a group's box only when the ticks of that group's devices
// say so (an empty group's box stays off), and the device page's IP-proxy
// window lists, per entry of its group box, exactly the devices of that
// group and switches the IPs of only the devices it lists.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include <QMap>
#include <QSet>

#include "Journey.h"
#include "TestEnv.h"

using namespace Journeys;

namespace {

// The demo devices' ids, by the names the screen shows.
const QMap<QString, QString> kIds {
    { QStringLiteral("Game-01"), QStringLiteral("dev-1001") },  { QStringLiteral("Game-02"), QStringLiteral("dev-1002") },
    { QStringLiteral("Game-03"), QStringLiteral("dev-1003") },  { QStringLiteral("Idle-01"), QStringLiteral("dev-1004") },
    { QStringLiteral("Office-01"), QStringLiteral("dev-1005") },
};
const QString kGames = QStringLiteral("Games");
// The group of the devices in no other: the list's first, so the IP-proxy
// window's entry for the devices outside every group carries its name.
const QString kNoGroup = QStringLiteral("Ungrouped");

// One group of the purchase page's device picker: its title ("name(count)")
// and its tick box.
struct PickerGroup {
    QString title;
    Seen box;
};

QList<PickerGroup> pickerGroups(const Screen& s)
{
    QList<PickerGroup> groups;
    for (const Seen& header : s.all("IpAgentDeviceGroupListHeader", {}, "MainWindow")) {
        if (!header.onScreen)
            continue;
        std::optional<Seen> title, box;
        for (const Seen& item : s.items()) {
            if (item.window != header.window || !header.rect.contains(item.rect))
                continue;
            if (item.is("QLabel") && item.name == "groupname")
                title = item;
            else if (item.is("QCheckBox"))
                box = item;
        }
        if (title && box)
            groups.append({ title->text, *box });
    }
    return groups;
}

std::optional<PickerGroup> pickerGroup(const Screen& s, const QString& name)
{
    for (const PickerGroup& g : pickerGroups(s)) {
        if (g.title.startsWith(name + "("))
            return g;
    }
    return std::nullopt;
}

// The device page's header of a group by its name, and the devices listed
// under it (up to the next header), once it is open.
std::optional<Seen> pageHeader(const Screen& s, const QString& name)
{
    for (const Seen& label : s.all("QLabel", "groupname", "MainWindow")) {
        if (label.onScreen && label.text.startsWith(name + "("))
            return label;
    }
    return std::nullopt;
}

QSet<QString> pageGroupDevices(const Screen& s, const Seen& header)
{
    int next = INT_MAX;
    for (const Seen& h : s.all("QLabel", "groupname", "MainWindow")) {
        if (h.onScreen && h.window == header.window && h.rect.top() > header.rect.top())
            next = std::min(next, h.rect.top());
    }
    QSet<QString> names;
    for (const Seen& row : s.all("DeviceItem", {}, "MainWindow")) {
        if (!row.onScreen || row.window != header.window || row.rect.top() <= header.rect.top() ||
            row.rect.top() >= next)
            continue;
        for (const Seen& l : s.all("ElidedLineLabel", {}, "MainWindow")) {
            if (l.window == row.window && row.rect.contains(l.rect))
                names.insert(l.text);
        }
    }
    return names;
}

// The IP-proxy window's group box, and the devices its list shows.
std::optional<Seen> groupBox(const Screen& s)
{
    auto c = s.find("QComboBox", {}, "IpAgentOpWindow");
    return c && c->onScreen ? c : std::nullopt;
}

QStringList listed(const Screen& s)
{
    QList<Seen> rows;
    for (const Seen& row : s.all("IpAgentDeviceWigItem", {}, "IpAgentOpWindow")) {
        if (row.onScreen)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end(), [](const Seen& a, const Seen& b) { return a.rect.top() < b.rect.top(); });
    QStringList names;
    for (const Seen& row : rows) {
        for (const Seen& l : s.all("QLabel", "nameLbl", "IpAgentOpWindow")) {
            if (l.window == row.window && row.rect.contains(l.rect))
                names.append(l.text);
        }
    }
    return names;
}

QString shown(const QSet<QString>& names)
{
    QStringList sorted = names.values();
    sorted.sort();
    return sorted.join(", ");
}

}

// Ticks on the device page reach the picker when the page is shown again:
// the box of the group whose devices are now all ticked comes on, a group
// without devices keeps its box off.
TEST_F(Journey, IpProxyPickerTicksNoBoxOfAnEmptyGroup)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000042")));
    ASSERT_NO_FATAL_FAILURE(tickDevice(QStringLiteral("Game-01")));
    auto showPage = [&] {
        auto tab = waitSettled("the IP-proxy tab", [](const Screen& s) { return navTab(s, 2); });
        ASSERT_TRUE(tab);
        clickOn(*tab);
    };
    ASSERT_NO_FATAL_FAILURE(showPage());
    ASSERT_TRUE(waitScreen("the picker with one device ticked", [](const Screen& s) {
        auto n = s.find("QLabel", "deviceCountValueLbl", "MainWindow");
        return n && n->text == "1" && pickerGroup(s, kGames);
    }));
    // The demo account's devices all have a group: "no group" is empty.
    QStringList empty;
    for (const PickerGroup& g : pickerGroups(m_last)) {
        if (g.title.endsWith("(0)"))
            empty.append(g.title);
    }
    ASSERT_FALSE(empty.isEmpty()) << "the picker shows no empty group";
    auto emptyBoxesOff = [&](const Screen& s) {
        for (const PickerGroup& g : pickerGroups(s)) {
            if (empty.contains(g.title) && g.box.checked != 0)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(emptyBoxesOff(m_last)) << "an empty group's box is on";
    EXPECT_EQ(pickerGroup(m_last, kGames)->box.checked, 0) << "one device of two ticks its group's box";
    step("one ticked");

    // The group's other device ticked on the device page.
    auto devices = waitSeen("the device tab", [](const Screen& s) { return navTab(s, 0); });
    ASSERT_TRUE(devices);
    clickOn(*devices);
    ASSERT_NO_FATAL_FAILURE(tickDevice(QStringLiteral("Game-02")));
    ASSERT_NO_FATAL_FAILURE(showPage());
    ASSERT_TRUE(waitScreen(kGames + "'s box on, both devices counted", [](const Screen& s) {
        auto n = s.find("QLabel", "deviceCountValueLbl", "MainWindow");
        auto games = pickerGroup(s, kGames);
        return n && n->text == "2" && games && games->box.checked == 1;
    }));
    step("group ticked");
    EXPECT_TRUE(emptyBoxesOff(m_last)) << "an empty group's box came on with the ticks: " << empty.join(", ").toStdString();
}

// The IP-proxy window's group box narrows its list to one group, in either
// proxy state; 全选 and 更换IP then change the IPs of those devices only.
TEST_F(Journey, IpProxyWindowListsAndSwitchesOneGroup)
{
    startClient();
    ASSERT_NO_FATAL_FAILURE(signIn(QStringLiteral("13700000043")));

    // The groups as the device page lists them: its header's count, and the
    // devices under it once it is open.
    auto pageGroup = [&](const QString& name) {
        QSet<QString> devices;
        auto header = waitSettled(name + "'s header", [&](const Screen& s) { return pageHeader(s, name); });
        if (!header)
            return devices;
        const QString empty = name + "(0)";
        if (header->text != empty && pageGroupDevices(m_last, *header).isEmpty()) {
            auto expand = waitSettled(name + "'s arrow", [&](const Screen& s) -> std::optional<Seen> {
                auto group = pageHeader(s, name);
                for (const Seen& b : s.all("QAbstractButton", "expandbtn", "MainWindow")) {
                    if (group && b.onScreen && std::abs(b.center().y() - group->center().y()) < group->rect.height())
                        return b;
                }
                return std::nullopt;
            });
            if (!expand)
                return devices;
            clickOn(*expand);
        }
        EXPECT_TRUE(waitScreen(name + "'s devices", [&](const Screen& s) {
            auto h = pageHeader(s, name);
            devices = h ? pageGroupDevices(s, *h) : QSet<QString>();
            return h && h->text == name + "(" + QString::number(devices.size()) + ")";
        }));
        return devices;
    };
    const QSet<QString> games = pageGroup(kGames);
    ASSERT_FALSE(games.isEmpty()) << kGames.toStdString() << " lists no device";
    const QSet<QString> ungrouped = pageGroup(kNoGroup);
    step("groups on the device page");

    auto ipAgent = waitSettled("the device page's IP代理 entry",
                               [](const Screen& s) { return s.find("QAbstractButton", "ipAgent", "MainWindow"); });
    ASSERT_TRUE(ipAgent);
    clickOn(*ipAgent);

    // A state's radio button; its list shows every device of the box's entry.
    auto showState = [&](const QString& state) {
        auto radio = waitSettled(state, [&](const Screen& s) { return s.withText("QRadioButton", state); });
        ASSERT_TRUE(radio);
        if (radio->checked != 1)
            clickOn(*radio);
        ASSERT_TRUE(waitScreen(state + " on, all devices in the box", [&](const Screen& s) {
            auto r = s.withText("QRadioButton", state);
            auto box = groupBox(s);
            return r && r->checked == 1 && box && box->text == QStringLiteral("我的设备");
        }));
    };
    // The box's entries in turn, by the wheel over it, until one reads so.
    auto choose = [&](const QString& entry) {
        for (int i = 0; i < 12; ++i) {
            auto box = waitSettled("the group box", groupBox);
            ASSERT_TRUE(box);
            if (box->text == entry)
                return;
            const QString before = box->text;
            EXPECT_TRUE(desktop().click(box->center(), 5)) << "xdotool could not turn the wheel";
            ASSERT_TRUE(waitScreen("the next entry", [&](const Screen& s) {
                auto b = groupBox(s);
                return b && b->text != before;
            })) << "the wheel does not move past " << before.toStdString();
        }
        FAIL() << "no entry " << entry.toStdString();
    };
    const QString on = QStringLiteral("已开启代理"), off = QStringLiteral("未开启代理");
    // Per state, the entries of the devices in no group and of the group.
    QMap<QString, QStringList> noGroup, lists;
    for (const QString& state : { off, on }) {
        ASSERT_NO_FATAL_FAILURE(showState(state));
        ASSERT_NO_FATAL_FAILURE(choose(kNoGroup));
        noGroup[state] = listed(m_last);
        ASSERT_NO_FATAL_FAILURE(choose(kGames));
        lists[state] = listed(m_last);
        step(state + " " + kGames);
    }
    // Each device of a group in the one list of its proxy state.
    auto sameDevices = [&](const QMap<QString, QStringList>& byState, const QSet<QString>& group, const QString& what) {
        const QSet<QString> onSet(byState[on].begin(), byState[on].end()), offSet(byState[off].begin(), byState[off].end());
        EXPECT_EQ(shown(onSet + offSet), shown(group)) << what.toStdString() << ": on: " << byState[on].join(", ").toStdString()
                                                       << "; off: " << byState[off].join(", ").toStdString();
        EXPECT_TRUE((onSet & offSet).isEmpty()) << what.toStdString() << ": listed in both states: "
                                                << shown(onSet & offSet).toStdString();
    };
    sameDevices(noGroup, ungrouped, "no group");
    sameDevices(lists, games, kGames);
    ASSERT_FALSE(lists[on].isEmpty()) << "no device of " << kGames.toStdString() << " has its proxy on";

    // 全选 and 更换IP: the stand-in is asked for exactly the devices listed.
    auto all = waitSettled("the window's 全选", [](const Screen& s) -> std::optional<Seen> {
        for (const Seen& b : s.all("QRadioButton", {}, "IpAgentOpWindow")) {
            if (b.onScreen && b.text == QStringLiteral("全选"))
                return b;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(all);
    clickOn(*all);
    // The count says how many are chosen: all those listed.
    const QString count = QString(">%1</font>").arg(lists[on].size());
    auto switchIp = waitSeen("an enabled 更换IP, " + count, [&](const Screen& s) -> std::optional<Seen> {
        auto b = s.find("QAbstractButton", "switchIPBtn", "IpAgentOpWindow");
        auto n = s.find("QLabel", "countLbl", "IpAgentOpWindow");
        return b && b->enabled && b->onScreen && n && n->text.endsWith(count) ? b : std::nullopt;
    });
    ASSERT_TRUE(switchIp);
    QStringList ids;
    for (const QString& name : lists[on])
        ids.append(kIds.value(name, name));
    const int mark = standin().mark();
    clickOn(*switchIp);
    if (auto confirm = waitSeen("更换IP done or asked", [&](const Screen& s) -> std::optional<Seen> {
            auto ok = s.find("QAbstractButton", "ok", "ConfirmDialog");
            if (ok && ok->onScreen)
                return ok;
            return standin().printed("ip proxy change_ip: ", mark) ? std::optional<Seen>(Seen {}) : std::nullopt;
        });
        confirm && !confirm->name.isEmpty()) {
        clickOn(*confirm);
    }
    ASSERT_TRUE(waitPrinted("ip proxy change_ip: " + ids.join(',') + "\n", mark));
    step("switched");
}
