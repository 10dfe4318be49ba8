// The IP-proxy device picker against the stand-in's device world: groups in
// order and kept across refreshes, lazy rows, ticking by row and by group,
// the client-wide selection both ways, and the proxy texts of a row.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../view/ViewTestSupport.h"
#include "BidiText.h"
#include "DeviceGroupModel.h"
#include "IpAgentDeviceGroupList.h"
#include "IpAgentDeviceView.h"
#include "IpProxyFixture.h"
#include "UxDefaultButton.h"

namespace {

class IpAgentPicker : public IpProxyFixture {
protected:
    void SetUp() override
    {
        IpProxyFixture::SetUp();
        world.setOwn({ { "a1", "Alpha 1", 30 * 86400, "grp-a" },
                       { "a2", "Alpha 2", 30 * 86400, "grp-a" },
                       { "n1", "Loose", 30 * 86400, "" },
                       { "x1", "Stray", 30 * 86400, "grp-gone" } });
        world.setLent({ { "lent1", "Lent", 86400, "accredit_group" } });
        world.setGroups({ { "grp-a", "Alpha" }, { "grp-b", "Beta" }, { "no_group", "Ungrouped" },
                          { "accredit_group", "Lent to me" } });
        buyProxy("a1", 5 * 86400, true, "198.51.100.1");
        buyProxy("a2", -60);
        ASSERT_TRUE(reload().result.success);
        view = std::make_unique<IpAgentDeviceView>();
        view->show();
        connection = QObject::connect(view.get(), &IpAgentDeviceView::sigSelectionDeviceChanged,
                                      [this](std::vector<std::string> ids) { reported.push_back(std::move(ids)); });
    }

    void TearDown() override
    {
        QObject::disconnect(connection);
        view.reset();
        selection->setDeviceSelected(selection->selectedDeviceIds(), false);
        IpProxyFixture::TearDown();
    }

    IpAgentDeviceListView* list() const { return view->list(); }

    // The group list alone, as a push about groups reloads it.
    void reloadGroups()
    {
        bool done = false;
        getModel<DeviceGroupModel>()->queryDeviceGroupsList(
            [&](ModelResult, DeviceGroup::GetDeviceGroupsList::Res) { done = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return done; }, 15000));
    }
    IpAgentDeviceGroupList* group(const char* id) const { return list()->findGroupList(id); }

    std::vector<std::string> groupIds() const
    {
        std::vector<std::string> out;
        for (auto* g : list()->groupLists())
            out.push_back(g->groupId());
        return out;
    }

    static IpAgentDeviceItem* row(IpAgentDeviceGroupList* g, const std::string& id)
    {
        for (int i = 0; i < g->body()->count(); ++i)
            if (auto* r = qobject_cast<IpAgentDeviceItem*>(g->body()->itemWidget(g->body()->item(i)));
                r && r->data().id.toStdString() == id)
                return r;
        return nullptr;
    }

    static void clickRow(IpAgentDeviceGroupList* g, const std::string& id)
    {
        for (int i = 0; i < g->body()->count(); ++i)
            if (g->body()->itemWidget(g->body()->item(i)) == row(g, id))
                QTest::mouseClick(g->body()->viewport(), Qt::LeftButton, {},
                                  g->body()->visualItemRect(g->body()->item(i)).center());
    }

    std::unique_ptr<IpAgentDeviceView> view;
    std::vector<std::vector<std::string>> reported;
    QMetaObject::Connection connection;
};

