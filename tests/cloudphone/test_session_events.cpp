// What arrives on a running connection: the gateway's close and error frames
// for the master and for a sync lead, the device's input commands, and the
// device operations that leave through the gateway (group-control switch,
// camera ownership).
#include <algorithm>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "AnalyticsRecords.h"
#include "BehaviorModel.h"
#include "CloudPhoneFixture.h"
#include "BidiText.h"
#include "LogCapture.h"

using nlohmann::json;

namespace {

const char kClientErrors[] = "/api/v2/client-errors";
// The source text, which syncFailed passes through translate with the view model's context so it
// matches the loaded catalogue's text.
const char kSyncFailed[] = "Failed to enable synchronization for the following devices, please try again\n"
                           "[Device List]\n%1";

// The sync failure text naming the devices, each name isolated.
std::string syncFailed(const QStringList& names)
{
    // Each name is wrapped by Util::bidiIsolated before joining with ',', so the expectation
    // carries the same isolation marks as the shown text.
    QStringList isolated;
    for (const QString& name : names)
        isolated.append(Util::bidiIsolated(name));
    return QCoreApplication::translate("CloudPhoneViewModel", kSyncFailed).arg(isolated.join(',')).toStdString();
}

}

// Adds to CloudPhoneFixture a three-device group window, a way to reopen it with nothing left
// over, a marker wait for gateway frames and the reading of client-error reports.
class CloudPhoneSession : public CloudPhoneFixture {
protected:
    // A group window: m (cn-east) leads, s1 leads cn-south with s2 behind it.
    void openGroup()
    {
        // Only m and s1 get sockets waited for; s2 sits behind s1.
        open({ { "id", "m" }, { "syncDevices", idsText({ "s1", "s2" }) },
               { "totalDevices", idsText({ "m", "s1", "s2" }) } });
        ASSERT_TRUE(waitForSockets(1, "m"));
        ASSERT_TRUE(waitForSockets(1, "s1"));
        // Clearing calls and requests here means only what the test itself causes gets counted.
        delegate.calls.clear();
        server.clearRequests();
    }

    void reopenGroup()
    {
        // The old view model goes first. Confirm dialogs left by the previous row are then deleted
        // so dialogTexts() sees only the new row's.
        closeViewModel();
        std::vector<QPointer<QWidget>> dialogs;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // QPointer turns a dialog already destroyed before its turn into null, and deleting
            // null does nothing.
            if (qobject_cast<ConfirmDialog*>(w))
                dialogs.emplace_back(w);
        }
        for (auto& w : dialogs)
            delete w.data();
        openGroup();
    }

    // Waits until the view model has handled a gateway frame: a marker
    // input frame on the master's socket that does nothing visible follows it.
    void sendAndSettle(const std::string& deviceId, const std::string& op, const json& data)
    {
        // The capture starts before either frame is sent so the marker's log line cannot be
        // missed.
        LogCapture marker;
        // sendGateway returns how many sockets got the frame, so 1 means the device's socket is
        // open.
        ASSERT_EQ(server.sendGateway(deviceId, op, data), 1);
        // The marker always goes to the master's socket, even when the frame itself went to a sync
        // lead.
        ASSERT_EQ(server.sendGateway(vm->deviceId(), "input", { { "cmd", "99" } }), 1);
        ASSERT_TRUE(TestEnv::waitFor([&] { return marker.contains("onRecvInput msg cmd: 99"); }, TestEnv::kArrivalMs));
    }

    std::vector<json> reports()
    {
        // Draining first lets requests still in flight be counted.
        TestEnv::drain();
        std::vector<json> out;
        for (const auto& r : server.requestsTo(kClientErrors))
            out.push_back(r.json());
        return out;
    }
};

