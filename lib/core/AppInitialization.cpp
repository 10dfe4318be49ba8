#include "AppInitialization.h"

#include <chrono>
#include <cstring>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "BehaviorModel.h"
#include "LauncherInfo.h"
#include "Log.h"
#include "LogFormat.h"
#include "PrivateFiles.h"
#include "UpgradeModel.h"
#include "UserSessionModel.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorViewManager.h"

namespace {
constexpr size_t kLogFileSize = 10 * 1024 * 1024;
constexpr std::chrono::seconds kFlushInterval { 1 };
constexpr const char* kMainPattern = "[%Y-%m-%d %H:%M:%S.%e][T=%t][%^%l%$][%s:%#] %v";
constexpr const char* kRtcPattern = "[%Y-%m-%d %H:%M:%S.%e][T=%t][%^%l%$] %v";

// Log lines describe the user's account and activity: the folder is the
// user's alone (0700), and so is every file in it (0600). Called from inside
// the file sink too, so it never logs; returns 0 or the errno of the failure.
int makePrivateLogFile(const spdlog::filename_t& file)
{
    const QString path = QFile::decodeName(file.c_str());
    if (const int error = Platform::makePrivateFolder(QFileInfo(path).path()))
        return error;
    return Platform::makePrivateFile(path);
}

// Files rotated away by an earlier version may still be readable by others.
void makeRotatedFilesPrivate(const QString& fileName, size_t files)
{
    const spdlog::filename_t base = QFile::encodeName(fileName).toStdString();
    for (size_t i = 1; i <= files; ++i) {
        const QFileInfo rotated(
            QFile::decodeName(spdlog::sinks::rotating_file_sink_mt::calc_filename(base, i).c_str()));
        if (rotated.isFile() && !rotated.isSymLink())
            QFile::setPermissions(rotated.filePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// The log file of the profile: rotated by size until this process hands the
// profile over to a new start (stopRotating). From then on both processes
// may write it, and only the new one renames files: this one only appends to
// the file that holds the name at that moment, so no rotation of its own
// moves a file the new start is writing.
class ProfileLogSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    ProfileLogSink(spdlog::filename_t file, size_t maxSize, size_t files, spdlog::file_event_handlers handlers)
        : m_file(std::move(file))
        , m_handlers(handlers)
        , m_inner(std::make_shared<spdlog::sinks::rotating_file_sink_st>(m_file, maxSize, files, false, handlers))
    {
    }

    void stopRotating()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (m_appendOnly)
            return;
        m_appendOnly = true;
        m_inner->flush();
        try {
            auto plain = std::make_shared<spdlog::sinks::basic_file_sink_st>(m_file, false, m_handlers);
            plain->set_formatter(formatter_->clone());
            m_inner = std::move(plain);
        } catch (const std::exception&) {
            // The file cannot be opened again: what follows goes to the console alone.
            m_inner.reset();
        }
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        if (m_inner)
            m_inner->log(msg);
    }
    void flush_() override
    {
        if (m_inner)
            m_inner->flush();
    }
    void set_pattern_(const std::string& pattern) override
    {
        set_formatter_(std::make_unique<spdlog::pattern_formatter>(pattern));
    }
    void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override
    {
        formatter_ = std::move(formatter);
        if (m_inner)
            m_inner->set_formatter(formatter_->clone());
    }

private:
    const spdlog::filename_t m_file;
    const spdlog::file_event_handlers m_handlers;
    std::shared_ptr<spdlog::sinks::sink> m_inner;
    bool m_appendOnly = false;
};

// Builds a logger over a console sink and, when it can be opened, a rotating
// file sink. A log file that cannot be created never stops start-up.
std::shared_ptr<spdlog::logger> makeLogger(const std::string& name, const QString& fileName,
                                           size_t files, spdlog::level::level_enum consoleLevel,
                                           const char* pattern)
{
    // A logger of the same name from an earlier start-up in this process is replaced.
    spdlog::drop(name);
    auto console = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::automatic);
    console->set_level(consoleLevel);
    std::vector<spdlog::sink_ptr> sinks { console };
    std::string fileError;
    // The sink does this again before each open; done here first so that a
    // failure can be reported once the logger exists.
    const int privateError = makePrivateLogFile(QFile::encodeName(fileName).toStdString());
    try {
        // Rotation opens new files: each is made user-only before it is opened.
        spdlog::file_event_handlers handlers;
        handlers.before_open = [](const spdlog::filename_t& file) { makePrivateLogFile(file); };
        sinks.push_back(std::make_shared<ProfileLogSink>(QFile::encodeName(fileName).toStdString(), kLogFileSize,
                                                         files, handlers));
    } catch (const std::exception& e) {
        fileError = e.what();
    }
    auto logger = std::make_shared<spdlog::logger>(name, sinks.begin(), sinks.end());
    logger->set_formatter(Util::makeLogFormatter(pattern));
    // A warning or an error is on disk at once; the rest within the flush
    // interval, so a crash or a kill keeps the last lines.
    logger->flush_on(spdlog::level::warn);
    logger->set_level(spdlog::level::info);
    if (!fileError.empty())
        SPDLOG_LOGGER_WARN(logger, "log file {} unavailable, logging to the console only: {}", fileName, fileError);
    else if (privateError != 0)
        SPDLOG_LOGGER_WARN(logger, "log file {} could not be made user-only: {}", fileName,
                           std::strerror(privateError));
    if (fileError.empty())
        makeRotatedFilesPrivate(fileName, files);
    return logger;
}
}

