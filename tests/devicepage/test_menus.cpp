// The device list's commands: "Add Group", the sort menu, the group header
// menu and the device menu, each entry's effect at the models, at the
// stand-in or at the view manager.
#include <QClipboard>
#include <QContextMenuEvent>

#include "../view/SuccessToasts.h"
#include "test_device_list_support.h"

using namespace DeviceListTest;

namespace {

QString t(const char* text)
{
    return tr("DeviceListView", text);
}

// Adds menu helpers to PanelFixture; every helper that opens a menu closes the previous ones
// first, so openMenu finds only the menu just opened.
class DeviceListMenus : public PanelFixture {
protected:
    void TearDown() override
    {
        // Menus close before the base fixture tears the panel down, so no popup outlives it or
        // leaks into the next test.
        closeMenus();
        PanelFixture::TearDown();
    }

    // Closes every top-level QMenu, then flushes deferred deletes: these menus delete themselves
    // on close, so a stale one would otherwise still be found by the next openMenu.
    static void closeMenus()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w))
                m->close();
        ViewTest::flushDeletes();
    }

    // Sends a mouse context-menu event at the widget's centre, such as (100, 20) for a 200x40
    // widget, with the global point mapped from it; sendEvent runs the handler at once, so the
    // menu exists when this returns.
    static void rightClick(QWidget* w)
    {
        const QPoint local(w->width() / 2, w->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, w->mapToGlobal(local));
        QApplication::sendEvent(w, &event);
    }

    // Right-clicks a group list's header; the cases below expect null when that list offers no
    // menu.
    QMenu* headerMenu(const std::string& groupId)
    {
        closeMenus();
        rightClick(list(groupId)->header());
        return openMenu();
    }

    // The device menu of a row in "My Devices".
    QMenu* deviceMenu(const std::string& id)
    {
        closeMenus();
        DeviceGroupList* all = list(kAll);
        // "My Devices" is expanded first, so the row widget can be found and clicked.
        expand(all);
        DeviceItem* item = rowWidget(all, id);
        EXPECT_TRUE(item) << id;
        // A missing row has already failed the expectation; returning null keeps the caller from
        // clicking nothing.
        if (!item)
            return nullptr;
        rightClick(item);
        return openMenu();
    }

    // Null when the menu lacks the entry or the entry has no submenu, so callers can assert on it.
    static QMenu* moveToMenu(QMenu* menu)
    {
        QAction* a = action(menu, t("Move to group"));
        return a ? a->menu() : nullptr;
    }

    // Adds ids one at a time without clearing the selection; callers call unselectAll first when a
    // case must start empty.
    void select(const std::vector<std::string>& ids)
    {
        for (const auto& id : ids)
            selection->setDeviceSelected({ id }, true);
    }

    // Reads "rank" from the request body; -1 when it is absent, so a missing field fails the
    // comparison.
    static int rankOf(const StandIn::Request& r) { return r.json().value("rank", -1); }
};

} // namespace

TEST_F(DeviceListMenus, AddGroupOpensTheNewGroupDialog)
{
    RecordingRoutes routes({ ViewType::NewDeviceGroup });
    panel->findChild<QPushButton*>("addgroup")->click();
    ASSERT_EQ(routes.routes.size(), 1u);
    EXPECT_EQ(routes.routes[0].viewType, ViewType::NewDeviceGroup);
    EXPECT_TRUE(routes.routes[0].params.empty());
}

