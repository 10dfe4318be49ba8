/*
 * Tests the process-wide crash handler in two layers. The plain tests read back what it stores:
 * one shared instance, parameters and app name, and a report folder that falls back to TMPDIR,
 * else /tmp. The CrashReport fixture gives each test a temporary folder. Each crash test
 * configures and starts the handler inside a death-test child and then crashes that child.
 * Afterwards the parent inspects the folder for a single report named after the child's pid,
 * holding one line with the signal and app name, and with no group or other access.
 */
#include <csignal>
#include <cstdlib>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <Trapwick/MyCrashHandler.h>

#include "TestEnv.h"

// Nothing here starts the handler in the test process itself: every start
// happens in a child made by a death test, which then crashes on purpose.

TEST(CrashHandler, OneProcessWideInstance)
{
    MyCrashHandler* a = MyCrashHandler::getInstance();
    ASSERT_NE(a, nullptr);
    // A second call must return the same pointer, so every caller shares one handler and its
    // settings.
    EXPECT_EQ(a, MyCrashHandler::getInstance());
}

TEST(CrashHandler, KeepsTheParametersItIsGiven)
{
    MyCrashHandler* h = MyCrashHandler::getInstance();
    h->setParam("os_type", "windesktop");
    h->setParam("urs", "unknown");
    h->setParam("uid", "unknown");
    h->setAppName("taldrix");
    EXPECT_EQ(h->param("os_type"), "windesktop");
    EXPECT_EQ(h->param("urs"), "unknown");
    EXPECT_EQ(h->appName(), "taldrix");

    // A later value for the same key replaces the first.
    h->setParam("urs", "13800000000");
    h->setParam("uid", "u-42");
    EXPECT_EQ(h->param("urs"), "13800000000");
    EXPECT_EQ(h->param("uid"), "u-42");
    // A count of 1 shows that a replaced key keeps a single entry rather than gaining a second
    // one.
    EXPECT_EQ(h->params().count("urs"), 1u);

    // Null texts never crash the caller.
    h->setParam("empty", nullptr);
    EXPECT_TRUE(h->hasParam("empty"));
    EXPECT_EQ(h->param("empty"), "");
    const auto before = h->params();
    // A null key must leave the stored parameters unchanged, which the comparison with the copy
    // taken just above checks.
    h->setParam(nullptr, "x");
    EXPECT_EQ(h->params(), before);
    EXPECT_FALSE(h->hasParam("never set"));
    EXPECT_EQ(h->param("never set"), "");
    // Setting parameters and the app name must not start the handler on its own.
    EXPECT_FALSE(h->isStarted());
}

TEST(CrashHandler, ReportFolderIsTheParameterElseTheTemporaryFolder)
{
    MyCrashHandler* h = MyCrashHandler::getInstance();
    // An empty value counts as unset. For example, with TMPDIR unset or empty, the expected folder
    // is /tmp.
    h->setParam(MyCrashHandler::kReportDirParam, "");
    const char* tmp = std::getenv("TMPDIR");
    EXPECT_EQ(h->reportFolder(), tmp && *tmp ? std::string(tmp) : std::string("/tmp"));
    h->setParam(MyCrashHandler::kReportDirParam, "/var/crash/taldrix");
    EXPECT_EQ(h->reportFolder(), "/var/crash/taldrix");
    // The instance is shared across tests in this process, so the folder is reset to keep later
    // tests on the fallback.
    h->setParam(MyCrashHandler::kReportDirParam, "");
}

namespace {

class CrashReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The "fast" style forks the child without rerunning the test, so the child writes into
        // this m_dir rather than into a fresh temporary folder with a different random name.
        GTEST_FLAG_SET(death_test_style, "fast");
        ASSERT_TRUE(m_dir.isValid());
    }

    // The reports in the folder: "crash-<pid>.txt".
    QStringList reports() const
    {
        return QDir(m_dir.path()).entryList({ "crash-*.txt" }, QDir::Files);
    }

    QString readReport(const QString& name) const
    {
        QFile f(m_dir.path() + "/" + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void configureAndStart(const char* appName) const
    {
        MyCrashHandler* h = MyCrashHandler::getInstance();
        h->setParam(MyCrashHandler::kReportDirParam, m_dir.path().toUtf8().constData());
        h->setAppName(appName);
        h->start();
    }

    // The folder and any reports in it are removed when the fixture is destroyed.
    QTemporaryDir m_dir { TestEnv::root() + "/crash-XXXXXX" };
};

// The crash is the point: the sanitizers are told not to report it.
__attribute__((no_sanitize("null"))) void nullWrite()
{
    // The compiler cannot see that the pointer is null.
    volatile int* volatile p = nullptr;
    *p = 1;
}

}