TEST_F(CloudPhoneSession, CloseFramesCloseTheWindowOrDropTheGroup)
{
    struct Row {
        const char* what;
        std::string device;
        int code;
        bool closes;
        std::string dialog; // "" : none
        int controlled;     // devices controlled afterwards
    };
    // A master close ends the window whatever the code, and the count stays at 3. A sync lead's
    // close drops its group (s1 and s2), leaving m alone, and shuts s1's socket. Only the master's
    // close with a nonzero code shows the reason in a Tips dialog, while every nonzero code is
    // reported.
    const std::vector<Row> rows {
        { "master, code 0", "m", 0, true, "", 3 },
        { "master, code 4010", "m", 4010, true, "kicked out", 3 },
        { "sync lead, code 0", "s1", 0, false, "", 1 },
        { "sync lead, code 4011", "s1", 4011, false, "", 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from a fresh group so the previous row's close leaves nothing behind.
        reopenGroup();
        if (row.device == "m") {
            // No marker here: the master's close ends the window, so the wait below is on
            // closeWindow instead.
            ASSERT_EQ(server.sendGateway(row.device, "close", { { "code", row.code }, { "reason", "kicked out" } }), 1);
        } else {
            sendAndSettle(row.device, "close", { { "code", row.code }, { "reason", "kicked out" } });
        }
        if (row.closes) {
            ASSERT_TRUE(TestEnv::waitFor([&] { return delegate.count("closeWindow") == 1; }, TestEnv::kArrivalMs));
        }
        EXPECT_EQ(delegate.count("closeWindow"), row.closes ? 1 : 0);
        const auto texts = dialogTexts();
        if (row.dialog.empty()) {
            EXPECT_TRUE(texts.empty());
        } else {
            EXPECT_EQ(texts, (std::vector<std::string> { vmText("Tips"), row.dialog }));
        }
        EXPECT_EQ(vm->controlledDeviceCount(), row.controlled);
        if (!row.closes) {
            EXPECT_TRUE(waitForSockets(0, "s1"));
        }
        if (row.code != 0) {
            ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kClientErrors).empty(); }, TestEnv::kArrivalMs));
            // Exactly one report, carrying only the close code.
            EXPECT_EQ(reports(), std::vector<json> { json({ { "code", row.code } }) });
        } else {
            EXPECT_TRUE(reports().empty());
        }
    }
}

TEST_F(CloudPhoneSession, ErrorFramesShowADialogAndReportExceptTheQuietCodes)
{
    struct Row {
        const char* what;
        std::string device;
        int errcode;
        json params; // null: none
        std::string dialog; // "" : none
    };
    // 400 and 402 show nothing and report nothing. 511 maps container ids to device names: ctr-s2
    // gives Phone s2, while ctr-nope matches no device and is left out. A 511 whose params are not
    // an object, and any other code, fall back to errmsg.
    const std::vector<Row> rows {
        { "402 is quiet", "m", 402, nullptr, "" },
        { "400 is quiet", "s1", 400, nullptr, "" },
        { "511 names the devices of the listed containers", "s1", 511, { { "containers", { "ctr-s2", "ctr-nope" } } },
          syncFailed({ "Phone s2" }) },
        { "511 without readable containers keeps the server's text", "m", 511, "not an object", "server says no" },
        { "any other code shows the server's text", "m", 5003, nullptr, "server says no" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        reopenGroup();
        json data { { "errcode", row.errcode }, { "errmsg", "server says no" } };
        // Params are added only where a row gives them, so null rows send a frame without the key.
        if (!row.params.is_null())
            data["params"] = row.params;
        sendAndSettle(row.device, "error", data);
        const auto texts = dialogTexts();
        if (row.dialog.empty()) {
            EXPECT_TRUE(texts.empty());
            EXPECT_TRUE(reports().empty());
        } else {
            EXPECT_EQ(texts, (std::vector<std::string> { vmText("Error"), row.dialog }));
            ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo(kClientErrors).empty(); }, TestEnv::kArrivalMs));
            EXPECT_EQ(reports(), std::vector<json> { json({ { "code", row.errcode } }) });
        }
        // An error never closes the window or drops a group.
        EXPECT_EQ(delegate.count("closeWindow"), 0);
        EXPECT_EQ(vm->controlledDeviceCount(), 3);
    }
}