TEST_F(DeviceListMenus, SortEntriesSetTheModelsSortMethod)
{
    // Each case sets a starting method and expects the method after the entry is picked; the
    // result depends on the start, e.g. "Descending by time" gives 4 from 0 but 6 from 2, and
    // "Ascending by time" from 7 stays 7.
    const struct {
        const char* entry;
        int before;
        int after;
    } cases[] = {
        { "Descending by name", 7, 1 },
        { "Ascending by name", 7, 3 },
        { "Ascending by time", 0, 5 },
        { "Descending by time", 0, 4 },
        { "Descending by time", 2, 6 },
        { "Ascending by time", 7, 7 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " from " + std::to_string(c.before));
        // Setting the start on every pass keeps each case independent of the previous one.
        devices->setDevicesSortMethod(c.before);
        closeMenus();
        panel->sortButton()->click();
        QMenu* menu = openMenu();
        ASSERT_TRUE(menu);
        EXPECT_EQ(actionTexts(menu), (QStringList { t("Ascending by time"), t("Descending by time"),
                                                    t("Ascending by name"), t("Descending by name") }));
        // The menu deletes itself on close, which is why closeMenus flushes deletes.
        EXPECT_TRUE(menu->testAttribute(Qt::WA_DeleteOnClose));
        action(menu, t(c.entry))->trigger();
        EXPECT_EQ(devices->devicesSortMethod(), c.after);
    }
}

TEST_F(DeviceListMenus, SortingRebuildsTheListInTheNewOrder)
{
    // Starts from method 7 with d-1 selected, so the rebuild and the cleared selection after a
    // change of order can both be seen.
    devices->setDevicesSortMethod(7);
    selection->setDeviceSelected({ "d-1" }, true);
    panel->sortButton()->click();
    action(openMenu(), t("Ascending by name"))->trigger();
    EXPECT_EQ(entryIds(list(kAll)), (std::vector<std::string> { "d-1", "d-2", "d-3", "d-4", "d-5" }));
    panel->sortButton()->click();
    action(openMenu(), t("Descending by name"))->trigger();
    EXPECT_EQ(entryIds(list(kAll)), (std::vector<std::string> { "d-5", "d-4", "d-3", "d-2", "d-1" }));
    // The model clears the selection when the order changes.
    EXPECT_TRUE(panel->selectedDeviceIds().empty());
}

TEST_F(DeviceListMenus, HeaderMenuEntriesDependOnTheListsPlace)
{
    const QString modify = t("Modify group name"), del = t("Delete group"), up = t("Move group up"),
                  down = t("Move group down");
    // An empty entry list means right-clicking that header opens no menu at all: "My Devices" and
    // the two fixed lists get none.
    const struct {
        const char* groupId;
        QStringList entries; // empty: no menu
    } cases[] = {
        { kAll, {} },
        { "no_group", {} },
        { "accredit_group", {} },
        { "grp-games", { modify, del, down } },     // position 3: the first movable
        { "grp-office", { modify, del, up, down } },
        { "grp-spare", { modify, del, up } },       // the last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groupId);
        QMenu* menu = headerMenu(c.groupId);
        if (c.entries.isEmpty()) {
            EXPECT_FALSE(menu);
            continue;
        }
        ASSERT_TRUE(menu);
        EXPECT_EQ(actionTexts(menu), c.entries);
    }

    // The first movable list that is also the last can move neither way.
    world.setGroups({ { "no_group", "Ungrouped" }, { "accredit_group", "Lent to me" }, { "grp-games", "Games" } });
    // Reloading makes the page rebuild from the three groups just set, leaving grp-games both
    // first movable and last.
    reload();
    QMenu* menu = headerMenu("grp-games");
    ASSERT_TRUE(menu);
    EXPECT_EQ(actionTexts(menu), (QStringList { modify, del }));
}

TEST_F(DeviceListMenus, ModifyGroupNameOpensItsDialogWithNameAndId)
{
    RecordingRoutes routes({ ViewType::ModifyDeviceGroup });
    // The dialog route must carry the group's shown name and its id.
    action(headerMenu("grp-office"), t("Modify group name"))->trigger();
    ASSERT_EQ(routes.routes.size(), 1u);
    EXPECT_EQ(routes.routes[0].viewType, ViewType::ModifyDeviceGroup);
    EXPECT_EQ(routes.routes[0].params, (OpenParams { { "group_name", "Office" }, { "group_id", "grp-office" } }));
}

