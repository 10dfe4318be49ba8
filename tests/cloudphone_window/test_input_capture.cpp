// Input on a live device picture as the gateway receives it: real mouse,
// wheel, key, text and input-method events on a real media view that shows a
// stand-in device's stream, through the capture and the view model, to the
// input frames on the device's gateway socket.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QamRtc/QamRtc.h>

#include "CloudPhoneControls.h"
#include "CloudPhoneInput.h"
#include "CloudPhoneService.h"
#include "CloudPhoneViewModel.h"
#include "CustomizeSettingsModel.h"
#include "DeviceMgnModel.h"
#include "DeviceWorld.h"
#include "GstMediaPeer.h"
#include "RepositoryModel.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "TlsTrust.h"
#include "UserOperationCmder.h"

using nlohmann::json;

namespace {

// The stream and the view share this size, so fractions of the upright picture map straight to
// device pixels: (0.5, 0.5) becomes 180 320.
const QSize kScreen(360, 640);
const char* const kDevice = "m";

// The media side of a device window, as small as input needs: the device view
// with the hidden field inside, two side panels, and the capture the window's
// event filter and slots forward to.
class InputHost : public QWidget, public CloudPhoneViewModel::Delegate {
public:
    void build(const std::shared_ptr<CloudPhoneViewModel>& viewModel)
    {
        // Only a weak reference is held. The fixture owns the view model, and once it is reset the
        // callbacks below find nothing to call.
        vm = viewModel;
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view = QamRtc::createRtcWindow(this);
        view->setFocusPolicy(Qt::NoFocus);
        view->setFixedSize(kScreen);
        // Frames the view wants sent go to the gateway through the view model, if it still exists.
        view->setMessageSender([weak = vm](std::string text) {
            if (auto self = weak.lock())
                self->sendToGateway(std::move(text));
        });
        layout->addWidget(view);
        // The field is a one-pixel, never-repainted child of the view that takes keyboard and
        // input-method input for the capture.
        edit = new InputLineEdit(view);
        edit->setFixedSize(1, 1);
        edit->setUpdatesEnabled(false);
        identityPanel = new QWidget(this);
        proxyPanel = new QWidget(this);
        capture = new CloudPhoneInputCapture(view, edit, vm, this);
        // Both panels are registered so that a press on the picture can hide them.
        capture->addSidePanel(identityPanel);
        capture->addSidePanel(proxyPanel);
        // Input starts off, and the device turns it on over the gateway in the fixture's SetUp.
        capture->setInputEnabled(false);
        // Every event of the view passes through eventFilter below before the view handles it.
        view->installEventFilter(this);
        // Any change to the field's text, selection or cursor reaches the capture; the tests
        // expect the field to be empty after each action.
        connect(edit, &QLineEdit::textChanged, this, [this] { capture->inputTextChanged(); });
        connect(edit, &QLineEdit::selectionChanged, this, [this] { capture->inputTextChanged(); });
        connect(edit, &QLineEdit::cursorPositionChanged, this, [this] { capture->inputTextChanged(); });
        connect(edit, &InputLineEdit::sigKeyPress, this, [this](int key) { capture->keyPressed(key); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The capture sees the event first. The base class result is returned, so the view still
        // receives the event.
        capture->filter(watched, event);
        return QWidget::eventFilter(watched, event);
    }

    void createLocalOffer(std::string deviceId) override
    {
        // The offer callback also holds the view model weakly and passes on the device id the
        // offer was made for.
        view->createLocalOffer([weak = vm, deviceId](std::string sdp) {
            if (auto self = weak.lock())
                self->onLocalOfferAccived(deviceId, sdp);
        });
    }
    void setRemoteOffer(std::string sdp) override { view->setRemoteOffer(sdp); }
    void setRemoteAnswer(std::string sdp) override { view->setRemoteAnswer(sdp); }
    void cancelLocalOffer() override { view->cancelLocalOffer(); }
    // Delegate calls that input does not need are left empty, and camera and microphone report
    // false.
    void setScreenRotation(int) override {}
    // The gateway's input command reaches the capture through this call.
    void setInputEnabled(bool enabled) override { capture->setInputEnabled(enabled); }
    void setQuality(std::string) override {}
    void setDeviceName(std::string) override {}
    void setDeviceId(std::string deviceId) override { view->setDeviceId(deviceId); }
    void setDelay(int) override {}
    void setPacketLoss(double) override {}
    void bringToFront() override {}
    void closeWindow() override {}
    void setRoot(bool) override {}
    void showDebugWidget() override {}
    void setDebugText(QString) override {}
    void setSyncSwitchVisible(bool) override {}
    void setFlashPhoneDeviceId(std::string) override {}
    bool enableCamera(bool) override { return false; }
    bool enableMicrophone(bool) override { return false; }

    std::weak_ptr<CloudPhoneViewModel> vm;
    QamRtc::RtcView* view = nullptr;
    InputLineEdit* edit = nullptr;
    QWidget* identityPanel = nullptr;
    QWidget* proxyPanel = nullptr;
    CloudPhoneInputCapture* capture = nullptr;
};

// The peer streams at kScreen, 15 frames a second.
StandIn::GstMediaPeer::Options peerOptions()
{
    StandIn::GstMediaPeer::Options o;
    o.size = kScreen;
    o.fps = 15;
    return o;
}

}

class CloudPhoneInputCaptureTest : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        ASSERT_TRUE(Platform::TlsTrust::applyToQt());
        StandIn::DeviceRow row;
        row.id = kDevice;
        row.name = "Phone m";
        // The device record gets the region the service is set to serve, so the world and the
        // service agree on it.
        json record = world.record(row, false);
        record["region"] = "cn-east";
        world.setOwnRecords(json::array({ record }));
        world.install(server);
        // The device expires 30 days after the world's current time (30 * 86400 seconds).
        service.setDevice({ kDevice, "cn-east", false, world.now() + 30 * 86400 });
        service.setRegions({ "cn-east" });
        service.install(server);