TEST_F(IpAgentPicker, GroupsInOrderWithTheirDevicesCollapsed)
{
    EXPECT_EQ(groupIds(), (std::vector<std::string> { "group_id_all_devices", "grp-a", "grp-b", "no_group" }));
    auto title = [&](const char* id) { return group(id)->header()->nameLabel()->text(); };
    auto fmt = [](const QString& name, int n) {
        return QCoreApplication::translate("IpAgentDeviceGroupListHeader", "%1(%2)")
            .arg(Util::bidiIsolated(name), QString::number(n));
    };
    EXPECT_EQ(title("group_id_all_devices"),
              fmt(QCoreApplication::translate("IpAgentDeviceListView", "My Devices"), 4)) << "lent devices left out";
    EXPECT_EQ(title("grp-a"), fmt("Alpha", 2));
    EXPECT_EQ(title("grp-b"), fmt("Beta", 0));
    EXPECT_EQ(title("no_group"), fmt("Ungrouped", 2)) << "no group, or a group not listed";
    for (auto* g : list()->groupLists()) {
        EXPECT_FALSE(g->isExpanded());
        EXPECT_FALSE(g->isBuilt()) << "no rows before the group is opened";
    }
    EXPECT_TRUE(group("group_id_all_devices")->filterButton()->isChecked());

    // An empty group says so when opened.
    group("grp-b")->header()->expandButton()->click();
    EXPECT_FALSE(group("grp-b")->emptyLabel()->isHidden());
    EXPECT_TRUE(group("grp-b")->body()->isHidden());

    // Rows: 76 high, the proxy texts fixed when built.
    group("grp-a")->header()->expandButton()->click();
    ASSERT_TRUE(group("grp-a")->isBuilt());
    EXPECT_EQ(group("grp-a")->body()->item(0)->sizeHint().height(), 76);
    auto proxyTexts = [&](const std::string& id) {
        auto* r = row(group("grp-a"), id);
        return std::make_pair(r->findChild<QLabel*>("agentTimeTipsLbl")->text(), r->findChild<QLabel*>("agentTimeLbl")->text());
    };
    auto rowText = [](const char* s) { return QCoreApplication::translate("IpAgentDeviceItem", s); };
    EXPECT_EQ(proxyTexts("a1").first, rowText("IP agent Remaining time"));
    EXPECT_FALSE(proxyTexts("a1").second.isEmpty());
    EXPECT_EQ(proxyTexts("a2").first, rowText("Not enabled IP proxy"));
    EXPECT_EQ(proxyTexts("a2").second, QCoreApplication::translate("QObject", "N/A"));

    // The server drops one group and renames another: the open group stays open.
    world.setGroups({ { "grp-a", "Alpha team" }, { "no_group", "Ungrouped" } });
    ASSERT_TRUE(reload().result.success);
    EXPECT_EQ(groupIds(), (std::vector<std::string> { "group_id_all_devices", "grp-a", "no_group" }));
    EXPECT_TRUE(group("grp-a")->isExpanded());
    EXPECT_EQ(group("grp-a")->header()->nameLabel()->text(), fmt("Alpha team", 2));
}

TEST_F(IpAgentPicker, TicksGoToTheSharedSelectionAndComeBack)
{
    // A collapsed group's check-all box ticks its records.
    group("grp-a")->header()->checkAll()->click();
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), (std::vector<std::string> { "a1", "a2" }));
    EXPECT_EQ(selection->selectedDeviceIds().size(), 2u);

    // Opening "My Devices" shows them ticked there too.
    auto* mine = group("group_id_all_devices");
    mine->header()->expandButton()->click();
    EXPECT_TRUE(row(mine, "a1")->isChecked());
    EXPECT_FALSE(row(mine, "n1")->isChecked());
    EXPECT_FALSE(mine->header()->checkAll()->isChecked());

    // Unticking one row unticks the group's box, without a check-all emit.
    group("grp-a")->header()->expandButton()->click();
    clickRow(group("grp-a"), "a2");
    EXPECT_FALSE(group("grp-a")->header()->checkAll()->isChecked());
    EXPECT_EQ(reported.back(), (std::vector<std::string> { "a1" }));
    EXPECT_FALSE(row(mine, "a2")->isChecked());

    // A change made elsewhere while the picker is shown.
    selection->setDeviceSelected({ "n1", "x1" }, true);
    EXPECT_EQ(reported.back(), (std::vector<std::string> { "a1", "n1", "x1" }));
    EXPECT_TRUE(row(mine, "n1")->isChecked());

    // While hidden, changes elsewhere are neither applied nor reported.
    view->hide();
    const size_t before = reported.size();
    selection->setDeviceSelected({ "a1" }, false);
    EXPECT_EQ(reported.size(), before);
    EXPECT_TRUE(row(mine, "a1")->isChecked());
}