TEST_F(CrashReport, EachFatalSignalLeavesOneLineAndStillEndsTheProcess)
{
    const struct {
        const char* name;
        int sig;
        void (*crash)();
    } cases[] = {
        { "SIGSEGV", SIGSEGV, nullWrite },
        { "SIGABRT", SIGABRT, [] { std::abort(); } },
        { "SIGBUS", SIGBUS, [] { std::raise(SIGBUS); } },
        { "SIGFPE", SIGFPE, [] { std::raise(SIGFPE); } },
        { "SIGILL", SIGILL, [] { std::raise(SIGILL); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reports from the previous case are removed, so the count below sees only this child's
        // file.
        for (const QString& old : reports())
            QFile::remove(m_dir.path() + "/" + old);

        // The child must die by the very signal it raised, so the handler writes its line and then
        // lets the signal end the process.
        EXPECT_EXIT(
            {
                configureAndStart("taldrix");
                c.crash();
            },
            ::testing::KilledBySignal(c.sig), "");

        const QStringList found = reports();
        ASSERT_EQ(found.size(), 1) << found.join(",").toStdString();
        const QRegularExpression name("^crash-(\\d+)\\.txt$");
        const auto m = name.match(found[0]);
        ASSERT_TRUE(m.hasMatch());
        // A pid different from the parent's shows that the crashed child, not the test process,
        // wrote the report.
        EXPECT_NE(m.captured(1).toLongLong(), QCoreApplication::applicationPid()) << "named after the crashed child";

        const QString text = readReport(found[0]);
        // For example, on Linux the SIGSEGV case expects "crash: signal SIGSEGV (11) in taldrix"
        // followed by a newline.
        EXPECT_EQ(text, QString("crash: signal %1 (%2) in taldrix\n").arg(c.name).arg(c.sig));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        // The mask keeps only the group and other read and write bits; expecting none means only
        // the owner can read the report.
        EXPECT_EQ(QFile::permissions(m_dir.path() + "/" + found[0]) & others, QFile::Permissions());
    }
}

TEST_F(CrashReport, NamesAppAndFolderGivenAfterStart)
{
    // This folder is made in the parent before the fork, so it exists in the child and the parent
    // can inspect it afterwards.
    QTemporaryDir later(TestEnv::root() + "/crash-later-XXXXXX");
    ASSERT_TRUE(later.isValid());
    EXPECT_EXIT(
        {
            configureAndStart("first");
            MyCrashHandler* h = MyCrashHandler::getInstance();
            h->setAppName("renamed");
            h->setParam(MyCrashHandler::kReportDirParam, later.path().toUtf8().constData());
            h->start(); // a second start changes nothing else
            nullWrite();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // An empty first folder shows that the folder and app name are read when the crash happens,
    // not at the first start.
    EXPECT_TRUE(reports().isEmpty());
    const QStringList found = QDir(later.path()).entryList({ "crash-*.txt" }, QDir::Files);
    ASSERT_EQ(found.size(), 1);
    QFile f(later.path() + "/" + found[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QString("crash: signal SIGSEGV (%1) in renamed\n").arg(SIGSEGV));
}

TEST_F(CrashReport, UnwritableFolderStillEndsTheProcess)
{
    const std::string missing = (m_dir.path() + "/does/not/exist").toStdString();
    // The report folder does not exist, so no report can be written, yet the child must still die
    // by SIGSEGV.
    EXPECT_EXIT(
        {
            MyCrashHandler* h = MyCrashHandler::getInstance();
            h->setParam(MyCrashHandler::kReportDirParam, missing.c_str());
            h->setAppName("taldrix");
            h->start();
            nullWrite();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // No report may land at the top of m_dir instead of the missing folder.
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(CrashReport, ParametersNeverReachTheReport)
{
    // The report names the signal and the program only: user and key
    // parameters stay in memory.
    EXPECT_EXIT(
        {
            MyCrashHandler* h = MyCrashHandler::getInstance();
            h->setParam("appkey", "secret-app-key");
            h->setParam("urs", "13800000000");
            configureAndStart("taldrix");
            nullWrite();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const QStringList found = reports();
    ASSERT_EQ(found.size(), 1);
    const QString text = readReport(found[0]);
    // Parameter values set before start must appear nowhere in the report text.
    EXPECT_FALSE(text.contains("secret-app-key"));
    EXPECT_FALSE(text.contains("13800000000"));
}
