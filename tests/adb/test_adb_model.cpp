// ADB debugging end to end: the model against the stand-in's lock, tokens,
// proxy server and device endpoints, with the real adb and the stand-in
// proxy client.
#include <functional>
#include <string>
#include <vector>

#include <csignal>


#include <QCoreApplication>
#include <QTcpSocket>

#include "test_adb_model_fixture.h"

using nlohmann::json;

namespace {

// True when something accepts a TCP connection on the local port within 3 s. std::stoi throws on
// text that is not a number, so the port passed in must be digits.
bool portAnswers(const std::string& port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(std::stoi(port)));
    return s.waitForConnected(3000);
}



}

// The path where everything works: the start is not refused, debugging turns on and both own
// devices connect. The test then checks the pipe transcript, adb's view of the tunnels, the lock
// writes and the log before it stops the session.
TEST_F(AdbModelFixture, SessionEndToEnd)
{
    LogCapture logs;
    auto refused = start();
    ASSERT_TRUE(waitForOutcomes()) << ::testing::PrintToString(events);
    EXPECT_FALSE(refused->has_value());
    EXPECT_TRUE(model->isDebugging());
    // "state on" comes first, before any device result.
    EXPECT_EQ(events.front(), "state on");
    EXPECT_TRUE(sawEvent("connected Phone A d1"));
    EXPECT_TRUE(sawEvent("connected Phone B d2"));
    EXPECT_EQ(model->deviceResults(),
              (std::vector<std::pair<bool, std::string>> { { true, "Phone A" }, { true, "Phone B" } }));
    // The own devices as they were when debugging was set up.
    std::vector<std::string> debugged;
    for (const auto& d : model->debugDevices())
        debugged.push_back(d.id);
    EXPECT_EQ(debugged, (std::vector<std::string> { "d1", "d2" }));

    // The pipe, line by line, as the proxy client saw it.
    const auto tokens = adb.issuedTokens();
    ASSERT_EQ(tokens.size(), 1u);
    // Each line the proxy client saw on the pipe, with its direction; a row's check runs only on
    // that row's message.
    const auto lines = transcript();
    struct Row {
        char direction;
        const char* op;
        std::function<void(const json&)> check;
    };
    const std::vector<Row> expected = {
        { '>', "log", nullptr },
        { '>', "GetProxyBaseInfoReq", nullptr },
        { '<', "GetProxyBaseInfoResp",
          [&](const json& m) {
              EXPECT_EQ(m["data"]["proxy_addr"], adb.proxyAddr());
              EXPECT_EQ(m["data"]["destination_addrs"], json::array({ destinationOf("d1"), destinationOf("d2") }));
              // The issued token travels as the password, and the test later checks that it never
              // reached the log.
              EXPECT_EQ(m["data"]["authInfo"], json({ { "password", tokens[0] }, { "user_name", "sphfuja_tjyq" } }));
          } },
        { '>', "ConnectNotify",
          [&](const json& m) {
              const auto& infos = m["data"]["connect_infos"];
              ASSERT_EQ(infos.size(), 2u);
              for (const auto& info : infos) {
                  // Each device reports code 0 with a local_port that AdbPipe::parseLocalPort
                  // accepts.
                  EXPECT_EQ(info["code"], 0);
                  EXPECT_TRUE(AdbPipe::parseLocalPort(info["local_port"].get<std::string>()));
              }
          } },
    };
    // The count is asserted first so the loop never reads past either list.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("pipe line " + std::to_string(i));
        EXPECT_EQ(lines[i].direction, expected[i].direction);
        EXPECT_EQ(lines[i].op(), expected[i].op);
        if (expected[i].check)
            expected[i].check(lines[i].message);
    }

    // The tunnels lead to the devices: adb lists them and runs a command.
    const auto ports = reportedPorts();
    ASSERT_EQ(ports.size(), 2u);
    const std::string serialA = "127.0.0.1:" + ports.at(destinationOf("d1"));
    const std::string serialB = "127.0.0.1:" + ports.at(destinationOf("d2"));
    const AdbRun devicesRun = runAdb({ "devices" });
    EXPECT_NE(devicesRun.output.find(serialA + "\tdevice"), std::string::npos) << devicesRun.output;
    EXPECT_NE(devicesRun.output.find(serialB + "\tdevice"), std::string::npos) << devicesRun.output;
    // The command runs through tunnel A, and only device d1 records it.
    const AdbRun shell = runAdb({ "-s", QString::fromStdString(serialA), "shell", "echo", "ok" });
    EXPECT_EQ(shell.output, "ok\n");
    EXPECT_EQ(adb.shellCommands("d1"), std::vector<std::string>({ "echo ok" }));

    // Exactly one lock write, the take; the release belongs to the stop below.
    EXPECT_EQ(adb.lockWrites(), std::vector<std::string>({ "taken" }));
    EXPECT_FALSE(logs.contains(tokens[0])) << "the token reached the log";
    // Once its proxy client is in, a pipe takes nobody else: it is gone.
    EXPECT_TRUE(QDir(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")))
                    .entryList({ "taldrix-adb-*" }, QDir::AllEntries | QDir::System)
                    .isEmpty());

    // Stopping gives the lock back and ends the proxy client with its tunnels.
    ASSERT_TRUE(tunnelLeft(ports.at(destinationOf("d1"))));
    model->stopDebugging();
    EXPECT_EQ(events.back(), "state off");
    EXPECT_FALSE(model->isDebugging());
    EXPECT_TRUE(model->deviceResults().empty());
    EXPECT_TRUE(model->debugDevices().empty());
    // The release is written asynchronously, so the test waits for the second write before
    // comparing.
    EXPECT_TRUE(TestEnv::waitFor([&] { return adb.lockWrites().size() == 2; }, 15000));
    EXPECT_EQ(adb.lockWrites(), std::vector<std::string>({ "taken", "" }));
    EXPECT_FALSE(tunnelLeft(ports.at(destinationOf("d1"))));
    EXPECT_FALSE(tunnelLeft(ports.at(destinationOf("d2"))));
}

