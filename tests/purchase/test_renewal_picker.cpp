// The renewal device picker against the stand-in's device world: groups and
// rows from the account's devices, usable rows by device type, ticks across
// groups through the client-wide selection, check-all, rebuilds that keep or
// drop ticks, and an account without devices.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../devices/DeviceFixture.h"
#include "../view/ViewTestSupport.h"
#include "BidiText.h"
#include "DeviceGroupModel.h"
#include "PaymentRenewalDeviceGroupList.h"
#include "PaymentRenewalDeviceListView.h"
#include "UxDefaultButton.h"
#include "utils.h"

namespace {

using Ids = std::vector<std::string>;

// One own device of the world with its type.
struct TypedDevice {
    std::string id;
    std::string name;
    // An empty group, or a group id the group list lacks, puts the device under no_group in the
    // picker, as the header counts in the first test show.
    std::string group;
    // mobileType and payRechargeTypeId are the two keys the picker's type filters match against;
    // setDevices writes them as mobile_type and pay_recharge_type_id.
    std::string mobileType;
    std::string payRechargeTypeId;
};

// Builds one world per test: five own devices, one lent device and four groups. It reloads the
// device model, clears the client-wide selection, then creates and shows the picker, recording
// every sigSelectionDeviceChanged payload in reported.
class RenewalPicker : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // a1 and a2 sit in grp-a, b1 in grp-b, n1 in no group and x1 in a group the list lacks.
        // a1, b1 and n1 are standard/pt-std, while a2 and x1 are pro/pt-pro, so every test can
        // split them by type.
        setDevices({ { "a1", "Alpha 1", "grp-a", "standard", "pt-std" },
                     { "a2", "Alpha 2", "grp-a", "pro", "pt-pro" },
                     { "b1", "Beta <b>1</b>", "grp-b", "standard", "pt-std" },
                     { "n1", "Loose", "", "standard", "pt-std" },
                     { "x1", "Stray", "grp-gone", "pro", "pt-pro" } });
        // The lent device goes in accredit_group, which the group list below also names; the tests
        // expect neither of them in the picker.
        StandIn::DeviceRow lent;
        lent.id = "lent1";
        lent.name = "Lent";
        lent.group = "accredit_group";
        world.setLent({ lent });
        // grp-b's name holds markup so the first test can check that header names render as plain
        // text.
        world.setGroups({ { "grp-a", "Alpha" }, { "grp-b", "<i>Beta</i>" }, { "no_group", "Ungrouped" },
                          { "accredit_group", "Lent to me" } });
        // A failed reload is a fatal failure in SetUp, so gtest skips the test body.
        ASSERT_TRUE(reload().result.success);
        // The selection is client-wide and outlives a fixture, so it is cleared before the view
        // exists; the view then starts with nothing ticked and reported starts empty.
        selection->setDeviceSelected(selection->selectedDeviceIds(), false);
        view = std::make_unique<PaymentRenewalDeviceListView>();
        view->show();
        // Connected after show(), so only reports emitted from here on land in reported.
        connection = QObject::connect(view.get(), &PaymentRenewalDeviceListView::sigSelectionDeviceChanged,
                                      [this](Ids ids) { reported.push_back(std::move(ids)); });
    }

    void TearDown() override
    {
        // The lambda captures this, so the connection is cut before the view and fixture go.
        // Clearing the selection after the view is destroyed reaches no picker and leaves the next
        // test clean.
        QObject::disconnect(connection);
        view.reset();
        selection->setDeviceSelected(selection->selectedDeviceIds(), false);
        DeviceFixture::TearDown();
    }

    // Replaces the world's own devices with these records; the change reaches the models only at
    // the next reload(). world.record gives the base record, and the type keys are added on top
    // because DeviceRow has no fields for them.
    void setDevices(const std::vector<TypedDevice>& list)
    {
        nlohmann::json records = nlohmann::json::array();
        for (const auto& d : list) {
            StandIn::DeviceRow row;
            row.id = d.id;
            row.name = d.name;
            row.group = d.group;
            auto r = world.record(row, false);
            r["mobile_type"] = d.mobileType;
            r["pay_recharge_type_id"] = d.payRechargeTypeId;
            records.push_back(std::move(r));
        }
        world.setOwnRecords(std::move(records));
    }

    // Reloads the group list alone, as the device page's group edits do.
    void reloadGroups()
    {
        // done is captured by reference and set by the callback; the ModelResult and response are
        // ignored because only the rebuild the query causes matters here.
        bool done = false;
        getModel<DeviceGroupModel>()->queryDeviceGroupsList(
            [&done](ModelResult, DeviceGroup::GetDeviceGroupsList::Res) { done = true; });
        // This ASSERT only returns from the helper on timeout, so the calling test goes on and
        // fails at its next check.
        ASSERT_TRUE(TestEnv::waitFor([&] { return done; }, 15000)) << "no group list";
    }

    PaymentRenewalDeviceGroupList* group(const std::string& id) const { return view->findGroupList(id); }
    // The My Devices group; the first test expects its id, kAllDevicesGroupId, to read
    // group_id_all_devices.
    PaymentRenewalDeviceGroupList* mine() const { return group(DeviceGroupModel::kAllDevicesGroupId); }

    // The expand button toggles, so it is clicked only on a collapsed group; the filter-card test
    // clicks it directly when it needs a group to collapse.
    static void expand(PaymentRenewalDeviceGroupList* g)
    {
        if (!g->isExpanded())
            g->header()->expandButton()->click();
    }

    // Group ids in the order the view lists its groups.
    Ids groupIds() const
    {
        Ids out;
        for (auto* g : view->groupLists())
            out.push_back(g->groupId());
        return out;
    }

    // The rows of an expanded group, in order.
    static Ids rowIds(PaymentRenewalDeviceGroupList* g)
    {
        Ids out;
        for (int i = 0; i < g->body()->count(); ++i)
            out.push_back(g->rowWidget(i)->info().id.toStdString());
        return out;
    }

    // The first row with that id, or nullptr; callers either ASSERT on it or expect the id to be
    // present.
    static PaymentRenewalDeviceItem* row(PaymentRenewalDeviceGroupList* g, const std::string& id)
    {
        for (int i = 0; i < g->body()->count(); ++i)
            if (g->rowWidget(i)->info().id.toStdString() == id)
                return g->rowWidget(i);
        return nullptr;
    }

    // The ids of the rows for which keep is true, in order.
    template <class Keep>
    static Ids rowsWhere(PaymentRenewalDeviceGroupList* g, Keep keep)
    {
        Ids out;
        for (int i = 0; i < g->body()->count(); ++i)
            if (keep(g->rowWidget(i)))
                out.push_back(g->rowWidget(i)->info().id.toStdString());
        return out;
    }

    // The rows the current type filter lets the user choose.
    static Ids usableRows(PaymentRenewalDeviceGroupList* g)
    {
        return rowsWhere(g, [](PaymentRenewalDeviceItem* r) { return r->isUsable(); });
    }

    // The rows whose checkbox shows ticked, which follow the shared selection.
    static Ids tickedRows(PaymentRenewalDeviceGroupList* g)
    {
        return rowsWhere(g, [](PaymentRenewalDeviceItem* r) { return r->isChecked(); });
    }

    // Sends a real left click to the centre of the row's rect in the list viewport, so the tick
    // goes through the view's own click handling. An unknown id adds a non-fatal failure and the
    // test goes on.
    static void clickRow(PaymentRenewalDeviceGroupList* g, const std::string& id)
    {
        for (int i = 0; i < g->body()->count(); ++i)
            if (g->rowWidget(i)->info().id.toStdString() == id) {
                QTest::mouseClick(g->body()->viewport(), Qt::LeftButton, {},
                                  g->body()->visualItemRect(g->body()->item(i)).center());
                return;
            }
        ADD_FAILURE() << "no row " << id;
    }

    // Builds the expected header text the way the header does it: the translated "%1(%2)" pattern
    // with the bidi-isolated name and the count. For example, Alpha with 2 devices gives the
    // isolated name followed by "(2)".
    static QString title(const QString& name, int count)
    {
        return QCoreApplication::translate("PaymentRenewalDeviceGroupListHeader", "%1(%2)")
            .arg(Util::bidiIsolated(name), QString::number(count));
    }

    // Returns a marker when nothing has been reported yet, so a comparison with an expected list
    // fails and shows why.
    Ids lastReport() const { return reported.empty() ? Ids { "<none>" } : reported.back(); }

    std::unique_ptr<PaymentRenewalDeviceListView> view;
    // Every reported id list, in order; tests compare the last entry or count entries to prove a
    // change emitted exactly one report or none.
    std::vector<Ids> reported;
    QMetaObject::Connection connection;
};

