// A device tile against the device models and the local operator stand-in:
// status overlay, badge and markers per device status (also as pushed
// statuses arrive), the name as plain text, the selection tick in step with
// the one selection, screenshots arriving through the model's signal (decoded
// off the GUI thread, oversized ones refused, turned with the tile), size
// modes, the click that opens or recovers a device, and the context menu.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QThreadPool>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "../view/ViewTestSupport.h"
#include "../view/SuccessToasts.h"
#include "DeviceConnectionModel.h"
#include "DeviceOpsService.h"
#include "DeviceThumbnailItemView.h"
#include "DeviceThumbnailItemViewModel.h"
#include "ElidedText.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "http.h"
#include "RoundLabel.h"
#include "ViewHelpers.h"
#include "ViewTypes.h"
#include "ZorBaseWindow.h"
#include "ZorEventBus.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;
using Tile = DeviceThumbnailItemView;

// Readable texts in failure messages.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A bare window the view manager can build for the main and replacement view types, so routing in
// these tests opens something that can be inspected.
class ProbeWindow : public ZorBaseWindow {
public:
    explicit ProbeWindow(OpenParams params)
        : ZorBaseWindow(std::move(params), false)
    {
    }
};

// Looks up a text in the device model's translation context and turns its "<br>" into a newline,
// the form the overlay label is expected to show.
QString modelText(const char* source)
{
    return QCoreApplication::translate("DeviceMgnModel", source).replace("<br>", "\n");
}

QString tileText(const char* source)
{
    return QCoreApplication::translate("DeviceThumbnailItemView", source);
}

QString vmText(const char* source)
{
    return QCoreApplication::translate("DeviceThumbnailItemViewModel", source);
}

// A portrait screenshot: the top half red, the bottom half blue.
QByteArray screenshot(int width = 180, int height = 320, const char* format = "PNG")
{
    // The image is filled blue, then its top half is painted red, so colour checks near the top
    // and bottom reveal the orientation after scaling and turning.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, width, height / 2, Qt::red);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // format picks the encoding; "JPG" gives lossy bytes, which near() tolerates.
    image.save(&buffer, format);
    return out;
}

QByteArray solid(Qt::GlobalColor colour)
{
    // A 90 by 160 picture in one colour, for checks where only the colour matters.
    return TestEnv::encodedImage(QSize(90, 160), colour);
}

// True when every channel is within 39 of the named colour, enough room for JPEG loss and smooth
// scaling.
bool near(const QColor& a, Qt::GlobalColor b)
{
    const QColor c(b);
    return std::abs(a.red() - c.red()) < 40 && std::abs(a.green() - c.green()) < 40
        && std::abs(a.blue() - c.blue()) < 40;
}

// Builds tiles for ids in the device models and records every id the tiles ask to open through the
// event bus.
class TileTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        connection = getModel<DeviceConnectionModel>();
        manager = std::static_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        ASSERT_TRUE(connection && manager);
        // Both factories return ProbeWindow, so routing to the main or the replacement view opens
        // a window the tests can inspect.
        manager->registerFactory(ViewType::Main, [](const OpenParams& p) { return new ProbeWindow(p); });
        manager->registerFactory(ViewType::DeviceReplacement, [](const OpenParams& p) { return new ProbeWindow(p); });
        // Toasts stay open for a minute so their texts can be read; TearDown restores the default
        // interval.
        ToastWindow::setCloseInterval(60000);
        const auto bus = ZorApplication::instance()->eventBus();
        // The route request posted by a tile's click lands here as an id in routed.
        connections.push_back(QObject::connect(
            bus.get(), qOverload<ZorEventDataType::DeviceItemRouteToCloudPhone>(&ZorEventBus::sigOnZorEvent),
            [this](ZorEventDataType::DeviceItemRouteToCloudPhone e) { routed.push_back(e.deviceId); }));
    }

    void TearDown() override
    {
        // Tiles are destroyed first, before the selection and models they listen to are reset.
        tiles.clear();
        selection->unselectAll();
        // Restores the check interval that the expiry test lowers to 200 ms.
        devices->setCheckInterval(DeviceMgnModel::kDefaultCheckIntervalMs);
        manager->closeAllViews();
        // Toasts, context menus and confirm dialogs left open by a test are closed before deferred
        // deletes are flushed.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ToastWindow*>(w) || qobject_cast<QMenu*>(w) || qobject_cast<ConfirmDialog*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        ToastWindow::setCloseInterval(ToastWindow::kDefaultCloseInterval);
        // Waits out pending background work, such as screenshot decodes, before the models are
        // torn down.
        drain();
        DeviceFixture::TearDown();
    }

    static void drain() { TestEnv::drain(); }

    Tile* makeTile(const std::string& id)
    {
        // The tile has no parent and is owned by tiles; it shows the device with the given id.
        tiles.push_back(std::make_unique<Tile>(nullptr, OpenParams { { "device_id", id } }));
        Tile* tile = tiles.back().get();
        tile->show();
        return tile;
    }

    // The device's status as a pushed event patches it.
    void setStatus(const std::string& id, const std::string& status)
    {
        // Sets only id and container_status, and hands them to the model the way a pushed status
        // arrives, with no server round trip.
        PushDataType::DeviceStatus st;
        st.id = id;
        st.container_status = status;
        devices->onPushDeviceStatus(st);
    }

    // Overlay parts are made on first need: a part not made is not shown.
    static QLabel* label(Tile* t, const char* name) { return t->findChild<QLabel*>(name); }
    // findChild searches all descendants, so a name is found anywhere under the tile.
    static QWidget* widget(Tile* t, const char* name) { return t->findChild<QWidget*>(name); }
    static ElidedCheckBox* cbx(Tile* t) { return t->findChild<ElidedCheckBox*>("cbx"); }
    static QPixmap picture(Tile* t) { return t->shownPicture(); }
    // A part never made counts as not shown, as does one hidden within the tile.
    static bool shown(Tile* t, const char* name)
    {
        QWidget* w = widget(t, name);
        return w && w->isVisibleTo(t);
    }
    // The badge is shown through its holder.
    static bool badgeShown(Tile* t)
    {
        // The badge's parent is the widget that is shown and hidden, so the parent's visibility
        // decides.
        QWidget* badge = widget(t, "abnormalwig");
        return badge && badge->parentWidget()->isVisibleTo(t);
    }
    static bool showsImage(QLabel* l, const char* resource)
    {
        // Compares the shown pixmap's pixels with a resource picture; a null label gives false.
        return l && l->pixmap(Qt::ReturnByValue).toImage() == QPixmap(resource).toImage();
    }

    // Sends the screenshot through the model's signal and waits until the
    // tile's decode has come back.
    void deliver(const std::string& id, const QByteArray& bytes)
    {
        // Emitted as the model would emit it; drain then waits until the decode, done off the GUI
        // thread, has reached the tile.
        Q_EMIT devices->sigThumbnailUpdated(id, bytes);
        drain();
    }

    QMenu* openContextMenu(Tile* tile)
    {
        // Sends a mouse context-menu event at the tile's center, as a right click would. The menu
        // is looked up as a child of the tile, and a missing menu is a failure.
        const QPoint local = tile->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, tile->mapToGlobal(local));
        QApplication::sendEvent(tile, &event);
        QMenu* menu = tile->findChild<QMenu*>();
        EXPECT_TRUE(menu);
        return menu;
    }

    // Matches entries by translated text, so tests can name the source texts; returns null when
    // the entry is absent.
    static QAction* entry(QMenu* menu, const char* source)
    {
        for (QAction* a : menu->actions())
            if (a->text() == tileText(source))
                return a;
        return nullptr;
    }

    std::shared_ptr<DeviceConnectionModel> connection;
    std::shared_ptr<ZorViewManagerImpl> manager;
    std::vector<std::unique_ptr<Tile>> tiles;
    std::vector<std::string> routed;
};

}

