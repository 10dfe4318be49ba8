// The cloud-phone window opened through the view manager against the
// stand-in's devices, which stream a live picture through real webrtcbin:
// the window connects and shows frames; it keeps its shape matched to the
// turned picture (orientation codes from the device, the rotation lock, side
// panels open, the screen's limit) and refits after leaving the maximized
// state; clipboard pastes reach only their device's window; reboot asks
// first; closing ends the media session and the gateway socket.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../view/ViewTestSupport.h"
#include "CloudPhoneControls.h"
#include "CloudPhoneService.h"
#include "CloudPhoneSizing.h"
#include "CloudPhoneWindow.h"
#include "ConfirmDialog.h"
#include "CustomizeSettingsModel.h"
#include "DeviceMgnModel.h"
#include "DeviceWorld.h"
#include "FlashPhoneView.h"
#include "GstMediaPeer.h"
#include "IpAgentRunPageView.h"
#include "ModelType.h"
#include "QamRtc/QamRtc.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "TlsTrust.h"
#include "ViewFactory.h"
#include "ToastWindow.h"
#include "ViewTypes.h"
#include "ZorEventBus.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;

namespace {

// A lying picture, as a device in its natural orientation sends it.
const QSize kPicture(640, 360);

class CloudPhoneWindowTest : public StandInFixture {
protected:
    // The picture the devices stream.
    virtual QSize picture() const { return kPicture; }

    void SetUp() override
    {
        StandIn::GstMediaPeer::Options options;
        options.size = picture();
        options.fps = 15;
        peer = std::make_unique<StandIn::GstMediaPeer>(options);
        service = std::make_unique<StandIn::CloudPhoneService>(peer.get());
        StandInFixture::SetUp();
        ASSERT_TRUE(Platform::TlsTrust::applyToQt());
        // The media views report through the registry's real-time model, as
        // after the program's start-up.
        QamRtc::setModelProvider([] { return ZorApplication::instance()->getModel(RtcModelType); });
        ToastWindow::setCloseInterval(60000);

        json records = json::array();
        for (const std::string id : { "m", "n" }) {
            StandIn::DeviceRow row;
            row.id = id;
            row.name = "Phone " + id;
            json r = world.record(row, false);
            r["region"] = "cn-east";
            records.push_back(r);
            service->setDevice({ id, "cn-east", false, world.now() + 30 * 86400 });
            peer->setDeviceName(id, row.name);
        }
        world.setOwnRecords(records);
        world.install(server);
        service->setRegions({ "cn-east" });
        service->install(server);

        bool loaded = false;
        getModel<DeviceMgnModel>()->queryDevices([&loaded](ModelResult, DeviceMgn::GetDevices::Res) { loaded = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return loaded; }, TestEnv::kArrivalMs));
        // The quick-connect switch, read from the settings cache as after start-up.
        bool fetched = false;
        getModel<CustomizeSettingsModel>()->getConfig(
            { "pc_playing_setting", "quick_offer_v2" },
            [&fetched](ModelResult, CustomizeSettings::GetConfig::Res) { fetched = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, TestEnv::kArrivalMs));

        manager = std::dynamic_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        ASSERT_TRUE(manager);
    }

    void TearDown() override
    {
        // The manager outlives the test: a tool window stand-in gives way
        // to the built-in class again.
        manager->registerFactory(ViewType::CloudPhoneClipBoard,
                                 [](const OpenParams& params) { return createViewWindow(ViewType::CloudPhoneClipBoard, params); });
        manager->closeAllViews();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ToastWindow*>(w) || qobject_cast<ConfirmDialog*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        TestEnv::drain();
        QamRtc::setModelProvider(nullptr);
        StandInFixture::TearDown();
    }

    // Opens device "m" as the device page does and waits for its picture.
    CloudPhoneWindow* openConnected(const std::string& id = "m")
    {
        manager->Route(ViewType::CloudPhone, { { "id", id } }, nullptr, false);
        CloudPhoneWindow* window = nullptr;
        for (const auto& [type, w] : manager->registry()) {
            auto* cw = qobject_cast<CloudPhoneWindow*>(w);
            if (type == ViewType::CloudPhone && cw && cw->viewModel()->deviceId() == id)
                window = cw;
        }
        EXPECT_TRUE(window) << "no window of view type 4";
        if (!window)
            return nullptr;
        // Gathering the local offer can outlast the product's limit on a
        // loaded machine; this test is about the window, not that limit.
        window->viewModel()->setLocalOfferLimit(TestEnv::kArrivalMs);
        EXPECT_TRUE(TestEnv::waitFor([&] { return window->rtcView()->videoSize().isValid(); }, TestEnv::kArrivalMs))
            << "no picture arrived";
        return window;
    }

