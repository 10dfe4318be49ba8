// Group control as a person drives it from the device page: devices ticked,
// the bar's sync box on, a tile clicked; the real device window against the
// stand-in's live devices in two regions. The bar's box turned off ends the
// group on screen; a click on a partner's tile hands the group to that
// device and never ends it unannounced.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "../view/ViewTestSupport.h"
#include "CloudPhoneService.h"
#include "CloudPhoneViewModel.h"
#include "CloudPhoneWindow.h"
#include "ConfirmDialog.h"
#include "CustomizeSettingsModel.h"
#include "DeviceConnectionModel.h"
#include "DeviceListView.h"
#include "DeviceMgnBarView.h"
#include "DeviceMgtView.h"
#include "DeviceThumbnailItemView.h"
#include "DeviceThumbnailView.h"
#include "GstMediaPeer.h"
#include "ModelType.h"
#include "QamRtc/QamRtc.h"
#include "ToastWindow.h"
#include "ViewTypes.h"
#include "ZorBaseWindow.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;

namespace {

class HostWindow : public ZorBaseWindow {
public:
    HostWindow()
        : ZorBaseWindow({}, false)
    {
    }
};

QString tileText(const char* source)
{
    return QCoreApplication::translate("DeviceThumbnailItemView", source);
}

QString titleText(const char* source)
{
    return QCoreApplication::translate("TitleBar", source);
}

StandIn::GstMediaPeer::Options smallScreens()
{
    StandIn::GstMediaPeer::Options o;
    o.size = QSize(180, 320);
    o.fps = 10;
    return o;
}

class GroupControl : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ASSERT_TRUE(Platform::TlsTrust::applyToQt());
        QamRtc::setModelProvider([] { return ZorApplication::instance()->getModel(RtcModelType); });
        ToastWindow::setCloseInterval(60000);

        // "a" and "b" in the same region, "c" in another.
        json records = json::array();
        for (const auto& [id, region] : regions) {
            StandIn::DeviceRow row;
            row.id = id;
            row.name = "Phone " + id;
            json r = world.record(row, false);
            r["region"] = region;
            records.push_back(r);
            service.setDevice({ id, region, false, world.now() + 30 * 86400 });
            peer.setDeviceName(id, row.name);
        }
        world.setOwnRecords(records);
        world.install(server);
        service.setRegions({ "cn-east", "cn-south" });
        service.install(server);
        bool fetched = false;
        getModel<CustomizeSettingsModel>()->getConfig(
            { "pc_playing_setting", "quick_offer_v2" },
            [&fetched](ModelResult, CustomizeSettings::GetConfig::Res) { fetched = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, TestEnv::kArrivalMs));
        connection = getModel<DeviceConnectionModel>();
        manager = std::dynamic_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        ASSERT_TRUE(connection && manager);