        // The device list is loaded and answered before the view model starts.
        auto devices = getModel<DeviceMgnModel>();
        ASSERT_TRUE(devices);
        bool loaded = false;
        devices->queryDevices([&loaded](ModelResult, DeviceMgn::GetDevices::Res) { loaded = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return loaded; }, TestEnv::kArrivalMs));
        // The quick-connect switch comes from the settings cache, as after start-up.
        bool fetched = false;
        getModel<CustomizeSettingsModel>()->getConfig(
            { "pc_playing_setting", "quick_offer_v2" },
            [&fetched](ModelResult, CustomizeSettings::GetConfig::Res) { fetched = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, TestEnv::kArrivalMs));

        // The host is the view model's delegate; TearDown releases the model first, so the host
        // outlives it.
        vm = std::make_shared<CloudPhoneViewModel>(&host);
        // A busy machine may take its time over the quick connect.
        vm->setLocalOfferLimit(TestEnv::kArrivalMs);
        host.build(vm);
        host.show();
        host.activateWindow();
        vm->init({ { "id", kDevice } });
        // A video size equal to kScreen shows that the peer's stream is being drawn.
        ASSERT_TRUE(TestEnv::waitFor([&] { return host.view->videoSize() == kScreen; }, TestEnv::kArrivalMs))
            << "no picture from the device";
        // Exactly one gateway socket is open for the device, and input commands travel over it.
        ASSERT_TRUE(TestEnv::waitFor(
            [&] { return server.openSockets(StandIn::SocketKind::Gateway, kDevice) == 1; }, TestEnv::kArrivalMs));
        // A short wheel interval keeps each wheel gesture brief for commandsOf's wait.
        vm->operationCmder()->setWheelInterval(10);
        enableInput(true);
    }

    void TearDown() override
    {
        // Releasing the view model and then draining lets queued work finish while the server
        // still runs.
        vm.reset();
        TestEnv::drain();
        StandInFixture::TearDown();
    }

    // The device allows or stops input, as it does on its gateway socket.
    void enableInput(bool on)
    {
        // "1" enables input and "2" stops it. The send is checked to return 1, and the wait ends
        // when the capture reports the new state.
        ASSERT_EQ(server.sendGateway(kDevice, "input", { { "cmd", on ? "1" : "2" } }), 1);
        ASSERT_TRUE(TestEnv::waitFor([&] { return host.capture->inputEnabled() == on; }, TestEnv::kArrivalMs));
    }

    std::vector<std::string> inputCommands() const
    {
        std::vector<std::string> out;
        for (const auto& r : service.received()) {
            if (r.input && r.deviceId == kDevice) {
                const json f = json::parse(r.text);
                if (f.value("op", "") == "input")
                    out.push_back(f["data"]["cmd"].get<std::string>());
            }
        }
        return out;
    }

    // The commands an action sent, touches as "code x y" (pointer slot left
    // out). A shake follows as a marker, so an action that sends nothing is
    // seen to send nothing; a wheel gesture is waited out first.
    std::vector<std::string> commandsOf(const std::function<void()>& action)
    {
        // The count taken first lets the commands from before the action be skipped.
        const size_t before = inputCommands().size();
        action();
        TestEnv::drain();
        EXPECT_TRUE(TestEnv::waitFor([&] { return !vm->operationCmder()->wheelGestureRunning(); }, TestEnv::kArrivalMs));
        // The shake is a marker: once its "28" is the last command, everything the action caused
        // has arrived before it.
        vm->shake();
        EXPECT_TRUE(TestEnv::waitFor(
            [&] {
                const auto all = inputCommands();
                return all.size() > before && all.back() == "28";
            }, TestEnv::kArrivalMs));
        auto all = inputCommands();
        // Keeps the commands between the earlier count and the marker, and drops the marker
        // itself.
        std::vector<std::string> out(all.begin() + static_cast<long>(before), all.end() - 1);
        for (auto& c : out) {
            // Touch codes 1, 2 and 3 lose their last field, the pointer slot, so "1 180 320 s"
            // becomes "1 180 320"; key and text commands such as "5 a" or "6 1" stay whole.
            if (c.size() > 2 && (c[0] == '1' || c[0] == '2' || c[0] == '3') && c[1] == ' ')
                c = c.substr(0, c.rfind(' '));
        }
        return out;
    }

    // A point of the drawn picture given as fractions of its rectangle.
    QPoint at(double fx, double fy) const
    {
        // Fractions are taken of the drawn picture's rectangle, which follows the rotation. Values
        // outside 0..1 give points off the picture; for example, fy -0.2 lies above it.
        const QRect r = host.view->videoRect();
        return QPoint(r.left() + static_cast<int>(fx * r.width()), r.top() + static_cast<int>(fy * r.height()));
    }

    // sendEvent delivers the event at once, through the host's event filter.
    void send(QEvent* event) { QApplication::sendEvent(host.view, event); }

    // peer is declared before service, which takes its address, so peer is built first.
    StandIn::GstMediaPeer peer { peerOptions() };
    StandIn::CloudPhoneService service { &peer };
    StandIn::DeviceWorld world { 1'900'000'000 };
    InputHost host;
    std::shared_ptr<CloudPhoneViewModel> vm;
};

