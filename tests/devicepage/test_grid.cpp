// The thumbnail grid against the device models and the local operator
// stand-in: the tiles of the filtered device list (or a search) with the add
// tile last, the ticks in step with the one selection also while hidden,
// select-all and the bar's box, size modes and rotation reaching every tile,
// screenshots requested for the visible tiles and a look-ahead around them
// and arriving from the stand-in's snapshot service, the synchronous-group
// refresh, the refresh interval from the server's settings, and rebuilds.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThreadPool>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestEnv.h"
#include "../devices/DeviceFixture.h"
#include "../view/ViewTestSupport.h"
#include "CustomizeSettingsModel.h"
#include "DeviceConnectionModel.h"
#include "DeviceGroupModel.h"
#include "DeviceMgnBarView.h"
#include "DeviceMgtView.h"
#include "DeviceThumbnailItemView.h"
#include "DeviceThumbnailView.h"
#include "SnapshotService.h"
#include "SystemStateModel.h"
#include "ToastWindow.h"
#include "UxDefaultButton.h"
#include "ZorEventBus.h"
#include "http.h"

using nlohmann::json;
using StandIn::SnapshotService;
using Tile = DeviceThumbnailItemView;

namespace {

const char kSettingsPath[] = "/api/v1/group-customize-settings";
const char kAll[] = "group_id_all_devices";
constexpr int kWait = 15000;

void drain()
{
    TestEnv::drain();
}

StandIn::DeviceRow row(const std::string& id, const std::string& group, const std::string& status = "running")
{
    StandIn::DeviceRow r;
    r.id = id;
    r.name = "Phone " + id;
    r.group = group;
    r.status = status;
    return r;
}

std::vector<std::string> tileIds(const std::vector<Tile*>& tiles)
{
    std::vector<std::string> ids;
    for (Tile* t : tiles)
        ids.push_back(t->deviceId());
    return ids;
}

std::set<std::string> asSet(const std::vector<std::string>& v)
{
    return { v.begin(), v.end() };
}

QPixmap picture(Tile* t)
{
    return t->shownPicture();
}

QSize frameSize(Tile* t)
{
    return t->frameSize();
}

// The last value a sigCheckStateChanged spy received.
bool lastState(const QSignalSpy& spy)
{
    return spy.isEmpty() ? false : spy.last().at(0).toBool();
}

class Grid : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ensureThreadPoolSize();
        // A connectivity check that sees the network come up reloads the
        // list under the test's feet.
        getModel<SystemStateModel>()->setTickInterval(3600 * 1000);
        groups = getModel<DeviceGroupModel>();
        connection = getModel<DeviceConnectionModel>();
        ASSERT_TRUE(groups && connection);
        snapshots.install(server);
        server.on("POST", kSettingsPath, [this](const StandIn::Request& r) {
            json body = json::object();
            for (const auto& g : r.json().value("groups", json::array())) {
                if (g == "mobile_capture")
                    body["mobile_capture"] = { { "concurrent", "8" }, { "refresh_rate", refreshRate } };
            }
            return StandIn::Reply::json(body);
        });
        ToastWindow::setCloseInterval(60000);
        // Like the demo account: two groups, devices in them and in none,
        // one rebooting, one idled, one lent in.
        world.setGroups({ { "g-work", "Work" }, { "g-play", "Play" } });
        world.setOwn({ row("a", "g-work"), row("b", "g-work"), row("c", "g-play"), row("d", ""),
                       row("boot", "g-play", "rebooting"), row("idl", "", "idled") });
        world.setLent({ row("lent", "accredit_group") });
    }

    void TearDown() override
    {
        delete grid;
        grid = nullptr;
        selection->unselectAll();
        groups->setGroupFilter(kAll, true);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        snapshots.release();
        drain();
        getModel<SystemStateModel>()->setTickInterval(SystemStateModel::kDefaultTickMs);
        DeviceFixture::TearDown();
    }

    // A shown grid of that size with the device list loaded.
    void makeGrid(QSize size = QSize(760, 560))
    {
        grid = new DeviceThumbnailView(nullptr);
        checkState = std::make_unique<QSignalSpy>(grid, &DeviceThumbnailView::sigCheckStateChanged);
        grid->resize(size);
        grid->show();
        ASSERT_TRUE(reload().result.success);
        drain();
    }

    // The list's ids that the group filter lets through, in list order.
    std::vector<std::string> filteredIds() const { return idsOf(groups->filterDevices(devices->allDevices())); }

    std::vector<std::string> refreshable() const
    {
        std::vector<std::string> out;
        for (Tile* t : grid->tiles())
            if (t->isNormalState())
                out.push_back(t->deviceId());
        return out;
    }

    // The containers named by image requests since the counters were reset.
    std::set<std::string> requestedContainers() const
    {
        std::set<std::string> out;
        for (const auto& r : server.requestsTo(SnapshotService::kThumbPath)) {
            const auto it = r.params.find("mobile");
            if (it != r.params.end())
                out.insert(it->second);
        }
        return out;
    }

    static std::set<std::string> containersOf(const std::vector<std::string>& ids)
    {
        std::set<std::string> out;
        for (const auto& id : ids)
            out.insert("ctr-" + id);
        return out;
    }

    bool allPictured(const std::vector<std::string>& ids) const
    {
        const std::set<std::string> wanted = asSet(ids);
        for (Tile* t : grid->tiles())
            if (wanted.count(t->deviceId()) && picture(t).isNull())
                return false;
        return true;
    }

    Tile* tile(const std::string& id) const
    {
        for (Tile* t : grid->tiles())
            if (t->deviceId() == id)
                return t;
        return nullptr;
    }

    std::shared_ptr<DeviceGroupModel> groups;
    std::shared_ptr<DeviceConnectionModel> connection;
    SnapshotService snapshots;
    std::string refreshRate = "3600";
    DeviceThumbnailView* grid = nullptr;
    std::unique_ptr<QSignalSpy> checkState;
};

}