        host = new HostWindow;
        page = new DeviceMgtView(host);
        (new QVBoxLayout(host))->addWidget(page);
        host->resize(1100, 700);
        host->show();
        ASSERT_TRUE(TestEnv::waitFor([&] { return tile("a") && tile("b") && tile("c"); }, TestEnv::kArrivalMs))
            << "the page did not show the devices";
        syncBox = page->findChild<DeviceMgnBarView*>()->findChild<QCheckBox*>("sync");
        ASSERT_TRUE(syncBox);
        ASSERT_TRUE(TestEnv::waitFor([&] { return syncBox->isVisible(); }, TestEnv::kArrivalMs))
            << "the bar never offered synchronous operation";
    }

    void TearDown() override
    {
        manager->closeAllViews();
        ViewTest::flushDeletes();
        TestEnv::waitFor([&] { return server.openSockets(StandIn::SocketKind::Gateway) == 0; }, TestEnv::kArrivalMs);
        delete host.data();
        ViewTest::clearDialogsAndToasts();
        selection->unselectAll();
        connection->setSyncOperationEnabled(false);
        TestEnv::drain();
        QamRtc::setModelProvider(nullptr);
        DeviceFixture::TearDown();
    }

    DeviceThumbnailItemView* tile(const std::string& id) const
    {
        for (auto* t : page->thumbnailView()->findChildren<DeviceThumbnailItemView*>()) {
            if (t->deviceId() == id && t->isVisible())
                return t;
        }
        return nullptr;
    }

    // The tile's operating or syncing marker; empty when none shows.
    QString marker(const std::string& id) const
    {
        DeviceThumbnailItemView* t = tile(id);
        auto* l = t ? t->findChild<QLabel*>("statuslbl") : nullptr;
        return l && l->isVisibleTo(t) ? l->text() : QString();
    }

    QStringList markers() const { return { marker("a"), marker("b"), marker("c") }; }

    void clickTile(const std::string& id)
    {
        DeviceThumbnailItemView* t = tile(id);
        ASSERT_TRUE(t);
        QTest::mouseClick(t, Qt::LeftButton, Qt::NoModifier, t->rect().center());
    }

    void tick(const std::string& id)
    {
        auto* box = tile(id)->findChild<QCheckBox*>("cbx");
        ASSERT_TRUE(box);
        if (!box->isChecked())
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        ASSERT_TRUE(box->isChecked()) << id;
    }

    void setSyncBox(bool on)
    {
        if (syncBox->isChecked() != on)
            QTest::mouseClick(syncBox, Qt::LeftButton, Qt::NoModifier, syncBox->rect().center());
        ASSERT_EQ(syncBox->isChecked(), on);
        ASSERT_EQ(connection->isSyncOperationEnabled(), on);
    }

    std::vector<CloudPhoneWindow*> windows() const
    {
        std::vector<CloudPhoneWindow*> out;
        for (const auto& [type, w] : manager->registry()) {
            if (auto* cw = qobject_cast<CloudPhoneWindow*>(w); cw && type == ViewType::CloudPhone)
                out.push_back(cw);
        }
        return out;
    }

    static QPushButton* syncButton(CloudPhoneWindow* w) { return w->findChild<QPushButton*>("sync"); }

    // The group window: its device, and whether its title bar offers to stop
    // the devices following.
    static bool leads(CloudPhoneWindow* w, const std::string& id)
    {
        QPushButton* sync = syncButton(w);
        return w->viewModel()->deviceId() == id && sync && sync->isVisibleTo(w) &&
            sync->text() == titleText("Stop Sync");
    }

    // Ticks a, b and c, turns the box on and clicks a's tile: one window leads
    // the group, its partners' tiles say so.
    CloudPhoneWindow* startGroup()
    {
        for (const char* id : { "a", "b", "c" })
            tick(id);
        setSyncBox(true);
        clickTile("a");
        CloudPhoneWindow* w = nullptr;
        EXPECT_TRUE(TestEnv::waitFor(
            [&] {
                const auto open = windows();
                w = open.size() == 1 ? open.front() : nullptr;
                return w && leads(w, "a");
            },
            TestEnv::kArrivalMs))
            << "no group window";
        const QString syncing = tileText("Syncing");
        EXPECT_TRUE(TestEnv::waitFor(
            [&] { return markers() == QStringList { tileText("Operating"), syncing, syncing }; },
            TestEnv::kArrivalMs))
            << markers().join(",").toStdString();
        EXPECT_TRUE(TestEnv::waitFor(
            [&] { return server.openSockets(StandIn::SocketKind::Gateway, "a") == 1 &&
                      server.openSockets(StandIn::SocketKind::Gateway, "c") == 1; },
            TestEnv::kArrivalMs));
        return w;
    }

    // After a group of a's window ended: the window keeps its own device
    // alone (no switch to stop a group), no partner tile says it follows and
    // no partner is held.
    void expectAloneWithA(const QPointer<CloudPhoneWindow>& window)
    {
        ASSERT_TRUE(TestEnv::waitFor([&] { return window && !syncButton(window)->isVisibleTo(window); },
                                     TestEnv::kArrivalMs));
        EXPECT_EQ(window->viewModel()->deviceId(), "a");
        EXPECT_TRUE(TestEnv::waitFor(
            [&] { return markers() == QStringList { tileText("Operating"), QString(), QString() }; },
            TestEnv::kArrivalMs))
            << markers().join(",").toStdString();
        EXPECT_TRUE(connection->syncSlaveDevices().empty());
        EXPECT_TRUE(TestEnv::waitFor([&] { return server.openSockets(StandIn::SocketKind::Gateway, "c") == 0; },
                                     TestEnv::kArrivalMs))
            << "the other region's partner is still held";
        EXPECT_EQ(windows().size(), 1u);
    }

    const std::vector<std::pair<std::string, std::string>> regions { { "a", "cn-east" },
                                                                     { "b", "cn-east" },
                                                                     { "c", "cn-south" } };
    StandIn::GstMediaPeer peer { smallScreens() };
    StandIn::CloudPhoneService service { &peer };
    std::shared_ptr<DeviceConnectionModel> connection;
    std::shared_ptr<ZorViewManagerImpl> manager;
    QPointer<HostWindow> host;
    DeviceMgtView* page = nullptr;
    QCheckBox* syncBox = nullptr;
};

}

