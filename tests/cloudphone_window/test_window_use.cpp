// The device window used as a person uses it, against the stand-in's live
// devices: after a click on the picture keys reach the device however the
// focus lay before, and letters once the device asks for text; a turned picture keeps the window on the screen; a
// narrow window never cuts its title bar; an outage of the servers shows over
// the picture and its end is told; a shake sends its command; the title bar shows
// the delay measured with the device, or "—" when the device does not say.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTextDocument>
#include <QTest>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../view/ToolTipText.h"
#include "../view/ViewTestSupport.h"
#include "ClientSession.h"
#include "CloudPhoneControls.h"
#include "CloudPhoneService.h"
#include "CloudPhoneSizing.h"
#include "CloudPhoneWindow.h"
#include "ConfirmDialog.h"
#include "CustomizeSettingsModel.h"
#include "DeviceMgnModel.h"
#include "DeviceWorld.h"
#include "GatewayWebSockModel.h"
#include "GstMediaPeer.h"
#include "ModelType.h"
#include "OperatorStandIn.h"
#include "QamRtc/QamRtc.h"
#include "QamRtc/RtcModel.h"
#include "QamRtc/RtcView.h"
#include "StandInDefaults.h"
#include "TestEnv.h"
#include "TlsTrust.h"
#include "ToastWindow.h"
#include "ViewTypes.h"
#include "WebsocketClient.h"
#include "ZorApplication.h"
#include "ZorViewManagerImpl.h"

using nlohmann::json;
using namespace CloudPhoneSizing;

namespace {

// A port free right now, so that the stand-in can stop and come back on it.
int freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

StandIn::OperatorStandIn::Options fixedPort()
{
    StandIn::OperatorStandIn::Options o;
    o.port = freePort();
    return o;
}

StandIn::GstMediaPeer::Options upright()
{
    StandIn::GstMediaPeer::Options o;
    o.size = QSize(360, 640);
    o.fps = 15;
    return o;
}

class DeviceWindowUse : public ::testing::Test {
protected:
    void SetUp() override
    {
        StandIn::trustSharedCertificates();
        ASSERT_TRUE(server.start());
        StandIn::installDefaults(server);
        StandIn::pointClientAt(server);
        ASSERT_TRUE(StandIn::restoreSession(server, 23));
        ASSERT_TRUE(Platform::TlsTrust::applyToQt());
        QamRtc::setModelProvider([] { return ZorApplication::instance()->getModel(RtcModelType); });
        ToastWindow::setCloseInterval(60000);

        StandIn::DeviceRow row;
        row.id = "m";
        row.name = "Phone m";
        json record = world.record(row, false);
        record["region"] = "cn-east";
        world.setOwnRecords(json::array({ record }));
        world.install(server);
        service.setDevice({ "m", "cn-east", false, world.now() + 30 * 86400 });
        service.setRegions({ "cn-east" });
        service.install(server);
        peer.setDeviceName("m", row.name);

        bool loaded = false;
        getModel<DeviceMgnModel>()->queryDevices([&loaded](ModelResult, DeviceMgn::GetDevices::Res) { loaded = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return loaded; }, TestEnv::kArrivalMs));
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
        if (auto gateway = getModel<GatewayWebSockModel>())
            gateway->setReconnectInterval(WebsocketClient::kDefaultReconnectIntervalMs);
        manager->closeAllViews();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ToastWindow*>(w) || qobject_cast<ConfirmDialog*>(w))
                w->close();
        }
        ViewTest::flushDeletes();
        TestEnv::drain();
        QamRtc::setModelProvider(nullptr);
        server.stop();
    }

    CloudPhoneWindow* openConnected()
    {
        manager->Route(ViewType::CloudPhone, { { "id", "m" } }, nullptr, false);
        CloudPhoneWindow* window = nullptr;
        for (const auto& [type, w] : manager->registry()) {
            if (auto* cw = qobject_cast<CloudPhoneWindow*>(w); cw && type == ViewType::CloudPhone)
                window = cw;
        }
        EXPECT_TRUE(window);
        if (!window)
            return nullptr;
        window->viewModel()->setLocalOfferLimit(20000);
        window->viewModel()->setLinkCheckInterval(50);
        EXPECT_TRUE(TestEnv::waitFor([&] { return window->rtcView()->videoSize().isValid(); }, TestEnv::kArrivalMs))
            << "no picture arrived";
        EXPECT_TRUE(TestEnv::waitFor([&] { return server.openSockets(StandIn::SocketKind::Gateway, "m") == 1; }, TestEnv::kArrivalMs));
        return window;
    }

    // The commands of the input frames the device received, in order.
    std::vector<std::string> inputCommands() const
    {
        std::vector<std::string> out;
        for (const auto& r : service.received()) {
            if (!r.input || r.deviceId != "m")
                continue;
            const json f = json::parse(r.text, nullptr, false);
            if (f.is_object() && f.value("op", "") == "input")
                out.push_back(f["data"].value("cmd", ""));
        }
        return out;
    }

    // Whether the device received this text as typed text, one frame per letter.
    bool typed(const std::string& letters) const
    {
        const auto cmds = inputCommands();
        std::vector<std::string> texts;
        for (const auto& c : cmds) {
            if (c.rfind("5 ", 0) == 0)
                texts.push_back(c.substr(2));
        }
        std::string joined;
        for (const auto& t : texts)
            joined += t;
        return joined.find(letters) != std::string::npos;
    }

    // The title bar's delay as the user reads it: ms, -1 for "—", -2 for
    // anything else.
    static int shownDelay(CloudPhoneWindow* window)
    {
        auto* label = window->titleBar()->findChild<QLabel*>("delay");
        if (!label || label->isHidden())
            return -2;
        QTextDocument doc;
        doc.setHtml(label->text());
        const QString text = doc.toPlainText();
        const QRegularExpressionMatch ms = QRegularExpression("(\\d+)ms").match(text);
        if (ms.hasMatch())
            return ms.captured(1).toInt();
        return text.contains(QStringLiteral("\u2014")) ? -1 : -2;
    }

    // Network reports of the device's media session so far.
    int reportsOfM = 0;
    void countReports()
    {
        auto model = std::dynamic_pointer_cast<QamRtc::RtcModel>(ZorApplication::instance()->getModel(RtcModelType));
        ASSERT_TRUE(model);
        QObject::connect(model.get(), &QamRtc::RtcModel::sigNetworkReporter, manager.get(),
                         [this](std::string id, int, QamRtc::RTCNetworkReport) { reportsOfM += id == "m" ? 1 : 0; });
    }

    void clickPicture(CloudPhoneWindow* window)
    {
        QTest::mouseClick(window->rtcView(), Qt::LeftButton, Qt::NoModifier,
                          window->rtcView()->videoRect().center());
    }

    StandIn::OperatorStandIn server { fixedPort() };
    StandIn::GstMediaPeer peer { upright() };
    StandIn::CloudPhoneService service { &peer };
    StandIn::DeviceWorld world { 1'900'000'000 };
    std::shared_ptr<ZorViewManagerImpl> manager;
};

} // namespace