// ---- status, badge and click --------------------------------------------------

TEST_F(TileTest, StatusGivesOverlayBadgeAndClickAction)
{
    world.setOwn({
        { "run", "Run" },
        { "boot", "Boot", 86400 * 30, "", "rebooting" },
        { "idling", "Idling", 86400 * 30, "", "idling" },
        { "idled", "Idled", 86400 * 30, "", "idled" },
        { "repair", "Repair", 86400 * 30, "", "auto_migrating" },
        { "broken", "Broken", 86400 * 30, "", "exploded" },
        { "failed", "Failed", 86400 * 30, "", "exploded", false, "reboot", "failed" },
        { "repairfail", "RepairFail", 86400 * 30, "", "auto_migrating", false, "reboot", "failed" },
    });
    ASSERT_TRUE(reload().result.success);

    // Dot colours: red for devices that need customer service, orange for the others.
    const QString red = "#ff3b30";
    const QString orange = "#f09a37";
    // One row per id: whether the overlay shows, which icon it uses (idle or screenshot), its
    // text, the badge text and dot colour, and whether a click opens the device. "failed" gets an
    // orange "Reboot failed" badge under the abnormal overlay. "ghost" is in no list and counts as
    // abnormal.
    const struct {
        const char* id;
        bool overlay;
        bool idleIcon;
        QString overlayText;
        QString badge; // "" : no badge
        QString dot;
        bool opens; // a click posts the route request (else it recovers)
    } cases[] = {
        { "run", false, false, "", "", "", true },
        { "boot", true, false, modelText("Device is rebooting"), "", "", true },
        { "idling", true, true, modelText("Device is idling"), "", "", true },
        { "idled", true, true, modelText("Device is idled"), vmText("Click to recover"), orange, false },
        { "repair", true, false, modelText("Device is auto repairing"), vmText("Automatic repairing"), orange, true },
        { "broken", true, false, modelText("Device is abnormal<br>please contact customer service"),
          vmText("Please contact customer service"), red, true },
        { "failed", true, false, modelText("Device is abnormal<br>please contact customer service"),
          modelText("Reboot failed"), orange, true },
        { "repairfail", true, false, modelText("Device is auto repairing"), vmText("Automatic repairing"), orange,
          true },
        { "ghost", true, false, modelText("Device is abnormal<br>please contact customer service"),
          vmText("Please contact customer service"), red, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Tile* tile = makeTile(c.id);
        EXPECT_EQ(tile->deviceId(), c.id);
        EXPECT_EQ(tile->isNormalState(), !c.overlay);
        EXPECT_EQ(shown(tile, "faultwig"), c.overlay);
        if (c.overlay) {
            EXPECT_EQ(label(tile, "faultlbl")->text(), c.overlayText);
            // Idle statuses use the idle icon; every other overlay uses the screenshot icon.
            EXPECT_TRUE(showsImage(label(tile, "faulticon"), c.idleIcon ? ":/img/icon_idle_default_40.png"
                                                                        : ":/img/icon_screenshot_default_40.png"));
        }
        EXPECT_EQ(badgeShown(tile), !c.badge.isEmpty());
        if (!c.badge.isEmpty()) {
            EXPECT_EQ(label(tile, "abnormaltext")->text(), c.badge);
            EXPECT_EQ(tile->findChild<RoundLabel*>()->color().name(), c.dot);
        }
        routed.clear();
        // Only "idled" posts no route: its click recovers the device instead, so routed stays
        // empty.
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(routed, c.opens ? std::vector<std::string> { c.id } : std::vector<std::string> {});
    }
    // tiles.back() is the "ghost" tile.
    EXPECT_TRUE(cbx(tiles.back().get())->fullText().isEmpty()) << "a device not in the list keeps its name empty";
}

TEST_F(TileTest, OnlyALeftReleaseInsideTheTileOpensTheDevice)
{
    world.setOwn({ { "a", "Alpha" } });
    ASSERT_TRUE(reload().result.success);
    Tile* tile = makeTile("a");
    const QPoint inside(20, 20);
    const QPoint outside(tile->width() + 5, 20);
    const struct {
        const char* what;
        Qt::MouseButton button;
        QPoint at;
        size_t routes;
    } releases[] = {
        { "right button", Qt::RightButton, inside, 0 },
        { "outside the tile", Qt::LeftButton, outside, 0 },
        { "left inside", Qt::LeftButton, inside, 1 },
    };
    // Press and release happen at the same point with the same button; only a left release inside
    // the tile posts a route request.
    for (const auto& r : releases) {
        SCOPED_TRACE(r.what);
        routed.clear();
        ViewTest::sendMouse(tile, QEvent::MouseButtonPress, r.at, r.button, r.button);
        ViewTest::sendMouse(tile, QEvent::MouseButtonRelease, r.at, r.button, Qt::NoButton);
        EXPECT_EQ(routed.size(), r.routes);
    }
}

TEST_F(TileTest, OverlayFollowsPushedStatusesAlsoWithinOneKind)
{
    world.setOwn({ { "a", "Alpha" } });
    ASSERT_TRUE(reload().result.success);
    // Here statuses arrive through the server's push channel, not through setStatus.
    openPushChannel();
    Tile* tile = makeTile("a");
    // A picture is shown first, so each step can check that the status change cleared it.
    deliver("a", screenshot());
    ASSERT_FALSE(picture(tile).isNull());

    const struct {
        const char* status;
        bool overlay;
        QString text;
    } steps[] = {
        { "rebooting", true, modelText("Device is rebooting") },
        { "restoring", true, modelText("Device is restoring") },
        { "running", false, "" },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.status);
        ASSERT_EQ(server.push("device_status", { { "id", "a" }, { "container_status", s.status } }), 1);
        // Each step waits until the model holds the pushed status before checking the tile.
        ASSERT_TRUE(TestEnv::waitFor([&] { return devices->deviceById("a").container_status == s.status; }, 15000));
        EXPECT_EQ(shown(tile, "faultwig"), s.overlay);
        if (s.overlay) {
            EXPECT_EQ(label(tile, "faultlbl")->text(), s.text);
        }
        EXPECT_TRUE(picture(tile).isNull()) << "the picture is cleared and stays empty until the next screenshot";
    }
    // A pushed name change reaches the text of the tile's check box.
    ASSERT_EQ(server.push("device_info", { { "id", "a" }, { "name", "Renamed" } }), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return cbx(tile)->fullText() == "Renamed"; }, 15000));
}