    // The device tells its orientation, as its input channel does.
    void sendOrientation(const std::string& code)
    {
        ASSERT_EQ(server.sendGateway("m", "input", { { "cmd", "8 " + code } }), 1);
    }

    // The input frames device id received on its gateway socket.
    std::vector<std::string> inputFrames(const std::string& id) const
    {
        std::vector<std::string> out;
        for (const auto& r : service->received()) {
            if (r.deviceId == id && r.input)
                out.push_back(r.text);
        }
        return out;
    }

    StandIn::DeviceWorld world { 1'900'000'000 };
    std::unique_ptr<StandIn::GstMediaPeer> peer;
    std::unique_ptr<StandIn::CloudPhoneService> service;
    std::shared_ptr<ZorViewManagerImpl> manager;
};

// The video area (the window less the 46 px strips) has the drawn picture's
// shape, to the pixel that integer arithmetic loses.
void expectPictureShape(CloudPhoneWindow* window)
{
    const QSize v = CloudPhoneSizing::displayedVideoSize(window->rtcView()->videoSize(), window->rtcView()->rotation());
    const int w = window->width() - CloudPhoneSizing::kFrame;
    const int h = window->height() - CloudPhoneSizing::kFrame;
    EXPECT_LE(std::abs(w * v.height() - h * v.width()), std::max(v.width(), v.height()))
        << "area " << w << "x" << h << " picture " << v.width() << "x" << v.height();
}

TEST_F(CloudPhoneWindowTest, OpensConnectsAndShowsTheLiveScreen)
{
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->rtcView()->videoSize(), kPicture);
    EXPECT_EQ(window->windowTitle(), "Phone m");
    EXPECT_EQ(server.openSockets(StandIn::SocketKind::Gateway, "m"), 1);
    EXPECT_TRUE(peer->streaming("m"));
    // Side panels and the overlay start hidden; the text field holds the focus role.
    EXPECT_FALSE(window->flashPhoneView()->isVisible());
    EXPECT_FALSE(window->ipAgentRunPageView()->isVisible());
    EXPECT_FALSE(window->debugWidget()->isVisible());
    EXPECT_EQ(window->rtcView()->focusPolicy(), Qt::NoFocus);

    // The picture is the device's own: not one flat colour.
    const QImage shot = window->grab().toImage();
    const QRect r = window->rtcView()->videoRect().translated(window->rtcView()->pos());
    ASSERT_FALSE(r.isEmpty());
    bool varied = false;
    const QRgb first = shot.pixel(r.center());
    for (int x = r.left() + 4; x < r.right() && !varied; x += 7)
        varied = shot.pixel(x, r.center().y()) != first;
    EXPECT_TRUE(varied);
}

// An upright phone as the README shows it.
class CloudPhoneWindowShot : public CloudPhoneWindowTest {
protected:
    QSize picture() const override { return { 360, 640 }; }
};

TEST_F(CloudPhoneWindowShot, Screenshot)
{
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    window->setDelay(23);
    window->setPacketLoss(0.4);
    const QString dir = TestEnv::root() + "/screenshots";
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grab().save(dir + "/cloudphone-window.png"));
}

TEST_F(CloudPhoneWindowTest, ShapeFollowsTheTurnedPictureWithSidePanelsOpen)
{
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    // Both panels open over the picture while the window changes shape.
    window->flashPhoneView()->show();
    window->ipAgentRunPageView()->show();
    const QSize screen = window->screen()->availableSize();

    struct Row {
        const char* what;
        const char* code;
        int lock; // -1: leave, 0: lock horizontally, 1: lock vertically
        int shown;
        bool upright;
    };
    const Row rows[] = {
        { "natural", "0", -1, 0, false },
        { "code 3 is a quarter turn to 90", "3", -1, 90, true },
        { "upside down", "2", -1, 180, false },
        { "code 1", "1", -1, 90, true },
        { "locked vertically, code 0 shows 270", "0", 1, 270, true },
        { "locked horizontally, code 1 shows 0", "1", 0, 0, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.lock >= 0)
            window->onLockRotation(row.lock == 1);
        sendOrientation(row.code);
        ASSERT_TRUE(TestEnv::waitFor([&] {
            return window->rtcView()->rotation() == row.shown && (window->height() > window->width()) == row.upright;
        }, TestEnv::kArrivalMs))
            << "rotation " << window->rtcView()->rotation() << " size " << window->width() << "x" << window->height();
        const QSize minimum = window->minimumSize();
        EXPECT_EQ(minimum.height() > minimum.width(), row.upright);
        expectPictureShape(window);
        // The screen holds the leading side.
        EXPECT_LE(row.upright ? window->height() : window->width(),
                  row.upright ? std::max(screen.height(), 528 + 318) : screen.width());
        // The panels follow the right edge, one pixel inside the strips.
        EXPECT_EQ(window->flashPhoneView()->geometry(), QRect(window->width() - 281, 47, 234, window->height() - 48));
        EXPECT_EQ(window->ipAgentRunPageView()->geometry(),
                  QRect(window->width() - 327, 47, 280, window->height() - 48));
    }
}