TEST_F(DeviceWindowUse, AfterAClickOnThePictureKeysReachTheDeviceAndLettersOnceItAsksForText)
{
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    window->activateWindow();
    QApplication::setActiveWindow(window);
    // The device has not asked for text (no "1"): the field is read-only, as
    // on the demo's devices. The focus starts on another control of the window.
    ASSERT_FALSE(window->isInputEnabled());
    auto* elsewhere = new QLineEdit(window);
    elsewhere->setGeometry(0, 0, 1, 1);
    elsewhere->show();
    elsewhere->setFocus();
    ASSERT_TRUE(TestEnv::waitFor([&] { return QApplication::focusWidget() == elsewhere; }));

    clickPicture(window);
    ASSERT_EQ(QApplication::focusWidget(), window->inputEdit()) << "the click gives the keyboard to the picture";
    const size_t before = inputCommands().size();
    // Letters typed into the read-only field are no text for the device;
    // the editing keys go as key commands, each once.
    QTest::keyClicks(QApplication::focusWidget(), "hi");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    window->viewModel()->shake();
    ASSERT_TRUE(TestEnv::waitFor([&] { return !inputCommands().empty() && inputCommands().back() == "28"; }, TestEnv::kArrivalMs));
    // The click's own touches may still be arriving: only what is no touch counts.
    const std::vector<std::string> all = inputCommands();
    std::vector<std::string> sent;
    for (auto it = all.begin() + static_cast<std::ptrdiff_t>(before); it != all.end(); ++it) {
        if (it->size() < 2 || (*it)[1] != ' ' || ((*it)[0] != '1' && (*it)[0] != '2' && (*it)[0] != '3'))
            sent.push_back(*it);
    }
    EXPECT_EQ(sent, (std::vector<std::string> { "6 1", "6 -1", "28" }));
    EXPECT_TRUE(elsewhere->text().isEmpty());
    EXPECT_TRUE(window->inputEdit()->text().isEmpty());

    // Once the device asks for text, typing goes through the writable field.
    ASSERT_EQ(server.sendGateway("m", "input", { { "cmd", "1" } }), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->isInputEnabled(); }, TestEnv::kArrivalMs));
    QTest::keyClicks(QApplication::focusWidget(), "ok");
    EXPECT_TRUE(TestEnv::waitFor([&] { return typed("ok"); }, TestEnv::kArrivalMs));
    EXPECT_FALSE(typed("hi"));
}

