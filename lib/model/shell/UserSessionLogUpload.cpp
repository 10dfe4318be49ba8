// The client-log upload the server asks for with a pushed "upload_log":
// collect the log files, archive them, upload the archive to the file
// platform with the pushed token, and report its address to the server.
#include <exception>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "CommonRequest.h"
#include "CommonResp.h"
#include "JsonParse.h"
#include "Log.h"
#include "LogSecrets.h"
#include "UserSessionModel.h"
#include "http.h"
#include "utils.h"

namespace {

const char* const kArchiveName = "log.zip";

// The copy of the logs that waits for the archiver. A child of the archiver's
// process object: should the process be destroyed before it finishes (its
// model going away), the copy goes after the child has been stopped. When the
// archiver finishes, the flow takes the folder over.
class PendingLogCopy : public QObject {
public:
    PendingLogCopy(std::string folder, QObject* process)
        : QObject(process)
        , m_folder(std::move(folder))
    {
    }
    ~PendingLogCopy() override { UserSessionModel::removeLogDir(m_folder); }

    std::string takeFolder() { return std::exchange(m_folder, std::string()); }

private:
    std::string m_folder;
};

// Sends the archive; the file platform's answer, or nothing when the archive
// could not be read or the upload failed.
std::optional<std::string> sendArchive(const std::string& url, const std::string& fileToken,
                                       const std::string& zipPath)
{
    QFile file(QString::fromStdString(zipPath));
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_WARN("open file fail, {}", zipPath);
        return std::nullopt;
    }
    const QByteArray data = file.readAll();
    file.close();
    const std::string body(data.constData(), static_cast<size_t>(data.size()));

    const std::list<std::string> headers { "Authorization:" + fileToken,
                                           "Content-Type: application/x-www-form-urlencoded" };
    HttpResponse resp;
    std::string answer;
    const bool transferred = HTTP::post(resp, url, headers, body, &answer);
    if (!transferred || !Util::isHttpSuccess(resp.httpCode())) {
        LOG_ERROR("request error {} {} {} {} {}", HTTP::maskUrl(url), resp.curlCode(), resp.errorText(),
                  resp.httpCode(), answer);
        return std::nullopt;
    }
    return answer;
}

}

void UserSessionModel::setArchiverPath(QString path)
{
    m_archiverPath = std::move(path);
}

QString UserSessionModel::archiverPath() const
{
    return m_archiverPath;
}

void UserSessionModel::setLogUploadUrl(std::string url)
{
    m_logUploadUrl = std::move(url);
}

std::string UserSessionModel::logUploadUrl() const
{
    return m_logUploadUrl;
}

void UserSessionModel::setLogSourceDir(QString dir)
{
    m_logSourceDir = std::move(dir);
}

QString UserSessionModel::logSourceDir() const
{
    return m_logSourceDir;
}

void UserSessionModel::setLogTempPrefix(QString prefix)
{
    m_logTempPrefix = std::move(prefix);
}

QString UserSessionModel::logTempPrefix() const
{
    return m_logTempPrefix;
}