TEST_F(CloudPhoneWindowTest, UserResizeKeepsThePicturesShape)
{
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    sendOrientation("0");
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->rtcView()->rotation() == 0 && window->width() > window->height(); },
                                 TestEnv::kArrivalMs));
    // The user drags the right border in: after a short pause the height
    // follows the width (360 * 654 / 640), the top-left corner stays.
    const QRect before = window->geometry();
    window->setGeometry(QRect(before.topLeft(), QSize(700, before.height())));
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->height() != before.height(); }, TestEnv::kArrivalMs));
    EXPECT_EQ(window->geometry(), QRect(before.topLeft(), QSize(700, 46 + 367)));
    expectPictureShape(window);

    // Dragging the left border keeps the right edge.
    const QRect dragged(before.left() + 100, before.top(), 600, window->height());
    const int right = dragged.left() + dragged.width();
    window->setGeometry(dragged);
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->height() != dragged.height(); }, TestEnv::kArrivalMs));
    EXPECT_EQ(window->geometry().left() + window->width(), right);
    EXPECT_EQ(window->width(), 600);
    expectPictureShape(window);
}

TEST_F(CloudPhoneWindowTest, RefitsAfterLeavingTheMaximizedState)
{
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    sendOrientation("3");
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->rtcView()->rotation() == 90; }, TestEnv::kArrivalMs));
    TestEnv::drain();
    ASSERT_GT(window->height(), window->width());
    const QSize available = window->screen()->availableSize();

    window->showMaximized();
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->isMaximized() && window->size() == available; },
                                 TestEnv::kArrivalMs));
    // Turned while maximized: the picture turns, the window keeps its size.
    sendOrientation("0");
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->rtcView()->rotation() == 0; }, TestEnv::kArrivalMs));
    TestEnv::drain();
    EXPECT_EQ(window->size(), available);

    // Leaving the maximized state refits to the lying picture.
    window->showNormal();
    ASSERT_TRUE(TestEnv::waitFor([&] { return !window->isMaximized() && window->width() > window->height(); },
                                 TestEnv::kArrivalMs))
        << window->width() << "x" << window->height();
    TestEnv::drain();
    expectPictureShape(window);
}

TEST_F(CloudPhoneWindowTest, ClipboardPastesReachOnlyTheirDevicesWindow)
{
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    ZorEventBus* bus = ZorApplication::instance()->eventBus().get();
    const size_t before = inputFrames("m").size();

    // For another device first: the window of "m" sends nothing for it.
    Q_EMIT bus->sigOnZorEvent(ZorEventDataType::ClipBoardDirectPaste { "n", "not-for-m" });
    Q_EMIT bus->sigOnZorEvent(ZorEventDataType::ClipBoardSequencePaste { "n", { "nor-this" } });
    Q_EMIT bus->sigOnZorEvent(ZorEventDataType::ClipBoardDirectPaste { "m", "direct-for-m" });
    Q_EMIT bus->sigOnZorEvent(ZorEventDataType::ClipBoardSequencePaste { "m", { "first-line", "second-line" } });
    ASSERT_TRUE(TestEnv::waitFor([&] {
        const auto frames = inputFrames("m");
        return frames.size() >= before + 2 && frames.back().find("first-line") != std::string::npos;
    }, TestEnv::kArrivalMs));

    std::string all;
    for (const auto& f : inputFrames("m"))
        all += f + "\n";
    EXPECT_EQ(all.find("not-for-m"), std::string::npos);
    EXPECT_EQ(all.find("nor-this"), std::string::npos);
    // A sequence paste hands one text to each controlled device in order:
    // this window controls one, which gets the first.
    const size_t direct = all.find("direct-for-m");
    const size_t first = all.find("first-line");
    ASSERT_NE(direct, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(direct, first);
    EXPECT_EQ(all.find("second-line"), std::string::npos);
    EXPECT_TRUE(inputFrames("n").empty());
}

TEST_F(CloudPhoneWindowTest, RebootAsksFirst)
{
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    const std::string rebootPath = "/api/v2/doruvidivaz/batch/reboot";

    Q_EMIT window->ctrlBar()->sigReboot();
    ConfirmDialog* dialog = ViewTest::visibleConfirmDialog();
    ASSERT_TRUE(dialog);
    bool asked = false;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        asked = asked
            || l->text().contains(QCoreApplication::translate("CloudPhoneWindow",
                                                              "Reboot will kill all processes in phone, are you sure?"));
    EXPECT_TRUE(asked);
    dialog->reject();
    TestEnv::drain();
    EXPECT_TRUE(server.requestsTo(rebootPath).empty());

    Q_EMIT window->ctrlBar()->sigReboot();
    dialog = ViewTest::visibleConfirmDialog();
    ASSERT_TRUE(dialog);
    dialog->accept();
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(rebootPath).empty(); }, TestEnv::kArrivalMs));
    const json body = server.requestsTo(rebootPath).front().json();
    EXPECT_NE(body.dump().find("\"m\""), std::string::npos) << body.dump();
    EXPECT_EQ(server.requestsTo(rebootPath).size(), 1u);
}