// ---- what the grid shows ---------------------------------------------------------

TEST_F(Grid, ShowsTheFilteredDevicesInListOrderThenTheAddTile)
{
    makeGrid();
    ASSERT_EQ(devices->allDevices().size(), 7u);
    EXPECT_EQ(tileIds(grid->tiles()), filteredIds());
    // "All devices" are the account's own; lent ones have a view of their own.
    EXPECT_EQ(asSet(filteredIds()), (std::set<std::string> { "a", "b", "c", "d", "boot", "idl" }));
    QLayout* flow = grid->tiles().front()->parentWidget()->layout();
    ASSERT_TRUE(flow);
    EXPECT_TRUE(qobject_cast<NewDeviceItem*>(flow->itemAt(flow->count() - 1)->widget()));
    EXPECT_EQ(grid->tiles().front()->parentWidget()->objectName(), "contentwidget");

    // The group filter narrows the grid.
    groups->setGroupFilter("g-work", true);
    drain();
    ASSERT_EQ(asSet(filteredIds()), (std::set<std::string> { "a", "b" }));
    EXPECT_EQ(tileIds(grid->tiles()), filteredIds());
    groups->setGroupFilter("accredit_group", true);
    drain();
    EXPECT_EQ(tileIds(grid->tiles()), std::vector<std::string> { "lent" });
    // A lent device whose loan ends leaves the lent-device view at once.
    Q_EMIT devices->sigAccreditedDeviceExpired("lent");
    EXPECT_TRUE(grid->tiles().empty());
    EXPECT_TRUE(grid->addTile());
    groups->setGroupFilter(kAll, true);
    drain();
    EXPECT_EQ(tileIds(grid->tiles()), filteredIds());
    // Outside the lent-device view the loan's end changes nothing.
    Q_EMIT devices->sigAccreditedDeviceExpired("a");
    EXPECT_TRUE(tile("a"));
}