// Ticks made on the device page while the picker's page was hidden: shown
// again, the picker shows them before anything in it writes to the shared
// selection, which is also the set that group control sends input to.
TEST_F(IpAgentPicker, AShownPickerCatchesUpWithTicksMadeElsewhere)
{
    auto sorted = [](std::vector<std::string> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    auto shared = [&] { return sorted(selection->selectedDeviceIds()); };
    auto* mine = group("group_id_all_devices");
    mine->header()->expandButton()->click();
    group("grp-a")->header()->checkAll()->click();
    ASSERT_EQ(shared(), (std::vector<std::string> { "a1", "a2" }));

    // Elsewhere: a1 unticked, n1 ticked.
    view->hide();
    selection->setDeviceSelected({ "a1" }, false);
    selection->setDeviceSelected({ "n1" }, true);
    const size_t hiddenReports = reported.size();
    view->show();
    ASSERT_EQ(reported.size(), hiddenReports + 1) << "shown, the picker reports what it now shows";
    EXPECT_EQ(reported.back(), (std::vector<std::string> { "a2", "n1" }));
    EXPECT_EQ(shared(), (std::vector<std::string> { "a2", "n1" })) << "showing writes nothing back";
    EXPECT_FALSE(row(mine, "a1")->isChecked());
    EXPECT_TRUE(row(mine, "a2")->isChecked());
    EXPECT_TRUE(row(mine, "n1")->isChecked());
    EXPECT_FALSE(group("grp-a")->header()->checkAll()->isChecked());
    EXPECT_EQ(group("grp-a")->selectedDeviceIds(), (std::vector<std::string> { "a2" }));

    // A tick in a built group keeps a1 unticked and n1 ticked.
    clickRow(mine, "x1");
    EXPECT_EQ(shared(), (std::vector<std::string> { "a2", "n1", "x1" }));
    EXPECT_EQ(reported.back(), (std::vector<std::string> { "a2", "n1", "x1" }));

    // The box of a collapsed group adds its devices and drops no other.
    view->hide();
    selection->setDeviceSelected({ "a2" }, false);
    view->show();
    EXPECT_EQ(reported.back(), (std::vector<std::string> { "n1", "x1" }));
    EXPECT_FALSE(group("grp-a")->isExpanded());
    EXPECT_TRUE(group("grp-a")->selectedDeviceIds().empty());
    group("grp-a")->header()->checkAll()->click();
    EXPECT_EQ(shared(), (std::vector<std::string> { "a1", "a2", "n1", "x1" }));

    // Shown again without a change elsewhere: nothing new to report.
    view->hide();
    const size_t unchanged = reported.size();
    view->show();
    EXPECT_EQ(reported.size(), unchanged);
}

// Catching up ticks the rows; a group's box changes only with that group's
// own ticks, as on the device page: the empty group's box stays unticked
// (it has nothing to tick), a group whose devices were all ticked elsewhere
// is ticked, one that keeps its ticks keeps its box.
TEST_F(IpAgentPicker, CatchingUpTicksABoxOnlyWhenItsGroupsTicksChange)
{
    auto boxes = [&] {
        std::vector<std::pair<std::string, bool>> out;
        for (auto* g : list()->groupLists())
            out.emplace_back(g->groupId(), g->header()->checkAll()->isChecked());
        return out;
    };
    using Boxes = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(boxes(), (Boxes { { "group_id_all_devices", false }, { "grp-a", false }, { "grp-b", false },
                                { "no_group", false } }))
        << "the first show catches up with an empty selection";
    struct Step {
        const char* what;
        std::vector<std::string> tick, untick; // made elsewhere while hidden
        Boxes after;
    };
    const std::vector<Step> steps = {
        { "a whole group ticked elsewhere", { "a1", "a2" }, {},
          { { "group_id_all_devices", false }, { "grp-a", true }, { "grp-b", false }, { "no_group", false } } },
        { "every device ticked", { "n1", "x1" }, {},
          { { "group_id_all_devices", true }, { "grp-a", true }, { "grp-b", false }, { "no_group", true } } },
        { "one unticked", {}, { "x1" },
          { { "group_id_all_devices", false }, { "grp-a", true }, { "grp-b", false }, { "no_group", false } } },
        { "shown again without a change", {}, {},
          { { "group_id_all_devices", false }, { "grp-a", true }, { "grp-b", false }, { "no_group", false } } },
    };
    group("grp-b")->header()->expandButton()->click();
    group("no_group")->header()->expandButton()->click();
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        view->hide();
        if (!st.tick.empty())
            selection->setDeviceSelected(st.tick, true);
        if (!st.untick.empty())
            selection->setDeviceSelected(st.untick, false);
        view->show();
        EXPECT_EQ(boxes(), st.after);
    }
    EXPECT_TRUE(row(group("no_group"), "n1")->isChecked());
    EXPECT_FALSE(row(group("no_group"), "x1")->isChecked());
}

