// The device operations a cloud-phone window asks for and the model events it
// follows: network statistics (the bad-network tip),
// screenshots held to the configured frequency, reboot, quality and root,
// expiry, window requests of the device model, IP-proxy updates and the
// gateway's list of live group-control devices.
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../view/SuccessToasts.h"
#include "../view/ViewTestSupport.h"
#include "CloudPhoneFixture.h"
#include "RepositoryModel.h"
#include "SnapshotService.h"
#include "UserSessionModel.h"

using nlohmann::json;

namespace {

const char kBadNetwork[] = "The current network condition is not good, and there may be lag in the cloud phone "
                           "screen. This kind of situation does not affect the operation of applications inside "
                           "the cloud phone. If you want smooth screen display, please try changing the network";

const char kCameraFailed[] =
    "Failed to open the camera, please check the camera device, reopen the cloud phone window and try again";
const char kMicrophoneFailed[] = "Failed to open the microphone, please check the recording device, reopen the "
                                 "cloud phone window and try again";

long long realNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int toastsWith(const std::string& text)
{
    int n = 0;
    for (const QString& t : ViewTest::toastTexts())
        n += t.toStdString().find(text) != std::string::npos ? 1 : 0;
    return n;
}

}

class CloudPhoneOperations : public CloudPhoneFixture {
protected:
    void openSingle()
    {
        open({ { "id", "m" } });
        ASSERT_TRUE(waitForSockets(1, "m"));
        delegate.calls.clear();
    }

    // Waits for a toast holding the text.
    static bool toastShown(const std::string& text)
    {
        return TestEnv::waitFor([&] { return toastsWith(text) > 0; }, TestEnv::kArrivalMs);
    }
};

TEST_F(CloudPhoneOperations, BadNetworkTipShowsOncePerQuietPeriod)
{
    openSingle();
    QamRtc::RTCNetworkReport report;
    report.latency = 99;
    report.packet_loss = 19;
    report.lostRate = 0.25;
    vm->onRecvNetworkReporter("m", 1, report);
    vm->onRecvNetworkReporter("other", 1, report);
    EXPECT_EQ(toastsWith(vmText(kBadNetwork)), 0);
    EXPECT_EQ(delegate.argsOf("setDelay"), std::vector<std::string> { "99" });
    EXPECT_EQ(delegate.argsOf("setPacketLoss"), std::vector<std::string> { "0.250000" });

    report.latency = 100;
    vm->onRecvNetworkReporter("m", 2, report);
    ASSERT_TRUE(toastShown(vmText(kBadNetwork)));
    report.packet_loss = 20;
    vm->onRecvNetworkReporter("m", 3, report);
    EXPECT_EQ(toastsWith(vmText(kBadNetwork)), 1) << "one tip per five minutes";

    // Reports for the window's device only, and only what the module sent.
    EXPECT_EQ(delegate.count("setDelay"), 3);
}

TEST_F(CloudPhoneOperations, NetworkFiguresAreShownInTheirUnits)
{
    openSingle();
    // A user with the debug flag sees the statistics overlay.
    // (The flag stays with this process's session: the test runs alone, as
    // every test of this binary does under ctest.)
    server.reply("GET", "/api/v2/users/@me", StandIn::Reply::json({ { "debug", true }, { "user_id", "u-1001" } }));
    bool fetched = false;
    getModel<UserSessionModel>()->getUserInfo([&](ModelResult, UserSession::GetUserInfo::Res) { fetched = true; });
    ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, TestEnv::kArrivalMs));
    ASSERT_TRUE(getModel<UserSessionModel>()->userInfo().debug);
    QamRtc::RTCNetworkReport report;
    report.receivedBytes = 5000000; // 40 Mbit so far
    report.bitRate = 2500;          // kbit/s
    report.fps_received = 30;
    report.fps_decoded = 29;
    report.fps_output = 28;
    report.latency = QamRtc::kUnknownLatency;
    vm->onRecvNetworkReporter("m", 1, report);
    EXPECT_EQ(delegate.argsOf("setDebugText"), std::vector<std::string> { "40.00M|2.50M|30|29|28" });
    // A delay that was not measured is passed on as unknown and is no sign
    // of a bad network.
    EXPECT_EQ(delegate.argsOf("setDelay"), std::vector<std::string> { "-1" });
    EXPECT_EQ(toastsWith(vmText(kBadNetwork)), 0);
}