TEST_F(Grid, RebuildsOnListChangesAndSearches)
{
    makeGrid();
    // Old tiles, with their pictures, go with the rebuild.
    std::vector<QPointer<Tile>> old;
    for (Tile* t : grid->tiles())
        old.emplace_back(t);
    world.setOwn({ row("d", ""), row("n1", "g-work"), row("n2", "") });
    world.setLent({});
    ASSERT_TRUE(reload().result.success);
    drain();
    EXPECT_EQ(asSet(tileIds(grid->tiles())), (std::set<std::string> { "d", "n1", "n2" }));
    EXPECT_TRUE(std::all_of(old.begin(), old.end(), [](const QPointer<Tile>& t) { return t.isNull(); }));
    EXPECT_EQ(tileIds(grid->tiles()), filteredIds());

    // A search shows its result, without the group filter, in its order.
    const auto all = devices->allDevices();
    std::vector<CommonDataType::Device> found { all.back(), all.front() };
    Q_EMIT ZorApplication::instance()->eventBus()->sigOnZorEvent(ZorEventDataType::DeviceSearch { found });
    EXPECT_EQ(tileIds(grid->tiles()), idsOf(found));
    Q_EMIT ZorApplication::instance()->eventBus()->sigOnZorEvent(ZorEventDataType::DeviceSearch {});
    EXPECT_TRUE(grid->tiles().empty());
    EXPECT_TRUE(grid->addTile());

    // The next list update ends the search's view.
    Q_EMIT devices->sigAllDeviceUpdated();
    EXPECT_EQ(grid->tiles().size(), 3u);
}

// ---- selection -------------------------------------------------------------------

TEST_F(Grid, TicksFollowTheOneSelectionAlsoWhileHidden)
{
    makeGrid();
    selection->setDeviceSelected({ "a", "c" }, true);
    EXPECT_TRUE(tile("a")->isChecked());
    EXPECT_TRUE(tile("c")->isChecked());
    EXPECT_FALSE(tile("b")->isChecked());
    EXPECT_FALSE(lastState(*checkState));

    // Changed elsewhere while the grid is hidden: shown in step when it comes back.
    grid->hide();
    selection->setDeviceSelected({ "b" }, true);
    selection->setDeviceSelected({ "a" }, false);
    EXPECT_TRUE(tile("b")->isChecked());
    EXPECT_FALSE(tile("a")->isChecked());
    // The bar hears of it too, so its box is right when the page comes back.
    selection->setDeviceSelected(filteredIds(), true);
    EXPECT_TRUE(lastState(*checkState));
    selection->unselectAll();
    selection->setDeviceSelected({ "b", "c" }, true);
    EXPECT_FALSE(lastState(*checkState));
    grid->show();

    // A tick on a tile selects its device and tells the bar.
    checkState->clear();
    tile("a")->onCbxClicked(true);
    EXPECT_EQ(asSet(selection->selectedDeviceIds()), (std::set<std::string> { "a", "b", "c" }));
    ASSERT_FALSE(checkState->isEmpty());
    EXPECT_FALSE(lastState(*checkState));

    // A rebuild ticks the selected devices' new tiles.
    Q_EMIT ZorApplication::instance()->eventBus()->sigOnZorEvent(ZorEventDataType::DeviceSearch { devices->allDevices() });
    for (Tile* t : grid->tiles())
        EXPECT_EQ(t->isChecked(), asSet({ "a", "b", "c" }).count(t->deviceId()) == 1) << t->deviceId();
}

TEST_F(Grid, SelectAllTicksEveryTileAndTheBarFollows)
{
    makeGrid();
    grid->onSelectAllChecked(true);
    EXPECT_EQ(asSet(selection->selectedDeviceIds()), asSet(filteredIds()));
    for (Tile* t : grid->tiles())
        EXPECT_TRUE(t->isChecked()) << t->deviceId();
    EXPECT_TRUE(lastState(*checkState));
    ASSERT_EQ(grid->checkedDevices().size(), 6u);
    // Tiles that cannot refresh are marked so.
    for (const auto& [id, normal] : grid->checkedDevices())
        EXPECT_EQ(normal, id != "boot" && id != "idl") << id;

    // One untick elsewhere clears the bar's box.
    selection->setDeviceSelected({ "d" }, false);
    EXPECT_FALSE(lastState(*checkState));
    grid->onSelectAllChecked(false);
    EXPECT_TRUE(selection->selectedDeviceIds().empty());
    for (Tile* t : grid->tiles())
        EXPECT_FALSE(t->isChecked()) << t->deviceId();
}