TEST_F(AdbModelFixture, TunnelThatFails)
{
    // With d2 refused, only that device fails: d1 connects, debugging stays on, and only d1's port
    // is reported.
    adb.refuseDevice("d2");
    start();
    ASSERT_TRUE(waitForOutcomes()) << ::testing::PrintToString(events);
    EXPECT_TRUE(sawEvent("connected Phone A d1"));
    EXPECT_TRUE(sawEvent("failed Phone B d2"));
    EXPECT_TRUE(model->isDebugging());
    EXPECT_EQ(model->deviceResults(),
              (std::vector<std::pair<bool, std::string>> { { true, "Phone A" }, { false, "Phone B" } }));
    const auto ports = reportedPorts();
    EXPECT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports.count(destinationOf("d1")), 1u);
}

TEST_F(AdbModelFixture, ProxyClientThatDiesFailsItsWaitingDevices)
{
    // With the proxy client set to exit after base info, both devices that are waiting for a port
    // must fail.
    qputenv("TALDRIX_PROXYCLI_DIE", "after-base-info");
    start();
    ASSERT_TRUE(waitForOutcomes()) << ::testing::PrintToString(events);
    EXPECT_TRUE(sawEvent("failed Phone A d1"));
    EXPECT_TRUE(sawEvent("failed Phone B d2"));
    // Debugging itself stays on until the user stops it.
    EXPECT_TRUE(model->isDebugging());
    // The last event is a device failure and not a state change, because debugging stays on.
    EXPECT_EQ(events.back().rfind("failed", 0), 0u);
    model->stopDebugging();
    EXPECT_TRUE(TestEnv::waitFor([&] { return adb.lockWrites().size() == 2; }, 15000));
    EXPECT_EQ(adb.lockWrites().back(), "");
}