TEST_F(TileTest, ServerTextIsShownAsPlainText)
{
    const std::string name = "<b>Bold</b> & <i>co</i>";
    // One device with the overlay and badge, one with every marker.
    StandIn::DeviceRow marked { "m", name, 3600 };
    // lentOut brings the accredit marker and the one-hour expiry brings the expiring marker; the
    // connection below brings the status marker.
    marked.lentOut = true;
    world.setOwn({ { "a", name, 86400 * 30, "", "exploded" }, marked });
    ASSERT_TRUE(reload().result.success);
    Tile* tile = makeTile("a");
    EXPECT_EQ(cbx(tile)->fullText().toStdString(), name);
    // The tooltip is parsed as HTML, so getting the raw name back as plain text shows that its
    // tags and ampersand were escaped.
    QTextDocument tip;
    tip.setHtml(cbx(tile)->toolTip());
    EXPECT_EQ(tip.toPlainText().toStdString(), name);
    Tile* markers = makeTile("m");
    // Connecting "m" with no synced devices shows its status marker.
    Q_EMIT connection->sigDeviceConnected("m", {});
    const struct {
        Tile* tile;
        const char* name;
    } labels[] = { { tile, "faultlbl" }, { tile, "abnormaltext" }, { markers, "statuslbl" },
                   { markers, "expiringlbl" }, { markers, "accreditlbl" } };
    // Each label must be on show and set to plain format, so server text cannot add formatting.
    for (const auto& l : labels) {
        ASSERT_TRUE(shown(l.tile, l.name)) << l.name;
        EXPECT_EQ(label(l.tile, l.name)->textFormat(), Qt::PlainText) << l.name;
    }
}

// ---- markers -----------------------------------------------------------------