TEST_F(CloudPhoneWindowTest, IpProxyWithoutServiceOffersThePurchasePage)
{
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    // The stand-in's device has no IP-proxy service: the page stays closed
    // and the user is told, with the way to the purchase page on OK.
    ASSERT_FALSE(window->viewModel()->isIpProxyValid());
    int shown = 0;
    QObject::connect(ZorApplication::instance()->eventBus().get(),
                     qOverload<ZorEventDataType::ShowIpAgentService>(&ZorEventBus::sigOnZorEvent), window,
                     [&shown](ZorEventDataType::ShowIpAgentService) { ++shown; });
    window->flashPhoneView()->show();

    window->onIPProxy();
    EXPECT_FALSE(window->flashPhoneView()->isVisible());
    EXPECT_FALSE(window->ipAgentRunPageView()->isVisible());
    ConfirmDialog* dialog = ViewTest::visibleConfirmDialog();
    ASSERT_TRUE(dialog);
    bool told = false;
    for (QLabel* l : dialog->findChildren<QLabel*>())
        told = told
            || l->text().contains(
                QCoreApplication::translate("CloudPhoneWindow", "The current cloud phone has not yet enabled IP proxy"));
    EXPECT_TRUE(told);
    dialog->reject();
    TestEnv::drain();
    EXPECT_EQ(shown, 0);

    window->onIPProxy();
    dialog = ViewTest::visibleConfirmDialog();
    ASSERT_TRUE(dialog);
    dialog->accept();
    TestEnv::drain();
    EXPECT_EQ(shown, 1);
}

TEST_F(CloudPhoneWindowTest, ClipboardWindowGetsTheDeviceCountAsDecimalText)
{
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    OpenParams seen;
    manager->registerFactory(ViewType::CloudPhoneClipBoard, [&seen](const OpenParams& params) {
        seen = params;
        return new ZorBaseWindow(params);
    });
    window->onCLipBoard();
    QWidget* tool = manager->findView(ViewType::CloudPhoneClipBoard);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->parentWidget(), window);
    EXPECT_EQ(seen["device_id"], "m");
    EXPECT_EQ(seen["cloudPhoneNum"], std::to_string(window->viewModel()->controlledDeviceCount()));
    EXPECT_EQ(seen["cloudPhoneNum"], "1");
}

TEST_F(CloudPhoneWindowTest, ClosingEndsTheSessionAndTheGatewaySocket)
{
    QPointer<CloudPhoneWindow> window = openConnected();
    ASSERT_TRUE(window);
    ASSERT_EQ(server.openSockets(StandIn::SocketKind::Gateway, "m"), 1);
    std::weak_ptr<CloudPhoneViewModel> vm = window->viewModel()->shared_from_this();

    window->close();
    ViewTest::flushDeletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(vm.expired());
    EXPECT_EQ(manager->findView(ViewType::CloudPhone), nullptr);
    EXPECT_TRUE(TestEnv::waitFor([&] { return server.openSockets(StandIn::SocketKind::Gateway, "m") == 0; },
                                 TestEnv::kArrivalMs));
    EXPECT_TRUE(TestEnv::waitFor([&] { return !peer->streaming("m"); }, TestEnv::kArrivalMs));
}

}

TEST_F(CloudPhoneWindowTest, WithoutTheMediaEngineTheWindowTellsTheUser)
{
    struct Restore {
        ~Restore() { QamRtc::setMediaEnginePath({}); }
    } restore;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QamRtc::setMediaEnginePath(dir.filePath("absent/libqamrtc-media.so").toStdString());
    manager->Route(ViewType::CloudPhone, { { "id", "m" } }, nullptr, false);
    CloudPhoneWindow* window = nullptr;
    for (const auto& [type, w] : manager->registry()) {
        if (type == ViewType::CloudPhone)
            window = qobject_cast<CloudPhoneWindow*>(w);
    }
    ASSERT_TRUE(window);
    EXPECT_TRUE(ViewTest::toastTexts().contains(QCoreApplication::translate(
        "CloudPhoneWindow", "The cloud phone's picture cannot be shown: a component of the program is missing. "
                            "Please reinstall the program.")));
    EXPECT_FALSE(window->rtcView()->videoSize().isValid());
}