TEST_F(Grid, SelectAllOnAnEmptyGridTellsTheUser)
{
    world.setOwn({});
    world.setLent({});
    makeGrid();
    ASSERT_TRUE(grid->tiles().empty());
    // 0 of 0 tiles checked: all of them.
    ASSERT_FALSE(checkState->isEmpty());
    EXPECT_TRUE(lastState(*checkState));

    // Through the bar, as the user does it.
    DeviceMgnBarView bar(nullptr);
    DeviceMgtView::connectBarAndGrid(&bar, grid);
    auto* box = bar.findChild<QCheckBox*>("selectall");
    ASSERT_TRUE(box);
    ASSERT_FALSE(box->isChecked());
    QSignalSpy told(selection.get(), &DeviceSelectionModel::sigDeviceSelectedStateChange);
    box->click();
    drain();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(selection->selectedDeviceIds().empty());
    EXPECT_TRUE(told.isEmpty()) << "an empty id list changes no device";
    EXPECT_EQ(ViewTest::toastTexts(),
              QStringList { QCoreApplication::translate("DeviceThumbnailView",
                                                        "There is no device available, please go to buy") });

    // A rebuild with no device tells the bar that all are checked.
    box->setChecked(false);
    grid->showDevices({});
    EXPECT_TRUE(box->isChecked());
}

// ---- size and orientation ------------------------------------------------------

TEST_F(Grid, SizeModesAndRotationReachEveryTileAndTheAddTile)
{
    makeGrid();
    NewDeviceItem* add = grid->addTile();
    ASSERT_TRUE(add);
    // A new grid keeps the tiles' first frame until another mode is chosen.
    EXPECT_EQ(frameSize(grid->tiles().front()), QSize(97, 179));
    EXPECT_EQ(add->button()->size(), QSize(97, 179));

    struct Case {
        int mode;
        QSize portrait;
        bool small;
    };
    for (const Case& c : { Case { 1, QSize(198, 352), false }, Case { 2, QSize(54, 96), true },
                           Case { 0, QSize(99, 176), false } }) {
        grid->onThumbnailSizeChanged(c.mode);
        for (Tile* t : grid->tiles())
            EXPECT_EQ(frameSize(t), c.portrait) << "mode " << c.mode << " " << t->deviceId();
        EXPECT_EQ(add->button()->size(), c.portrait) << "mode " << c.mode;
        EXPECT_EQ(add->button()->property("smallsize").toBool(), c.small) << "mode " << c.mode;
    }

    grid->onThumbnailSizeChanged(1);
    grid->rotateThumbnails();
    for (Tile* t : grid->tiles()) {
        EXPECT_TRUE(t->isLandscape()) << t->deviceId();
        EXPECT_EQ(frameSize(t), QSize(352, 198)) << t->deviceId();
    }
    EXPECT_EQ(add->button()->size(), QSize(352, 198));
    // A size change keeps the orientation.
    grid->onThumbnailSizeChanged(2);
    EXPECT_EQ(add->button()->size(), QSize(96, 54));

    // A rebuild makes every tile anew: portrait again, in the chosen size.
    ASSERT_TRUE(reload().result.success);
    drain();
    ASSERT_EQ(grid->tiles().size(), 6u);
    for (Tile* t : grid->tiles()) {
        EXPECT_FALSE(t->isLandscape()) << t->deviceId();
        EXPECT_EQ(frameSize(t), QSize(54, 96)) << t->deviceId();
    }
    EXPECT_EQ(grid->addTile()->button()->size(), QSize(54, 96));
}

TEST_F(Grid, TheAddTileLeadsToThePurchasePage)
{
    makeGrid();
    std::vector<int> tabs;
    connections.push_back(QObject::connect(
        ZorApplication::instance()->eventBus().get(),
        qOverload<ZorEventDataType::ShowPurchasePage>(&ZorEventBus::sigOnZorEvent),
        [&tabs](ZorEventDataType::ShowPurchasePage e) { tabs.push_back(e.tab); }));
    grid->addTile()->button()->click();
    EXPECT_EQ(tabs, std::vector<int> { 0 });
}

// ---- thumbnails ----------------------------------------------------------------