TEST_F(AdbModelFixture, StoppingDuringStartStartsNothing)
{
    // The lock write is held so that the stop lands while start is still waiting on it.
    adb.holdLockWrites();
    auto refused = start();
    ASSERT_TRUE(TestEnv::waitFor([&] { return adb.heldLockWrites() == 1; }, 30000));
    model->stopDebugging();
    // Only "state off" is reported, because the start never reached "state on".
    EXPECT_EQ(events, std::vector<std::string>({ "state off" }));
    adb.releaseLockWrites();
    // The lock taken for the stopped start is given back, and no proxy
    // client was started.
    ASSERT_TRUE(TestEnv::waitFor([&] { return adb.lockWrites().size() == 2; }, 15000));
    EXPECT_EQ(adb.lockWrites(), std::vector<std::string>({ "taken", "" }));
    // Pending events run here, so anything the released start might still emit would show up
    // before the checks.
    TestEnv::drain();
    EXPECT_EQ(events, std::vector<std::string>({ "state off" }));
    EXPECT_FALSE(model->isDebugging());
    EXPECT_FALSE(refused->has_value());
    // No transcript file means the proxy client never ran.
    EXPECT_FALSE(QFile::exists(transcriptPath));
    EXPECT_EQ(adb.lockStatus(), "");
}

TEST_F(AdbModelFixture, RefusedTokenIsRefreshedThroughThePipe)
{
    // With the first token refused, the proxy client asks for auth again over the pipe and gets
    // the second issued token; the extra request and answer pair sits between base info and
    // ConnectNotify.
    adb.refuseFirstTokens(1);
    start();
    ASSERT_TRUE(waitForOutcomes()) << ::testing::PrintToString(events);
    EXPECT_TRUE(sawEvent("connected Phone A d1"));
    EXPECT_TRUE(sawEvent("connected Phone B d2"));
    const auto tokens = adb.issuedTokens();
    ASSERT_EQ(tokens.size(), 2u);
    std::vector<std::string> ops;
    json authAnswer;
    for (const auto& l : transcript()) {
        ops.push_back(std::string(1, l.direction) + l.op());
        if (l.op() == "GetAuthInfoResp")
            authAnswer = l.message;
    }
    EXPECT_EQ(ops, std::vector<std::string>({ ">log", ">GetProxyBaseInfoReq", "<GetProxyBaseInfoResp",
                                              ">GetAuthInfoReq", "<GetAuthInfoResp", ">ConnectNotify" }));
    EXPECT_EQ(authAnswer["data"], json({ { "auth_info", { { "password", tokens[1] }, { "user_name", "sphfuja_tjyq" } } },
                                         { "success", true } }));
}

TEST_F(AdbModelFixture, ExpiryOfAConnectedDeviceDisconnectsIt)
{
    start();
    ASSERT_TRUE(waitForOutcomes()) << ::testing::PrintToString(events);
    const std::string serialA = "127.0.0.1:" + reportedPorts().at(destinationOf("d1"));
    events.clear();
    // Expiry of a connected device reports "expired" and then "failed" for it, and adb must lose
    // its serial.
    Q_EMIT devices->sigOneDeviceExpired("d1");
    EXPECT_EQ(events, std::vector<std::string>({ "expired Phone A", "failed Phone A d1" }));
    // adb notices the closed tunnel only after a while, so "adb devices" is polled.
    EXPECT_TRUE(TestEnv::waitFor([&] { return runAdb({ "devices" }).output.find(serialA) == std::string::npos; },
                                 30000));
    // A second expiry of the same device does nothing.
    Q_EMIT devices->sigOneDeviceExpired("d1");
    // The repeated expiry added no events, and the other device stays connected.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(model->deviceResults(),
              (std::vector<std::pair<bool, std::string>> { { false, "Phone A" }, { true, "Phone B" } }));
}