TEST_F(CloudPhoneInputCaptureTest, PointerAndWheelEventsReachTheGatewayInDevicePixels)
{
    enum class Kind { Press, DoubleClick, Release, Move, Wheel };
    struct Row {
        const char* what;
        int rotation; // the view's display rotation
        bool locked, lockVertical;
        int deviceRotation;
        Kind kind;
        Qt::MouseButton button; // the event's button (moves: the held one)
        double fx, fy; // in the drawn picture; outside is below 0 or above 1
        std::vector<std::string> expected; // a wheel: its first touch and its end
    };
    // The rows run in order and share the pressed state, since move and release rows continue the
    // press of earlier rows. With the picture lying (rotation 90), the press at (0.25, 0.5) is
    // expected as 160 180, that is 0.25 of 640 and 0.5 of 360.
    const std::vector<Row> rows {
        { "left press at the centre", 0, false, false, 0, Kind::Press, Qt::LeftButton, 0.5, 0.5, { "1 180 320" } },
        { "move with the left button held", 0, false, false, 0, Kind::Move, Qt::LeftButton, 0.25, 0.25,
          { "2 90 160" } },
        { "left release", 0, false, false, 0, Kind::Release, Qt::LeftButton, 0.25, 0.25, { "3 90 160" } },
        { "move without a button sends nothing", 0, false, false, 0, Kind::Move, Qt::NoButton, 0.5, 0.5, {} },
        { "right press sends nothing", 0, false, false, 0, Kind::Press, Qt::RightButton, 0.5, 0.5, {} },
        { "right release sends nothing", 0, false, false, 0, Kind::Release, Qt::RightButton, 0.5, 0.5, {} },
        { "middle press sends nothing", 0, false, false, 0, Kind::Press, Qt::MiddleButton, 0.5, 0.5, {} },
        { "left double-click presses", 0, false, false, 0, Kind::DoubleClick, Qt::LeftButton, 0.5, 0.75,
          { "1 180 480" } },
        { "and its release", 0, false, false, 0, Kind::Release, Qt::LeftButton, 0.5, 0.75, { "3 180 480" } },
        { "wheel swipes from the pointer", 0, false, false, 0, Kind::Wheel, Qt::NoButton, 0.5, 0.5,
          { "1 180 320", "3" } },
        { "device turned: the picture lies", 90, false, false, 90, Kind::Press, Qt::LeftButton, 0.25, 0.5,
          { "1 160 180" } },
        { "device turned: release", 90, false, false, 90, Kind::Release, Qt::LeftButton, 0.25, 0.5,
          { "3 160 180" } },
        { "press above the lying picture is dropped", 90, false, false, 90, Kind::Press, Qt::LeftButton, 0.5,
          -0.2, {} },
        { "its release goes on above the frame", 90, false, false, 90, Kind::Release, Qt::LeftButton, 0.5, -0.2,
          { "3 320 -71" } },
        { "upside down", 180, false, false, 180, Kind::Press, Qt::LeftButton, 0.25, 0.25, { "1 90 160" } },
        { "upside down: release", 180, false, false, 180, Kind::Release, Qt::LeftButton, 0.25, 0.25,
          { "3 90 160" } },
        { "locked vertical on an upright device: turned a quarter", 270, true, true, 0, Kind::Press,
          Qt::LeftButton, 0.25, 0.5, { "1 180 160" } },
        { "locked vertical: move", 270, true, true, 0, Kind::Move, Qt::LeftButton, 0.75, 0.5, { "2 180 480" } },
        { "locked vertical: release", 270, true, true, 0, Kind::Release, Qt::LeftButton, 0.75, 0.5,
          { "3 180 480" } },
        { "locked vertical: wheel", 270, true, true, 0, Kind::Wheel, Qt::NoButton, 0.25, 0.5, { "1 180 160", "3" } },
        { "locked horizontal on a lying device: turned a quarter", 0, true, false, 90, Kind::Press,
          Qt::LeftButton, 0.5, 0.25, { "1 480 180" } },
        { "locked horizontal: release", 0, true, false, 90, Kind::Release, Qt::LeftButton, 0.5, 0.25,
          { "3 480 180" } },
        { "locked vertical on a lying device: not turned", 90, true, true, 90, Kind::Press, Qt::LeftButton, 0.25,
          0.5, { "1 160 180" } },
        { "and released", 90, true, true, 90, Kind::Release, Qt::LeftButton, 0.25, 0.5, { "3 160 180" } },
    };
    for (const Row& row : rows) {
        // Rotation and lock state are set before at() reads the picture rectangle, which depends
        // on the rotation.
        host.view->setRotation(row.rotation);
        host.capture->setRotationState(row.locked, row.lockVertical, row.deviceRotation);
        const QPoint p = at(row.fx, row.fy);
        const QPoint global = host.view->mapToGlobal(p);
        auto cmds = commandsOf([&] {
            switch (row.kind) {
            case Kind::Press:
            case Kind::DoubleClick: {
                // A press or double-click holds the event's button, a release holds none, and a
                // move names no button but holds row.button.
                QMouseEvent e(row.kind == Kind::Press ? QEvent::MouseButtonPress : QEvent::MouseButtonDblClick, p,
                              global, row.button, row.button, Qt::NoModifier);
                send(&e);
                break;
            }
            case Kind::Release: {
                QMouseEvent e(QEvent::MouseButtonRelease, p, global, row.button, Qt::NoButton, Qt::NoModifier);
                send(&e);
                break;
            }
            case Kind::Move: {
                QMouseEvent e(QEvent::MouseMove, p, global, Qt::NoButton, row.button, Qt::NoModifier);
                send(&e);
                break;
            }
            case Kind::Wheel: {
                // One notch down (angle delta -120), without a scroll phase.
                QWheelEvent e(p, global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
                send(&e);
                break;
            }
            }
        });
        // A wheel swipe is compared by its first touch and the code of its last command; the moves
        // in between are not compared.
        if (row.kind == Kind::Wheel && cmds.size() >= 2)
            cmds = { cmds.front(), cmds.back().substr(0, 1) };
        EXPECT_EQ(cmds, row.expected) << row.what;
    }
}

TEST_F(CloudPhoneInputCaptureTest, AnyPressOnThePictureHidesTheSidePanels)
{
    for (Qt::MouseButton button : { Qt::RightButton, Qt::LeftButton }) {
        // The panels are shown again each round, so each button is tried on visible panels.
        host.identityPanel->show();
        host.proxyPanel->show();
        const QPoint p = at(0.5, 0.5);
        QMouseEvent press(QEvent::MouseButtonPress, p, host.view->mapToGlobal(p), button, button, Qt::NoModifier);
        send(&press);
        EXPECT_FALSE(host.identityPanel->isVisible()) << button;
        EXPECT_FALSE(host.proxyPanel->isVisible()) << button;
        // The release ends the press, so the next round starts with no button held.
        QMouseEvent release(QEvent::MouseButtonRelease, p, host.view->mapToGlobal(p), button, Qt::NoButton,
                            Qt::NoModifier);
        send(&release);
    }
}

TEST_F(CloudPhoneInputCaptureTest, TypedTextAndKeysReachTheDeviceOnceAndTheFieldStaysEmpty)
{
    // SetUp enabled input, so the field starts focused and editable.
    ASSERT_TRUE(host.edit->hasFocus());
    ASSERT_FALSE(host.edit->isReadOnly());
    // What an input method sends: text being composed, or text committed.
    auto inputMethod = [&](const QString& composing, const QString& commit) {
        // composing is the preedit text and commit is the text committed to the field.
        QInputMethodEvent e(composing, {});
        e.setCommitString(commit);
        QApplication::sendEvent(host.edit, &e);
    };
    struct Row {
        const char* what;
        std::function<void()> action;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows {
        { "two letters: one text each", [&] { QTest::keyClicks(host.edit, "ab"); }, { "5 a", "5 b" } },
        { "backspace", [&] { QTest::keyClick(host.edit, Qt::Key_Backspace); }, { "6 1" } },
        // The field leaves Return to its parent; it must not count twice there.
        { "return, once", [&] { QTest::keyClick(host.edit, Qt::Key_Return); }, { "6 2" } },
        { "left arrow", [&] { QTest::keyClick(host.edit, Qt::Key_Left); }, { "6 3" } },
        { "input-method commit", [&] { inputMethod({}, QStringLiteral("你好")); }, { "5 你好" } },
        { "composition alone sends nothing", [&] { inputMethod(QStringLiteral("nihao"), {}); }, {} },
        { "then its commit", [&] { inputMethod({}, QStringLiteral("拟好")); }, { "5 拟好" } },
        { "an edit finished with text", [&] { host.capture->editFinished("done"); }, { "5 done" } },
        { "an edit finished without text", [&] { host.capture->editFinished(""); }, {} },
    };
    for (const Row& row : rows) {
        // Each action is checked both for its commands and for leaving the field empty.
        EXPECT_EQ(commandsOf(row.action), row.expected) << row.what;
        EXPECT_TRUE(host.edit->text().isEmpty()) << row.what;
    }
}

TEST_F(CloudPhoneInputCaptureTest, ControlIsHeldFromPressToReleaseThroughTheField)
{
    // Pressing Control alone sends one command and marks Control as held in the command sender.
    const auto pressed = commandsOf([&] { QTest::keyPress(host.edit, Qt::Key_Control); });
    EXPECT_EQ(pressed.size(), 1u);
    EXPECT_TRUE(vm->operationCmder()->ctrlHeld());
    // The release is not the field's: it reaches the view's filter.
    QTest::keyRelease(host.edit, Qt::Key_Control);
    EXPECT_FALSE(vm->operationCmder()->ctrlHeld());
}

TEST_F(CloudPhoneInputCaptureTest, DisabledInputMakesTheFieldReadOnly)
{
    // The device stops input, and that makes the field read-only.
    enableInput(false);
    EXPECT_TRUE(host.edit->isReadOnly());
    // A letter typed into the read-only field is no text for the device; an
    // editing key still goes, once.
    EXPECT_EQ(commandsOf([&] { QTest::keyClicks(host.edit, "x"); }), std::vector<std::string> {});
    EXPECT_EQ(commandsOf([&] { QTest::keyClick(host.edit, Qt::Key_Backspace); }), std::vector<std::string> { "6 1" });
    EXPECT_TRUE(host.edit->text().isEmpty());
    enableInput(true);
    EXPECT_FALSE(host.edit->isReadOnly());
    // Re-enabling input also gives the field its focus back.
    EXPECT_TRUE(host.edit->hasFocus());
}

TEST_F(CloudPhoneInputCaptureTest, PasteMenuTypesTheClipboardTextWhenThereIsAny)
{
    // Sends a context-menu event at the centre, drains, and returns the visible menu under host,
    // or null when none opened.
    auto contextMenu = [&] {
        const QPoint p = at(0.5, 0.5);
        QContextMenuEvent e(QContextMenuEvent::Mouse, p, host.view->mapToGlobal(p));
        send(&e);
        TestEnv::drain();
        for (QMenu* m : host.findChildren<QMenu*>()) {
            if (m->isVisible())
                return m;
        }
        return static_cast<QMenu*>(nullptr);
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_TRUE(clipboard);

    // With an empty clipboard no menu opens.
    clipboard->setText(QString());
    EXPECT_EQ(contextMenu(), nullptr) << "empty clipboard";

    clipboard->setText(QStringLiteral("copied line"));
    // With text on the clipboard but input stopped, no menu opens either.
    enableInput(false);
    EXPECT_EQ(contextMenu(), nullptr) << "input disabled";
    enableInput(true);

    QPointer<QMenu> menu = contextMenu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QCoreApplication::translate("CloudPhoneWindow", "Paste"));
    // What the clipboard holds when the entry is chosen is what is typed.
    clipboard->setText(QStringLiteral("newer text"));
    EXPECT_EQ(commandsOf([&] { menu->actions().front()->trigger(); }), std::vector<std::string> { "5 newer text" });
    menu->close();
    EXPECT_TRUE(TestEnv::waitFor(
        [&] {
            // The menu is deleted later, not at once; posting the pending DeferredDelete events
            // lets the QPointer become null within the wait.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return menu.isNull();
        }, TestEnv::kArrivalMs))
        << "the menu is deleted once closed";
}

TEST_F(CloudPhoneInputCaptureTest, QualityMenuChecksOneEntryAndStoresTheChoice)
{
    QMenu* menu = newQualityMenu(&host, vm);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QCoreApplication::translate("CloudPhoneWindow", "SD"));
    EXPECT_EQ(actions[1]->text(), QCoreApplication::translate("CloudPhoneWindow", "HD"));
    auto repository = getModel<RepositoryModel>();
    ASSERT_TRUE(repository);

    struct Row {
        int chosen;
        QString stored;
    };
    // Choosing HD, then SD, then HD again covers both directions and switching back; each choice
    // is stored as "high" or "low".
    for (const Row& row : { Row { 1, "high" }, Row { 0, "low" }, Row { 1, "high" } }) {
        actions[row.chosen]->trigger();
        EXPECT_TRUE(actions[row.chosen]->isChecked());
        EXPECT_FALSE(actions[1 - row.chosen]->isChecked());
        EXPECT_EQ(repository->quality(), row.stored);
    }
    // checkQuality checks the entry for a stored value, and any value other than "high" checks SD,
    // as the "anything else" case shows.
    checkQuality(menu, "low");
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[1]->isChecked());
    checkQuality(menu, "anything else");
    EXPECT_TRUE(actions[0]->isChecked());
    checkQuality(menu, "high");
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_FALSE(actions[0]->isChecked());
}

TEST(CloudPhoneInputCaptureTurn, TheLockTurnsThePictureAgainstTheDevicesRotation)
{
    struct Row {
        bool locked, vertical;
        int rotation;
        bool turned;
    };
    // In these rows isTurned is true only when locked: a vertical lock turns at device rotations 0
    // and 180, a horizontal lock at 90 and 270, and the unlocked rows are not turned.
    const Row rows[] = {
        { false, true, 0, false }, { false, false, 90, false }, { true, true, 0, true },  { true, true, 180, true },
        { true, true, 90, false }, { true, true, 270, false }, { true, false, 90, true }, { true, false, 270, true },
        { true, false, 0, false }, { true, false, 180, false },
    };
    for (const Row& r : rows)
        EXPECT_EQ(CloudPhoneInputCapture::isTurned(r.locked, r.vertical, r.rotation), r.turned)
            << r.locked << r.vertical << r.rotation;
}