TEST_F(CloudPhoneOperations, AnswerFramesReachTheViewAndACameraTheDeviceNeverTookIsGivenUp)
{
    openSingle();
    // The device's answer to the view's own offer, as the gateway relays it.
    ASSERT_EQ(server.sendGateway("m", "answer", { { "type", "answer" }, { "sdp", "v=0 from m" } }), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return delegate.count("setRemoteAnswer") == 1; }, TestEnv::kArrivalMs));
    const json frame = json::parse(delegate.argsOf("setRemoteAnswer")[0]);
    EXPECT_EQ(frame["op"], "answer");
    EXPECT_EQ(frame["data"]["sdp"], "v=0 from m");
    EXPECT_EQ(delegate.count("setRemoteOffer"), 0) << "an answer never starts a session";

    // The camera was opened, then the media view could not bring it to the
    // device: the user is told and the camera is free for other windows.
    vm->onRecvInput("m", "13");
    ASSERT_NE(visibleDialog(), nullptr);
    visibleDialog()->accept();
    ASSERT_EQ(delegate.argsOf("enableCamera"), std::vector<std::string> { "1" });
    EXPECT_FALSE(devices->takeCameraOwnership("e2"));
    vm->onRtcSourceFailed(true);
    EXPECT_TRUE(toastShown(vmText(kCameraFailed)));
    EXPECT_TRUE(devices->takeCameraOwnership("e2"));
    devices->releaseCameraOwnership("e2");
    // Closing it now has nothing to close.
    vm->onRecvInput("m", "14");
    EXPECT_EQ(delegate.argsOf("enableCamera"), std::vector<std::string> { "1" });

    vm->onRtcSourceFailed(false);
    EXPECT_TRUE(toastShown(vmText(kMicrophoneFailed)));
}

TEST_F(CloudPhoneOperations, ScreenshotsAreHeldToTheConfiguredFrequency)
{
    openSingle();
    // The stand-in's setting allows one screenshot every 5 seconds.
    vm->snapshot((TestEnv::root() + "/no-such-folder").toStdString());
    TestEnv::drain();
    EXPECT_EQ(toastsWith(vmText("Too frequent operations, please try again later")), 0);
    vm->snapshot((TestEnv::root() + "/no-such-folder").toStdString());
    EXPECT_EQ(toastsWith(vmText("Too frequent operations, please try again later")), 1);
}