TEST_F(AdbModelFixture, RefusedStarts)
{
    // Takes connections and never says a word.
    QTcpServer silent;
    LogCapture logs;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    // Each case sets up one reason for a refusal. Order matters: the last case moves the server
    // address and shortens the daemon check, and both are restored after the loop.
    const std::vector<Case> cases = {
        { "lock held by another client", [&] { adb.setLockStatus("taken"); },
          "Another device is using ADB debugging, can't debugging at same time." },
        { "adb cannot run", [&] { model->setToolPaths(scratch.filePath("no-adb"), QString()); },
          "ADB daemon not running" },
        { "only lent devices",
          [&] {
              world.setOwn({});
              ASSERT_TRUE(reload().result.success);
          },
          "No usable devices, please buy one first" },
        // Last: it moves the server's address.
        { "something at the server's address that never answers",
          [&] {
              world.setOwn({ row("d1", "Phone A") });
              ASSERT_TRUE(reload().result.success);
              // The silent server accepts the TCP connection but never replies, so the daemon
              // check runs into its 1000 ms limit, which the log line checked later names.
              ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, StandIn::unusedPort()));
              qputenv("ADB_SERVER_SOCKET", "tcp:localhost:" + QByteArray::number(silent.serverPort()));
              model->setDaemonCheckTimeout(1000);
          },
          "ADB daemon not running" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a free lock and the real tools, so earlier cases leave nothing
        // behind.
        adb.setLockStatus("");
        useRealTools();
        c.arrange();
        events.clear();
        auto refused = start();
        ASSERT_TRUE(TestEnv::waitFor([&] { return refused->has_value(); }, 30000));
        EXPECT_FALSE((*refused)->success);
        // The refusal is shown in the user's language.
        EXPECT_EQ((*refused)->message, QCoreApplication::translate("AdbModel", c.message.c_str()).toStdString());
        EXPECT_TRUE(events.empty()) << ::testing::PrintToString(events);
        EXPECT_FALSE(model->isDebugging());
        // No case got as far as writing the lock.
        EXPECT_EQ(adb.lockWrites(), std::vector<std::string>());
    }
    // The check that got no answer was ended at its limit.
    EXPECT_TRUE(logs.contains("adb devices gave no answer in 1000 ms")) << logs.text();
    qputenv("ADB_SERVER_SOCKET", adbServerSocket);
    model->setDaemonCheckTimeout(AdbModel::kDaemonCheckMs);

    // A start while debugging is refused as well.
    adb.setLockStatus("");
    useRealTools();
    world.setOwn({ row("d1", "Phone A") });
    ASSERT_TRUE(reload().result.success);
    // The first start stays running, so the second meets an active session and is refused before
    // start returns; this message is compared untranslated.
    start();
    ASSERT_TRUE(waitForOutcomes(1));
    auto again = start();
    ASSERT_TRUE(again->has_value());
    EXPECT_EQ((*again)->message, "adb is debugging");
}

