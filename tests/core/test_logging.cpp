#include <chrono>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <spdlog/sinks/sink.h>

#include "AppInitialization.h"
#include "FileMode.h"
#include "Log.h"
#include "TestEnv.h"

namespace {
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void flushAll()
{
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
}

class Logging : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldData = qgetenv("XDG_DATA_HOME");
        m_data = TestEnv::root() + "/logdata-" +
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(m_data);
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data));
    }
    void TearDown() override
    {
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("test_default"));
        qInstallMessageHandler(nullptr);
        qputenv("XDG_DATA_HOME", m_oldData);
    }
    QString logDir() const { return m_data + "/Korvane/taldrix/logs"; }

    QString m_data;
    QByteArray m_oldData;
};
}

TEST_F(Logging, MainLoggerWritesPatternAndLevel)
{
    EXPECT_EQ(logsFolder(), logDir());
    initSpdLog();
    LOG_INFO("hello {}", 42);
    LOG_DEBUG("not written");
    const int line = __LINE__ - 2;
    flushAll();
    const QByteArray text = readFile(logDir() + "/qamlog.txt");
    EXPECT_TRUE(text.contains("[info][test_logging.cpp:" + QByteArray::number(line) + "] hello 42"))
        << text.constData();
    EXPECT_FALSE(text.contains("not written"));
    EXPECT_TRUE(text.startsWith('['));
    EXPECT_TRUE(text.contains("][T="));
    EXPECT_EQ(spdlog::default_logger()->name(), "zor_logger");
    EXPECT_EQ(spdlog::default_logger()->flush_level(), spdlog::level::warn);
}

TEST_F(Logging, QtMessagesRoutedByLevel)
{
    initSpdLog();
    qInstallMessageHandler(Util::qtMessageHandler);
    qDebug("debug-dropped");
    qWarning("warning-dropped");
    qInfo("info-kept");
    qCritical("critical-kept");
    flushAll();
    const QByteArray text = readFile(logDir() + "/qamlog.txt");
    EXPECT_FALSE(text.contains("dropped"));
    EXPECT_TRUE(text.contains("[info]")) << text.constData();
    EXPECT_TRUE(text.contains("] qtMessageHandler info-kept"));
    EXPECT_TRUE(text.contains("[critical]"));
    EXPECT_TRUE(text.contains("] qtMessageHandler critical-kept"));
}

TEST_F(Logging, MediaLoggerHasItsOwnFileAndPattern)
{
    initSpdLog();
    auto rtc = createRtcLogger();
    ASSERT_TRUE(rtc);
    EXPECT_EQ(rtc->name(), "rtclogger");
    EXPECT_EQ(spdlog::get("rtclogger"), rtc);
    rtc->info("media says {}", "hi");
    rtc->flush();
    const QByteArray text = readFile(logDir() + "/rtclog.txt");
    EXPECT_TRUE(text.contains("[info] media says hi")) << text.constData();
}

TEST_F(Logging, RotatesAfterTenMebibytesAndKeepsFive)
{
    initSpdLog();
    // Silence the console sink: only the file matters here.
    spdlog::default_logger()->sinks().front()->set_level(spdlog::level::off);
    const std::string chunk(1000, 'x');
    for (int i = 0; i < 6 * 10 * 1024 + 100; ++i)
        spdlog::default_logger()->log(spdlog::level::info, chunk);
    flushAll();
    const QStringList files = QDir(logDir()).entryList({ "qamlog*.txt" }, QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList { "qamlog.1.txt", "qamlog.2.txt", "qamlog.3.txt", "qamlog.4.txt",
                                    "qamlog.5.txt", "qamlog.txt" }));
    for (const QString& f : files)
        EXPECT_LE(QFileInfo(logDir() + "/" + f).size(), 10 * 1024 * 1024);
}

TEST_F(Logging, FolderAndEveryFileStayUserOnlyAcrossRotation)
{
    UsualUmask umask;
    initSpdLog();
    createRtcLogger();
    EXPECT_EQ(modeOf(logDir()), "700");
    EXPECT_EQ(modeOf(logDir() + "/qamlog.txt"), "600");
    EXPECT_EQ(modeOf(logDir() + "/rtclog.txt"), "600");

    // Two rotations: files renamed away and fresh ones opened in their place.
    spdlog::default_logger()->sinks().front()->set_level(spdlog::level::off);
    const std::string chunk(1000, 'x');
    for (int i = 0; i < 2 * 10 * 1024 + 100; ++i)
        spdlog::default_logger()->log(spdlog::level::info, chunk);
    flushAll();
    const QStringList files = QDir(logDir()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList { "qamlog.1.txt", "qamlog.2.txt", "qamlog.txt", "rtclog.txt" }));
    for (const QString& f : files)
        EXPECT_EQ(modeOf(logDir() + "/" + f), "600") << f.toStdString();
    EXPECT_EQ(modeOf(logDir()), "700");
}

TEST_F(Logging, LooseFolderAndFilesFromBeforeAreTightened)
{
    UsualUmask umask;
    ASSERT_TRUE(QDir().mkpath(logDir()));
    ASSERT_EQ(::chmod(QFile::encodeName(logDir()).constData(), 0755), 0);
    const QStringList old { "qamlog.txt", "qamlog.1.txt", "qamlog.5.txt", "rtclog.txt", "rtclog.3.txt" };
    for (const QString& name : old) {
        QFile f(logDir() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier line\n");
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(f.fileName()).constData(), 0644), 0);
    }

    initSpdLog();
    createRtcLogger();
    LOG_WARN("after the restart");
    EXPECT_EQ(modeOf(logDir()), "700");
    for (const QString& name : old)
        EXPECT_EQ(modeOf(logDir() + "/" + name), "600") << name.toStdString();
    // Earlier lines are kept.
    const QByteArray text = readFile(logDir() + "/qamlog.txt");
    EXPECT_TRUE(text.startsWith("earlier line\n")) << text.constData();
    EXPECT_TRUE(text.contains("after the restart"));
}

