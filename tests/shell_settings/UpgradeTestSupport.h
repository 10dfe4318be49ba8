#pragma once
// Shared by the upgrade tests: a version record as the stand-in sends it,
// an installer served by the stand-in, and recorders of what would reach the
// desktop and the analytics collector.
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUrl>
#include <nlohmann/json.hpp>

#include "RecordingOpener.h"
#include "BehaviorModel.h"
#include "OperatorStandIn.h"
#include "PlatformShell.h"
#include "RepositoryModel.h"
#include "ShellTestSupport.h"
#include "TestEnv.h"
#include "UpgradeModel.h"

namespace UpgradeTest {

inline const char kVersionV1[] = "/api/v1/versions/@current";
inline const char kVersionV2[] = "/api/v2/versions/@current";
inline const char kClientErrors[] = "/api/v2/client-errors";
inline const char kPackagePath[] = "/downloads/taldrix-2.6.0.tar.gz";
inline const char kBehaviorPath[] = "/logsink/behavior";

// Installer bytes: big enough that a slowed transfer takes a while.
inline std::string packageBytes(size_t size = 96 * 1024)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

inline std::string md5Of(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex().toStdString();
}

// A record of the stand-in's shape offering version 46 to our 45.
inline nlohmann::json versionRecord(const std::string& downloadUrl, const std::string& md5)
{
    return {
        { "force_update", false },
        { "min_supported_version", 40 },
        { "version", 46 },
        { "version_name", "2.6.0" },
        { "download_url", downloadUrl },
        { "md5", md5 },
        { "package_name", "com.korvane.pc.cloudphone" },
        { "tips", "1. 画面更流畅\n2. 修复已知问题" },
        { "size", 98304 },
    };
}

// Serves the bytes at kPackagePath, optionally slowly or with another status.
inline void serveInstaller(StandIn::OperatorStandIn& server, const std::string& bytes, int bytesPerSecond = 0,
                           int status = 200)
{
    server.on("GET", kPackagePath, [bytes, bytesPerSecond, status](const StandIn::Request&) {
        StandIn::Reply reply = StandIn::Reply::text(bytes, "application/octet-stream", status);
        reply.bytesPerSecond = bytesPerSecond;
        return reply;
    });
}

// Lets every pool task finish and its queued completion run here.
inline void drain()
{
    TestEnv::drain();
}

// Lets the model answer a check with the record, so that it keeps it.
inline bool loadRecord(StandIn::OperatorStandIn& server, UpgradeModel& model, const nlohmann::json& record)
{
    server.reply("GET", kVersionV2, StandIn::Reply::json(record));
    server.reply("GET", kVersionV1, StandIn::Reply::json(record));
    bool done = false, ok = false;
    model.checkNeedUpgrade([&](ModelResult r, Upgrade::CheckNeedUpgrade::Res) {
        done = true;
        ok = r.success;
    });
    return TestEnv::waitFor([&] { return done; }, 15000) && ok;
}

// Removes the installer of the record and anything the downloads left beside it.
inline void removePackages(const UpgradeModel& model)
{
    const QFileInfo target(model.packageFilePath());
    QDir dir(target.absolutePath());
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
}

// A test's end: no download running, no installer left, no window open and
// no version remembered as shown.
inline void endUpgradeTest(UpgradeModel& model)
{
    model.cancelDownloadUpgradePackage();
    drain();
    removePackages(model);
    ShellTest::closeEverything();
    getModel<RepositoryModel>()->setShowedUpgradeVersion({});
}

// Files in the download folder, hidden ones included.
inline QStringList downloadFolderFiles(const UpgradeModel& model)
{
    return QDir(QFileInfo(model.packageFilePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
}

// Error reports of that code the stand-in received.
inline int errorReports(const StandIn::OperatorStandIn& server, int code)
{
    int n = 0;
    for (const auto& r : server.requestsTo(kClientErrors))
        n += r.json().value("code", 0) == code;
    return n;
}

// Behaviour events reach the stand-in as the analytics collector.
class CollectorGuard {
public:
    explicit CollectorGuard(const StandIn::OperatorStandIn& server)
    {
        AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, true, server.baseUrl() + kBehaviorPath);
    }
    ~CollectorGuard() { AnalyticsSettings::reset(); }
};

// Records of that action the collector received.
inline int behaviorEvents(const StandIn::OperatorStandIn& server, const std::string& action)
{
    int n = 0;
    for (const auto& r : server.requestsTo(kBehaviorPath)) {
        const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
        if (!body.is_array())
            continue;
        for (const auto& rec : body)
            n += rec.is_object() && rec.value("action", "") == action;
    }
    return n;
}

}