TEST_F(AdbModelFixture, BadLocalPortsNeverReachAdb)
{
    struct Case {
        std::string port;
        bool failed; // else the devices keep waiting for a port
    };
    const std::vector<Case> cases = {
        { "0", true }, { "65536", true }, { "80a", true }, { "-1", true }, { " 5555", true }, { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("local_port '" + c.port + "'");
        LogCapture logs;
        // The old transcript is removed, so the wait below sees only this round's ConnectNotify.
        QFile::remove(transcriptPath);
        events.clear();
        qputenv("TALDRIX_PROXYCLI_LOCAL_PORT", QByteArray::fromStdString(c.port));
        start();
        ASSERT_TRUE(TestEnv::waitFor([&] {
            for (const auto& l : transcript())
                if (l.op() == "ConnectNotify")
                    return true;
            return false;
        }, 30000));
        TestEnv::drain();
        if (c.failed) {
            ASSERT_TRUE(waitForOutcomes());
            EXPECT_EQ(model->deviceResults(),
                      (std::vector<std::pair<bool, std::string>> { { false, "Phone A" }, { false, "Phone B" } }));
            EXPECT_TRUE(logs.contains("bad local port"));
        } else {
            EXPECT_TRUE(model->deviceResults().empty());
        }
        EXPECT_TRUE(model->isDebugging());
        EXPECT_FALSE(logs.contains("setupAdbConnection"));
        EXPECT_EQ(runAdb({ "devices" }).output.find("127.0.0.1:"), std::string::npos);
        // Each round stops and waits for the lock to be free, so the next start is not refused.
        model->stopDebugging();
        ASSERT_TRUE(TestEnv::waitFor([&] { return adb.lockStatus().empty(); }, 15000));
    }
}

TEST_F(AdbModelFixture, LockIsKeptWhileDebugging)
{
    // A 50 ms refresh gives several renewals quickly. Every write must still be "taken", so a
    // refresh that finds this client's own status does not treat the lock as held by another
    // client.
    model->setLockRefreshInterval(50);
    start();
    ASSERT_TRUE(waitForOutcomes());
    // Each refresh finds this client's own status and is no error.
    ASSERT_TRUE(TestEnv::waitFor([&] { return adb.lockWrites().size() >= 4; }, 15000));
    model->setLockRefreshInterval(AdbModel::kLockRefreshMs);
    EXPECT_TRUE(model->isDebugging());
    const auto writes = adb.lockWrites();
    EXPECT_TRUE(std::all_of(writes.begin(), writes.end(), [](const std::string& w) { return w == "taken"; }));
    EXPECT_EQ(adb.lockStatus(), "taken");
    model->stopDebugging();
    EXPECT_TRUE(TestEnv::waitFor([&] { return adb.lockStatus().empty(); }, 15000));
}

TEST_F(AdbModelFixture, ProxyClientThatCannotStartStopsTheSession)
{
    // The proxy client path points into scratch, where it cannot start. The session reports the
    // error, turns off and gives back the lock it had already taken.
    model->setToolPaths(QStandardPaths::findExecutable("adb"), scratch.filePath("proxycli"));
    auto refused = start();
    ASSERT_TRUE(TestEnv::waitFor([&] { return sawEvent("state off"); }, 30000));
    ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(events);
    // A prefix test: the rest of the error text comes from the failed start.
    EXPECT_EQ(events[0].rfind("error start proxycli fail, ", 0), 0u) << events[0];
    EXPECT_EQ(events[1], "state off");
    EXPECT_FALSE(refused->has_value());
    EXPECT_FALSE(model->isDebugging());
    ASSERT_TRUE(TestEnv::waitFor([&] { return adb.lockWrites().size() == 2; }, 15000));
    EXPECT_EQ(adb.lockWrites(), std::vector<std::string>({ "taken", "" }));
}

// A second start reuses the cached token, so only one is issued. sigUserBeforeLogout ends
// debugging and drops the token, so the third start has to ask for a new one.
TEST_F(AdbModelFixture, TokenIsCachedUntilLogout)
{
    auto session = getModel<UserSessionModel>();
    ASSERT_TRUE(session);
    auto runSession = [&] {
        events.clear();
        start();
        ASSERT_TRUE(waitForOutcomes()) << ::testing::PrintToString(events);
        EXPECT_TRUE(sawEvent("connected Phone A d1"));
    };
    auto lockFree = [&] { return TestEnv::waitFor([&] { return adb.lockStatus().empty(); }, 15000); };

    runSession();
    model->stopDebugging();
    ASSERT_TRUE(lockFree());
    runSession();
    EXPECT_EQ(adb.issuedTokens().size(), 1u) << "a second start asked for a token it had";

    // Signing out ends debugging and forgets the token.
    Q_EMIT session->sigUserBeforeLogout();
    EXPECT_FALSE(model->isDebugging());
    EXPECT_EQ(events.back(), "state off");
    ASSERT_TRUE(lockFree());
    runSession();
    EXPECT_EQ(adb.issuedTokens().size(), 2u);
}

TEST_F(AdbModelFixture, StoppingWhileTunnelsOpenEndsEverything)
{
    start();
    // The stop comes right after "state on": no more events may follow, no device result remains,
    // and no reported port still carries a tunnel.
    ASSERT_TRUE(TestEnv::waitFor([&] { return sawEvent("state on"); }, 30000));
    // Stopped as soon as the proxy client runs: whatever it or adb was doing
    // ends with the session and reports nothing more.
    model->stopDebugging();
    ASSERT_EQ(events.back(), "state off");
    // The event count right after the stop; any event added later would come from the stopped
    // session.
    const size_t seen = events.size();
    ASSERT_TRUE(TestEnv::waitFor([&] { return adb.lockStatus().empty(); }, 15000));
    TestEnv::drain();
    EXPECT_EQ(events.size(), seen) << ::testing::PrintToString(events);
    EXPECT_TRUE(model->deviceResults().empty());
    for (const auto& [destination, port] : reportedPorts())
        EXPECT_FALSE(tunnelLeft(port)) << destination;
}

TEST_F(AdbModelFixture, ConnectThatCannotStartStopsTheWholeSession)
{
    // adb is there for the daemon check and gone when the tunnels are up.
    const QString adbLink = scratch.filePath("adb");
    // A symlink to adb that passes the daemon check and is deleted while the lock write is held,
    // so the connect that follows cannot start adb.
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable("adb"), adbLink));
    model->setToolPaths(adbLink, QString(TALDRIX_BIN_DIR) + "/proxycli");
    adb.holdLockWrites();
    start();
    ASSERT_TRUE(TestEnv::waitFor([&] { return adb.heldLockWrites() == 1; }, 30000));
    ASSERT_TRUE(QFile::remove(adbLink));
    adb.releaseLockWrites();

    ASSERT_TRUE(TestEnv::waitFor([&] { return sawEvent("state off"); }, 30000)) << ::testing::PrintToString(events);
    // Exactly three events, on, the adb start error and off, with no device results in between.
    ASSERT_EQ(events.size(), 3u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "state on");
    EXPECT_EQ(events[1].rfind("error start adb fail, ", 0), 0u) << events[1];
    EXPECT_EQ(events[2], "state off");
    // Nothing is left half-stopped: no session, no lock, no tunnel.
    EXPECT_FALSE(model->isDebugging());
    EXPECT_TRUE(model->deviceResults().empty());
    ASSERT_TRUE(TestEnv::waitFor([&] { return adb.lockWrites().size() == 2; }, 15000));
    EXPECT_EQ(adb.lockWrites(), std::vector<std::string>({ "taken", "" }));
    for (const auto& [destination, port] : reportedPorts())
        EXPECT_FALSE(tunnelLeft(port)) << destination;
}

