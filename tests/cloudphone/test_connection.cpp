// Bringing a device's screen up and leaving it again: the quick connect
// through the media server (answered, given up after its limit, refused), the
// gateway's offer path, one gateway socket per region group, answers of a
// superseded connection, leaving, and the connection reports.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CloudPhoneFixture.h"
#include "LogCapture.h"

using nlohmann::json;
using StandIn::CloudPhoneService;

namespace {

const char kSdpPath[] = "/api/v2/media-server-sdp";
// Path the connection reports are posted to; only their bodies are checked.
const char kClientErrors[] = "/api/v2/client-errors";

}

using CloudPhoneConnection = CloudPhoneFixture;

TEST_F(CloudPhoneConnection, QuickConnectAnsweredCarriesTheTicketAndKeepsSecretsOutOfTheLog)
{
    // Capture starts before open so that every line the whole connect and close writes is
    // available to the secret check at the end.
    LogCapture log;
    // Default local-offer limit; the fixture's delegate answers createLocalOffer with
    // "client-offer-sdp" one event-loop turn later.
    open({ { "id", "m" } });
    // The open socket for "m" marks the connect as finished; every check below reads state only
    // after it.
    ASSERT_TRUE(waitForSockets(1, "m"));

    EXPECT_EQ(delegate.argsOf("createLocalOffer"), std::vector<std::string> { "m" });
    EXPECT_EQ(delegate.argsOf("setRemoteAnswer"), std::vector<std::string> { CloudPhoneService::kFakeAnswerSdp });
    EXPECT_EQ(delegate.argsOf("setDeviceId"), std::vector<std::string> { "m" });
    EXPECT_EQ(delegate.argsOf("setSyncSwitchVisible"), std::vector<std::string> { "0" });
    // installService passes id == "m" as the third field of every device, so only "m" has that
    // flag set, and the window is told 1.
    EXPECT_EQ(delegate.argsOf("setRoot"), std::vector<std::string> { "1" });
    // The answer came within the limit, so the pending offer is never withdrawn.
    EXPECT_EQ(delegate.count("cancelLocalOffer"), 0);

    const auto sdp = server.requestsTo(kSdpPath);
    ASSERT_EQ(sdp.size(), 1u);
    // The body carries the device, the "low" quality and the exact text the delegate produced.
    EXPECT_EQ(sdp[0].json(), (json { { "device_id", "m" }, { "quality", "low" }, { "sdp", "client-offer-sdp" } }));

    const auto auth = authFrames();
    ASSERT_EQ(auth.size(), 1u);
    // "m" sits in cn-east, so its socket goes to that region's gateway path.
    EXPECT_EQ(auth[0]["path"], "/gateway/cn-east");
    EXPECT_EQ(auth[0]["data"]["device_id"], "m");
    // A ticket is present only because the media server answered; the given-up and refused tests
    // expect none.
    EXPECT_EQ(auth[0]["data"]["ticket"], CloudPhoneService::ticketFor("m"));
    EXPECT_EQ(auth[0]["data"]["w"], 1280);
    EXPECT_EQ(auth[0]["data"]["h"], 720);
    EXPECT_EQ(auth[0]["data"]["fps"], "30");
    EXPECT_FALSE(auth[0]["data"].contains("sync_devices"));
    EXPECT_TRUE(connection->isDeviceInOperating("m"));

    // Closing first means the log also holds the lines written while the sockets shut down; the
    // first socket's token is among the values that must never be logged.
    closeViewModel();
    for (const std::string& secret : { CloudPhoneService::ticketFor("m"), std::string("client-offer-sdp"),
                                      std::string("stand-in answer"), server.sockets().front().token })
        EXPECT_FALSE(log.contains(secret)) << secret;
}

TEST_F(CloudPhoneConnection, QuickConnectGivenUpAfterItsLimitTakesTheGatewayPath)
{
    LogCapture log;
    // The answer takes 1500 ms against a 200 ms limit, so the limit always expires first.
    service.setSdpDelay(1500);
    open({ { "id", "m" } }, 200);
    ASSERT_TRUE(waitForSockets(1, "m"));
    // The gateway went ahead without the media server: no ticket.
    const auto auth = authFrames();
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_FALSE(auth[0]["data"].contains("ticket"));
    // At least one cancel; the test does not pin how many times the pending offer is withdrawn.
    EXPECT_GE(delegate.count("cancelLocalOffer"), 1);
    EXPECT_TRUE(hasLine(log, "error", "local offer connect timeout!"));

    // The late answer is dropped; nothing connects twice.
    ASSERT_TRUE(TestEnv::waitFor([&] { return hasLine(log, "error", "media server sdp timeout!"); },
                                 TestEnv::kArrivalMs));
    // Once the media server's own timeout is logged, its answer still never reached the media
    // view, and no second auth frame was sent.
    EXPECT_EQ(delegate.count("setRemoteAnswer"), 0);
    EXPECT_EQ(authFrames().size(), 1u);
}

