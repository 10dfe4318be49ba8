#pragma once
#include <memory>

#include <QString>
#include <QtGlobal>

namespace spdlog {
class logger;
}

// Main logger "zor_logger": console and rotating "qamlog.txt"; becomes the
// default logger. Falls back to the console alone when the file cannot be opened.
// Both loggers escape control characters in every message, write warnings
// and errors at once, and everything else within a second.
void initSpdLog();
// The media module's logger "rtclogger": console (warn and up) and "rtclog.txt".
std::shared_ptr<spdlog::logger> createRtcLogger();
// Both log files stop rotating: later lines are only appended to the file
// that has the name now. Called when a new start may take the profile over.
void stopLogRotation();
// Writes "last line" and flushes every logger.
void unInitSpdLog();
// The folder of both log files.
QString logsFolder();

void loadStyleSheet();
void preloadModels();
void routeFirstView();

namespace Util {
// Routes Qt's messages into the main logger: debug and warning are dropped.
void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);
}