TEST_F(TileTest, ExpiringMarkerFollowsTheExpiryOfARunningDevice)
{
    // 259200 seconds is three days, 3 times 86400.
    constexpr long long kThreeDays = 259200;
    world.setOwn({
        { "soon", "Soon", 3600 },
        { "later", "Later", 86400 * 30 },
        { "soonbusy", "SoonBusy", 3600, "", "rebooting" },
        { "edge", "Edge", 86400 * 30 },
    });
    ASSERT_TRUE(reload().result.success);
    Tile* soon = makeTile("soon");
    Tile* later = makeTile("later");
    Tile* busy = makeTile("soonbusy");
    Tile* edge = makeTile("edge");
    EXPECT_TRUE(shown(soon, "expiringlbl"));
    EXPECT_EQ(label(soon, "expiringlbl")->text(), tileText("About to Expire"));
    EXPECT_FALSE(shown(later, "expiringlbl"));
    // Markers show only on running devices.
    EXPECT_FALSE(shown(busy, "expiringlbl")) << "no markers on a device that is not running";

    // A device two seconds short of the three days (set only now, so that a
    // slow start of the test cannot use up the two seconds): the countdown
    // brings the marker once less than three days are left.
    PushDataType::DeviceInfoChanged nearly;
    nearly.id = "edge";
    // Two seconds beyond three days, so the marker is off now and comes on through the model's
    // countdown.
    nearly.expire_time = static_cast<uint64_t>(nowSeconds() + kThreeDays + 2);
    devices->onPushDeviceInfoChanged(nearly);
    EXPECT_FALSE(shown(edge, "expiringlbl"));
    // A 200 ms check interval lets the countdown notice the change within the wait; TearDown
    // restores the default.
    devices->setCheckInterval(200);
    EXPECT_TRUE(TestEnv::waitFor([&] { return shown(edge, "expiringlbl"); }, TestEnv::kArrivalMs));
    EXPECT_FALSE(shown(later, "expiringlbl"));

    // A renewal takes it away.
    PushDataType::DeviceInfoChanged info;
    info.id = "soon";
    // An expiry sixty days away takes the marker away at once.
    info.expire_time = static_cast<uint64_t>(nowSeconds() + 86400 * 60);
    devices->onPushDeviceInfoChanged(info);
    EXPECT_FALSE(shown(soon, "expiringlbl"));
}

TEST_F(TileTest, OperatingAndSyncingMarkersFollowTheDeviceWindows)
{
    world.setOwn({ { "a", "A" }, { "b", "B" }, { "c", "C" } });
    ASSERT_TRUE(reload().result.success);
    Tile* a = makeTile("a");
    Tile* b = makeTile("b");
    Tile* c = makeTile("c");
    // The status marker's text, or empty when the marker is hidden or was never made.
    auto marker = [&](Tile* t) { return shown(t, "statuslbl") ? label(t, "statuslbl")->text() : QString(); };
    const QString operating = tileText("Operating");
    const QString syncing = tileText("Syncing");

    // Opening a device marks it operating and each mirrored device syncing. A device leaving the
    // group loses syncing, and closing a device clears its own marker.
    const struct {
        const char* what;
        std::function<void()> fire;
        QStringList markers; // a, b, c
    } steps[] = {
        { "nothing open", [] {}, { "", "", "" } },
        { "a opened mirroring to b", [&] { Q_EMIT connection->sigDeviceConnected("a", { "b" }); },
          { operating, syncing, "" } },
        { "b left the group", [&] { Q_EMIT connection->sigSyncDevicesDisconnected("a", {}, { "b" }); },
          { operating, "", "" } },
        { "c opened alone", [&] { Q_EMIT connection->sigDeviceConnected("c", {}); }, { operating, "", operating } },
        { "a closed", [&] { Q_EMIT connection->sigDeviceDisconnected("a", {}); }, { "", "", operating } },
        { "c closed", [&] { Q_EMIT connection->sigDeviceDisconnected("c", {}); }, { "", "", "" } },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.fire();
        EXPECT_EQ((QStringList { marker(a), marker(b), marker(c) }), s.markers);
    }

    // A device that stops running loses its markers.
    Q_EMIT connection->sigDeviceConnected("a", {});
    // "a" is connected and would show operating, but a status other than running hides the marker.
    setStatus("a", "rebooting");
    EXPECT_EQ(marker(a), QString());
}