TEST_F(CloudPhoneConnection, GatewayOfferPathAfterTheMediaServerRefused)
{
    // The media server fails with HTTP 500 and code 50001, so the connect falls back to the
    // gateway without a ticket.
    service.failSdp(500, 50001, "no media server");
    delegate.answerText = R"({"type":"answer","sdp":"client-answer"})";
    open({ { "id", "m" } });
    ASSERT_TRUE(waitForSockets(1, "m"));
    EXPECT_FALSE(authFrames()[0]["data"].contains("ticket"));
    EXPECT_EQ(delegate.count("cancelLocalOffer"), 1);

    ASSERT_EQ(service.sendOffer("m"), 1);
    ASSERT_TRUE(TestEnv::waitFor([&] { return !service.answersOf("m").empty(); }, TestEnv::kArrivalMs));
    // The media view got the whole offer frame, and its reply reached the device unchanged.
    ASSERT_EQ(delegate.count("setRemoteOffer"), 1);
    const json offer = json::parse(delegate.argsOf("setRemoteOffer")[0]);
    EXPECT_EQ(offer["op"], "offer");
    EXPECT_EQ(offer["data"]["sdp"], CloudPhoneService::kFakeOfferSdp);
    EXPECT_EQ(service.answersOf("m"), std::vector<std::string> { delegate.answerText });
}

TEST_F(CloudPhoneConnection, OneGatewaySocketPerRegionGroupLedByTheMasterOrItsFirstDevice)
{
    // Grouping trace: master m is in cn-east, so cn-east holds m and e2 with m leading; cn-south
    // holds s1 and s2 with the first listed, s1, leading. That gives two sockets.
    open({ { "id", "m" }, { "syncDevices", idsText({ "s1", "e2", "s2" }) },
           { "totalDevices", idsText({ "m", "s1", "e2", "s2" }) } });
    ASSERT_TRUE(waitForSockets(1, "m"));
    ASSERT_TRUE(waitForSockets(1, "s1"));

    auto auth = authFrames();
    ASSERT_EQ(auth.size(), 2u);
    // The two auth frames may arrive in either order, so they are sorted by path before being
    // compared.
    std::sort(auth.begin(), auth.end(), [](const json& a, const json& b) { return a["path"] < b["path"]; });
    EXPECT_EQ(auth[0]["path"], "/gateway/cn-east");
    EXPECT_EQ(auth[0]["data"]["device_id"], "m");
    EXPECT_EQ(auth[0]["data"]["sync_devices"], json({ "e2" }));
    EXPECT_EQ(auth[0]["data"]["ticket"], CloudPhoneService::ticketFor("m"));
    EXPECT_EQ(auth[1]["path"], "/gateway/cn-south");
    EXPECT_EQ(auth[1]["data"]["device_id"], "s1");
    EXPECT_EQ(auth[1]["data"]["sync_devices"], json({ "s2" }));
    // Only the master's socket carries the quick-connect ticket; s1 leads its group without one.
    EXPECT_FALSE(auth[1]["data"].contains("ticket"));

    EXPECT_EQ(delegate.argsOf("setSyncSwitchVisible"), std::vector<std::string> { "1" });
    // All four total devices count as controlled, though only two sockets are open.
    EXPECT_EQ(vm->controlledDeviceCount(), 4);
    // Commands go to the two socket leaders; each forwards to its sync devices.
    EXPECT_EQ(vm->operationCmder()->targetDevices(), (std::vector<std::string> { "m", "s1" }));
}

TEST_F(CloudPhoneConnection, LeavingClosesEverySocketAndForgetsTheWindow)
{
    open({ { "id", "m" }, { "syncDevices", idsText({ "s1" }) }, { "totalDevices", idsText({ "m", "s1" }) } });
    ASSERT_TRUE(waitForSockets(1, "m"));
    ASSERT_TRUE(waitForSockets(1, "s1"));
    closeViewModel();
    EXPECT_TRUE(waitForSockets(0));
    EXPECT_FALSE(connection->isDeviceInOperating("m"));
    // wsClient with true returns null once the window has left, so neither group leader keeps a
    // client.
    EXPECT_EQ(gateway->wsClient("m", true), nullptr);
    EXPECT_EQ(gateway->wsClient("s1", true), nullptr);
}