TEST_F(CloudPhoneSession, DeviceInputCommandsReachTheWindowAndTheClipboardButNotTheLog)
{
    // Capture covers the whole test, so the clipboard text must stay out of every log line, not
    // just later ones.
    LogCapture log;
    openGroup();
    // A known clipboard text shows whether any command changed it.
    QGuiApplication::clipboard()->setText("before");
    struct Row {
        std::string cmd;
        std::string op;  // delegate call expected; "" : none
        std::string arg;
    };
    // 1 and 2 turn input on and off. 8 passes its argument on as the rotation, and a bare 8 gives
    // 0. A bare 21 and an unknown code reach no delegate call.
    const std::vector<Row> rows {
        { "1", "setInputEnabled", "1" },
        { "2", "setInputEnabled", "0" },
        { "8 90", "setScreenRotation", "90" },
        { "8", "setScreenRotation", "0" },
        { "8 3", "setScreenRotation", "3" },
        { "21", "", "" },
        { "77 whatever", "", "" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cmd);
        delegate.calls.clear();
        sendAndSettle("m", "input", { { "cmd", row.cmd } });
        if (row.op.empty()) {
            EXPECT_TRUE(delegate.calls.empty());
        } else {
            EXPECT_EQ(delegate.argsOf(row.op), std::vector<std::string> { row.arg });
        }
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before") << "a bare 21 leaves the clipboard";

    // 21 with text puts everything after the code on the system clipboard, inner spaces kept.
    sendAndSettle("m", "input", { { "cmd", "21 secret pass phrase" } });
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "secret pass phrase");
    // The sync lead's commands are not the window's.
    delegate.calls.clear();
    sendAndSettle("s1", "input", { { "cmd", "1" } });
    EXPECT_TRUE(delegate.calls.empty());
    // The text passed through command handling yet appears in no log line.
    EXPECT_FALSE(log.contains("secret pass phrase"));
}

// The window's switch pauses and resumes its group: the event with the
// group and the state, the frame on the window's own socket, the commands
// aimed at its own device alone while paused. It leaves the device page's
// synchronous operation as it is: only the page's box ends that.
TEST_F(CloudPhoneSession, GroupControlSwitchTellsTheGatewayAndRetargetsInput)
{
    // Events reach the stand-in as collector; the page's synchronous
    // operation is on, as a group window's is. Both are undone at the end.
    struct Scene {
        Scene(const std::string& url, DeviceConnectionModel* connection)
            : connection(connection)
        {
            for (bool production : { true, false }) {
                AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, production, url);
                AnalyticsSettings::setToken(AnalyticsSettings::Outlet::Behavior, production, std::string(128, 'B'));
                AnalyticsSettings::setSecret(production, "Rel3aseSecret16c");
            }
            // The page's synchronous operation is on before the window opens, as a group window's
            // page has it.
            connection->setSyncOperationEnabled(true);
        }
        ~Scene()
        {
            // Undone in the destructor, so a failed assertion still restores the shared settings.
            connection->setSyncOperationEnabled(false);
            AnalyticsSettings::reset();
        }
        DeviceConnectionModel* connection;
    } scene(server.baseUrl() + "/logsink/behavior", connection.get());
    auto pauses = [&] {
        return StandIn::analyticsRecords(server, "/logsink/behavior", "synchronized_operation_pause_button_click");
    };
    openGroup();
    auto switchFrames = [&] {
        std::vector<json> out;
        for (const auto& r : service.received()) {
            const json f = json::parse(r.text);
            if (r.deviceId == "m" && f["op"] == "group_control_switch")
                out.push_back(f);
        }
        return out;
    };
    struct Step {
        bool on;
        std::vector<std::string> targets;
    };
    // Paused, commands target m alone. Resumed, they target m and the other region's lead s1, not
    // s2 behind it.
    const Step steps[] = { { false, { "m" } }, { true, { "m", "s1" } } };
    // n counts the switches made so far, so each wait looks for exactly one more frame and one
    // more record.
    size_t n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.on);
        ++n;
        vm->setSyncOperationState(step.on);
        ASSERT_TRUE(TestEnv::waitFor([&] { return switchFrames().size() == n; }, TestEnv::kArrivalMs));
        EXPECT_EQ(switchFrames().back()["data"], json({ { "switch", step.on } }));
        EXPECT_EQ(vm->operationCmder()->targetDevices(), step.targets);
        ASSERT_TRUE(TestEnv::waitFor([&] { return pauses().size() == n; }, TestEnv::kArrivalMs));
        const json extra = pauses().back()["extra_data"];
        EXPECT_EQ(extra["connect_device"], "m");
        // sync_number counts the partners s1 and s2, not m. Their order in sync_devices is not
        // fixed, so they are sorted before comparing.
        EXPECT_EQ(extra["sync_number"], 2);
        std::vector<std::string> partners = extra["sync_devices"].get<std::vector<std::string>>();
        std::sort(partners.begin(), partners.end());
        EXPECT_EQ(partners, (std::vector<std::string> { "s1", "s2" }));
        EXPECT_EQ(extra["status"], step.on ? 1 : 0);
        // These hold after the pause too: the switch leaves the page's operation and its master as
        // they were.
        EXPECT_TRUE(connection->isSyncOperationEnabled()) << "the page's synchronous operation was ended";
        EXPECT_EQ(connection->syncMasterDevice(), "m");
    }
}