// A screenshot asks the snapshot service for its usual 1280 x 720 and keeps
// the picture as the service gives it (the device's own screen, upright for
// a phone); it is confirmed in the success look. A failed one says why, and
// nothing is left behind.
TEST_F(CloudPhoneOperations, AScreenshotIsSavedAsTheServiceGivesItAndConfirmed)
{
    StandIn::SnapshotService snapshots;
    snapshots.install(server);
    openSingle();
    const QString folder = TestEnv::root() + "/shots";
    ASSERT_TRUE(QDir().mkpath(folder));
    vm->snapshot(folder.toStdString());
    const QStringList saved = [&] {
        QStringList files;
        TestEnv::waitFor(
            [&] {
                files = QDir(folder).entryList(QDir::Files);
                return !files.isEmpty();
            },
            TestEnv::kArrivalMs);
        return files;
    }();
    ASSERT_EQ(saved.size(), 1) << "no screenshot was saved";
    EXPECT_TRUE(saved.front().startsWith("m-")) << saved.front().toStdString();
    const auto asked = server.requestsTo(StandIn::SnapshotService::kHdPath);
    ASSERT_EQ(asked.size(), 1u);
    const auto sideAsked = [&](const char* key) {
        const auto it = asked[0].params.find(key);
        return it == asked[0].params.end() ? std::string("<none>") : it->second;
    };
    EXPECT_EQ(sideAsked("width"), "1280");
    EXPECT_EQ(sideAsked("height"), "720");
    EXPECT_EQ(QImage(QDir(folder).absoluteFilePath(saved.front())).size(), QSize(720, 1280));
    const std::string told = vmText("Screenshot saved successfully");
    ASSERT_TRUE(TestEnv::waitFor([&] { return toastsWith(told) == 1; }, TestEnv::kArrivalMs))
        << ViewTest::toastTexts().join("\n").toStdString();
    EXPECT_TRUE(ViewTest::successToastTexts().contains(QString::fromStdString(told)));

    // One that fails at the server (from a new window, which the frequency
    // setting lets through at once): its message, and no second file.
    ViewTest::clearDialogsAndToasts();
    snapshots.script("ctr-m", StandIn::SnapshotService::Script::failing(500));
    closeViewModel();
    openSingle();
    vm->snapshot(folder.toStdString());
    ASSERT_TRUE(TestEnv::waitFor([&] { return !ViewTest::toastTexts().isEmpty(); }, TestEnv::kArrivalMs));
    EXPECT_EQ(ViewTest::toastTexts(),
              QStringList { QCoreApplication::translate("DeviceMgnModel", "Screenshot failed, please try again") });
    EXPECT_TRUE(ViewTest::successToastTexts().isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

TEST_F(CloudPhoneOperations, RebootQualityAndRootReportTheirOutcome)
{
    openSingle();
    // These outcomes are told without the success mark.
    auto toldPlainly = [](const std::string& text) {
        return toastShown(text) && !ViewTest::successToastTexts().contains(QString::fromStdString(text));
    };
    vm->rebootDevice();
    EXPECT_TRUE(toldPlainly(vmText("Rebooting, need xx minutes")));
    vm->setQuality("high");
    EXPECT_TRUE(toldPlainly(vmText("Set Video Quality Success")));
    EXPECT_EQ(getModel<RepositoryModel>()->quality().toStdString(), "high");
    vm->switchRoot(false);
    EXPECT_TRUE(toldPlainly(vmText("Close Root Success")));
    vm->switchRoot(true);
    EXPECT_TRUE(toldPlainly(vmText("Open Root Success")));

    // A refused request shows the server's message; the stored quality stays.
    server.reply("POST", "/api/v2/doruvidivaz/batch/switch_stream",
                 StandIn::Reply::error(500, 50020, "stream busy", "画质切换失败"));
    vm->setQuality("low");
    EXPECT_TRUE(toastShown("画质切换失败"));
    EXPECT_EQ(getModel<RepositoryModel>()->quality().toStdString(), "low");
    getModel<RepositoryModel>()->setQuality(QString());
}

TEST_F(CloudPhoneOperations, ModelEventsForTheWindowsDeviceOnly)
{
    openSingle();
    vm->onShowCloudPhoneWindow("other");
    vm->onShowCloudPhoneWindow("m");
    EXPECT_EQ(delegate.count("bringToFront"), 1);
    // A single-device window ignores the group window's close request.
    vm->onCloseSyncCloudPhoneWindow("m");
    vm->onCloseCloudPhoneWindow("other");
    EXPECT_EQ(delegate.count("closeWindow"), 0);
    vm->onCloseCloudPhoneWindow("m");
    EXPECT_EQ(delegate.count("closeWindow"), 1);

    EXPECT_FALSE(vm->isIpProxyValid());
    PushDataType::IpAgent agent;
    agent.enabled = true;
    agent.ip = "10.0.0.1";
    agent.expire_time = realNow() + 600;
    vm->onIpProxyChanged("other", agent);
    EXPECT_FALSE(vm->isIpProxyValid());
    vm->onIpProxyChanged("m", agent);
    EXPECT_TRUE(vm->isIpProxyValid());

    delegate.calls.clear();
    vm->onOneDeviceExpired(QStringLiteral("other"));
    EXPECT_TRUE(delegate.calls.empty());
    vm->onOneDeviceExpired(QStringLiteral("m"));
    EXPECT_EQ(delegate.count("closeWindow"), 1);
    EXPECT_EQ(dialogTexts(), (std::vector<std::string> { vmText("Tips"), vmText("Device has expired") }));
}

TEST_F(CloudPhoneOperations, ExpiryTipOnceWithinTheLastHour)
{
    struct Row {
        long long expire;
        int dialogs;
    };
    // An end time whose distance from now does not fit ended long ago: the
    // tip shows (a wrapped distance would have put it far ahead).
    for (const Row row : { Row { realNow() + 3700, 0 }, Row { realNow() + 3000, 1 },
                           Row { std::numeric_limits<long long>::min(), 1 } }) {
        SCOPED_TRACE(row.expire);
        closeViewModel();
        service.setDevice({ "m", "cn-east", false, row.expire });
        openSingle();
        vm->onDeviceExpireCountDownTick();
        vm->onDeviceExpireCountDownTick();
        int shown = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<ConfirmDialog*>(w); d && d->isVisible()) {
                ++shown;
                delete d;
            }
        }
        EXPECT_EQ(shown, row.dialogs);
    }
}