// adb starts its server as a daemon that leaves its parent; the model runs
// one of its own instead, which ends with the model. A server that was
// already there is someone else's and stays. A session whose server went
// away before the stop leaves no adb behind: the stop's disconnects start
// no daemon of their own.
TEST_F(AdbModelFixture, AnAdbServerStartedForTheSessionEndsWithTheModel)
{
    // The server port is the text after the last ':' of the server socket, e.g.
    // "tcp:localhost:5037" gives "5037".
    const std::string port = adbServerSocket.mid(adbServerSocket.lastIndexOf(':') + 1).toStdString();
    struct Case {
        const char* name;
        bool serverBefore;
        bool serverKilled;
    };
    for (const Case& c : { Case { "none before", false, false }, Case { "killed before the stop", false, true },
                           Case { "one before", true, false } }) {
        SCOPED_TRACE(c.name);
        // Every case needs a closed port at the start, which is why each one ends by waiting for
        // the port to close.
        ASSERT_FALSE(portAnswers(port)) << "a server is left from before";
        if (c.serverBefore) {
            ASSERT_EQ(runAdb({ "start-server" }).exitCode, 0);
        }
        events.clear();
        start();
        ASSERT_TRUE(waitForOutcomes()) << ::testing::PrintToString(events);
        EXPECT_TRUE(sawEvent("connected Phone A d1")) << ::testing::PrintToString(events);
        if (c.serverKilled) {
            // Exactly one adb server started by this process must exist before it is killed.
            const std::vector<qint64> servers = adbServersOfThisProcess();
            ASSERT_EQ(servers.size(), 1u) << ::testing::PrintToString(adbProcesses());
            ASSERT_EQ(::kill(static_cast<pid_t>(servers[0]), SIGKILL), 0);
            ASSERT_TRUE(TestEnv::waitFor([&] { return !portAnswers(port); }, 10000));
        }
        // uninit ends the model itself. When a server existed before the start, it must survive,
        // and only afterwards is it ended by hand.
        model->uninit();
        EXPECT_FALSE(model->isDebugging());
        if (c.serverBefore) {
            EXPECT_TRUE(portAnswers(port)) << "the server that was there before was ended";
            // kill-server leaves the port closed for the next case's first check.
            runAdb({ "kill-server" });
        }
        EXPECT_TRUE(TestEnv::waitFor([&] { return !portAnswers(port); }, 10000))
            << "an adb server outlived the model";
        EXPECT_TRUE(TestEnv::waitFor([&] { return adbProcesses().empty(); }, 10000))
            << "adb left behind: " << ::testing::PrintToString(adbProcesses());
        // The lock's release reaches the stand-in before the next start.
        ASSERT_TRUE(TestEnv::waitFor([&] { return adb.lockStatus().empty(); }, 15000));
    }
}