// A group list reload while the picker is shown: the collapsed groups'
// rows are made anew with the ticks the shared selection holds.
TEST_F(IpAgentPicker, AGroupReloadKeepsTheTicksOfCollapsedGroups)
{
    group("grp-a")->header()->checkAll()->click();
    selection->setDeviceSelected({ "n1" }, true);
    world.setGroups({ { "grp-b", "Beta" }, { "grp-a", "Alpha" }, { "no_group", "Ungrouped" } });
    ASSERT_NO_FATAL_FAILURE(reloadGroups());
    ASSERT_EQ(groupIds(), (std::vector<std::string> { "group_id_all_devices", "grp-b", "grp-a", "no_group" }));
    EXPECT_EQ(list()->selectedDeviceIds(), (std::vector<std::string> { "a1", "a2", "n1" }));
    EXPECT_TRUE(group("grp-a")->header()->checkAll()->isChecked());
    // Ticking one more device sends no stale list.
    group("no_group")->header()->expandButton()->click();
    clickRow(group("no_group"), "x1");
    auto now = selection->selectedDeviceIds();
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, (std::vector<std::string> { "a1", "a2", "n1", "x1" }));
}

// The opened group's ticks leave the selection with a reload; the page
// learns what stays ticked in the other groups.
TEST_F(IpAgentPicker, AGroupReloadReportsWhatStaysTicked)
{
    world.setOwn({ { "a1", "Alpha 1", 30 * 86400, "grp-a" }, { "b1", "Beta 1", 30 * 86400, "grp-b" } });
    world.setGroups({ { "grp-b", "Beta" }, { "grp-a", "Alpha" }, { "no_group", "Ungrouped" } });
    ASSERT_TRUE(reload().result.success);
    group("grp-a")->header()->expandButton()->click();
    clickRow(group("grp-a"), "a1");
    group("grp-b")->header()->checkAll()->click();
    ASSERT_EQ(reported.back(), (std::vector<std::string> { "a1", "b1" }));
    ASSERT_NO_FATAL_FAILURE(reloadGroups());
    EXPECT_EQ(selection->selectedDeviceIds(), (std::vector<std::string> { "b1" }));
    EXPECT_EQ(list()->selectedDeviceIds(), (std::vector<std::string> { "b1" }));
    EXPECT_EQ(reported.back(), (std::vector<std::string> { "b1" }));
}

TEST_F(IpAgentPicker, OutsideNamesShowAsPlainText)
{
    world.setOwn({ { "a1", hostileText("Dev").toStdString(), 30 * 86400, "grp-a" } });
    world.setGroups({ { "grp-a", hostileText("Grp").toStdString() } });
    ASSERT_TRUE(reload().result.success);
    group("grp-a")->header()->expandButton()->click();
    EXPECT_GE(expectOutsideTextInert(view.get()), 2) << "the group's title and the device's name";
}

TEST_F(IpAgentPicker, AReloadDropsTheTicksOfRebuiltGroups)
{
    auto* mine = group("group_id_all_devices");
    mine->header()->expandButton()->click();
    clickRow(mine, "n1");
    EXPECT_EQ(reported.back(), (std::vector<std::string> { "n1" }));
    ASSERT_TRUE(reload().result.success);
    EXPECT_TRUE(mine->isExpanded());
    EXPECT_FALSE(row(mine, "n1")->isChecked());
    EXPECT_TRUE(list()->selectedDeviceIds().empty());
    EXPECT_TRUE(selection->selectedDeviceIds().empty());
}

}
