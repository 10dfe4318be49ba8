#pragma once
// The client in a benchmark process, set up as the tests set it up: a
// throw-away home, the product's logging level, the stand-in's CA trusted,
// and the transport and worker pool running.
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

#include "OperatorStandIn.h"
#include "ZorApplication.h"
#include "http.h"

namespace BenchClient {

// Settings, the session and temporary files go into folders under root,
// never the user's; the application carries the product's names. Call before
// the application object exists.
inline void isolate(const QString& root)
{
    for (const char* sub : { "home", "config", "data", "cache", "runtime" })
        QDir(root).mkpath(sub);
    qputenv("HOME", (root + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (root + "/cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    QFile::setPermissions(root + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("TMPDIR", root.toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setApplicationName("taldrix");
    QCoreApplication::setOrganizationName("Korvane");
}

// Log lines at the product's level (info) into sink; the stand-in's CA
// trusted; the transport and the worker pool started.
inline void start(std::shared_ptr<spdlog::sinks::sink> sink)
{
    auto logger = std::make_shared<spdlog::logger>("bench", std::move(sink));
    logger->set_level(spdlog::level::info);
    spdlog::set_default_logger(logger);
    StandIn::trustSharedCertificates();
    HTTP::globalInit();
    ensureThreadPoolSize();
}

inline void stop()
{
    stopThreadPool();
    HTTP::globalCleanup();
}

}