QString logsFolder()
{
    return LauncherInfo::appDataPath(0);
}

void initSpdLog()
{
    auto logger = makeLogger("zor_logger", logsFolder() + "/qamlog.txt", 5, spdlog::level::trace,
                             kMainPattern);
    spdlog::set_default_logger(logger);
    // Flushes every registered logger, the media module's too.
    spdlog::flush_every(kFlushInterval);
}

std::shared_ptr<spdlog::logger> createRtcLogger()
{
    auto logger = makeLogger("rtclogger", logsFolder() + "/rtclog.txt", 3, spdlog::level::warn,
                             kRtcPattern);
    spdlog::register_logger(logger);
    return logger;
}

void stopLogRotation()
{
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) {
        for (const spdlog::sink_ptr& sink : logger->sinks()) {
            if (auto* file = dynamic_cast<ProfileLogSink*>(sink.get()))
                file->stopRotating();
        }
    });
}

void unInitSpdLog()
{
    LOG_INFO("last line");
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
}

namespace Util {
void qtMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    switch (type) {
    case QtDebugMsg:
    case QtWarningMsg:
        return;
    case QtCriticalMsg:
    case QtFatalMsg:
        LOG_AS("Util::qtMessageHandler", spdlog::level::critical, "qtMessageHandler {}", msg);
        return;
    case QtInfoMsg:
        LOG_AS("Util::qtMessageHandler", spdlog::level::info, "qtMessageHandler {}", msg);
        return;
    }
}
}

void loadStyleSheet()
{
    QFile file(":/style/app.qss");
    if (!file.open(QIODevice::ReadOnly))
        return;
    qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
}

void preloadModels()
{
    static const ModelType kOrder[] = {
        AppDumpModelType, AppModelType, LogicWebSockModelType, AnnouncementModelType,
        BehaviorModelType, SystemStateModelType, PushMsgModelType, SilentUpgradeModelType,
        MarqueeModelType, CustomizeSettingsModelType,
    };
    ZorApplication* app = ZorApplication::instance();
    if (!app)
        return;
    for (ModelType type : kOrder)
        app->getModel(type);
}

void routeFirstView()
{
    ZorApplication* app = ZorApplication::instance();
    if (!app)
        return;
    auto session = getModel<UserSessionModel>();
    auto views = app->viewManager();
    if (!views) {
        LOG_ERROR("no view layer, no first window");
        return;
    }
    if (session && session->canAutoLogin()) {
        session->autoLogin();
        views->Route(ViewType::Main, {}, 0, false);
    } else {
        views->Route(ViewType::Login, {}, 0, false);
        if (auto behavior = getModel<BehaviorModel>())
            behavior->OnBehavior("open", nlohmann::json());
    }
    if (auto upgrade = getModel<UpgradeModel>())
        upgrade->checkDisplayUpgrade();
}
