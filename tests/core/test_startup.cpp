// The real taldrix binary on the offscreen platform: start-up log, first
// window, single-instance guard across processes, clean shut-down on request.
#include <csignal>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "RepositoryModel.h"
#include "TestEnv.h"
#include "ZorApplication.h"

namespace {

// The child reads the same settings file: keep its requests on a closed local
// port instead of the operator's real hosts.
void keepRequestsLocal()
{
    getModel<RepositoryModel>()->setDomain(R"({"h5":"127.0.0.1:9","logic":"127.0.0.1:9"})");
}

class Taldrix {
public:
    Taldrix()
    {
        m_proc.setProgram(QStringLiteral(TALDRIX_BIN_DIR "/taldrix"));
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_proc, &QProcess::readyRead, [this] { m_out += m_proc.readAll(); });
    }
    ~Taldrix()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    bool start()
    {
        keepRequestsLocal();
        m_proc.start();
        return m_proc.waitForStarted(10000);
    }
    // Starts and waits for the first window.
    bool startShown()
    {
        return start() && waitForOutput("view 6 shown");
    }
    // Asks for an orderly quit and waits for the exit code.
    int terminate()
    {
        signal(SIGTERM);
        return waitForExit() ? exitCode() : -1;
    }
    bool waitForOutput(const QByteArray& text, int ms = 20000)
    {
        return TestEnv::waitFor([&] { return output().contains(text); }, ms);
    }
    QByteArray output()
    {
        m_out += m_proc.readAll();
        return m_out;
    }
    void signal(int sig) { ::kill(static_cast<pid_t>(m_proc.processId()), sig); }
    bool waitForExit(int ms = 20000)
    {
        return TestEnv::waitFor([&] { return m_proc.state() == QProcess::NotRunning; }, ms);
    }
    int exitCode() const { return m_proc.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_proc.exitStatus(); }
    bool running() const { return m_proc.state() == QProcess::Running; }
    qint64 pid() const { return m_proc.processId(); }

private:
    QProcess m_proc;
    QByteArray m_out;
};

QString mainLogPath()
{
    return qEnvironmentVariable("XDG_DATA_HOME") + "/Korvane/taldrix/logs/qamlog.txt";
}

}

TEST(Startup, FirstWindowAndOrderlyShutdown)
{
    QFile::remove(mainLogPath());
    Taldrix app;
    ASSERT_TRUE(app.startShown()) << app.output().constData();
    const QByteArray out = app.output();
    EXPECT_TRUE(out.contains("Starting as a primary instance."));
    EXPECT_TRUE(out.contains("app startup, [1.6.31.1335], appid=[45], pid=" + QByteArray::number(app.pid())));
    EXPECT_TRUE(out.contains("route to 6, parent 0"));
    EXPECT_FALSE(out.contains("Couldn't load translations."));
    EXPECT_LT(out.indexOf("app startup"), out.indexOf("route to 6"));

    app.signal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    QFile log(mainLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << mainLogPath().toStdString();
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith("] last line")) << lines.last().constData();
    EXPECT_TRUE(lines.last().contains("[info]"));
}

// What the first window does not need waits until it is on screen: the web
// views module (which brings the web engine) loads after the sign-in window
// has been shown and exposed, and it does load, every symbol bound.
TEST(Startup, WebViewsLoadOnlyAfterTheFirstWindowIsOnScreen)
{
    Taldrix app;
    ASSERT_TRUE(app.startShown()) << app.output().constData();
    ASSERT_TRUE(app.waitForOutput("web views loaded in")) << app.output().constData();
    const QByteArray out = app.output();
    const int shown = out.indexOf("view 6 shown");
    const int deferred = out.indexOf("first window on screen, 1 deferred start-up tasks");
    const int loaded = out.indexOf("web views loaded in");
    EXPECT_LT(out.indexOf("app startup"), shown);
    EXPECT_LT(shown, deferred);
    EXPECT_LT(deferred, loaded);
    EXPECT_FALSE(out.contains("web views unavailable")) << out.constData();
    EXPECT_EQ(app.terminate(), 0);
}

TEST(Startup, SecondInstanceShowsMessageAndLeavesTheFirstRunning)
{
    Taldrix first;
    ASSERT_TRUE(first.startShown()) << first.output().constData();

    Taldrix second;
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitForOutput("Starting as a secondary instance. (Primary PID: " +
                                     QByteArray::number(first.pid()) + ")"))
        << second.output().constData();
    // The second one is now inside its message box; closing the session ends it normally.
    EXPECT_EQ(second.terminate(), 0);
    EXPECT_FALSE(second.output().contains("app startup"));
    EXPECT_TRUE(second.output().contains("last line"));

    EXPECT_TRUE(first.running());
    EXPECT_EQ(first.terminate(), 0);
}

TEST(Startup, KilledPrimaryIsTakenOver)
{
    {
        Taldrix crashed;
        ASSERT_TRUE(crashed.startShown()) << crashed.output().constData();
        crashed.signal(SIGKILL);
        ASSERT_TRUE(crashed.waitForExit());
    }
    Taldrix next;
    ASSERT_TRUE(next.startShown()) << next.output().constData();
    EXPECT_TRUE(next.output().contains("Starting as a primary instance."));
    EXPECT_EQ(next.terminate(), 0);
}

TEST(Startup, DifferentTmpdirStillMeetsTheFirstInstance)
{
    Taldrix first;
    ASSERT_TRUE(first.startShown()) << first.output().constData();

    const QString otherTmp = TestEnv::root() + "/othertmp";
    QDir().mkpath(otherTmp);
    qputenv("TMPDIR", QFile::encodeName(otherTmp));
    Taldrix second;
    const bool started = second.start();
    qunsetenv("TMPDIR");
    ASSERT_TRUE(started);
    ASSERT_TRUE(second.waitForOutput("Starting as a secondary instance.")) << second.output().constData();
    second.signal(SIGTERM);
    ASSERT_TRUE(second.waitForExit());

    first.signal(SIGTERM);
    ASSERT_TRUE(first.waitForExit());
}