TEST_F(DeviceListMenus, MovingAGroupSendsItsNewRank)
{
    const struct {
        const char* groupId;
        const char* entry;
        int rank; // the server counts from 1
    } cases[] = {
        { "grp-office", "Move group up", 4 },
        { "grp-office", "Move group down", 6 },
        { "grp-games", "Move group down", 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.groupId) + " " + c.entry);
        // Clearing first means the single PATCH counted belongs to this case's move.
        server.clearRequests();
        action(headerMenu(c.groupId), t(c.entry))->trigger();
        const std::string path = std::string("/api/v2/doruvidivaz/device-groups/") + c.groupId;
        auto sent = waitRequests("PATCH", path);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(rankOf(sent[0]), c.rank);
    }
}

TEST_F(DeviceListMenus, DeletingAGroupAsksFirstThenDeletesAndReloads)
{
    const std::string path = "/api/v2/doruvidivaz/device-groups/grp-spare";
    action(headerMenu("grp-spare"), t("Delete group"))->trigger();
    ConfirmDialog* dialog = ViewTest::visibleConfirmDialog();
    ASSERT_TRUE(dialog);
    // Rejecting the confirmation must send nothing; drain lets any request that would follow go
    // out before the check.
    dialog->reject();
    drain();
    EXPECT_TRUE(server.requestsTo(path).empty()) << "cancelled: nothing sent";

    world.setGroups({ { "no_group", "Ungrouped" }, { "accredit_group", "Lent to me" }, { "grp-games", "Games" },
                      { "grp-office", "Office" } });
    action(headerMenu("grp-spare"), t("Delete group"))->trigger();
    dialog = ViewTest::visibleConfirmDialog();
    ASSERT_TRUE(dialog);
    dialog->accept();
    ASSERT_EQ(waitRequests("DELETE", path).size(), 1u);
    // The list reloads and the deleted group's list goes.
    EXPECT_TRUE(TestEnv::waitFor([&] { return !list("grp-spare"); }, 15000));
}

TEST_F(DeviceListMenus, AFailedGroupRequestShowsTheServersMessage)
{
    // Group requests now fail with a 400 whose messages include "分组不存在"; the toast must show that
    // text.
    failGroupRoutes(StandIn::Reply::error(400, 7, "no such group", "分组不存在"));
    server.clearRequests();
    action(headerMenu("grp-office"), t("Move group up"))->trigger();
    // Waiting for the PATCH first lets the toast wait cover only the reply.
    waitRequests("PATCH", "/api/v2/doruvidivaz/device-groups/grp-office");
    EXPECT_TRUE(TestEnv::waitFor([] { return ViewTest::toastTexts().contains("分组不存在"); }, 15000));
}

