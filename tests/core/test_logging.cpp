#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <spdlog/sinks/sink.h>

#include "AppInitialization.h"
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