TEST_F(Grid, VisibleRunningTilesGetScreenshotsFromTheSnapshotService)
{
    makeGrid();
    const std::vector<std::string> running = refreshable();
    ASSERT_EQ(asSet(running), (std::set<std::string> { "a", "b", "c", "d" }));
    // The refresh after the rebuild names the visible running tiles.
    ASSERT_TRUE(TestEnv::waitFor([&] { return drain(), allPictured(running); }, kWait))
        << "requested: " << requestedContainers().size();
    EXPECT_EQ(requestedContainers(), containersOf(running));
    // At twice the tile's size, landscape.
    Tile* first = grid->tiles().front();
    const QSize tileSize = first->size();
    for (const auto& r : server.requestsTo(SnapshotService::kThumbPath)) {
        EXPECT_EQ(r.params.find("width")->second, std::to_string(2 * std::max(tileSize.width(), tileSize.height())));
        EXPECT_EQ(r.params.find("height")->second, std::to_string(2 * std::min(tileSize.width(), tileSize.height())));
    }
    for (const char* id : { "boot", "idl" })
        EXPECT_TRUE(picture(tile(id)).isNull()) << id;

    // A size change asks again for every running tile at the new size.
    server.clearRequests();
    grid->onThumbnailSizeChanged(1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return drain(), requestedContainers() == containersOf(running); }, kWait));
    EXPECT_EQ(grid->thumbnailRequestSize(), QSize(2 * 374, 2 * 198));
}

// A tile's new picture is repainted through the grid's container: the tile
// gets a paint event over its picture, and a tile elsewhere gets none.
TEST_F(Grid, ANewScreenshotRepaintsItsTileAndNoOther)
{
    makeGrid();
    const std::vector<std::string> running = refreshable();
    ASSERT_TRUE(TestEnv::waitFor([&] { return drain(), allPictured(running); }, kWait));
    Tile* a = tile("a");
    Tile* b = tile("b");
    ASSERT_TRUE(a && b);

    class PaintLog : public QObject {
    public:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted[watched] |= static_cast<QPaintEvent*>(event)->region();
            return false;
        }
        std::map<QObject*, QRegion> painted;
    } log;
    a->installEventFilter(&log);
    b->installEventFilter(&log);
    Q_EMIT devices->sigThumbnailUpdated("a", TestEnv::encodedImage(QSize(90, 160), Qt::green));
    const QRect frame(QPoint(0, 0), frameSize(a));
    ASSERT_TRUE(TestEnv::waitFor([&] { return drain(), log.painted[a].contains(frame); }, kWait))
        << "painted: " << log.painted[a].boundingRect().width() << "x" << log.painted[a].boundingRect().height();
    EXPECT_EQ(picture(a).toImage().pixelColor(frame.center()), QColor(Qt::green));
    EXPECT_TRUE(log.painted[b].isEmpty());
}

TEST_F(Grid, TheSyncRefreshAsksOnlyForDevicesUnderOperation)
{
    makeGrid();
    ASSERT_TRUE(TestEnv::waitFor([&] { return drain(), allPictured(refreshable()); }, kWait));
    server.clearRequests();
    connection->deviceConnected("c", {});
    Q_EMIT connection->sigCheckSyncThumbnail();
    ASSERT_TRUE(TestEnv::waitFor([&] { return drain(), !requestedContainers().empty(); }, kWait));
    drain();
    EXPECT_EQ(requestedContainers(), (std::set<std::string> { "ctr-c" }));
    connection->deviceDisconnected("c", {});
}

TEST_F(Grid, ALookAheadRefreshNamesTheVisibleTilesThenTheirNeighbours)
{
    // Ten devices, the fourth rebooting; big tiles, one a row, about one and
    // a half rows in view.
    std::vector<StandIn::DeviceRow> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(row("t" + std::to_string(i), "", i == 3 ? "rebooting" : "running"));
    world.setOwn(rows);
    world.setLent({});
    makeGrid(QSize(300, 600));
    grid->onThumbnailSizeChanged(1);
    drain();
    ASSERT_EQ(grid->tiles().size(), 10u);
    const std::vector<Tile*> tiles = grid->tiles();
    const int pitch = tiles[1]->y() - tiles[0]->y();
    ASSERT_GT(pitch, 300);
    grid->resize(300, pitch + pitch / 2);
    drain();
    auto* scroller = grid->findChild<QScrollArea*>("viewscroller");
    ASSERT_TRUE(scroller);

    auto at = [&](int index) { return tiles[index]->deviceId(); };
    struct Case {
        int topTile; // the tile scrolled to the top of the view
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        { 0, { 0, 1, 2, 4, 5, 6 } },  // nothing before; the rebooting tile is passed over
        { 4, { 4, 5, 6, 7, 2, 1 } },  // N = 2 before, nearest first, the rebooting tile passed over
        { 8, { 8, 9, 7, 6 } },        // nothing after
    };
    for (const Case& c : cases) {
        scroller->verticalScrollBar()->setValue(tiles[c.topTile]->y());
        drain();
        std::vector<std::string> expected;
        for (int i : c.expected)
            expected.push_back(at(i));
        EXPECT_EQ(grid->visibleDeviceIds(true), expected) << "top tile " << c.topTile;
    }
    // Without look-ahead: every running tile, seen or not.
    std::vector<std::string> running = tileIds(tiles);
    running.erase(running.begin() + 3);
    EXPECT_EQ(grid->visibleDeviceIds(false), running);
}