TEST_F(DeviceListMenus, DeviceMenuEntriesDependOnTheDevicesActedOn)
{
    const QString move = t("Move to group"), alias = t("Modify alias"), copy = t("Copy Device ID");
    // From these cases: the alias entry shows only when one device is acted on; any lent device
    // leaves only the copy entry; a group is left out of the targets only when every device acted
    // on is in it, e.g. d-1 and d-2 omit Games but d-1 with d-3 offer all three.
    const struct {
        const char* name;
        std::vector<std::string> selected;
        const char* clicked;
        QStringList entries;
        QStringList targets;
    } cases[] = {
        { "nothing selected: the device clicked", {}, "d-3", { move, alias, copy }, { "Games", "Spare" } },
        { "two of one group", { "d-1", "d-2" }, "d-1", { move, copy }, { "Office", "Spare" } },
        // The selection wins over the device under the mouse.
        { "an unselected device clicked", { "d-3" }, "d-1", { move, alias, copy }, { "Games", "Spare" } },
        { "devices of two groups", { "d-1", "d-3" }, "d-3", { move, copy }, { "Games", "Office", "Spare" } },
        // No group has an empty id, so every group is offered.
        { "a device in no group", {}, "d-4", { move, alias, copy }, { "Games", "Office", "Spare" } },
        { "a device lent to the account", { "l-1" }, "d-1", { copy }, {} },
        { "a lent device among others", { "d-1", "l-1" }, "d-1", { copy }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The selection is cleared each pass so no case inherits the last one's ticks.
        selection->unselectAll();
        select(c.selected);
        QMenu* menu = deviceMenu(c.clicked);
        ASSERT_TRUE(menu);
        EXPECT_EQ(actionTexts(menu), c.entries);
        if (!c.targets.isEmpty()) {
            QMenu* targets = moveToMenu(menu);
            ASSERT_TRUE(targets);
            EXPECT_EQ(actionTexts(targets), c.targets);
        }
    }
}

TEST_F(DeviceListMenus, MoveToGroupSendsTheDevicesAndReloads)
{
    // Selected out of order; the PATCH body must still list them as d-1, d-2.
    select({ "d-2", "d-1" });
    QMenu* targets = moveToMenu(deviceMenu("d-1"));
    ASSERT_TRUE(targets);
    // Cleared after the menu opens, so only the move's requests are counted.
    server.clearRequests();
    action(targets, "Office")->trigger();
    auto sent = waitRequests("PATCH", kGroupsPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json()["device_ids"], nlohmann::json({ "d-1", "d-2" }));
    EXPECT_EQ(sent[0].json()["group_id"], "grp-office");
    EXPECT_FALSE(waitRequests("GET", "/api/v2/doruvidivaz/devices").empty()) << "the list reloads";
}

TEST_F(DeviceListMenus, NoGroupLeftOffersAnEmptyEntryThatDoesNothing)
{
    // With only Games left besides the ungrouped list, and d-1 in Games, no target remains and the
    // submenu holds a single "(Empty)" entry.
    world.setGroups({ { "no_group", "Ungrouped" }, { "grp-games", "Games" } });
    reload();
    QMenu* targets = moveToMenu(deviceMenu("d-1"));
    ASSERT_TRUE(targets);
    ASSERT_EQ(actionTexts(targets), QStringList { tr("DeviceListViewModel", "(Empty)") });
    server.clearRequests();
    targets->actions()[0]->trigger();
    drain();
    // Triggering the placeholder must send no group request.
    EXPECT_TRUE(server.requestsTo(kGroupsPath).empty());
}

TEST_F(DeviceListMenus, GroupNamesInTheMenuAreShownAsTheyAre)
{
    world.setGroups({ { "grp-games", "Games" }, { "grp-amp", "R&D" } });
    reload();
    QMenu* targets = moveToMenu(deviceMenu("d-1"));
    ASSERT_TRUE(targets);
    // "&" would mark a shortcut and vanish; doubled it shows as itself.
    EXPECT_EQ(actionTexts(targets), QStringList { "R&&D" });
}

// Group names come from the server: markup, links and control characters
// are shown as text in the headers and the move menu, never interpreted;
// white space of any kind is one blank, so a name stays on one line.
TEST_F(DeviceListMenus, HostileGroupNamesAreShownAsText)
{
    // Each row pairs the name the server sends with the text expected; a run such as "\r\t"
    // becomes a single blank, so "two\nlines\r\tand tabs" shows as "two lines and tabs".
    const struct {
        QString name;
        QString shown;
    } rows[] = {
        { "<b>bold</b>", "<b>bold</b>" },
        { "<img src=\"https://127.0.0.1/x.png\">", "<img src=\"https://127.0.0.1/x.png\">" },
        { "<a href=\"file:///etc/passwd\">x</a>", "<a href=\"file:///etc/passwd\">x</a>" },
        { "&lt;script&gt;", "&lt;script&gt;" },
        { "two\nlines\r\tand tabs", "two lines and tabs" },
        { QString::fromUtf8("\u202Eevil"), QString::fromUtf8("\u202Eevil") },
        { QString("a") + QChar(1) + "b", QString("a") + QChar(1) + "b" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        world.setGroups({ { "grp-games", "Games" }, { "grp-odd", row.name.toStdString() } });
        reload();
        DeviceGroupList* odd = list("grp-odd");
        ASSERT_TRUE(odd);
        QLabel* label = odd->header()->nameLabel();
        // Plain text format is what keeps markup like "<b>" from being rendered.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // grp-odd holds no device, so its header count is 0.
        EXPECT_EQ(label->text(), headerText(row.shown, 0));
        QMenu* targets = moveToMenu(deviceMenu("d-1"));
        ASSERT_TRUE(targets);
        // A copy is taken because replace changes the string in place; the menu doubles each "&",
        // so "&lt;script&gt;" is expected as "&&lt;script&&gt;".
        QString menuShown = row.shown;
        EXPECT_EQ(actionTexts(targets), QStringList { menuShown.replace('&', "&&") });
        closeMenus();
    }
}

TEST_F(DeviceListMenus, ModifyAliasOpensTheAliasDialogForTheDevice)
{
    RecordingRoutes routes({ ViewType::ModifyDeviceAlias });
    action(deviceMenu("d-4"), t("Modify alias"))->trigger();
    ASSERT_EQ(routes.routes.size(), 1u);
    EXPECT_EQ(routes.routes[0].viewType, ViewType::ModifyDeviceAlias);
    EXPECT_EQ(routes.routes[0].params, (OpenParams { { "device_id", "d-4" } }));
}

TEST_F(DeviceListMenus, CopyDeviceIdPutsTheSelectedIdsInAscendingOrder)
{
    // The clipboard is preset, so both a change and the later untouched case can be seen.
    QApplication::clipboard()->setText("before");
    // Each is listed in "My Devices" and in its group, and counts once.
    select({ "d-5", "d-1", "d-3" });
    action(deviceMenu("d-1"), t("Copy Device ID"))->trigger();
    // Each id counts once and is joined in ascending order with commas, whatever order it was
    // selected in.
    EXPECT_EQ(QApplication::clipboard()->text(), "d-1,d-3,d-5");
    // Told in the plain look, without the success mark.
    const QString told = tr("DeviceListViewModel", "Copy to clipboard succeed");
    EXPECT_TRUE(ViewTest::toastTexts().contains(told));
    EXPECT_FALSE(ViewTest::successToastTexts().contains(told));

    // With nothing selected, only the right-clicked device is copied.
    selection->unselectAll();
    action(deviceMenu("d-2"), t("Copy Device ID"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "d-2");

    // Nothing to copy leaves the clipboard alone.
    panel->viewModel()->copyToClipboard({});
    EXPECT_EQ(QApplication::clipboard()->text(), "d-2");
}

TEST_F(DeviceListMenus, ASearchRowOpensTheDeviceMenuToo)
{
    DeviceSearchBox* box = panel->searchBox();
    box->lineEdit()->setText("Phone 4");
    // Typing "Phone 4" must bring up the search popup with exactly one match, d-4, whose row gets
    // the same device menu.
    ASSERT_TRUE(TestEnv::waitFor([&] { return box->popup()->isVisible() && box->popup()->count() == 1; }, 5000));
    auto* item = qobject_cast<DeviceItem*>(box->popup()->itemWidget(box->popup()->item(0)));
    ASSERT_TRUE(item);
    rightClick(item);
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    RecordingRoutes routes({ ViewType::ModifyDeviceAlias });
    action(menu, t("Modify alias"))->trigger();
    ASSERT_EQ(routes.routes.size(), 1u);
    EXPECT_EQ(routes.routes[0].params.at("device_id"), "d-4");
}