TEST_F(GroupControl, TurningTheBarsBoxOffEndsARunningGroupOnScreen)
{
    CloudPhoneWindow* w = startGroup();
    ASSERT_TRUE(w);
    QPointer<CloudPhoneWindow> window(w);

    setSyncBox(false);
    expectAloneWithA(window);
}

// The window's own 停止同步 pauses the group: the gateway hears the switch
// off, taps stay on the window's own device, the partners' tiles no longer
// say they follow, and the button offers 开始同步, which resumes it. Only the
// bar's box ends synchronous operation: it stays on, and the group stays
// formed, its partners held.
TEST_F(GroupControl, TheWindowsStopSyncPausesTheGroupAndStartSyncResumesIt)
{
    CloudPhoneWindow* w = startGroup();
    ASSERT_TRUE(w);
    QPointer<CloudPhoneWindow> window(w);
    QPushButton* button = syncButton(window);
    ASSERT_TRUE(button);
    auto switchFrames = [&] {
        std::vector<bool> out;
        for (const auto& r : service.received()) {
            const json f = json::parse(r.text, nullptr, false);
            if (r.deviceId == "a" && f.is_object() && f.value("op", "") == "group_control_switch")
                out.push_back(f["data"]["switch"].get<bool>());
        }
        return out;
    };
    auto taps = [&](const std::string& id) {
        size_t n = 0;
        for (const auto& c : service.inputsOf(id))
            n += !c.empty() && c[0] == '3' ? 1 : 0;
        return n;
    };
    auto tap = [&] {
        const QRect video(0, 0, 180, 320);
        window->viewModel()->mouseLeftDown(45, 80, video, video.size(), false);
        window->viewModel()->mouseLeftUp(45, 80, video, video.size(), false);
    };
    const QString syncing = tileText("Syncing");

    struct Step {
        const char* what;
        bool following; // the partners follow after the click
        const char* label;
        QStringList markers;
    };
    const Step steps[] = {
        { "停止同步", false, "Start Sync", { tileText("Operating"), QString(), QString() } },
        { "开始同步", true, "Stop Sync", { tileText("Operating"), syncing, syncing } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const size_t frames = switchFrames().size();
        const size_t tapsA = taps("a"), tapsB = taps("b"), tapsC = taps("c");
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        EXPECT_EQ(button->text(), titleText(step.label));
        EXPECT_TRUE(button->isVisibleTo(window));
        ASSERT_TRUE(TestEnv::waitFor([&] { return switchFrames().size() == frames + 1; }, TestEnv::kArrivalMs));
        EXPECT_EQ(switchFrames().back(), step.following);
        EXPECT_TRUE(TestEnv::waitFor([&] { return markers() == step.markers; }, TestEnv::kArrivalMs))
            << markers().join(",").toStdString();

        // Synchronous operation goes on: the box, the group and its partners stay.
        EXPECT_TRUE(syncBox->isChecked());
        EXPECT_TRUE(connection->isSyncOperationEnabled());
        EXPECT_EQ(connection->syncMasterDevice(), "a");
        EXPECT_EQ(connection->syncSlaveDevices().size(), 2u);
        EXPECT_EQ(server.openSockets(StandIn::SocketKind::Gateway, "c"), 1);
        EXPECT_EQ(windows().size(), 1u);

        // A tap reaches the window's device, and the partners only while they follow.
        tap();
        ASSERT_TRUE(TestEnv::waitFor([&] { return taps("a") == tapsA + 1; }, TestEnv::kArrivalMs));
        if (step.following) {
            EXPECT_TRUE(TestEnv::waitFor([&] { return taps("b") == tapsB + 1 && taps("c") == tapsC + 1; },
                                         TestEnv::kArrivalMs));
        } else {
            TestEnv::drain();
            EXPECT_EQ(taps("b"), tapsB);
            EXPECT_EQ(taps("c"), tapsC);
        }
    }
}

// The box turned off while a regrouped window still waits for its region
// answer (a slow server): the group the window was about to form ends too.
TEST_F(GroupControl, TheBoxOffWhileARegroupedWindowStillConnectsEndsTheGroup)
{
    CloudPhoneWindow* w = startGroup();
    ASSERT_TRUE(w);
    QPointer<CloudPhoneWindow> window(w);

    service.setRegionDelay(1500);
    const size_t asked = server.requestsTo("/api/v2/doruvidivaz/region_info").size();
    clickTile("b");
    ASSERT_TRUE(TestEnv::waitFor([&] { return window && window->viewModel()->deviceId() == "b"; },
                                 TestEnv::kArrivalMs));
    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return server.requestsTo("/api/v2/doruvidivaz/region_info").size() > asked; }, TestEnv::kArrivalMs))
        << "the regrouped window asked for no region";
    setSyncBox(false);
    service.setRegionDelay(0);

    // b stays alone once every answer is in: nothing follows it.
    ASSERT_TRUE(TestEnv::waitFor([&] { return window && !syncButton(window)->isVisibleTo(window); },
                                 TestEnv::kArrivalMs));
    EXPECT_TRUE(TestEnv::waitFor(
        [&] { return markers() == QStringList { QString(), tileText("Operating"), QString() }; },
        TestEnv::kArrivalMs))
        << markers().join(",").toStdString();
    TestEnv::drain();
    EXPECT_TRUE(connection->syncSlaveDevices().empty());
    EXPECT_EQ(markers(), (QStringList { QString(), tileText("Operating"), QString() })) << "a late answer regrouped it";
    EXPECT_FALSE(syncButton(window)->isVisibleTo(window));
    EXPECT_TRUE(TestEnv::waitFor([&] { return server.openSockets(StandIn::SocketKind::Gateway, "c") == 0 &&
                                              server.openSockets(StandIn::SocketKind::Gateway, "a") == 0; },
                                 TestEnv::kArrivalMs))
        << "a partner is still held";
}