// An outage of the servers shows over the picture, and its end is told. The
// device's stream either runs on through it, or stops with the servers (as
// when the operator restarts them): then the window connects again by
// itself, and the end is told only once a new picture came.
class DeviceWindowOutage : public DeviceWindowUse, public ::testing::WithParamInterface<bool> {};

TEST_P(DeviceWindowOutage, ShowsOverThePictureAndItsEndIsToldWithAMovingPicture)
{
    const bool streamStops = GetParam();
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    auto gateway = getModel<GatewayWebSockModel>();
    ASSERT_TRUE(gateway);
    gateway->setReconnectInterval(300);
    auto rtc = std::dynamic_pointer_cast<QamRtc::RtcModel>(ZorApplication::instance()->getModel(RtcModelType));
    ASSERT_TRUE(rtc);
    int pictures = 0;
    QObject::connect(rtc.get(), &QamRtc::RtcModel::sigRtcConnected, window, [&](std::string) { ++pictures; });
    const QString back = QCoreApplication::translate("CloudPhoneViewModel", "The connection to the cloud phone is back");
    EXPECT_FALSE(window->linkBanner()->isVisible());

    server.stop();
    if (streamStops)
        peer.stop("m");
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->linkBanner()->isVisible(); }, TestEnv::kArrivalMs))
        << "the outage is not shown";
    EXPECT_EQ(window->viewModel()->linkState(), CloudPhoneViewModel::LinkReconnecting);
    EXPECT_FALSE(window->linkBanner()->text().isEmpty());

    ASSERT_TRUE(server.start());
    bool toldBeforeAPicture = false;
    ASSERT_TRUE(TestEnv::waitFor([&] {
        toldBeforeAPicture = toldBeforeAPicture || (pictures == 0 && ViewTest::toastTexts().contains(back));
        return !window->linkBanner()->isVisible();
    }, TestEnv::kArrivalMs)) << "the recovery is not shown";
    EXPECT_TRUE(ViewTest::toastTexts().contains(back));
    EXPECT_EQ(window->viewModel()->linkState(), CloudPhoneViewModel::LinkUp);
    if (streamStops) {
        EXPECT_FALSE(toldBeforeAPicture) << "the recovery was told before a new picture came";
        EXPECT_EQ(pictures, 1) << "the notice went without a new picture";
    } else {
        EXPECT_EQ(pictures, 0) << "a running stream was connected again";
    }

    // The picture moves: the device's clock ticks on it.
    const QImage shown = window->rtcView()->grab().toImage();
    EXPECT_TRUE(TestEnv::waitFor([&] { return window->rtcView()->grab().toImage() != shown; }, TestEnv::kArrivalMs))
        << "the picture stays frozen";
    // Input reaches the device again.
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.openSockets(StandIn::SocketKind::Gateway, "m") == 1; }, TestEnv::kArrivalMs));
    window->viewModel()->inputText("x");
    EXPECT_TRUE(TestEnv::waitFor([&] { return typed("x"); }, TestEnv::kArrivalMs));
}

INSTANTIATE_TEST_SUITE_P(Stream, DeviceWindowOutage, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "StopsWithTheServers" : "RunsOn";
                         });

TEST_F(DeviceWindowUse, AnOutageLongerThanTheRetriesSaysTheLinkIsLost)
{
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    auto gateway = getModel<GatewayWebSockModel>();
    ASSERT_TRUE(gateway);
    gateway->setReconnectInterval(20);
    server.stop();
    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return window->viewModel()->linkState() == CloudPhoneViewModel::LinkLost; }, TestEnv::kArrivalMs));
    EXPECT_TRUE(window->linkBanner()->isVisible());
    EXPECT_EQ(window->linkBanner()->text(),
              QCoreApplication::translate("CloudPhoneWindow", "The connection to the cloud phone could not be "
                                                              "restored. Close this window and open the device "
                                                              "again."));
}

TEST_F(DeviceWindowUse, ShakeSendsItsCommandAndShowsNoToast)
{
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    const int toastsBefore = ViewTest::toastTexts().size();
    window->onShake();
    EXPECT_TRUE(TestEnv::waitFor([&] { return !inputCommands().empty() && inputCommands().back() == "28"; }, TestEnv::kArrivalMs));
    EXPECT_LE(ViewTest::toastTexts().size(), toastsBefore) << "no toast of its own";
}