TEST_F(TileTest, AccreditLabelTellsLentDevices)
{
    StandIn::DeviceRow out { "out", "Out" };
    out.lentOut = true;
    world.setOwn({ out, { "own", "Own" } });
    // "in" is lent to this account, "out" is lent out by it, and "own" is neither.
    world.setLent({ { "in", "In" } });
    ASSERT_TRUE(reload().result.success);
    const struct {
        const char* id;
        QString text; // "" : hidden
    } cases[] = { { "out", tileText("Accrediting") }, { "in", tileText("Accredited") }, { "own", "" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Tile* tile = makeTile(c.id);
        EXPECT_EQ(shown(tile, "accreditlbl"), !c.text.isEmpty());
        if (!c.text.isEmpty()) {
            EXPECT_EQ(label(tile, "accreditlbl")->text(), c.text);
            // The accredit label spans the whole width of the tile.
            EXPECT_EQ(label(tile, "accreditlbl")->width(), tile->width());
        }
    }
}

// ---- selection -----------------------------------------------------------------

TEST_F(TileTest, TickStaysInStepWithTheSelection)
{
    world.setOwn({ { "a", "Alpha" }, { "b", "Beta" } });
    ASSERT_TRUE(reload().result.success);
    selection->unselectAll();
    Tile* a = makeTile("a");
    Tile* b = makeTile("b");
    // b is hidden, yet it must still follow the selection.
    b->hide();
    QSignalSpy clicked(a, &Tile::sigCbxClicked);
    auto selected = [&] {
        auto ids = selection->selectedDeviceIds();
        std::sort(ids.begin(), ids.end());
        return ids;
    };

    // The click lands 8 pixels in from the left, at mid-height.
    QTest::mouseClick(cbx(a), Qt::LeftButton, {}, QPoint(8, cbx(a)->height() / 2));
    EXPECT_TRUE(a->isChecked());
    EXPECT_EQ(selected(), std::vector<std::string> { "a" });
    ASSERT_EQ(clicked.count(), 1);
    // The signal carries the new checked state.
    EXPECT_TRUE(clicked.last().at(0).toBool());

    // Changes made elsewhere reach every tile, a hidden one too.
    selection->setDeviceSelected({ "b" }, true);
    EXPECT_TRUE(b->isChecked());
    selection->unselectAll();
    EXPECT_FALSE(a->isChecked());
    EXPECT_FALSE(b->isChecked());
    // A change made through the model does not emit the click signal.
    EXPECT_EQ(clicked.count(), 1) << "applying the selection is no click";

    // A tile made later starts from the selection.
    selection->setDeviceSelected({ "a" }, true);
    Tile* again = makeTile("a");
    // A second tile for "a" starts checked from the selection; unchecking it also unchecks the
    // first tile.
    EXPECT_TRUE(again->isChecked());
    QTest::mouseClick(cbx(again), Qt::LeftButton, {}, QPoint(8, cbx(again)->height() / 2));
    EXPECT_TRUE(selected().empty());
    EXPECT_FALSE(a->isChecked()) << "the other tile of the device follows";
}

// ---- screenshots ---------------------------------------------------------------

TEST_F(TileTest, ScreenshotArrivesScaledAndTurnsWithTheTile)
{
    world.setOwn({ { "a", "Alpha" }, { "b", "Beta" } });
    ASSERT_TRUE(reload().result.success);
    Tile* tile = makeTile("a");
    // The portrait size the picture is scaled into at the tile's starting size mode.
    EXPECT_EQ(tile->thumbnailSize(), QSize(97, 179));

    deliver("a", screenshot(180, 320, "JPG"));
    QPixmap shot = picture(tile);
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(97, 179));
    // Column 48 is the middle. Row 5 lies in the red top half and row 170 in the blue bottom half
    // of the 179-pixel height.
    EXPECT_TRUE(near(shot.toImage().pixelColor(48, 5), Qt::red));
    EXPECT_TRUE(near(shot.toImage().pixelColor(48, 170), Qt::blue));

    // Another device's screenshot, bytes that are no image, and an image too
    // large to decode leave the picture as it is.
    LogCapture log;
    deliver("b", solid(Qt::green));
    deliver("a", QByteArray("not an image"));
    // A binary PBM header for 4200 by 4200 pixels, then 525 bytes per row (4200 / 8) for 4200
    // rows. The data is complete, so only its size can get it refused.
    QByteArray huge = "P4\n4200 4200\n";
    huge.append(QByteArray(525 * 4200, '\0'));
    deliver("a", huge);
    // An unchanged cache key means the pixmap was never replaced.
    EXPECT_EQ(picture(tile).cacheKey(), shot.cacheKey());
    EXPECT_EQ(log.text().find("invalid image for b"), std::string::npos);
    // Counts log lines for "a": the bytes that are not an image and the oversized ones log one
    // each, while b's green picture logs no invalid-image line.
    size_t invalid = 0;
    for (size_t at = log.text().find("invalid image for a"); at != std::string::npos;
         at = log.text().find("invalid image for a", at + 1))
        ++invalid;
    EXPECT_EQ(invalid, 2u);
    // Empty bytes are skipped without logging.
    deliver("a", QByteArray());
    EXPECT_EQ(picture(tile).cacheKey(), shot.cacheKey()) << "an empty screenshot is passed over";

    // Landscape: a quarter turn counter-clockwise, so the top comes to the left.
    tile->rotate();
    EXPECT_TRUE(tile->isLandscape());
    // Turned, the frame swaps to 179 by 97 and the tile takes that width.
    EXPECT_EQ(tile->frameSize(), QSize(179, 97));
    EXPECT_EQ(tile->width(), 179) << "the name row is as wide as the picture";
    EXPECT_EQ(tile->thumbnailSize(), QSize(97, 179)) << "always the portrait size";
    QImage turned = picture(tile).toImage();
    ASSERT_EQ(turned.size(), QSize(179, 97));
    // After the counter-clockwise turn, the red top sits at the left (x 5) and the blue bottom at
    // the right (x 170), on middle row 48.
    EXPECT_TRUE(near(turned.pixelColor(5, 48), Qt::red));
    EXPECT_TRUE(near(turned.pixelColor(170, 48), Qt::blue));

    // A screenshot arriving in landscape shows turned at once.
    deliver("a", solid(Qt::green));
    // New screenshots in landscape come out already fitted to the 179 by 97 frame; turning back
    // restores the portrait size.
    EXPECT_EQ(picture(tile).size(), QSize(179, 97));
    EXPECT_TRUE(near(picture(tile).toImage().pixelColor(90, 48), Qt::green));
    tile->rotate();
    EXPECT_EQ(picture(tile).size(), QSize(97, 179));
}

TEST_F(TileTest, AnUnchangedScreenIsDecodedOnlyWhenItsPictureIsNotOnShow)
{
    world.setOwn({ { "a", "Alpha" } });
    ASSERT_TRUE(reload().result.success);
    Tile* tile = makeTile("a");
    const QByteArray screen = screenshot(180, 320, "JPG");
    deliver("a", screen);
    // The key of the first decoded picture; a later delivery that gives a different key was
    // decoded again.
    const qint64 first = picture(tile).cacheKey();
    ASSERT_FALSE(picture(tile).isNull());

    // Each case delivers after a change of the tile; a new picture (another
    // cache key) is a decode.
    struct Case {
        const char* what;
        std::function<void()> change;
        QByteArray bytes;
        bool decoded;
    };
    QByteArray sameLengthOther = screen;
    // Flips one bit of the middle byte, so the bytes differ but keep the same length.
    sameLengthOther[sameLengthOther.size() / 2] = static_cast<char>(sameLengthOther[sameLengthOther.size() / 2] ^ 0x01);
    // The same bytes again are skipped. Changed bytes are decoded, and so is the first screen
    // coming back after them. The same screen is decoded again after an overlay emptied the
    // picture or the size changed, but a turn alone does not force a decode.
    const Case cases[] = {
        { "the same bytes again", [] {}, screen, false },
        { "bytes of the same length that differ", [] {}, sameLengthOther, true },
        { "the first screen back", [] {}, screen, true },
        { "the same screen after the picture was emptied by an overlay",
          [&] {
              setStatus("a", "rebooting");
              ASSERT_TRUE(picture(tile).isNull());
              setStatus("a", "running");
              ASSERT_TRUE(picture(tile).isNull());
          },
          screen, true },
        { "the same screen at another tile size", [&] { tile->setThumbnailSize(1); }, screen, true },
        { "the same screen after a turn", [&] { tile->rotate(); }, screen, false },
    };
    qint64 before = first;
    for (const Case& c : cases) {
        c.change();
        // The baseline is taken after the change, because a change such as a turn may itself
        // replace the picture.
        before = picture(tile).cacheKey();
        deliver("a", c.bytes);
        ASSERT_FALSE(picture(tile).isNull()) << c.what;
        EXPECT_EQ(picture(tile).cacheKey() != before, c.decoded) << c.what;
    }
    // The last case left the tile turned, and the picture matches the turned frame.
    EXPECT_TRUE(tile->isLandscape());
    EXPECT_EQ(picture(tile).size(), tile->frameSize());
}