TEST_F(Grid, AnEmptyGridAsksForNothingAtAnInvalidSize)
{
    world.setOwn({});
    world.setLent({});
    makeGrid();
    EXPECT_TRUE(grid->visibleDeviceIds(true).empty());
    EXPECT_FALSE(grid->thumbnailRequestSize().isValid());
}

// ---- the refresh interval --------------------------------------------------------

TEST(GridInterval, FromTheRefreshRateSetting)
{
    struct Case {
        bool success;
        std::string value;
        int ms;
    };
    const std::vector<Case> cases = {
        { true, "5", 5000 },   { true, " 7 ", 7000 },   { true, "0", 30000 },         { true, "-3", 30000 },
        { true, "abc", 30000 }, { true, "", 30000 },     { false, "5", 30000 },        { true, "2.5", 30000 },
        { true, "2147483", 2147483000 }, { true, "99999999999", 2147483000 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceThumbnailViewModel::intervalFromSetting(c.success, c.value), c.ms)
            << c.success << " '" << c.value << "'";
}

TEST_F(Grid, TheRefreshTimerRunsAtTheServersInterval)
{
    if (!getModel<CustomizeSettingsModel>()->getCachedConfig({ "mobile_capture", "refresh_rate" }).empty())
        GTEST_SKIP() << "the refresh rate was read earlier in this process; run this test on its own (ctest does)";
    refreshRate = "5";
    makeGrid();
    ASSERT_TRUE(TestEnv::waitFor([&] { return grid->viewModel()->refreshInterval() != 0; }, kWait));
    EXPECT_EQ(grid->viewModel()->refreshInterval(), 5000);
}

// ---- in the device page ----------------------------------------------------------

TEST_F(Grid, ThePageShowsTheGridWithScreenshots)
{
    auto* host = new QWidget();
    auto* page = new DeviceMgtView(host);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
    host->resize(1000, 640);
    host->show();
    DeviceThumbnailView* pageGrid = page->thumbnailView();
    ASSERT_TRUE(pageGrid);
    ASSERT_TRUE(TestEnv::waitFor([&] { return drain(), pageGrid->tiles().size() == 6; }, kWait));
    ASSERT_TRUE(TestEnv::waitFor(
        [&] {
            drain();
            const std::vector<Tile*> tiles = pageGrid->tiles();
            return std::all_of(tiles.begin(), tiles.end(),
                               [](Tile* t) { return !t->isNormalState() || !picture(t).isNull(); });
        },
        kWait));
    // The bar's select-all reaches the grid and comes back as the box's state.
    auto* bar = page->findChild<DeviceMgnBarView*>();
    auto* box = bar->findChild<QCheckBox*>("selectall");
    box->click();
    EXPECT_EQ(selection->selectedDeviceIds().size(), 6u);
    pageGrid->tiles().front()->onCbxClicked(false);
    EXPECT_FALSE(box->isChecked());
    selection->setDeviceSelected({ pageGrid->tiles().front()->deviceId() }, true);
    EXPECT_TRUE(box->isChecked());

    // In the test's own folder (kept with TALDRIX_TEST_KEEP).
    const QString dir = TestEnv::root() + "/screenshots";
    QDir().mkpath(dir);
    EXPECT_TRUE(host->grab().save(dir + "/device_page_grid.png"));
    delete host;
}