TEST_F(CloudPhoneOperations, LiveGroupControlListReplacesTheGroupsDevices)
{
    open({ { "id", "m" }, { "syncDevices", idsText({ "s1", "s2" }) },
           { "totalDevices", idsText({ "m", "s1", "s2" }) } });
    ASSERT_TRUE(waitForSockets(1, "m"));
    ASSERT_TRUE(waitForSockets(1, "s1"));
    EXPECT_EQ(vm->controlledDeviceCount(), 3);
    ASSERT_EQ(server.sendGateway("s1", "event", { { "event", "UPDATE_GROUP_CONTROL_LIST" }, { "alive", json::array() } }),
              1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return vm->controlledDeviceCount() == 2; }, TestEnv::kArrivalMs));
    ASSERT_EQ(server.sendGateway("s1", "event",
                                 { { "event", "UPDATE_GROUP_CONTROL_LIST" }, { "alive", { "ctr-s2", "ctr-unknown" } } }),
              1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return vm->controlledDeviceCount() == 3; }, TestEnv::kArrivalMs));
}

// The gateway applies a group's input to every device of the group: the
// partner in the leader's region through the leader's socket, the others
// through their region's lead; the switch stops and restarts the partners.
TEST_F(CloudPhoneOperations, AGroupsInputReachesEveryPartnerInEveryRegionWhileItsSwitchIsOn)
{
    open({ { "id", "m" }, { "syncDevices", idsText({ "e2", "s1", "s2" }) },
           { "totalDevices", idsText({ "m", "e2", "s1", "s2" }) } });
    ASSERT_TRUE(waitForSockets(1, "m"));
    ASSERT_TRUE(waitForSockets(1, "s1"));
    ASSERT_TRUE(TestEnv::waitFor(
        [&] { return vm->operationCmder()->targetDevices() == std::vector<std::string> { "m", "s1" }; },
        TestEnv::kArrivalMs));
    const std::vector<std::string> group { "m", "e2", "s1", "s2" };
    auto commandsOf = [&](const std::string& id, char code) {
        std::vector<std::string> out;
        for (const auto& c : service.inputsOf(id)) {
            if (!c.empty() && c[0] == code)
                out.push_back(c);
        }
        return out;
    };
    auto tap = [&] {
        const QRect video(0, 0, 360, 640);
        vm->mouseLeftDown(90, 160, video, video.size(), false);
        vm->mouseLeftUp(90, 160, video, video.size(), false);
    };

    tap();
    for (const auto& id : group) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(TestEnv::waitFor([&] { return commandsOf(id, '3').size() == 1; }, TestEnv::kArrivalMs));
        EXPECT_EQ(commandsOf(id, '1'), commandsOf("m", '1'));
        EXPECT_EQ(commandsOf(id, '3'), commandsOf("m", '3'));
    }

    // A paste line by line: each device its own line, in the device list's order.
    vm->sequencePaste({ "one", "two", "three", "four" });
    const std::vector<std::string> listed = devices->sortIdsByDeviceList(group);
    ASSERT_EQ(listed.size(), group.size());
    const std::vector<std::string> lines { "5 one", "5 two", "5 three", "5 four" };
    for (size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(listed[i]);
        ASSERT_TRUE(TestEnv::waitFor([&] { return !commandsOf(listed[i], '5').empty(); }, TestEnv::kArrivalMs));
        EXPECT_EQ(commandsOf(listed[i], '5'), std::vector<std::string> { lines[i] });
    }

    // Switched off, the leader's taps stay on the leader.
    vm->setSyncOperationState(false);
    tap();
    ASSERT_TRUE(TestEnv::waitFor([&] { return commandsOf("m", '3').size() == 2; }, TestEnv::kArrivalMs));
    TestEnv::drain();
    for (const auto& id : { "e2", "s1", "s2" })
        EXPECT_EQ(commandsOf(id, '3').size(), 1u) << id;

    // On again, the partners follow again.
    vm->setSyncOperationState(true);
    tap();
    for (const auto& id : group) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(TestEnv::waitFor([&] { return commandsOf(id, '3').size() == (id == "m" ? 3u : 2u); },
                                     TestEnv::kArrivalMs));
    }
}