TEST_F(GroupControl, AClickOnAPartnersTileHandsTheGroupToIt)
{
    CloudPhoneWindow* w = startGroup();
    ASSERT_TRUE(w);
    QPointer<CloudPhoneWindow> window(w);

    clickTile("b");
    // The same window now leads with b; a and c follow.
    ASSERT_TRUE(TestEnv::waitFor([&] { return window && leads(window, "b"); }, TestEnv::kArrivalMs))
        << (window ? window->viewModel()->deviceId() : std::string("window closed"));
    const QString syncing = tileText("Syncing");
    EXPECT_TRUE(TestEnv::waitFor(
        [&] { return markers() == QStringList { syncing, tileText("Operating"), syncing }; }, TestEnv::kArrivalMs))
        << markers().join(",").toStdString();
    EXPECT_EQ(connection->syncMasterDevice(), "b");
    EXPECT_EQ(windows().size(), 1u);
}

// A refresh clears the ticks (the list is new); a partner's tile clicked
// then is no ticked device: the group ends as with the box off and the
// partner opens in a window of its own.
TEST_F(GroupControl, AClickOnAPartnerWhoseTickARefreshClearedEndsTheGroup)
{
    CloudPhoneWindow* w = startGroup();
    ASSERT_TRUE(w);
    QPointer<CloudPhoneWindow> group(w);
    auto* refresh = page->findChild<DeviceListView*>()->findChild<QPushButton*>("refresh");
    ASSERT_TRUE(refresh);
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(TestEnv::waitFor([&] { return selection->selectedDeviceIds().empty(); }, TestEnv::kArrivalMs));

    clickTile("b");
    ASSERT_TRUE(TestEnv::waitFor([&] { return windows().size() == 2; }, TestEnv::kArrivalMs));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->viewModel()->deviceId(), "a");
    EXPECT_TRUE(TestEnv::waitFor([&] { return !syncButton(group)->isVisibleTo(group); }, TestEnv::kArrivalMs));
    const QString operating = tileText("Operating");
    EXPECT_TRUE(TestEnv::waitFor([&] { return markers() == QStringList { operating, operating, QString() }; },
                                 TestEnv::kArrivalMs))
        << markers().join(",").toStdString();
}
