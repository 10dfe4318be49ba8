// Quitting the real client while ADB debugging is on, as a person quits it
// (the main window's close button, "退出程序"): the account's ADB lock is
// released at the stand-in on the way out, also when the client's kept
// connection has gone stale and the release needs a new one, so that the
// next start debugs at once. A stand-in that does not answer holds the quit
// only for the client's bound, and a start of the same profile meanwhile
// runs as the one instance.
#include <chrono>
#include <csignal>
#include <memory>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "Processes.h"
#include "http.h"

using namespace ClientTest;

namespace {

const QString kPhone = QStringLiteral("13912345671");

QByteArray logText(const ClientProgram& c)
{
    QFile log(c.mainLog());
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// The requests the client has logged an answer (or a failure) for.
int requestsLogged(const ClientProgram& c)
{
    static const QRegularExpression answered(QStringLiteral("\\] request (\\d+|error) "));
    int n = 0;
    auto it = answered.globalMatch(QString::fromUtf8(logText(c)));
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// Waits until the client has logged no request for quietMs: its kept
// connections are then past their idle limit, and a request needs a new one.
bool waitQuiet(const ClientProgram& c, qint64 quietMs, int ms)
{
    QElapsedTimer since;
    since.start();
    int seen = requestsLogged(c);
    return TestEnv::waitFor([&] {
        const int now = requestsLogged(c);
        if (now != seen) {
            seen = now;
            since.restart();
        }
        return since.elapsed() > quietMs;
    }, ms);
}

// Both programs, the client signed in with ADB debugging on and its driver
// waiting for the quit file.
struct DebuggingSession {
    StandInProgram standin;
    std::unique_ptr<ClientProgram> client;
    QString settingsCopy; // the stand-in's settings for a client, before any client ran

    std::string lines() const { return client->report(); }

    void start()
    {
        client = std::make_unique<ClientProgram>(freshDir("client"));
        ASSERT_TRUE(standin.start(freshDir("standin"), client->settingsFile())) << standin.err().constData();
        settingsCopy = freshDir("settings") + "/taldrix.conf";
        ASSERT_TRUE(QFile::copy(client->settingsFile(), settingsCopy));
        ASSERT_TRUE(client->start(standin.caFile, "adb-debug-quit", kPhone));
        const QString code = standin.waitForSmsCode(kPhone, 0, 60000);
        ASSERT_FALSE(code.isEmpty()) << standin.out().constData();
        ASSERT_TRUE(client->giveCode(code));
        ASSERT_TRUE(client->waitForDriverLine("fact adb-failures", 120000)) << lines();
        ASSERT_EQ(client->driverLine("fact adb-failures"), "fact adb-failures 0") << lines();
        ASSERT_TRUE(standin.out().contains("adb lock taken: taken")) << standin.out().constData();
    }

    // Lets the driver quit; the client ends in order.
    void quit()
    {
        ASSERT_TRUE(client->allowQuit());
        ASSERT_TRUE(client->waitForDriverLine("step quit chosen")) << lines();
        ASSERT_TRUE(client->waitForExit(60000)) << lines();
        EXPECT_EQ(client->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client->exitCode(), 0);
        EXPECT_TRUE(client->lastLogLine().endsWith("] last line")) << client->lastLogLine().constData();
    }
};

// Continues a stopped program whatever the test's outcome.
struct Continue {
    Program& program;
    ~Continue() { program.signal(SIGCONT); }
};

}

TEST(ClientQuit, QuittingWhileDebuggingReleasesTheAdbLockSoTheNextStartDebugs)
{
    PrivateAdbServer adbServer;
    DebuggingSession s;
    ASSERT_NO_FATAL_FAILURE(s.start());
    // Past the kept connections' idle limit and the log's flush, so that the
    // release at the quit needs a connection of its own.
    const qint64 quietMs = HTTP::kKeptConnectionIdleLimit * 1000 + 2000;
    ASSERT_TRUE(waitQuiet(*s.client, quietMs, 60000)) << s.lines();
    const int mark = s.standin.out().size();

    ASSERT_NO_FATAL_FAILURE(s.quit());
    EXPECT_TRUE(s.standin.waitForOut("adb lock released", 5000)) << s.standin.out().mid(mark).constData();
    EXPECT_TRUE(s.standin.out().mid(mark).contains("adb lock released")) << s.standin.out().mid(mark).constData();
    const QByteArray log = logText(*s.client);
    EXPECT_TRUE(log.contains("stop adb debugging")) << s.lines();
    EXPECT_FALSE(log.contains("still running at shut-down dropped")) << s.lines();
    EXPECT_FALSE(log.contains("still pending after")) << s.lines();

    // Another start of the same account (another machine's profile) signs in
    // and debugs at once: the lock was free.
    ClientProgram next(freshDir("client"));
    ASSERT_TRUE(QFile::copy(s.settingsCopy, next.settingsFile()));
    const int codes = s.standin.out().size();
    ASSERT_TRUE(next.start(s.standin.caFile, "adb-debug", kPhone));
    const QString code = s.standin.waitForSmsCode(kPhone, codes, 60000);
    ASSERT_FALSE(code.isEmpty()) << s.standin.out().mid(codes).constData();
    ASSERT_TRUE(next.giveCode(code));
    const auto nextLines = [&] { return next.report(); };
    ASSERT_TRUE(next.waitForDriverLine("result", 120000)) << nextLines();
    EXPECT_EQ(next.driverLine("result"), "result ok") << nextLines();
    EXPECT_EQ(next.driverLine("fact adb-failures"), "fact adb-failures 0") << nextLines();
    EXPECT_EQ(s.standin.out().mid(codes).count("adb lock taken: taken"), 1) << s.standin.out().mid(codes).constData();
}

TEST(ClientQuit, ServerThatDoesNotAnswerHoldsTheQuitOnlyForItsBound)
{
    PrivateAdbServer adbServer;
    DebuggingSession s;
    ASSERT_NO_FATAL_FAILURE(s.start());

    // The stand-in stops answering anything.
    s.standin.signal(SIGSTOP);
    Continue resume { s.standin };
    ASSERT_TRUE(s.client->allowQuit());
    ASSERT_TRUE(s.client->waitForDriverLine("step quit chosen")) << s.lines();
    QElapsedTimer quitting;
    quitting.start();
    // The session has stopped and the client waits for the release: a start
    // of the same profile now runs as the one instance.
    ASSERT_TRUE(TestEnv::waitFor([&] { return logText(*s.client).contains("stop adb debugging"); }, 30000))
        << s.lines();
    ClientProgram again(s.client->profile);
    ASSERT_TRUE(again.start(s.standin.caFile));
    const QByteArray primary = "Starting as a primary instance. (PID: " + QByteArray::number(again.pid()) + ")";
    EXPECT_TRUE(TestEnv::waitFor([&] { return logText(*s.client).contains(primary) || !again.running(); }, 60000));
    EXPECT_TRUE(logText(*s.client).contains(primary)) << s.lines();

    // The quit ends at the bound, the release given up, before the server
    // answers anything: the drain's bound and the pool's, with a margin for
    // a loaded machine, but far below a transfer's own time limit, which the
    // reports sent as the quit began would otherwise wait out.
    ASSERT_TRUE(s.client->waitForExit(60000)) << s.lines();
    const qint64 quitMs = quitting.elapsed();
    const qint64 boundMs = (kShutdownDrainTime + kShutdownPoolTime + kShutdownBreakOffTime).count();
    EXPECT_LT(quitMs, boundMs + 14000) << s.lines();
    EXPECT_LT(quitMs, std::chrono::duration_cast<std::chrono::milliseconds>(HTTP::kTotalTimeout).count());
    EXPECT_EQ(s.client->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(s.client->exitCode(), 0);
    const QByteArray log = logText(*s.client);
    const QByteArray boundLine = "still pending after";
    EXPECT_TRUE(log.contains(boundLine)) << s.lines();
    EXPECT_TRUE(again.running());
    // The new start runs on as usual: it shows its first window, and its log
    // file is where it was, not renamed away by the old process.
    EXPECT_TRUE(TestEnv::waitFor(
        [&] { return logText(*s.client).mid(logText(*s.client).indexOf(primary)).contains("first window on screen"); },
        60000))
        << s.lines();
    EXPECT_FALSE(QFile::exists(QFileInfo(s.client->mainLog()).path() + "/qamlog.1.txt"));
    EXPECT_TRUE(again.running());

    s.standin.signal(SIGCONT);
    again.signal(SIGTERM);
    EXPECT_TRUE(again.waitForExit(30000));
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
}