TEST_F(TileTest, ScreenshotUnderTheOverlayWaitsForTheNextTurn)
{
    world.setOwn({ { "a", "Alpha", 86400 * 30, "", "rebooting" } });
    ASSERT_TRUE(reload().result.success);
    Tile* tile = makeTile("a");
    // The device is rebooting, so the screenshot is held back while the overlay covers the tile.
    deliver("a", screenshot());
    EXPECT_TRUE(picture(tile).isNull()) << "kept, not shown";

    // Running again removes the overlay but does not bring back the held picture, and neither does
    // a size change; only the turn does.
    setStatus("a", "running");
    EXPECT_FALSE(shown(tile, "faultwig"));
    EXPECT_TRUE(picture(tile).isNull());
    tile->setThumbnailSize(1);
    EXPECT_TRUE(picture(tile).isNull()) << "a size change shows nothing in an emptied picture";
    tile->rotate();
    EXPECT_FALSE(picture(tile).isNull());
    EXPECT_TRUE(tile->isLandscape());
}

TEST_F(TileTest, SizeModesResizeTheFrameAndMarkers)
{
    world.setOwn({ { "a", "Alpha", 3600 }, { "b", "Beta", 3600 } });
    ASSERT_TRUE(reload().result.success);
    Tile* tile = makeTile("a");
    // Every overlay part made once: markers, then the overlay and badge.
    Q_EMIT connection->sigDeviceConnected("a", {});
    // The connection makes the status and expiring markers (expiry is one hour away) and idled
    // makes the overlay and badge, so every part exists before the steps.
    setStatus("a", "idled");
    ASSERT_TRUE(badgeShown(tile));
    setStatus("a", "running");
    deliver("a", screenshot());
    // Small mode sets "smallsize" on the markers and badge, shrinks the badge height from 24 to 12
    // and the fault icon from 40 to 20. In landscape, mode 0 gives 176 by 99 rather than a swapped
    // 97 by 179.
    const struct {
        const char* what;
        std::function<void()> act;
        QSize frame;
        bool small;
        int badgeHeight;
        int faultIcon;
    } steps[] = {
        { "mode 0 of a new tile changes nothing", [&] { tile->setThumbnailSize(0); }, { 97, 179 }, false, 24, 40 },
        { "big", [&] { tile->setThumbnailSize(1); }, { 198, 352 }, false, 24, 40 },
        { "small", [&] { tile->setThumbnailSize(2); }, { 54, 96 }, true, 12, 20 },
        { "small again", [&] { tile->setThumbnailSize(2); }, { 54, 96 }, true, 12, 20 },
        { "turned", [&] { tile->rotate(); }, { 96, 54 }, true, 12, 20 },
        { "medium in landscape", [&] { tile->setThumbnailSize(0); }, { 176, 99 }, false, 24, 40 },
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(tile->frameSize(), s.frame);
        EXPECT_EQ(tile->width(), s.frame.width());
        for (const char* n : { "statuslbl", "expiringlbl", "abnormalwig", "abnormaltext" })
            EXPECT_EQ(widget(tile, n)->property("smallsize").toBool(), s.small) << n;
        EXPECT_EQ(widget(tile, "abnormalwig")->height(), s.badgeHeight);
        EXPECT_EQ(widget(tile, "faulticon")->width(), s.faultIcon);
        // The picture is rescaled in every step and stays within the frame.
        const QSize shot = picture(tile).size();
        EXPECT_FALSE(shot.isEmpty());
        EXPECT_TRUE(shot.width() <= s.frame.width() && shot.height() <= s.frame.height())
            << shot.width() << "x" << shot.height();
    }

    // Parts made after a size change start in that size.
    Tile* late = makeTile("b");
    // A tile set to small before its parts exist makes each part small from the start.
    late->setThumbnailSize(2);
    Q_EMIT connection->sigDeviceConnected("b", {});
    setStatus("b", "idled");
    for (const char* n : { "statuslbl", "expiringlbl", "abnormalwig", "abnormaltext" }) {
        ASSERT_TRUE(widget(late, n)) << n;
        EXPECT_TRUE(widget(late, n)->property("smallsize").toBool()) << n;
    }
    EXPECT_EQ(widget(late, "abnormalwig")->height(), 12);
    EXPECT_EQ(widget(late, "faulticon")->width(), 20);
}

// ---- icon ----------------------------------------------------------------------