TEST_F(RenewalPicker, GroupsAndRowsComeFromTheAccountsDevices)
{
    // The lent-in group is accredit_group, which the world's group list contains.
    EXPECT_EQ(groupIds(), (Ids { "group_id_all_devices", "grp-a", "grp-b", "no_group" }))
        << "My Devices first, the lent-in group left out";
    // Five is a1, a2, b1, n1 and x1; lent1 is not counted.
    EXPECT_EQ(mine()->header()->nameLabel()->text(),
              title(QCoreApplication::translate("PaymentRenewalDeviceListView", "My Devices"), 5))
        << "devices lent to the account are not renewed here";
    EXPECT_EQ(group("grp-a")->header()->nameLabel()->text(), title("Alpha", 2));
    // Two is n1, which has no group, and x1, whose grp-gone is not in the list.
    EXPECT_EQ(group("no_group")->header()->nameLabel()->text(), title("Ungrouped", 2))
        << "no group, or a group the list does not have";
    for (auto* g : view->groupLists()) {
        EXPECT_FALSE(g->isExpanded());
        EXPECT_FALSE(g->isPopulated()) << "rows are made when a group opens";
    }
    // My Devices starts with its filter button checked.
    EXPECT_TRUE(mine()->filterButton()->isChecked());
    EXPECT_TRUE(reported.empty()) << "nothing ticked, nothing to report";

    expand(mine());
    EXPECT_EQ(rowIds(mine()), (Ids { "a1", "a2", "b1", "n1", "x1" }));
    // Each row's list item asks for a height of 76.
    EXPECT_EQ(mine()->body()->item(0)->sizeHint().height(), 76);
    EXPECT_FALSE(mine()->body()->isHidden());

    // Names from the server are text, never markup.
    auto* bold = row(mine(), "b1")->findChild<QLabel*>("nameLbl");
    ASSERT_TRUE(bold);
    EXPECT_EQ(bold->text(), "Beta <b>1</b>");
    EXPECT_EQ(bold->textFormat(), Qt::PlainText);
    EXPECT_EQ(group("grp-b")->header()->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(group("grp-b")->header()->nameLabel()->text(), title("<i>Beta</i>", 1));

    // The device page's group filter marks the group here too.
    getModel<DeviceGroupModel>()->setGroupFilter("grp-a", true);
    EXPECT_TRUE(group("grp-a")->filterButton()->isChecked());
}

// name becomes the test-name suffix. mobileType is used only when payRechargeTypeId is empty.
// usable lists the usable ids in My Devices, and alphaUsable counts the usable rows in grp-a.
struct FilterCase {
    const char* name;
    std::string mobileType;
    std::string payRechargeTypeId;
    Ids usable;
    int alphaUsable;
};

class RenewalPickerFilter : public RenewalPicker, public ::testing::WithParamInterface<FilterCase> {
};

// A type filter changes which rows can be chosen, but never which rows are listed. Ticks on rows
// that stop being usable are dropped from both the report and the shared selection.
TEST_P(RenewalPickerFilter, DevicesOfAnotherTypeStayListedButCannotBeChosen)
{
    const FilterCase& c = GetParam();
    const Ids all { "a1", "a2", "b1", "n1", "x1" };
    // Before any package, only a device without a type could be chosen.
    expand(mine());
    EXPECT_EQ(rowIds(mine()), all);
    // Every device here has a type, so with no filter set yet no row is usable.
    EXPECT_EQ(usableRows(mine()), Ids {});

    // Two standard devices ticked for a standard package.
    view->setMobileTypeFilter("standard");
    clickRow(mine(), "a1");
    clickRow(mine(), "b1");
    ASSERT_EQ(lastReport(), (Ids { "a1", "b1" }));

    // Another package, as the payment page sets it: its pay recharge type
    // when it has one, else its mobile type.
    if (!c.payRechargeTypeId.empty())
        view->setPayRechargeTypeFilter(c.payRechargeTypeId);
    else
        view->setMobileTypeFilter(c.mobileType);
    EXPECT_EQ(rowIds(mine()), all) << "every device stays listed";
    // For example, PayRechargeType with pt-std makes a1, b1 and n1 usable, while MobileType with
    // pro makes a2 and x1 usable.
    EXPECT_EQ(usableRows(mine()), c.usable);
    for (const auto& id : all) {
        const bool usable = std::find(c.usable.begin(), c.usable.end(), id) != c.usable.end();
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row(mine(), id)->graphicsEffect());
        ASSERT_TRUE(effect) << id;
        // Usable rows are fully opaque and the others are drawn at 0.3.
        EXPECT_DOUBLE_EQ(effect->opacity(), usable ? 1.0 : 0.3) << id;
    }
    EXPECT_EQ(mine()->header()->nameLabel()->text(),
              title(QCoreApplication::translate("PaymentRenewalDeviceListView", "My Devices"), 5))
        << "the header counts every device";

    // A ticked device that cannot be chosen any more is reported unselected
    // and leaves the shared selection.
    Ids kept;
    // kept holds the earlier ticks that stay usable. That is a1 and b1 for pt-std, and nothing for
    // pro or vip.
    for (const auto& id : { "a1", "b1" })
        if (std::find(c.usable.begin(), c.usable.end(), id) != c.usable.end())
            kept.push_back(id);
    EXPECT_EQ(lastReport(), kept);
    EXPECT_EQ(tickedRows(mine()), kept);
    for (const auto& id : { "a1", "b1" })
        EXPECT_EQ(selection->isDeviceSelected(id), std::find(kept.begin(), kept.end(), id) != kept.end()) << id;

    // An unusable row cannot be ticked.
    clickRow(mine(), "x1");
    // x1 is pro, so only the MobileType case lets the click tick it.
    const bool x1Usable = std::find(c.usable.begin(), c.usable.end(), "x1") != c.usable.end();
    EXPECT_EQ(selection->isDeviceSelected("x1"), x1Usable);

    // A group opened after the filter lists all its devices the same way.
    expand(group("grp-a"));
    EXPECT_EQ(group("grp-a")->header()->nameLabel()->text(), title("Alpha", 2));
    EXPECT_EQ(group("grp-a")->body()->count(), 2);
    // grp-a holds a1 (standard) and a2 (pro), so exactly one row is usable for pro or pt-std and
    // none for vip.
    EXPECT_EQ(group("grp-a")->usableCount(), c.alphaUsable);
    EXPECT_TRUE(group("grp-a")->emptyLabel()->isHidden());
}