// The screenshot's folder dialog offers folders only and no folder of its
// own: it opens where the program runs.
TEST_F(DeviceWindowUse, TheScreenshotsFolderDialogStartsWithoutAFolderOfItsOwn)
{
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    QString startedIn;
    bool dirsOnly = false;
    ASSERT_TRUE(ViewTest::answerFileDialog([&] { window->onSnapshot(); }, [&](QFileDialog* dialog) {
        startedIn = dialog->directory().absolutePath();
        dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
        QMetaObject::invokeMethod(dialog, "reject");
    }));
    EXPECT_EQ(startedIn.toStdString(), QDir::currentPath().toStdString());
    EXPECT_TRUE(dirsOnly);
}

TEST_F(DeviceWindowUse, TheTitleBarNeverCutsItsReadoutsOrTheSwitch)
{
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    window->setDeviceName("A device name far too long for a narrow window");
    window->setDelay(9999);
    window->setPacketLoss(100.0);
    window->setSyncSwitchVisible(true);
    // The narrowest the window allows.
    window->resize(1, window->height());
    ASSERT_TRUE(TestEnv::waitFor([&] { return window->width() == window->minimumWidth(); }, TestEnv::kArrivalMs));
    QApplication::processEvents();
    TitleBar* bar = window->titleBar();
    EXPECT_GE(window->minimumWidth(), bar->minimumSizeHint().width());
    for (const char* name : { "delay", "packetloss", "sync" }) {
        auto* w = bar->findChild<QWidget*>(name);
        ASSERT_TRUE(w) << name;
        EXPECT_GE(w->width(), w->sizeHint().width()) << name << " is cut";
    }
    // The name gives way, elided, and stays whole in its tooltip.
    auto* label = bar->findChild<QLabel*>("name");
    ASSERT_TRUE(label);
    EXPECT_LT(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(QStringLiteral("MMMM…")));
    EXPECT_EQ(bar->name(), "A device name far too long for a narrow window");
    EXPECT_EQ(ViewTest::shownToolTip(label->toolTip()), bar->name());
}

// The device's reports come back 400 ms late: the title bar shows it.
TEST_F(DeviceWindowUse, TheTitleBarShowsTheDelayMeasuredWithTheDevice)
{
    peer.setRtcpDelay("m", 400);
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    EXPECT_TRUE(TestEnv::waitFor([&] { return shownDelay(window) >= 350; }, TestEnv::kArrivalMs))
        << "shown " << shownDelay(window);
}

// A device that does not answer extended reports: the delay is not known.
TEST_F(DeviceWindowUse, ADeviceThatDoesNotAnswerShowsNoDelay)
{
    peer.setRtcpAnswers("m", false);
    countReports();
    CloudPhoneWindow* window = openConnected();
    ASSERT_TRUE(window);
    ASSERT_TRUE(TestEnv::waitFor([&] { return peer.referenceTimesReceived("m") >= 3 && reportsOfM >= 3; },
                                 TestEnv::kArrivalMs))
        << "asked " << peer.referenceTimesReceived("m") << " times, " << reportsOfM << " reports";
    EXPECT_EQ(shownDelay(window), -1);
}

// A turned picture turns the window's area with it, and no refit leaves the
// screen: the rotation lock on a device that streams upright pictures.
TEST(DeviceWindowTurn, RefitTurnsTheAreaWithThePictureAndStaysOnTheScreen)
{
    const QSize portrait(720, 1280);
    const QSize landscape(1280, 720);
    const QSize screen(1920, 1040);
    struct Case {
        const char* name;
        RefitInput in;
        QSize expected;
    };
    const Case cases[] = {
        // Locked vertically: an upright stream turns lying; the minimum size
        // asks for no exchange, the picture does.
        { "upright stream turned lying", { { 528, 901 }, { 528, 901 }, screen, landscape, false }, { 902, 528 } },
        // The window left wide by an earlier lock turns back upright: the
        // exchanged area is held to the screen's height (994) as well.
        { "wide window turned back upright", { { 1566, 901 }, { 1566, 901 }, screen, portrait, true }, { 605, 1040 } },
        // Asked to exchange although area and picture already agree: the
        // picture's orientation wins.
        { "exchange the picture does not need", { { 528, 901 }, { 528, 901 }, screen, portrait, true }, { 528, 902 } },
        // A square picture or area exchanges nothing.
        { "square picture", { { 528, 901 }, { 528, 901 }, screen, { 500, 500 }, false }, { 901, 901 } },
        // A screen smaller than the picture in both directions.
        { "small screen", { { 902, 528 }, { 902, 528 }, { 640, 400 }, portrait, true }, { 245, 400 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refit(c.in), c.expected);
        const QSize got = refit(c.in);
        const int maxW = c.in.available.width() - c.in.frame.width() + c.in.window.width();
        const int maxH = c.in.available.height() - c.in.frame.height() + c.in.window.height();
        EXPECT_LE(got.width(), maxW);
        EXPECT_LE(got.height(), maxH);
    }
}