TEST_F(TileTest, RechargeIconOrTheDefaultOne)
{
    // The ok icon returns a green picture; text.png returns text labelled as image/png.
    server.reply("GET", "/icons/ok.png", StandIn::Reply::text(solid(Qt::green).toStdString(), "image/png"));
    server.reply("GET", "/icons/text.png", StandIn::Reply::text("no picture", "image/png"));
    json own = json::array();
    const struct {
        const char* id;
        std::string url;
        bool shown;
        const char* log; // "" : nothing logged
        bool isDefault;
    } cases[] = {
        { "ok", server.baseUrl() + "/icons/ok.png", true, "", false },
        { "missing", server.baseUrl() + "/icons/missing.png", true, "download fail", true },
        // The address may carry a token: the log shows it masked.
        { "token", server.baseUrl() + "/icons/missing.png?token=secret123", true, "download fail", true },
        { "text", server.baseUrl() + "/icons/text.png", true, "invalid downloaded image", true },
        { "none", "", false, "", false },
    };
    // Each case's record carries its icon address; "none" carries an empty one.
    for (const auto& c : cases) {
        json record = world.record({ c.id, c.id }, false);
        record["recharge_type_icon"] = c.url;
        own.push_back(record);
    }
    world.setOwnRecords(own);
    ASSERT_TRUE(reload().result.success);
    // The default icon: the device picture scaled to 14 by 14 with its aspect kept.
    const QImage fallback
        = QImage(":/img/pic_device.png").scaled(14, 14, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        LogCapture log;
        Tile* tile = makeTile(c.id);
        QLabel* icon = nullptr;
        // The icon is taken to be the unnamed 14 by 14 label; when there are several, the last one
        // found is used.
        for (QLabel* l : tile->findChildren<QLabel*>())
            if (l->size() == QSize(14, 14) && l->objectName().isEmpty())
                icon = l;
        // With an empty address the icon is hidden or never made.
        if (!c.shown) {
            EXPECT_TRUE(!icon || !icon->isVisibleTo(tile));
            continue;
        }
        ASSERT_TRUE(icon);
        EXPECT_TRUE(icon->isVisibleTo(tile));
        // The icon is downloaded asynchronously, so the test waits for a pixmap.
        ASSERT_TRUE(TestEnv::waitFor([&] { return !icon->pixmap(Qt::ReturnByValue).isNull(); }, 15000));
        const QImage shown = icon->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
        // Both sides are converted to ARGB32, so only the pixels are compared.
        EXPECT_EQ(shown == fallback.convertToFormat(QImage::Format_ARGB32), c.isDefault);
        if (*c.log) {
            // A failure logs a fixed text plus the address as HTTP::maskUrl returns it, and the
            // token value must never appear in the log.
            EXPECT_TRUE(log.contains(std::string(c.log) + " " + HTTP::maskUrl(c.url)));
        }
        EXPECT_FALSE(log.contains("secret123"));
        if (!c.isDefault) {
            EXPECT_TRUE(near(shown.pixelColor(shown.width() / 2, shown.height() / 2), Qt::green));
        }
    }
}

// ---- context menu ---------------------------------------------------------------

TEST_F(TileTest, ContextMenuOffersReplacementOnlyForOwnDevices)
{
    world.setOwn({ { "own", "Own" } });
    world.setLent({ { "in", "In" } });
    ASSERT_TRUE(reload().result.success);
    const struct {
        const char* id;
        QStringList entries;
    } cases[] = {
        { "own", { tileText("Reboot"), tileText("Restore devices"), tileText("Replace device") } },
        { "in", { tileText("Reboot"), tileText("Restore devices") } },
    };
    // The replacement entry appears only on a device of this account, after reboot and restore;
    // the menu deletes itself when closed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        QMenu* menu = openContextMenu(makeTile(c.id));
        ASSERT_TRUE(menu);
        QStringList entries;
        for (QAction* a : menu->actions())
            entries << a->text();
        EXPECT_EQ(entries, c.entries);
        EXPECT_TRUE(menu->testAttribute(Qt::WA_DeleteOnClose));
        menu->close();
    }
}

TEST_F(TileTest, CancelledOperationsSendNothing)
{
    world.setOwn({ { "a", "Alpha" } });
    ASSERT_TRUE(reload().result.success);
    Tile* tile = makeTile("a");
    // Cleared so that only requests made after this point are examined.
    server.clearRequests();
    const struct {
        const char* entry;
        const char* question;
    } cases[] = {
        { "Reboot", "Reboot will kill all processes in phone, are you sure?" },
        { "Restore devices", "Restore will clean all data in phone, are you sure?" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        QMenu* menu = openContextMenu(tile);
        ASSERT_TRUE(menu);
        QAction* action = entry(menu, c.entry);
        ASSERT_TRUE(action);
        // Triggering the entry opens a confirm dialog with the matching question, and the dialog
        // is cancelled.
        action->trigger();
        menu->close();
        ConfirmDialog* dialog = ViewTest::visibleConfirmDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->findChild<QLabel*>("content")->text(), tileText(c.question));
        dialog->findChild<QPushButton*>("cancel")->click();
        ViewTest::flushDeletes();
    }
    drain();
    // After both cancellations, no request path contains "/batch".
    for (const auto& r : server.requests())
        EXPECT_EQ(r.path.find("/batch"), std::string::npos) << r.path;
}