TEST_F(CloudPhoneConnection, NewMasterClosesTheOldSocketsAndLateDetailsOfTheOldOneAreDropped)
{
    LogCapture log;
    open({ { "id", "m" }, { "syncDevices", idsText({ "s1" }) }, { "totalDevices", idsText({ "m", "s1" }) } });
    ASSERT_TRUE(waitForSockets(1, "m"));
    ASSERT_TRUE(waitForSockets(1, "s1"));

    // The group is given a new master while the old master's details are
    // still on their way back (a reconnect asks for them again).
    service.setDetailsDelay("n", 1500);
    // New master n with s2: both old sockets must close, and n's details request is left waiting
    // 1500 ms.
    vm->onUpdateSyncCloudPhoneWindowParams("n", { "s2" }, { "n", "s2" });
    ASSERT_TRUE(waitForSockets(0, "m"));
    ASSERT_TRUE(waitForSockets(0, "s1"));
    EXPECT_FALSE(connection->isDeviceInOperating("m"));
    EXPECT_EQ(vm->deviceId(), "n");
    // n's details have been requested, so their reply is in flight when the next switch comes.
    ASSERT_TRUE(TestEnv::waitFor([&] { return !server.requestsTo("/api/v2/doruvidivaz/devices/n").empty(); },
                                 TestEnv::kArrivalMs));

    // And once more, before n's details arrive: n's late answer must not
    // connect anything or reach the window.
    service.setDetailsDelay("n", 0);
    // Baseline taken so the check below counts only setRoot calls made after this switch.
    const int rootCalls = delegate.count("setRoot");
    vm->onUpdateSyncCloudPhoneWindowParams("e2", { "s1" }, { "e2", "s1" });
    ASSERT_TRUE(waitForSockets(1, "e2"));
    ASSERT_TRUE(waitForSockets(1, "s1"));
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.contains("device details for a superseded connection dropped, id=n"); },
                                 TestEnv::kArrivalMs));
    EXPECT_EQ(server.openSockets(StandIn::SocketKind::Gateway, "n"), 0);
    // Exactly one more setRoot, for e2; n's late details reached neither the window nor the
    // gateway.
    EXPECT_EQ(delegate.count("setRoot"), rootCalls + 1);
    for (const auto& a : authFrames())
        EXPECT_NE(a["data"]["device_id"], "n");
    EXPECT_EQ(vm->operationCmder()->targetDevices(), (std::vector<std::string> { "e2", "s1" }));
}

TEST_F(CloudPhoneConnection, RegionOrDetailsFailureShowsTheServerMessageClosesOnAcceptAndConnectsNothing)
{
    struct Row {
        const char* what;
        void (CloudPhoneService::*fail)(int, int, const std::string&, const std::string&);
        std::string message;
    };
    // Each row fails one lookup step with HTTP 500, code 50010 and a user-facing message, via a
    // member-function pointer.
    const std::vector<Row> rows {
        { "region lookup", &CloudPhoneService::failRegions, "区域服务不可用" },
        { "device details", &CloudPhoneService::failDetails, "设备不存在" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts clean: the previous view model and its sockets are gone, old calls are
        // cleared, and succeed() undoes the previous row's failure.
        closeViewModel();
        delegate.calls.clear();
        service.succeed();
        (service.*row.fail)(500, 50010, "failed", row.message);
        open({ { "id", "m" } });
        ASSERT_TRUE(TestEnv::waitFor([&] { return visibleDialog() != nullptr; }, TestEnv::kArrivalMs));
        // The dialog holds just the translated title and the server's message.
        EXPECT_EQ(dialogTexts(), (std::vector<std::string> { vmText("Error"), row.message }));
        EXPECT_EQ(delegate.count("closeWindow"), 0);
        visibleDialog()->accept();
        // The window closes only when the dialog is accepted, not when it appears.
        EXPECT_EQ(delegate.count("closeWindow"), 1);
        EXPECT_TRUE(authFrames().empty());
    }
}

TEST_F(CloudPhoneConnection, ConnectionReportsCountOnlyForTheWindowsDevice)
{
    open({ { "id", "m" }, { "syncDevices", idsText({ "s1" }) }, { "totalDevices", idsText({ "m", "s1" }) } });
    ASSERT_TRUE(waitForSockets(1, "m"));

    // Of these five events, only the three about "m", the window's device, should be reported; the
    // ones for "s1" and "other" are not.
    vm->onRtcConnected("s1");
    vm->onRtcConnected("m");
    vm->onRtcDisconnected("m");
    vm->onRtcConnectFailed("m");
    vm->onRtcDisconnected("other");
    ASSERT_TRUE(TestEnv::waitFor([&] { return server.requestsTo(kClientErrors).size() >= 3; }, TestEnv::kArrivalMs));
    // Draining after the third body arrives lets a stray fourth report show up in the size check.
    TestEnv::drain();

    std::vector<json> bodies;
    for (const auto& r : server.requestsTo(kClientErrors))
        bodies.push_back(r.json());
    ASSERT_EQ(bodies.size(), 3u);
    // Reports may arrive in any order; sorting by code makes the comparison stable.
    std::sort(bodies.begin(), bodies.end(), [](const json& a, const json& b) { return a["code"] < b["code"]; });
    EXPECT_EQ(bodies[0], (json { { "code", 1001 } }));
    EXPECT_EQ(bodies[1], (json { { "code", 1008 } }));
    // Only the 1999 report also carries m's region, container id and device id.
    EXPECT_EQ(bodies[2],
              (json { { "code", 1999 }, { "region", "cn-east" }, { "container_id", "ctr-m" }, { "device_id", "m" } }));
}