void UserSessionModel::uploadLogfiles(PushDataType::UploadLog record)
{
    Util::holdLogSecret(Util::LogSecret::PushToken, record.token);
    // The files must hold everything logged so far.
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });

    const QString logDir = m_logSourceDir;
    if (!QDir(logDir).exists()) {
        LOG_ERROR("path don't exist {}", logDir);
        return;
    }

    // A fresh private folder for each request: a fixed or guessable name
    // could be prepared by another user, and two requests never share one.
    // It holds a copy of the user's logs, so it goes on every path: here
    // until the archiver runs, then with the archiver's process object, then
    // with the upload.
    QTemporaryDir temp(m_logTempPrefix + QString::number(Util::currentSecs()) + QStringLiteral("-XXXXXX"));
    if (!temp.isValid()) {
        LOG_ERROR("create path fail, {}", m_logTempPrefix);
        return;
    }
    const QString tempDir = temp.path();

    const QFileInfoList files = QDir(logDir).entryInfoList({ QStringLiteral("*.txt"), QStringLiteral("*.log") },
                                                           QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        if (!QFile::copy(file.filePath(), tempDir + QLatin1Char('/') + file.fileName()))
            LOG_WARN("copy fail, {}", file.fileName());
    }

    const QString zipPath = tempDir + QLatin1Char('/') + QLatin1String(kArchiveName);
    const QStringList args { QStringLiteral("a"), zipPath, tempDir + QStringLiteral("/*") };
    QProcess* process = nullptr;
    if (!Util::createProcess(m_archiverPath, args, &process)) {
        LOG_ERROR("start archiver fail, {}", m_archiverPath);
        return;
    }
    LOG_INFO("archiving {} log files in {}", files.size(), tempDir);
    // A child of the model: its completion never runs after the model is gone.
    process->setParent(this);
    temp.setAutoRemove(false);
    auto* copy = new PendingLogCopy(tempDir.toStdString(), process);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, process, copy, token = std::move(record.token), zip = zipPath.toStdString()](
                int, QProcess::ExitStatus) { onArchiverFinished(process, token, zip, copy->takeFolder()); });
}

void UserSessionModel::onArchiverFinished(QProcess* process, const std::string& fileToken,
                                          const std::string& zipPath, const std::string& tempDir)
{
    process->disconnect(this);
    process->deleteLater();
    const bool exitedCleanly = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    const QFileInfo archive(QString::fromStdString(zipPath));
    const qint64 archiveSize = archive.isFile() ? archive.size() : -1;
    // An archiver that failed, or left nothing to send, fails the upload
    // here rather than sending a missing or partial archive.
    if (!exitedCleanly || archiveSize <= 0) {
        LOG_ERROR("archive fail, exit code {}, archive size {}, {}",
                  process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1, archiveSize,
                  zipPath);
        removeLogDir(tempDir);
        return;
    }
    uploadLogZip(fileToken, zipPath, tempDir);
}

void UserSessionModel::uploadLogZip(std::string fileToken, std::string zipPath, std::string tempDir)
{
    // Everything the worker needs is copied here, on the GUI thread; the
    // model itself is only checked for existence.
    std::weak_ptr<Model> weak = weak_from_this();
    std::string url = m_logUploadUrl;
    runAsync([weak = std::move(weak), fileToken = std::move(fileToken), zipPath = std::move(zipPath),
              tempDir = std::move(tempDir), url = std::move(url)]() mutable {
        std::optional<std::string> answer = sendArchive(url, fileToken, zipPath);
        // The copy is not needed any more, whatever the outcome.
        removeLogDir(tempDir);
        if (!answer || weak.expired())
            return;
        // The report reads the user record and the environment's hosts: on
        // the GUI thread, while the model still exists.
        runOnMain([weak = std::move(weak), answer = std::move(*answer)]() mutable {
            if (const auto model = weak.lock())
                std::static_pointer_cast<UserSessionModel>(model)->reportLogicLoguploaded(std::move(answer));
        });
    });
}

void UserSessionModel::reportLogicLoguploaded(std::string responseText)
{
    std::string url;
    try {
        url = JsonRules::parse(responseText).at("url").get<std::string>();
    } catch (const std::exception& e) {
        LOG_ERROR("{}", e.what());
        return;
    }
    LOG_INFO("log uploaded to {}", HTTP::maskUrl(url));
    CommonRequest().uploadedLog(m_userInfo.user_id, url, 0, static_cast<uint64_t>(Util::currentSecs()), "zip",
                                [](const UploadedLogResp&) {});
}

bool UserSessionModel::removeLogDir(std::string path)
{
    // QDir("") is the working directory: an empty path removes nothing.
    if (path.empty())
        return false;
    return QDir(QString::fromStdString(path)).removeRecursively();
}