TEST_F(CloudPhoneSession, CameraOwnershipIsAskedForAndGivenBackWhenTheDeviceIsLeft)
{
    openGroup();
    // Cmd 13 from the device asks for the local camera.
    sendAndSettle("m", "input", { { "cmd", "13" } });
    ConfirmDialog* ask = visibleDialog();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(dialogTexts().back(), vmText("Is it allowed to open the local camera"));
    // Accepting enables the camera and gives this window its ownership.
    ask->accept();
    EXPECT_EQ(delegate.argsOf("enableCamera"), std::vector<std::string> { "1" });
    // Another window cannot take it now.
    EXPECT_FALSE(devices->takeCameraOwnership("e2"));

    // The group gets a new master: the camera of the device left is free again.
    vm->onUpdateSyncCloudPhoneWindowParams("e2", { "s1" }, { "e2", "s1" });
    // s2 can take the camera, which shows the ownership went with m. It is released at once so the
    // later check starts free.
    EXPECT_TRUE(devices->takeCameraOwnership("s2"));
    devices->releaseCameraOwnership("s2");

    // A second request in the same window no longer asks.
    ASSERT_TRUE(waitForSockets(1, "e2"));
    delegate.calls.clear();
    // The new master e2 asks again, but the window already answered once, so no dialog appears and
    // enableCamera gets 1 directly.
    sendAndSettle("e2", "input", { { "cmd", "13" } });
    EXPECT_EQ(delegate.argsOf("enableCamera"), std::vector<std::string> { "1" });
    // 14 turns the camera off and gives ownership back, so s2 can take it again.
    sendAndSettle("e2", "input", { { "cmd", "14" } });
    EXPECT_EQ(delegate.argsOf("enableCamera"), (std::vector<std::string> { "1", "0" }));
    EXPECT_TRUE(devices->takeCameraOwnership("s2"));
    devices->releaseCameraOwnership("s2");
}

TEST_F(CloudPhoneSession, SyncLeadsCarryNoMediaAndASocketThatGaveUpNamesItsDevices)
{
    openGroup();
    // Media signalling runs for the master only.
    sendAndSettle("s1", "offer", { { "type", "offer" }, { "sdp", "v=0" } });
    EXPECT_EQ(delegate.count("setRemoteOffer"), 0);

    // Neither the master nor s2, which has no socket of its own, brings up the failure dialog.
    vm->onGatewayRetryConnectFailed("m");
    vm->onGatewayRetryConnectFailed("s2");
    EXPECT_TRUE(dialogTexts().empty()) << "only a sync lead's socket counts";
    vm->onGatewayRetryConnectFailed("s1");
    // The dialog names s1 and the device behind it, s2, in that order, each isolated.
    EXPECT_EQ(dialogTexts(), (std::vector<std::string> { vmText("Error"), syncFailed({ "Phone s1", "Phone s2" }) }));
    EXPECT_EQ(vm->controlledDeviceCount(), 3) << "the group stays";
}

TEST_F(CloudPhoneSession, MicrophoneIsAskedForOnceAcceptedAndCancelAsksAgain)
{
    openGroup();
    // Cmd 10 from the device asks for the local microphone.
    sendAndSettle("m", "input", { { "cmd", "10" } });
    ASSERT_NE(visibleDialog(), nullptr);
    EXPECT_EQ(dialogTexts().back(), vmText("Is it allowed to open the local microphone"));
    // Rejecting enables nothing and leaves the question open for the next request.
    visibleDialog()->reject();
    EXPECT_EQ(delegate.count("enableMicrophone"), 0);

    sendAndSettle("m", "input", { { "cmd", "10" } });
    ASSERT_NE(visibleDialog(), nullptr) << "a cancelled question is asked again";
    visibleDialog()->accept();
    EXPECT_EQ(delegate.argsOf("enableMicrophone"), std::vector<std::string> { "1" });

    sendAndSettle("m", "input", { { "cmd", "10" } });
    EXPECT_EQ(visibleDialog(), nullptr) << "accepted once, not asked again";
    sendAndSettle("m", "input", { { "cmd", "11" } });
    // Arguments build up across the test: each of the two accepted requests gives 1, then 11 gives
    // 0.
    EXPECT_EQ(delegate.argsOf("enableMicrophone"), (std::vector<std::string> { "1", "1", "0" }));
}