// The generator names each case from FilterCase::name, so these names must stay unique and valid
// in test names.
INSTANTIATE_TEST_SUITE_P(
    Types, RenewalPickerFilter,
    ::testing::Values(FilterCase { "MobileType", "pro", "", { "a2", "x1" }, 1 },
                      FilterCase { "PayRechargeType", "", "pt-std", { "a1", "b1", "n1" }, 1 },
                      FilterCase { "NoDeviceOfThatType", "vip", "", {}, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// Filters do not combine; the last one set decides. Card three sets pt-pro after card two set pro,
// and card four then sets standard after that pay type; its usable rows are the standard ones, so
// the mobile filter replaced the pay filter.
TEST_F(RenewalPicker, TheFilterSetLastDecidesAsThePageSetsOnePerPackage)
{
    // The payment page sets one filter per device-type card: the pay recharge
    // type when the card has one, else the mobile type.
    struct Card {
        const char* name;
        std::string mobileType;
        std::string payRechargeTypeId;
        Ids usable;      // in My Devices, open from the start
        int alphaUsable; // in a group opened after the card was picked
    };
    const Card cards[] = {
        { "standard card with a pay type", "standard", "pt-std", { "a1", "b1", "n1" }, 1 },
        { "pro card without one", "pro", "", { "a2", "x1" }, 1 },
        { "pro card with one", "pro", "pt-pro", { "a2", "x1" }, 1 },
        { "standard card without one", "standard", "", { "a1", "b1", "n1" }, 1 },
        { "card of a type no device has", "vip", "", {}, 0 },
    };
    expand(mine());
    for (const Card& c : cards) {
        SCOPED_TRACE(c.name);
        if (!c.payRechargeTypeId.empty())
            view->setPayRechargeTypeFilter(c.payRechargeTypeId);
        else
            view->setMobileTypeFilter(c.mobileType);
        EXPECT_EQ(usableRows(mine()), c.usable);

        // A group opened now follows the same card.
        auto* alpha = group("grp-a");
        // grp-a is collapsed first so that reopening rebuilds its rows under the current card.
        if (alpha->isExpanded())
            alpha->header()->expandButton()->click();
        expand(alpha);
        EXPECT_EQ(static_cast<int>(usableRows(alpha).size()), c.alphaUsable);

        // So does a rebuilt list, with a group that opens only afterwards.
        ASSERT_TRUE(reload().result.success);
        expand(mine());
        EXPECT_EQ(usableRows(mine()), c.usable);
        auto* beta = group("grp-b");
        if (beta->isExpanded())
            beta->header()->expandButton()->click();
        expand(beta);
        // grp-b holds only b1, which is standard, so b1 is usable exactly when the card makes the
        // standard devices usable.
        EXPECT_EQ(usableRows(beta), c.usable == Ids({ "a1", "b1", "n1" }) ? Ids { "b1" } : Ids {});
    }
}

// The same device shows in several groups, and all its rows follow one shared selection. Each
// change, whether from a click here or from the device page, produces one report with the full
// list of ticked ids.
TEST_F(RenewalPicker, TicksAcrossGroupsReportEveryTickedDeviceOnce)
{
    view->setMobileTypeFilter("standard");
    expand(mine());
    expand(group("grp-a"));
    expand(group("grp-b"));

    clickRow(group("grp-a"), "a1");
    EXPECT_EQ(lastReport(), (Ids { "a1" }));
    // a1 is ticked in My Devices as well, though only its grp-a row was clicked.
    EXPECT_EQ(tickedRows(mine()), (Ids { "a1" })) << "the same device in My Devices";

    clickRow(group("grp-b"), "b1");
    EXPECT_EQ(lastReport(), (Ids { "a1", "b1" }));
    EXPECT_TRUE(selection->isDeviceSelected("a1") && selection->isDeviceSelected("b1"));

    // Unticking in My Devices also clears the grp-a row, as the next check confirms.
    clickRow(mine(), "a1");
    EXPECT_EQ(lastReport(), (Ids { "b1" }));
    EXPECT_TRUE(tickedRows(group("grp-a")).empty());
    EXPECT_FALSE(selection->isDeviceSelected("a1"));

    // A tick made on the device page shows here at once.
    selection->setDeviceSelected({ "n1" }, true);
    EXPECT_EQ(lastReport(), (Ids { "b1", "n1" }));
    EXPECT_EQ(tickedRows(mine()), (Ids { "b1", "n1" }));

    // While hidden the ticks follow but the report waits for the picker to show.
    view->hide();
    const size_t before = reported.size();
    selection->setDeviceSelected({ "b1" }, false);
    selection->setDeviceSelected({ "a1" }, true);
    EXPECT_EQ(reported.size(), before);
    EXPECT_EQ(tickedRows(mine()), (Ids { "a1", "n1" }));
    view->show();
    // The two changes made while hidden give exactly one report on show, and it holds the final
    // state.
    ASSERT_EQ(reported.size(), before + 1);
    EXPECT_EQ(lastReport(), (Ids { "a1", "n1" }));
}

TEST_F(RenewalPicker, GroupCheckAllTicksTheListedDevicesOfTheGroup)
{
    view->setMobileTypeFilter("standard");

    // A collapsed group: its records take the ticks.
    group("grp-a")->header()->checkAll()->click();
    EXPECT_EQ(lastReport(), (Ids { "a1" })) << "a2 is not of that type";
    EXPECT_FALSE(selection->isDeviceSelected("a2"));
    EXPECT_TRUE(group("grp-a")->header()->checkAll()->isChecked());
    expand(group("grp-a"));
    EXPECT_EQ(tickedRows(group("grp-a")), (Ids { "a1" }));

    // An open group: its rows, reported in one go.
    expand(mine());
    const size_t before = reported.size();
    // With the standard filter, My Devices has a1, b1 and n1 usable; check-all ticks all three but
    // sends one report, not three.
    mine()->header()->checkAll()->click();
    EXPECT_EQ(reported.size(), before + 1);
    EXPECT_EQ(lastReport(), (Ids { "a1", "b1", "n1" }));
    EXPECT_EQ(tickedRows(mine()), (Ids { "a1", "b1", "n1" }));

    // Unticking one row clears the box; the box clears the group.
    clickRow(mine(), "n1");
    EXPECT_FALSE(mine()->header()->checkAll()->isChecked());
    // grp-a's box stays checked because a1, its only usable row, is still ticked.
    EXPECT_TRUE(group("grp-a")->header()->checkAll()->isChecked());
    // Clicking the checked box unticks a1 everywhere, leaving b1 as the only tick.
    group("grp-a")->header()->checkAll()->click();
    EXPECT_EQ(lastReport(), (Ids { "b1" }));
    EXPECT_TRUE(tickedRows(group("grp-a")).empty());
}

TEST_F(RenewalPicker, AGroupListChangeKeepsTheTicks)
{
    view->setMobileTypeFilter("standard");
    expand(mine());
    expand(group("grp-b"));
    clickRow(mine(), "a1");
    clickRow(mine(), "b1");
    ASSERT_EQ(lastReport(), (Ids { "a1", "b1" }));
    const size_t before = reported.size();

    // Beta is gone: b1 moves to the ungrouped devices, still ticked.
    world.setGroups({ { "grp-a", "Alpha team" }, { "no_group", "Ungrouped" } });
    reloadGroups();
    EXPECT_EQ(groupIds(), (Ids { "group_id_all_devices", "grp-a", "no_group" }));
    EXPECT_TRUE(mine()->isExpanded());
    EXPECT_EQ(tickedRows(mine()), (Ids { "a1", "b1" }));
    expand(group("no_group"));
    EXPECT_EQ(tickedRows(group("no_group")), (Ids { "b1" }));
    // The groups were rebuilt, but the ticked set is unchanged, so nothing is reported.
    EXPECT_EQ(reported.size(), before) << "the ticked devices did not change";
    EXPECT_EQ(view->selectedDevices(), (Ids { "a1", "b1" }));
}

TEST_F(RenewalPicker, ADeviceListChangeFollowsTheSharedSelection)
{
    view->setMobileTypeFilter("standard");
    expand(mine());
    clickRow(mine(), "a1");
    clickRow(mine(), "b1");
    ASSERT_EQ(lastReport(), (Ids { "a1", "b1" }));

    // b1 leaves the account. The device model's reload clears the
    // client-wide selection, and the rebuilt picker shows and reports that.
    setDevices({ { "a1", "Alpha 1", "grp-a", "standard", "pt-std" }, { "n1", "Loose", "", "standard", "pt-std" } });
    ASSERT_TRUE(reload().result.success);
    EXPECT_TRUE(mine()->isExpanded());
    EXPECT_EQ(rowIds(mine()), (Ids { "a1", "n1" }));
    EXPECT_TRUE(tickedRows(mine()).empty());
    EXPECT_EQ(lastReport(), Ids {});

    // An id the selection holds without a device in the list is never reported.
    const size_t before = reported.size();
    // b1 is in the selection but not in the list, so there is no report, and the next report
    // leaves it out.
    selection->setDeviceSelected({ "b1" }, true);
    EXPECT_EQ(reported.size(), before);
    clickRow(mine(), "n1");
    EXPECT_EQ(lastReport(), (Ids { "n1" }));
    EXPECT_EQ(view->selectedDevices(), (Ids { "n1" }));
}

TEST_F(RenewalPicker, DeviceUpdatesRefreshRowsAndKeepTheTicks)
{
    view->setMobileTypeFilter("standard");
    expand(mine());
    expand(group("grp-a"));
    clickRow(mine(), "a1");
    ASSERT_EQ(lastReport(), (Ids { "a1" }));
    const size_t before = reported.size();

    // A pushed change of one device: new name and rental end, in both groups.
    PushDataType::DeviceInfoChanged changed;
    changed.id = "a1";
    changed.name = "Alpha <renamed>";
    // Three days plus 600 seconds ahead; the extra seconds keep the left time at three days or
    // more while the test runs, which the startsWith check relies on.
    changed.expire_time = static_cast<uint64_t>(nowSeconds() + 3 * 86400 + 600);
    // One push refreshes a1's row in both open groups and leaves its tick alone.
    devices->onPushDeviceInfoChanged(changed);
    for (auto* g : { mine(), group("grp-a") }) {
        auto* r = row(g, "a1");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->findChild<QLabel*>("nameLbl")->text(), "Alpha <renamed>");
        EXPECT_EQ(r->findChild<QLabel*>("timeLbl")->text(), r->info().leftTime);
        EXPECT_TRUE(r->info().leftTime.startsWith("3")) << r->info().leftTime.toStdString();
        EXPECT_TRUE(r->isChecked());
    }

    // The countdown tick rebuilds every record without touching a tick.
    devices->onCheckDevice();
    EXPECT_EQ(tickedRows(mine()), (Ids { "a1" }));
    EXPECT_EQ(tickedRows(group("grp-a")), (Ids { "a1" }));
    EXPECT_EQ(reported.size(), before);
}

// Records what the view model hands its picker.
struct RecordingPicker : PaymentRenewalDeviceListViewModel::Delegate {
    std::vector<std::pair<Ids, Ids>> shown; // device ids, group ids
    std::vector<Ids> ticks;
    std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo> updated;

    static Ids ids(const std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo>& list)
    {
        Ids out;
        for (const auto& d : list)
            out.push_back(d.id.toStdString());
        return out;
    }
    void showDevices(std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo> devices,
                     std::vector<CommonDataType::DeviceGroup> groups) override
    {
        Ids groupIds;
        for (const auto& g : groups)
            groupIds.push_back(g.id);
        shown.emplace_back(ids(devices), groupIds);
    }
    void onDeviceSelectionChanged(std::vector<std::string>, bool) override { }
    void updateDevice(PaymentRenewalDeviceListViewModel::DeviceInfo device) override { updated.push_back(device); }
    void updateDevices(std::vector<PaymentRenewalDeviceListViewModel::DeviceInfo> devices) override
    {
        ticks.push_back(ids(devices));
    }
    void setGroupFilterChecked(std::string, bool) override { }
};

TEST_F(RenewalPicker, ViewModelHandsOverTheOwnDevicesOnly)
{
    RecordingPicker picker;
    auto vm = std::make_shared<PaymentRenewalDeviceListViewModel>(&picker);
    // init hands over the full list at once; the ASSERT right after expects exactly one
    // showDevices call.
    vm->init({});
    const Ids own { "a1", "a2", "b1", "n1", "x1" };
    // The group list excludes both the All Devices group and accredit_group.
    const Ids groups { "grp-a", "grp-b", "no_group" };
    ASSERT_EQ(picker.shown.size(), 1u);
    EXPECT_EQ(picker.shown[0], std::make_pair(own, groups)) << "no lent-in device, no lent-in group";

    reloadGroups();
    // A group reload hands over a second full list rather than a partial change.
    ASSERT_EQ(picker.shown.size(), 2u) << "a group list change is a full list";

    // The countdown update is one updateDevices call with every own device, in list order.
    devices->onCheckDevice();
    ASSERT_EQ(picker.ticks.size(), 1u);
    EXPECT_EQ(picker.ticks[0], own);

    // A push about an unknown device reaches nobody; one about a device does.
    PushDataType::DeviceInfoChanged changed;
    changed.id = "nobody";
    changed.name = "Ghost";
    devices->onPushDeviceInfoChanged(changed);
    EXPECT_TRUE(picker.updated.empty());
    changed.id = "a2";
    changed.name = "Alpha two";
    devices->onPushDeviceInfoChanged(changed);
    ASSERT_EQ(picker.updated.size(), 1u);
    // The pushed name replaces the old one, while type, pay type and group keep the values from
    // the stored device.
    const auto& a2 = picker.updated[0];
    EXPECT_EQ(a2.name, "Alpha two");
    EXPECT_EQ(a2.mobileType, "pro");
    EXPECT_EQ(a2.payRechargeTypeId, "pt-pro");
    EXPECT_EQ(a2.groupId, "grp-a");
    EXPECT_TRUE(a2.color.startsWith("#"));
}

TEST_F(RenewalPicker, AnEmptyAccountShowsOnlyAnEmptyMyDevices)
{
    // The view is dropped before the world is emptied, then rebuilt and reconnected after the
    // reload, so the new picker is built from the empty account; the old connection handle is
    // overwritten.
    view.reset();
    setDevices({});
    world.setLent({});
    world.setGroups({});
    ASSERT_TRUE(reload().result.success);
    view = std::make_unique<PaymentRenewalDeviceListView>();
    view->show();
    connection = QObject::connect(view.get(), &PaymentRenewalDeviceListView::sigSelectionDeviceChanged,
                                  [this](Ids ids) { reported.push_back(std::move(ids)); });

    // With no devices and no groups, only My Devices is listed, with a count of 0.
    EXPECT_EQ(groupIds(), (Ids { "group_id_all_devices" }));
    EXPECT_EQ(mine()->header()->nameLabel()->text(),
              title(QCoreApplication::translate("PaymentRenewalDeviceListView", "My Devices"), 0));
    EXPECT_TRUE(mine()->emptyLabel()->isHidden()) << "collapsed: only the header";
    expand(mine());
    EXPECT_FALSE(mine()->emptyLabel()->isHidden());
    // Expanded with no rows, the group shows its empty label at height 40 and hides the list body.
    EXPECT_EQ(mine()->emptyLabel()->height(), 40);
    EXPECT_TRUE(mine()->body()->isHidden());

    // Check-all with nothing to tick does not stay checked, reports nothing and selects nothing.
    mine()->header()->checkAll()->click();
    EXPECT_FALSE(mine()->header()->checkAll()->isChecked());
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(selection->selectedDeviceIds().empty());
}

}

// toDeviceInfo copies the device fields into the picker's record and prefixes the colour with #.
// An expire time of 0 gives the duration text for 0.
TEST(RenewalPickerRecords, ADeviceBecomesTheRecordThePickerShows)
{
    CommonDataType::Device d;
    d.id = "d-7";
    d.color = "8756ff";
    d.name = "Seven";
    d.expire_time = 0;
    d.mobile_type = "pro";
    d.pay_recharge_type_id = "pt-pro";
    d.group_id = "grp-a";
    d.icon = "https://img.example/d.png";
    d.recharge_type_icon = "https://img.example/t.png";
    d.ip_agent.enabled = true;
    d.ip_agent.expire_time = 1893456000;
    d.ip_agent.ip = "10.1.2.3";
    d.is_accredit_device = true;
    d.is_accredited_device = false;

    const auto info = PaymentRenewalDeviceListViewModel::toDeviceInfo(d);
    EXPECT_EQ(info.id, "d-7");
    EXPECT_EQ(info.color, "#8756ff");
    EXPECT_EQ(info.name, "Seven");
    EXPECT_EQ(info.leftTime, Util::durationText(0)) << "an expired rental";
    EXPECT_EQ(info.mobileType, "pro");
    EXPECT_EQ(info.payRechargeTypeId, "pt-pro");
    EXPECT_EQ(info.groupId, "grp-a");
    EXPECT_EQ(info.icon, "https://img.example/d.png");
    EXPECT_EQ(info.rechargeTypeIcon, "https://img.example/t.png");
    EXPECT_TRUE(info.ipAgentEnabled);
    EXPECT_EQ(info.ipAgentExpireTime, 1893456000);
    EXPECT_EQ(info.ipAgentIp, "10.1.2.3");
    EXPECT_TRUE(info.isAccreditDevice);
    EXPECT_FALSE(info.isAccreditedDevice);

    // An empty colour still gets the prefix, giving just "#".
    d.color.clear();
    EXPECT_EQ(PaymentRenewalDeviceListViewModel::toDeviceInfo(d).color, "#");

    // The picker's record of it is never selected.
    const auto record = PaymentRenewalDeviceListView::toItemInfo(info);
    EXPECT_FALSE(record.selected);
    EXPECT_EQ(record.ipAgentIp, "10.1.2.3");
    EXPECT_EQ(record.leftTime, info.leftTime);
}
