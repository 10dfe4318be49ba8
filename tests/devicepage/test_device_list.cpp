// The grouped device list: which lists exist and what they hold, lazy rows,
// selection kept in step with the selection model, the group filter, updates,
// icons and server text shown as plain text.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTextDocument>
#include <functional>
#include <set>

#include "TestEnv.h"
#include "test_device_list_support.h"

using namespace DeviceListTest;

namespace {

// Adds nothing to PanelFixture. It only gives these tests their own suite name.
class DeviceListPanel : public PanelFixture {
};

QImage iconImage(DeviceItem* item)
{
    // The icon label's current pixmap as an image, so that single pixels can be checked.
    return item->iconLabel()->pixmap(Qt::ReturnByValue).toImage();
}

QImage defaultIcon()
{
    // The bundled default device icon, scaled to the same 14 x 14 size that the row icons are
    // checked at.
    return QImage(":/img/pic_device.png").scaled(14, 14, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::string pngOf(const QColor& color)
{
    // A 28 x 28 single-colour image encoded as PNG bytes for the test server to return. After
    // scaling to 14 x 14, pixel (7, 7) still holds that colour.
    QImage image(28, 28, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace

TEST_F(DeviceListPanel, ShowsMyDevicesFirstThenTheServersGroupsWithTheirCounts)
{
    // "My Devices" comes first, and the server's groups follow in the order they were set in the
    // fixture.
    ASSERT_EQ(listIds(), (std::vector<std::string> { kAll, "no_group", "accredit_group", "grp-games", "grp-office",
                                                      "grp-spare" }));
    const struct {
        const char* id;
        QString name;
        std::vector<std::string> devices;
    } cases[] = {
        // Own devices only; the lent one is listed in its own group alone.
        { kAll, tr("DeviceListView", "My Devices"), { "d-1", "d-2", "d-3", "d-4", "d-5" } },
        // No group, and a group the server no longer lists.
        { "no_group", "Ungrouped", { "d-4", "d-5" } },
        { "accredit_group", "Lent to me", { "l-1" } },
        { "grp-games", "Games", { "d-1", "d-2" } },
        { "grp-office", "Office", { "d-3" } },
        { "grp-spare", "Spare", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        DeviceGroupList* l = list(c.id);
        ASSERT_TRUE(l);
        auto ids = entryIds(l);
        // Entries keep the model's order, which is by expiry, so they are sorted before comparing
        // with the ids.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.devices);
        // The count in the header comes from the number of entries. For example, Games with d-1
        // and d-2 reads as the isolated name followed by "(2)".
        EXPECT_EQ(l->header()->nameLabel()->text(), headerText(c.name, static_cast<int>(c.devices.size())));
        // Collapsed: the header alone, and no rows made yet.
        EXPECT_FALSE(l->body()->isVisible());
        EXPECT_FALSE(l->emptyLabel()->isVisible());
        // Lists start collapsed and create their row widgets only when first expanded.
        EXPECT_FALSE(l->rowsCreated());
    }
}

TEST_F(DeviceListPanel, ExpandingMakesRowsOnceAndAnEmptyListSaysSo)
{
    DeviceGroupList* games = list("grp-games");
    // Expanding makes the two row widgets. Once events are processed, the body is sized to its
    // rows: 2 rows of 27 pixels make 54.
    expand(games);
    EXPECT_TRUE(games->rowsCreated());
    EXPECT_TRUE(games->body()->isVisible());
    EXPECT_EQ(games->body()->count(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(games->body()->height(), 2 * 27) << "the body is as tall as its rows";
    EXPECT_EQ(games->header()->expandButton()->property("expand").toBool(), true);

    // Collapsing keeps the rows; expanding again makes none twice.
    QTest::mouseClick(games->header()->expandButton(), Qt::LeftButton);
    // Collapsing hides the body but keeps its rows, so expanding again must not add a second pair.
    EXPECT_FALSE(games->body()->isVisible());
    expand(games);
    EXPECT_EQ(games->body()->count(), 2);

    DeviceGroupList* spare = list("grp-spare");
    expand(spare);
    // An empty list shows a 40-pixel "No usable devices" label in place of its body.
    EXPECT_TRUE(spare->emptyLabel()->isVisible());
    EXPECT_EQ(spare->emptyLabel()->height(), 40);
    EXPECT_EQ(spare->emptyLabel()->text(), tr("DeviceGroupList", "No usable devices"));
    EXPECT_FALSE(spare->body()->isVisible());

    // The header count does not depend on rows.
    EXPECT_EQ(list(kAll)->header()->nameLabel()->text(), headerText(tr("DeviceListView", "My Devices"), 5));
}

TEST_F(DeviceListPanel, WithoutTheSpecialGroupsDevicesFallBackOrDropOut)
{
    // Only "grp-games" is left, so a reload rebuilds the panel with "My Devices" and "Games"
    // alone.
    world.setGroups({ { "grp-games", "Games" } });
    reload();
    ASSERT_EQ(listIds(), (std::vector<std::string> { kAll, "grp-games" }));
    auto all = entryIds(list(kAll));
    std::sort(all.begin(), all.end());
    // No "no_group" list: devices of no known group stay in "My Devices" only;
    // no list at all takes the lent device.
    EXPECT_EQ(all, (std::vector<std::string> { "d-1", "d-2", "d-3", "d-4", "d-5" }));
    // Entries keep the model's order (expiry first, the sooner first).
    EXPECT_EQ(entryIds(list("grp-games")), (std::vector<std::string> { "d-2", "d-1" }));

    // With "no_group" but no "accredit_group", the lent device goes there.
    world.setGroups({ { "grp-games", "Games" }, { "no_group", "Ungrouped" } });
    reload();
    auto noGroup = entryIds(list("no_group"));
    std::sort(noGroup.begin(), noGroup.end());
    // d-3's group "grp-office" is gone now, so it joins d-4 and d-5 in "Ungrouped", together with
    // the lent l-1.
    EXPECT_EQ(noGroup, (std::vector<std::string> { "d-3", "d-4", "d-5", "l-1" }));
}

TEST_F(DeviceListPanel, RebuildKeepsSurvivingListsMovesThemAndDropsTheGone)
{
    DeviceGroupList* games = list("grp-games");
    // Expanded before the rebuild, to check that a list which survives keeps both its widget and
    // its state.
    expand(games);
    world.setGroups({ { "grp-office", "Office work" }, { "grp-games", "Games" } });
    reload();
    // The new order comes from the server: Office, then Games. Spare, Ungrouped and Lent are
    // dropped.
    EXPECT_EQ(listIds(), (std::vector<std::string> { kAll, "grp-office", "grp-games" }));
    EXPECT_EQ(list("grp-games"), games) << "a surviving list is the same widget";
    EXPECT_TRUE(games->isExpanded()) << "and keeps its expanded state";
    EXPECT_EQ(games->body()->count(), 2);
    EXPECT_EQ(list("grp-office")->header()->nameLabel()->text(), headerText("Office work", 1));
    // The container's layout holds the lists in the same order.
    auto* layout = panel->findChild<QScrollArea*>()->widget()->layout();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(layout->itemAt(i)->widget(), panel->groupLists()[static_cast<size_t>(i)]);
}

TEST_F(DeviceListPanel, RowSelectionReachesTheModelAndTheOtherListOfTheDevice)
{
    DeviceGroupList* all = list(kAll);
    DeviceGroupList* games = list("grp-games");
    expand(all);
    // A click on a row in the expanded "My Devices" list selects d-1 in the selection model.
    clickRow(all, "d-1");
    EXPECT_EQ(selectedInModel(), (std::vector<std::string> { "d-1" }));
    // The collapsed group list marks its entry, and shows the row selected once expanded.
    EXPECT_EQ(games->selectedIds(), (std::vector<std::string> { "d-1" }));
    expand(games);
    EXPECT_TRUE(row(games, "d-1")->isSelected());
    EXPECT_FALSE(row(games, "d-2")->isSelected());

    // The reverse way: a click in the group list selects it in "My Devices".
    clickRow(games, "d-2");
    EXPECT_EQ(selectedInModel(), (std::vector<std::string> { "d-1", "d-2" }));
    EXPECT_TRUE(row(all, "d-2")->isSelected());
    EXPECT_TRUE(games->header()->checkAllBox()->isChecked()) << "every device of the group is selected";

    // A second click unselects everywhere.
    clickRow(all, "d-1");
    EXPECT_EQ(selectedInModel(), (std::vector<std::string> { "d-2" }));
    EXPECT_FALSE(row(games, "d-1")->isSelected());
    EXPECT_FALSE(games->header()->checkAllBox()->isChecked());
}

TEST_F(DeviceListPanel, SelectionMadeElsewhereShowsInEveryList)
{
    DeviceGroupList* all = list(kAll);
    expand(all);
    // The selection is changed directly in the model. Expanded rows and collapsed entries in every
    // list follow it.
    selection->setDeviceSelected({ "d-3", "d-4" }, true);
    EXPECT_TRUE(row(all, "d-3")->isSelected());
    EXPECT_TRUE(row(all, "d-4")->isSelected());
    EXPECT_EQ(list("grp-office")->selectedIds(), (std::vector<std::string> { "d-3" }));
    // Office holds only d-3, so selecting d-3 selects all of Office and ticks its box.
    EXPECT_TRUE(list("grp-office")->header()->checkAllBox()->isChecked());
    EXPECT_EQ(list("no_group")->selectedIds(), (std::vector<std::string> { "d-4" }));
    EXPECT_EQ(panel->selectedDeviceIds(), (std::vector<std::string> { "d-3", "d-4" }));
    selection->setDeviceSelected({ "d-3" }, false);
    EXPECT_FALSE(row(all, "d-3")->isSelected());
    EXPECT_TRUE(list("grp-office")->selectedIds().empty());
}

TEST_F(DeviceListPanel, CheckAllOfACollapsedListSelectsItsDevices)
{
    DeviceGroupList* games = list("grp-games");
    // Check-all on a collapsed list selects its devices in the model, even though no rows exist
    // yet.
    games->header()->checkAllBox()->click();
    EXPECT_EQ(selectedInModel(), (std::vector<std::string> { "d-1", "d-2" }));
    expand(games);
    EXPECT_TRUE(row(games, "d-1")->isSelected());
    EXPECT_TRUE(row(games, "d-2")->isSelected());
    EXPECT_EQ(panel->selectedDeviceIds(), (std::vector<std::string> { "d-1", "d-2" }));

    // Unchecking with rows clears them in the model too.
    games->header()->checkAllBox()->click();
    EXPECT_TRUE(selectedInModel().empty());

    // A list without devices has nothing to select: its box stays as clicked.
    DeviceGroupList* spare = list("grp-spare");
    // Spare has no devices. Its box toggles as clicked, and the model is left empty both times.
    spare->header()->checkAllBox()->click();
    EXPECT_TRUE(spare->header()->checkAllBox()->isChecked());
    EXPECT_TRUE(selectedInModel().empty());
    spare->header()->checkAllBox()->click();
    EXPECT_FALSE(spare->header()->checkAllBox()->isChecked());
    EXPECT_TRUE(selectedInModel().empty());
}

TEST_F(DeviceListPanel, RebuildShowsTheSelectionTheModelHolds)
{
    DeviceGroupList* all = list(kAll);
    expand(all);
    selection->setDeviceSelected({ "d-1", "d-3" }, true);
    // A new group list rebuilds the panel with the devices as they were (a
    // full reload clears the selection in the model first).
    world.setGroups({ { "no_group", "Ungrouped" }, { "grp-office", "Office" }, { "grp-games", "Games" } });
    bool done = false;
    // Asking the group model for the group list with changed groups rebuilds the panel. The
    // callback only marks the call as finished, and the test waits for it for up to 15000 ms.
    groups->queryDeviceGroupsList([&](ModelResult, DeviceGroup::GetDeviceGroupsList::Res) { done = true; });
    ASSERT_TRUE(TestEnv::waitFor([&] { return done; }, 15000));
    ASSERT_EQ(listIds(), (std::vector<std::string> { kAll, "no_group", "grp-office", "grp-games" }));
    EXPECT_EQ(selectedInModel(), (std::vector<std::string> { "d-1", "d-3" }));
    EXPECT_TRUE(row(all, "d-1")->isSelected());
    EXPECT_TRUE(row(all, "d-3")->isSelected());
    EXPECT_FALSE(row(all, "d-2")->isSelected());
    EXPECT_EQ(list("grp-games")->selectedIds(), (std::vector<std::string> { "d-1" }));
    // After the rebuild, Office holds only d-3, which the model still selects, so its check-all
    // box is ticked.
    EXPECT_TRUE(list("grp-office")->header()->checkAllBox()->isChecked());
    EXPECT_EQ(panel->selectedDeviceIds(), (std::vector<std::string> { "d-1", "d-3" }));
}

TEST_F(DeviceListPanel, AHiddenPanelCatchesUpWhenShownAgain)
{
    DeviceGroupList* all = list(kAll);
    expand(all);
    clickRow(all, "d-1");
    // Selection changes made while the panel is hidden must show once it is shown again.
    panel->hide();
    selection->setDeviceSelected({ "d-1" }, false);
    selection->setDeviceSelected({ "d-2" }, true);
    panel->show();
    EXPECT_FALSE(row(all, "d-1")->isSelected());
    EXPECT_TRUE(row(all, "d-2")->isSelected());
    EXPECT_EQ(list("grp-games")->selectedIds(), (std::vector<std::string> { "d-2" }));
    // Showing wrote nothing back: the model holds what was set elsewhere.
    EXPECT_EQ(selectedInModel(), (std::vector<std::string> { "d-2" }));
}

TEST_F(DeviceListPanel, DoubleClickOpensTheDeviceAndKeepsTheRowAsItWas)
{
    DeviceGroupList* all = list(kAll);
    expand(all);
    std::vector<std::string> opened;
    auto bus = ZorApplication::instance()->eventBus();
    // Collects the device ids that the event bus routes to the cloud phone view, which is the
    // double-click action.
    connections.push_back(QObject::connect(
        bus.get(), qOverload<ZorEventDataType::DeviceItemRouteToCloudPhone>(&ZorEventBus::sigOnZorEvent),
        [&](ZorEventDataType::DeviceItemRouteToCloudPhone e) { opened.push_back(e.deviceId); }));
    const QPoint at = all->body()->visualItemRect(row(all, "d-2")).center();
    // As the window system delivers it: a click, then the double-click.
    QTest::mouseClick(all->body()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // The first click toggles d-2 on. After the double-click the row is unselected and the model
    // is empty again, so the click's selection does not remain.
    QTest::mouseDClick(all->body()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(opened, (std::vector<std::string> { "d-2" }));
    EXPECT_FALSE(row(all, "d-2")->isSelected());
    EXPECT_TRUE(selectedInModel().empty());
}

TEST_F(DeviceListPanel, PressingTheHeaderTogglesTheFilterAndTheArrowOnlyExpands)
{
    DeviceGroupList* games = list("grp-games");
    DeviceGroupList* all = list(kAll);
    ASSERT_TRUE(all->filterButton()->isChecked()) << "the model's filter is shown at start";
    // Pressing a header's name toggles that group's filter in the group model. Turning Games on
    // drops "My Devices" from the filter, and the "My Devices" button follows.
    QTest::mouseClick(games->header()->nameLabel(), Qt::LeftButton);
    EXPECT_TRUE(groups->isGroupFilterChecked("grp-games"));
    EXPECT_TRUE(games->filterButton()->isChecked());
    EXPECT_TRUE(games->filterButton()->property("filteron").toBool());
    // The model dropped "My Devices" from the filter, and its button follows.
    EXPECT_FALSE(groups->isGroupFilterChecked(kAll));
    EXPECT_FALSE(all->filterButton()->isChecked());

    // The expand arrow only expands. It must not touch the filter.
    QTest::mouseClick(games->header()->expandButton(), Qt::LeftButton);
    EXPECT_TRUE(games->isExpanded());
    EXPECT_TRUE(games->filterButton()->isChecked()) << "the arrow leaves the filter alone";

    // "My Devices" as the whole filter cannot be switched off.
    QTest::mouseClick(all->header()->nameLabel(), Qt::LeftButton);
    ASSERT_TRUE(all->filterButton()->isChecked());
    QTest::mouseClick(all->header()->nameLabel(), Qt::LeftButton);
    EXPECT_TRUE(groups->isGroupFilterChecked(kAll));
    EXPECT_TRUE(all->filterButton()->isChecked());
    EXPECT_FALSE(games->filterButton()->isChecked());
}

TEST_F(DeviceListPanel, UpdatesRefreshRowsAndEntriesAndLentDevicesLeave)
{
    DeviceGroupList* all = list(kAll);
    expand(all);
    // Starts from the model's own item info for d-1 and changes only the name and the remaining
    // time.
    DeviceItemInfo info = DeviceListViewModel::toItemInfo(devices->deviceById("d-1"));
    info.name = "Renamed";
    info.remainingTime = "soon";
    panel->updateDeviceItem(info);
    EXPECT_EQ(rowWidget(all, "d-1")->nameLabel()->text(), "Renamed");
    EXPECT_EQ(rowWidget(all, "d-1")->timeLabel()->text(), "soon");
    // The collapsed group list updates its entry and keeps its selection mark.
    const auto& entries = list("grp-games")->entries();
    // The collapsed Games list has no rows, so the update shows in its stored entry.
    auto it = std::find_if(entries.begin(), entries.end(), [](const DeviceItemEntry& e) { return e.id == "d-1"; });
    ASSERT_NE(it, entries.end());
    EXPECT_EQ(it->name, "Renamed");

    // The countdown tick rewrites every remaining time from the model.
    Q_EMIT devices->sigDeviceExpireCountdownTick();
    EXPECT_EQ(rowWidget(all, "d-1")->timeLabel()->text(),
              DeviceListViewModel::toItemInfo(devices->deviceById("d-1")).remainingTime);
    EXPECT_EQ(rowWidget(all, "d-1")->nameLabel()->text(), "Phone 1");

    DeviceGroupList* lent = list("accredit_group");
    expand(lent);
    // When a lent device expires, it leaves the entries and the rows. The header count drops to 0
    // and the empty label appears.
    Q_EMIT devices->sigAccreditedDeviceExpired("l-1");
    EXPECT_TRUE(lent->entries().empty());
    EXPECT_EQ(lent->body()->count(), 0);
    EXPECT_EQ(lent->header()->nameLabel()->text(), headerText("Lent to me", 0));
    EXPECT_TRUE(lent->emptyLabel()->isVisible());
}

// One device updated in one list: its entries keep their selection mark, and
// after a removal the device is still found where it now stands.
TEST_F(DeviceListPanel, AListUpdatesTheDeviceWhereverItStands)
{
    // A stand-alone list outside the panel, holding x, y and z, with only y marked selected.
    DeviceGroupList group(DeviceGroupInfo { "Solo", "grp-solo" });
    auto entry = [](const char* id, const char* name, bool selected) {
        DeviceItemEntry e;
        e.id = id;
        e.name = name;
        e.selected = selected;
        return e;
    };
    for (const auto& e : { entry("x", "X", false), entry("y", "Y", true), entry("z", "Z", false) })
        group.addDevice(e);
    // The update carries selected = false, yet y stays marked. An update changes what a device
    // shows, not whether it is selected.
    group.updateDevice(entry("y", "Y2", false));
    ASSERT_EQ(group.entries().size(), 3u);
    EXPECT_EQ(group.entries()[1].name, "Y2");
    EXPECT_TRUE(group.entries()[1].selected) << "the mark stays";
    // An id the list does not hold is neither added nor an error, so the size stays 3.
    group.updateDevice(entry("unknown", "U", false));
    EXPECT_EQ(group.entries().size(), 3u);

    group.removeDevice("x");
    // Once x is removed, z moves from index 2 to index 1. The update finds it by id, so index 1
    // now reads "Z2".
    group.updateDevice(entry("z", "Z2", false));
    EXPECT_EQ(group.entries()[1].name, "Z2");

    // Expanding makes the rows, after which updates must reach the row widgets as well.
    group.onListExpandToggle();
    ASSERT_TRUE(group.rowsCreated());
    ASSERT_TRUE(rowWidget(&group, "z"));
    group.updateDevice(entry("z", "Z3", false));
    EXPECT_EQ(rowWidget(&group, "z")->nameLabel()->text(), "Z3");
    EXPECT_EQ(rowWidget(&group, "y")->nameLabel()->text(), "Y2");
}

TEST_F(DeviceListPanel, NamesFromTheServerShowAsPlainText)
{
    // A name containing markup and an entity must show literally in the label, in its tooltip and
    // in the group header.
    const std::string name = "<b>Phone</b> &amp; <i>co</i>";
    world.setGroups({ { "grp-games", "<u>Games</u>" } });
    world.setOwn({ device("d-1", name, 30 * 86400, "grp-games") });
    reload();
    DeviceGroupList* games = list("grp-games");
    expand(games);
    DeviceItem* item = rowWidget(games, "d-1");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->nameLabel()->text().toStdString(), name);
    EXPECT_EQ(item->nameLabel()->textFormat(), Qt::PlainText);
    QTextDocument tip;
    // The tooltip is read as HTML. Reading back the original name shows that the markup in it was
    // escaped.
    tip.setHtml(item->nameLabel()->toolTip());
    EXPECT_EQ(tip.toPlainText().toStdString(), name) << "the tooltip shows the name, not its markup";
    EXPECT_EQ(games->header()->nameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(games->header()->nameLabel()->text(), headerText("<u>Games</u>", 1));
}

TEST_F(DeviceListPanel, IconsLoadFromTheRechargeTypeFirstAndFallBackToTheDefault)
{
    // Red and blue are valid PNGs, and junk.png returns bytes that do not decode. missing.png has
    // no route, so its download fails.
    server.on("GET", "/icons/red.png", [](const StandIn::Request&) {
        return StandIn::Reply::text(pngOf(Qt::red), "image/png");
    });
    server.on("GET", "/icons/blue.png", [](const StandIn::Request&) {
        return StandIn::Reply::text(pngOf(Qt::blue), "image/png");
    });
    server.on("GET", "/icons/junk.png", [](const StandIn::Request&) {
        return StandIn::Reply::text("not an image", "image/png");
    });
    const std::string base = server.baseUrl();
    const struct {
        const char* name;
        std::string icon;
        std::string rechargeIcon;
        // For the first case, red, from recharge_type_icon, must win over blue from icon. The blue
        // entry only lists what the device names.
        QColor expected; // invalid: the default icon
    } cases[] = {
        { "recharge type icon first", base + "/icons/blue.png", base + "/icons/red.png", Qt::red },
        { "device icon second", base + "/icons/blue.png", "", Qt::blue },
        { "no image data", "", base + "/icons/junk.png", QColor() },
        { "download failed", "", base + "/icons/missing.png", QColor() },
        { "no icon at all", "", "", QColor() },
    };
    nlohmann::json records = nlohmann::json::array();
    int n = 0;
    for (const auto& c : cases) {
        // A plain world record for each device, with its two icon fields overwritten by the case's
        // values.
        auto record = world.record(device("i-" + std::to_string(++n), c.name, 30 * 86400, ""), false);
        record["icon"] = c.icon;
        record["recharge_type_icon"] = c.rechargeIcon;
        records.push_back(record);
    }
    world.setOwnRecords(records);
    // Clears earlier requests so that the set below holds only the icon fetches of this reload.
    server.clearRequests();
    reload();
    DeviceGroupList* all = list(kAll);
    expand(all);
    n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceItem* item = rowWidget(all, "i-" + std::to_string(++n));
        ASSERT_TRUE(item);
        if (c.expected.isValid()) {
            // Icons load asynchronously, so the test waits until the centre pixel of the 14 x 14
            // icon has the expected colour.
            EXPECT_TRUE(TestEnv::waitFor([&] {
                const QImage image = iconImage(item);
                return !image.isNull() && image.pixelColor(7, 7) == c.expected;
            }, 15000));
            EXPECT_EQ(iconImage(item).size(), QSize(14, 14));
        } else {
            // The failure cases must end on the default icon, compared after the same pixmap round
            // trip.
            const QImage expected = QPixmap::fromImage(defaultIcon()).toImage();
            EXPECT_TRUE(TestEnv::waitFor([&] { return iconImage(item) == expected; }, 15000));
        }
    }
    // One fetch per device that names an icon: the first choice only.
    std::set<std::string> fetched;
    // Collects each distinct icon path requested. Being a set, it records every path once, however
    // often it was fetched.
    for (const auto& r : server.requests())
        if (r.path.rfind("/icons/", 0) == 0)
            fetched.insert(r.path);
    EXPECT_EQ(fetched, (std::set<std::string> { "/icons/red.png", "/icons/blue.png", "/icons/junk.png",
                                                 "/icons/missing.png" }));
}

TEST_F(DeviceListPanel, RefreshButtonAsksThePageToReload)
{
    QSignalSpy spy(panel.get(), &DeviceListView::sigRefreshDevices);
    // The refresh button is found by its object name, and one click must emit sigRefreshDevices
    // once.
    auto* refresh = panel->findChild<QPushButton*>("refresh");
    ASSERT_TRUE(refresh);
    refresh->click();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(DeviceListPanel, Screenshot)
{
    // Shows an expanded list, the empty message and one selected row in a single screenshot.
    expand(list(kAll));
    expand(list("grp-spare"));
    selection->setDeviceSelected({ "d-2" }, true);
    const QString dir = TestEnv::root() + "/screenshots";
    QDir().mkpath(dir);
    EXPECT_TRUE(panel->grab().save(dir + "/devicelistview.png"));
}

// The demo account as the stand-in program serves it: every device it has,
// its own and the one lent to it, is listed somewhere in the panel.
TEST_F(DeviceListPanel, EveryDeviceOfTheDemoAccountIsListed)
{
    auto load = [](const char* name) {
        QFile file(QStringLiteral(TALDRIX_SOURCE_DIR "/tests/support/standin/data/demo/") + name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        // Parsing without exceptions yields a discarded value on bad JSON. The contains check
        // below then fails the test rather than throwing.
        return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    };
    // Times in the demo data are relative to now ({"$now": seconds}).
    std::function<nlohmann::json(const nlohmann::json&)> resolve = [&](const nlohmann::json& v) -> nlohmann::json {
        if (v.is_object() && v.size() == 1 && v.contains("$now"))
            return world.now() + v["$now"].get<long long>();
        nlohmann::json out = v;
        if (v.is_object() || v.is_array()) {
            for (auto it = out.begin(); it != out.end(); ++it)
                *it = resolve(*it);
        }
        return out;
    };
    const nlohmann::json devicesFile = resolve(load("devices.json"));
    const nlohmann::json groupsFile = load("groups.json");
    ASSERT_TRUE(devicesFile.contains("devices"));
    nlohmann::json own = nlohmann::json::array(), lent = nlohmann::json::array();
    std::set<std::string> all;
    // Devices flagged is_accredited_device go to the lent records, and the rest to the owned
    // records. Every id goes into the expected set.
    for (const auto& d : devicesFile["devices"]) {
        (d.value("is_accredited_device", false) ? lent : own).push_back(d);
        all.insert(d.value("id", ""));
    }
    ASSERT_FALSE(lent.empty()) << "the demo account has a lent-in device";
    std::vector<StandIn::GroupRow> groups;
    for (const auto& g : groupsFile["groups"])
        groups.push_back({ g.value("id", ""), g.value("name", "") });
    world.setGroups(groups);
    world.setOwnRecords(own);
    world.setLentRecords(lent);
    reload();

    std::set<std::string> listed;
    // The union of the entries over all lists must cover every demo device exactly.
    for (auto* l : panel->groupLists()) {
        for (const auto& id : entryIds(l))
            listed.insert(id);
    }
    EXPECT_EQ(listed, all);
    // The lent-in one is in the lent-in list, which can also filter the grid.
    for (const auto& d : lent) {
        ASSERT_TRUE(list("accredit_group"));
        const auto ids = entryIds(list("accredit_group"));
        EXPECT_NE(std::find(ids.begin(), ids.end(), d.value("id", "")), ids.end());
    }
}