TEST_F(Logging, MissingParentsAreCreatedUserOnly)
{
    UsualUmask umask;
    // XDG_DATA_HOME itself does not exist yet.
    const QString fresh = m_data + "/not-yet/share";
    qputenv("XDG_DATA_HOME", QFile::encodeName(fresh));
    initSpdLog();
    LOG_WARN("first line");
    const QString dir = fresh + "/Korvane/taldrix/logs";
    EXPECT_EQ(logsFolder(), dir);
    EXPECT_TRUE(readFile(dir + "/qamlog.txt").contains("first line"));
    for (const QString& folder : { m_data + "/not-yet", fresh, fresh + "/Korvane", dir })
        EXPECT_EQ(modeOf(folder), "700") << folder.toStdString();
    EXPECT_EQ(modeOf(dir + "/qamlog.txt"), "600");
}

TEST_F(Logging, UnwritableLogFolderFallsBackToConsole)
{
    // A plain file where the folder should be: the file sink cannot open.
    QDir().mkpath(m_data + "/Korvane/taldrix");
    QFile blocker(logDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    ASSERT_NO_THROW(initSpdLog());
    ASSERT_NO_THROW(createRtcLogger());
    EXPECT_EQ(spdlog::default_logger()->name(), "zor_logger");
    EXPECT_EQ(spdlog::default_logger()->sinks().size(), 1u);
    ASSERT_NO_THROW(unInitSpdLog());
}

// Neither log waits for its buffer to fill or for the exit: an info line is
// on disk within the flush interval, a warning at once, while the loggers
// stay open.
TEST_F(Logging, LinesReachTheFilesWhileTheLoggersStayOpen)
{
    initSpdLog();
    auto rtc = createRtcLogger();
    ASSERT_TRUE(rtc);
    const QString main = logDir() + "/qamlog.txt";
    const QString media = logDir() + "/rtclog.txt";

    LOG_INFO("main info line");
    rtc->info("media info line");
    EXPECT_TRUE(TestEnv::waitFor([&] { return readFile(main).contains("main info line"); }, 5000))
        << readFile(main).constData();
    EXPECT_TRUE(TestEnv::waitFor([&] { return readFile(media).contains("media info line"); }, 5000))
        << readFile(media).constData();

    // A warning or an error needs no flusher at all.
    spdlog::flush_every(std::chrono::hours(1));
    LOG_WARN("main warning line");
    rtc->error("media error line");
    EXPECT_TRUE(readFile(main).contains("main warning line"));
    EXPECT_TRUE(readFile(media).contains("media error line"));
    EXPECT_EQ(rtc->flush_level(), spdlog::level::warn);
}

// Outside text with line breaks cannot add a line to either file.
TEST_F(Logging, OutsideTextCannotSplitALine)
{
    initSpdLog();
    auto rtc = createRtcLogger();
    const std::string hostile = "name\r\n[2024-01-01 00:00:00.000][T=1][error][x.cpp:1] forged\xe2\x80\xa8tail";
    LOG_WARN("device name {}", hostile);
    rtc->warn("peer said {}", QString::fromStdString(hostile));
    flushAll();

    for (const QString& file : { logDir() + "/qamlog.txt", logDir() + "/rtclog.txt" }) {
        const QByteArray text = readFile(file);
        const QList<QByteArray> lines = text.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 1) << text.constData();
        EXPECT_TRUE(lines[0].endsWith("name\\r\\n[2024-01-01 00:00:00.000][T=1][error][x.cpp:1] forged\\u2028tail"))
            << text.constData();
        EXPECT_FALSE(text.contains('\r'));
    }
}

// Once a new start may take the profile over, this process stops rotating its
// log files: a rotation would rename the file the new start writes. Later
// lines are appended to the file of that name, past the size at which it
// would have rotated; before, the size rotates as usual.
TEST_F(Logging, FilesStopRotatingWhenTheProfileIsHandedOver)
{
    const QString main = logDir() + "/qamlog.txt";
    const QString rotated = logDir() + "/qamlog.1.txt";
    // Over the rotation size (10 MiB) in lines of about 1 KiB.
    const std::string filler(1000, 'x');
    constexpr int kLines = 11 * 1024;
    struct Case {
        const char* name;
        bool handedOver;
    };
    for (const Case c : { Case { "rotating", false }, Case { "handed over", true } }) {
        SCOPED_TRACE(c.name);
        QDir(logDir()).removeRecursively();
        initSpdLog();
        LOG_INFO("before the hand-over");
        if (c.handedOver)
            stopLogRotation();
        for (int i = 0; i < kLines; ++i)
            LOG_INFO("{} {}", i, filler);
        LOG_INFO("after the hand-over");
        flushAll();
        EXPECT_EQ(QFileInfo::exists(rotated), !c.handedOver);
        const QByteArray text = readFile(main);
        EXPECT_TRUE(text.endsWith("after the hand-over\n")) << text.right(200).constData();
        if (c.handedOver) {
            EXPECT_TRUE(text.contains("before the hand-over"));
            EXPECT_GT(text.size(), 10 * 1024 * 1024);
            // The file stays the user's alone.
            EXPECT_EQ(QFileInfo(main).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
        }
        unInitSpdLog();
    }
}