// A confirmed operation tells how it ended in the plain look, success or not.
TEST_F(TileTest, ConfirmedOperationsTellTheOutcomeWithoutTheSuccessMark)
{
    // Installs operation endpoints on the server that record each call and reply as succeed or
    // fail sets them.
    StandIn::DeviceOpsService ops;
    ops.install(server);
    world.setOwn({ { "a", "Alpha" } });
    ASSERT_TRUE(reload().result.success);
    Tile* tile = makeTile("a");
    const struct {
        const char* entry;
        const char* op;
        bool ok;
        QString shown;
    } cases[] = {
        { "Reboot", "reboot", true, vmText("Rebooting, need xx minutes") },
        { "Restore devices", "restore", true, vmText("Restoring, need xx minutes") },
        { "Reboot", "reboot", false, QString::fromUtf8("设备繁忙") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.ok ? " ok" : " refused"));
        // Earlier toasts are closed, so each case's check sees only its own.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ToastWindow*>(w))
                w->close();
        ops.clearCalls();
        // On refusal, the last text given to fail is the message the toast is expected to show.
        if (c.ok)
            ops.succeed();
        else
            ops.fail(400, 4001, "busy", "设备繁忙");
        QMenu* menu = openContextMenu(tile);
        ASSERT_TRUE(menu);
        entry(menu, c.entry)->trigger();
        menu->close();
        ConfirmDialog* dialog = ViewTest::visibleConfirmDialog();
        ASSERT_TRUE(dialog);
        dialog->findChild<QPushButton*>("ok")->click();
        ASSERT_TRUE(TestEnv::waitFor([&] { return ViewTest::toastTexts().contains(c.shown); }, 15000));
        // The outcome shows as a toast but not among the success-styled ones, whether the call
        // succeeded or not.
        EXPECT_FALSE(ViewTest::successToastTexts().contains(c.shown));
        ASSERT_EQ(ops.calls().size(), 1u);
        // Exactly one call per confirmation, aimed at the operation the entry names.
        EXPECT_EQ(ops.calls().front().target, c.op);
        ViewTest::flushDeletes();
    }
}

TEST_F(TileTest, ReplaceOpensTheReplacementWindowForTheDevice)
{
    world.setOwn({ { "a", "Alpha" } });
    ASSERT_TRUE(reload().result.success);
    // The main window must exist, since the replacement window is expected to open as its child.
    manager->Route(ViewType::Main, {}, nullptr, false);
    QWidget* main = manager->findView(ViewType::Main);
    ASSERT_TRUE(main);
    Tile* tile = makeTile("a");

    QMenu* menu = openContextMenu(tile);
    ASSERT_TRUE(menu);
    entry(menu, "Replace device")->trigger();
    menu->close();
    auto* window = dynamic_cast<ProbeWindow*>(manager->findView(ViewType::DeviceReplacement));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->parentWidget(), main);
    EXPECT_EQ(window->windowModality(), Qt::NonModal);
    // The window receives a JSON list holding the device id.
    EXPECT_EQ(window->initParams(), (OpenParams { { "devices", R"(["a"])" } }));
    window->close();
    ViewTest::flushDeletes();

    // Without the window in the build the user is told.
    manager->registerFactory(ViewType::DeviceReplacement, [](const OpenParams&) -> ZorBaseWindow* { return nullptr; });
    // With the factory returning null, replace opens nothing and shows exactly one toast.
    tile->viewModel()->replace();
    EXPECT_EQ(ViewTest::toastTexts(), QStringList { QString::fromUtf8("该功能暂未开放") });
}

// ---- picture for a person --------------------------------------------------------

TEST_F(TileTest, Screenshot)
{
    // Renders four tiles in a row with the tile style sheet, each with a screenshot and "run"
    // connected, and saves the picture; nothing is compared.
    StandIn::DeviceRow lent { "lent", "Lent out phone" };
    lent.lentOut = true;
    world.setOwn({ { "run", "Running phone", 3600 }, { "boot", "Rebooting", 86400, "", "rebooting" },
                   { "idled", "Idled phone", 86400, "", "idled" }, lent });
    ASSERT_TRUE(reload().result.success);
    QWidget grid;
    loadWidgetStyleSheet(&grid, ":/style/devicethumbnailview.qss");
    auto* row = newHBoxLayout();
    row->setSpacing(12);
    grid.setLayout(row);
    for (const char* id : { "run", "boot", "idled", "lent" }) {
        auto* tile = new Tile(&grid, OpenParams { { "device_id", id } });
        row->addWidget(tile);
        // Emitted while the tiles are still being built; drain below waits for the decodes.
        Q_EMIT devices->sigThumbnailUpdated(id, screenshot());
    }
    Q_EMIT connection->sigDeviceConnected("run", {});
    drain();
    grid.show();
    QCoreApplication::processEvents();
    const QString folder = TestEnv::root() + "/screenshots";
    QDir().mkpath(folder);
    EXPECT_TRUE(grid.grab().save(folder + "/device_tiles.png"));
}

TEST_F(TileTest, APausedGroupsSyncingMarkersStayAwayAfterARefresh)
{
    world.setOwn({ { "a", "A" }, { "b", "B" } });
    ASSERT_TRUE(reload().result.success);
    Tile* b = makeTile("b");
    auto marker = [&](Tile* t) { return shown(t, "statuslbl") ? label(t, "statuslbl")->text() : QString(); };
    const QString syncing = tileText("Syncing");

    // Connecting "a" with "b" mirrored marks "b" as syncing.
    connection->deviceConnected("a", { "b" });
    EXPECT_EQ(marker(b), syncing);
    // The group's window stops its devices following ("Stop Sync").
    connection->startSyncOperation("a", false);
    // Pausing sync hides the marker, and neither a reload nor a newly built tile may bring it
    // back.
    EXPECT_EQ(marker(b), QString());
    ASSERT_TRUE(reload().result.success);
    EXPECT_EQ(marker(b), QString()) << "a refresh brought the stale marker back";
    EXPECT_EQ(marker(makeTile("b")), QString()) << "a rebuilt tile shows the stale marker";

    // Resuming shows the marker again and it survives a reload; disconnecting "b" then clears it.
    connection->startSyncOperation("a", true);
    EXPECT_EQ(marker(b), syncing);
    ASSERT_TRUE(reload().result.success);
    EXPECT_EQ(marker(b), syncing);

    connection->deviceDisconnected("a", { "b" });
    EXPECT_EQ(marker(b), QString());
}
