#include "RemoteStorageModel.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "ApkBadging.h"
#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "CommonRequest.h"
#include "DeviceMgnModel.h"
#include "FpTransfer.h"
#include "JsonParse.h"
#include "Log.h"
#include "LogSecrets.h"
#include "ModelAsync.h"
#include "PushSrv.h"
#include "RepositoryModel.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "http.h"
#include "netutil.h"
#include "utils.h"

namespace {

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// A host name or address with an optional ":port", and nothing else.
bool isBareHost(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    return std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

ModelResult succeeded()
{
    ModelResult result;
    result.success = true;
    result.code = 0;
    result.message.clear();
    return result;
}

int64_t modifiedMs(const QFileInfo& info)
{
    return info.lastModified().toMSecsSinceEpoch();
}

}

RemoteStorageModel::RemoteStorageModel(QObject* parent)
    : QObject(parent)
    , m_apkTool(QString::fromLatin1(ApkBadging::kDefaultToolPath))
    , m_apkToolTimeoutMs(ApkBadging::kDefaultTimeoutMs)
    , m_chunkSize(FpTransfer::kChunkSize)
{
    // Several signals leave worker threads and travel queued.
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<CommonDataType::UploadFileInfo>("CommonDataType::UploadFileInfo");
}

void RemoteStorageModel::init()
{
    ZorApplication* app = ZorApplication::instance();
    if (auto push = app ? app->pushService() : nullptr) {
        connect(push.get(), &PushSrv::sigPushFileDownloadStatus, this, &RemoteStorageModel::onPushFileDownloadStatus);
        connect(push.get(), &PushSrv::sigPushFileInstallStatus, this, &RemoteStorageModel::onPushFileInstallStatus);
        connect(push.get(), &PushSrv::sigPushFilePushStatus, this, &RemoteStorageModel::onPushFilePushStatus);
    }
    if (auto session = getModel<UserSessionModel>())
        connect(session.get(), &UserSessionModel::sigUserDidLogout, this, &RemoteStorageModel::onUserDidLogout);
    // The file platform's host is a configuration value; only a bare host
    // (with an optional port) may replace the built-in one, so that the
    // setting cannot change the scheme or the path the token goes to.
    if (auto repo = getModel<RepositoryModel>()) {
        const std::string host = repo->uploadHost().trimmed().toStdString();
        if (isBareHost(host))
            m_uploadHost = host;
        else if (!host.empty())
            LOG_WARN("upload host setting ignored: not a host name");
    }
}

void RemoteStorageModel::uninit()
{
    cancelAllUploads();
}

void RemoteStorageModel::setUploadHost(std::string host)
{
    m_uploadHost = std::move(host);
}

void RemoteStorageModel::setApkTool(QString path, int timeoutMs)
{
    m_apkTool = std::move(path);
    m_apkToolTimeoutMs = timeoutMs;
}

void RemoteStorageModel::setChunkSize(int64_t bytes)
{
    m_chunkSize = bytes > 0 ? bytes : FpTransfer::kChunkSize;
}

void RemoteStorageModel::setRetryDelays(RetryDelays ms)
{
    m_retryDelaysMs = ms;
}

std::weak_ptr<RemoteStorageModel> RemoteStorageModel::weakSelf()
{
    std::weak_ptr<Model> weak = weak_from_this();
    return std::static_pointer_cast<RemoteStorageModel>(weak.lock());
}

// ---------------------------------------------------------------- the road of one upload

void RemoteStorageModel::uploadFile(std::string path, ModelCallback<RemoteStorage::UploadFile::Res> callback)
{
    const QFileInfo info(QString::fromStdString(path));
    const QString name = info.fileName();
    auto refuse = [&](const char* text) {
        LOG_WARN("upload refused: {}", text);
        if (callback)
            callback(ModelResult(tr(text).toStdString()), RemoteStorage::UploadFile::Res {});
    };
    for (const auto& entry : m_uploadingFiles) {
        if (QFileInfo(QString::fromStdString(entry.first)).fileName() == name)
            return refuse("same file is uploading");
    }
    if (!info.exists() || !info.isFile())
        return refuse("file don't exist");
    if (info.size() > kMaxFileSize)
        return refuse("file size exceeds limit, maximum size is 2.3G");

    // Known from here on, so that a second upload of the same name is refused
    // and a cancel reaches every step, not only the transfer.
    auto upload = std::make_shared<Upload>();
    upload->cancelFlag = std::make_shared<std::atomic<bool>>(false);
    upload->callback = std::move(callback);
    m_uploadingFiles[path] = UploadingEntry { path, upload->cancelFlag };

    auto weak = weakSelf();
    const QString tool = m_apkTool;
    const int toolTimeout = m_apkToolTimeoutMs;
    // Hashing and the APK tool read the whole file: off the GUI thread.
    runAsync([weak, upload, path, tool, toolTimeout] {
        const QString qpath = QString::fromStdString(path);
        const QFileInfo file(qpath);
        CommonDataType::UploadFileInfo& r = upload->fileInfo;
        r.file_name = file.fileName().toStdString();
        r.client_text = path;
        r.size = file.size();
        upload->modified = modifiedMs(file);
        const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(file.fileName());
        r.mime_type = types.isEmpty() ? std::string() : types.first().name().toStdString();
        if (!upload->cancelFlag->load())
            r.file_hash = Util::fileMd5(qpath);
        if (r.mime_type == kApkMimeType && !upload->cancelFlag->load()) {
            const ApkBadging::Facts facts = ApkBadging::read(tool, qpath, toolTimeout);
            r.package_name = facts.packageName;
            r.app_name = facts.appName;
            r.version_name = facts.versionName;
        }
        auto self = weak.lock();
        if (!self)
            return;
        Q_EMIT self->sigUpdateFileInfo(r.file_name, r);
        // Requests leave from the GUI thread.
        runOnMain([weak, upload] {
            if (auto model = weak.lock())
                model->checkUploadFileHash(upload);
        });
    });
}

bool RemoteStorageModel::isCurrent(const Upload& upload) const
{
    const auto it = m_uploadingFiles.find(upload.fileInfo.client_text);
    return it != m_uploadingFiles.end() && it->second.cancelFlag == upload.cancelFlag;
}

void RemoteStorageModel::endUpload(const Upload& upload)
{
    if (isCurrent(upload))
        m_uploadingFiles.erase(upload.fileInfo.client_text);
}

// Ends an upload before its transfer: a cancel wins over the step's result.
void RemoteStorageModel::finishEarly(const std::shared_ptr<Upload>& upload, ModelResult result)
{
    endUpload(*upload);
    if (upload->cancelFlag->load())
        result = ModelResult(tr("upload cancelled").toStdString());
    auto callback = std::exchange(upload->callback, nullptr);
    if (callback)
        callback(std::move(result), RemoteStorage::UploadFile::Res {});
}

void RemoteStorageModel::checkUploadFileHash(std::shared_ptr<Upload> upload)
{
    if (upload->cancelFlag->load())
        return finishEarly(upload, ModelResult());
    auto weak = weakSelf();
    CommonRequest().shareStorageFileCheck(upload->fileInfo, [weak, upload](const ShareStorageFileCheckResp& resp) {
        auto self = weak.lock();
        if (!self) {
            if (!resp.ok && upload->callback)
                std::exchange(upload->callback, nullptr)(ModelResult(resp), RemoteStorage::UploadFile::Res {});
            return;
        }
        if (!resp.ok || upload->cancelFlag->load())
            return self->finishEarly(upload, ModelResult(resp));
        if (resp.code == 0) {
            // The server already holds this content.
            self->endUpload(*upload);
            RemoteStorage::UploadFile::Res res;
            res.fileInfo = upload->fileInfo;
            if (auto callback = std::exchange(upload->callback, nullptr))
                callback(ModelResult(resp), std::move(res));
            return;
        }
        self->uploadToken(upload);
    });
}

void RemoteStorageModel::uploadToken(std::shared_ptr<Upload> upload)
{
    const std::string& mime = upload->fileInfo.mime_type;
    const std::string scene = startsWith(mime, "image") || startsWith(mime, "video") ? "" : "share_storage";
    auto weak = weakSelf();
    CommonRequest().uploadTokens(scene, [weak, upload](const UploadTokensResp& resp) {
        auto self = weak.lock();
        if (!self) {
            if (!resp.ok && upload->callback)
                std::exchange(upload->callback, nullptr)(ModelResult(resp), RemoteStorage::UploadFile::Res {});
            return;
        }
        if (!resp.ok || resp.token.empty() || upload->cancelFlag->load()) {
            ModelResult result(resp);
            if (resp.ok && resp.token.empty())
                result = ModelResult(std::string("upload token empty"));
            return self->finishEarly(upload, result);
        }
        upload->token = resp.token;
        Util::holdLogSecret(Util::LogSecret::UploadToken, upload->token);
        self->startTransfer(upload);
    });
}

void RemoteStorageModel::startTransfer(std::shared_ptr<Upload> upload)
{
    if (!isCurrent(*upload))
        return finishEarly(upload, ModelResult());
    const std::string& path = upload->fileInfo.client_text;
    bool resumable = upload->fileInfo.size > FpTransfer::kSingleRequestLimit;
    // An earlier upload of this path that ran out of attempts goes on where
    // the platform stopped, but only for the very same content.
    const auto resume = m_resumableUploads.find(path);
    if (resume != m_resumableUploads.end()) {
        const CommonDataType::UploadFileInfo& kept = resume->second.fileInfo;
        if (kept.size == upload->fileInfo.size && kept.file_hash == upload->fileInfo.file_hash &&
            resume->second.modified == upload->modified && !kept.file_hash.empty()) {
            upload->fileInfo.download_url = kept.download_url;
            resumable = true;
        } else {
            LOG_INFO("file changed since its failed upload, starting anew");
        }
        m_resumableUploads.erase(resume);
    }

    RemoteStorage::UploadFile::Res res;
    res.fileInfo = upload->fileInfo;
    res.started = true;
    if (auto callback = std::exchange(upload->callback, nullptr))
        callback(succeeded(), std::move(res));
    if (!isCurrent(*upload))
        return; // cancelled from inside the callback

    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(CommonKeys::kUploadedFilesNumber, { { "filename", upload->fileInfo.file_name } });
    upload->attempt = 0;
    runTransfer(*upload, resumable);
}

void RemoteStorageModel::runTransfer(Upload upload, bool resumable)
{
    FpTransfer::Job job;
    job.url = FpTransfer::uploadUrl(m_uploadHost);
    job.token = upload.token;
    job.path = upload.fileInfo.client_text;
    job.size = upload.fileInfo.size;
    job.resumeUrl = upload.fileInfo.download_url;
    job.chunkSize = m_chunkSize;
    job.cancel = upload.cancelFlag;
    auto weak = weakSelf();
    const std::string name = upload.fileInfo.file_name;
    job.onProgress = [weak, name](int percent) {
        LOG_TRACE("upload progress {}%", percent);
        if (auto self = weak.lock())
            Q_EMIT self->sigFileUploadFpProgress(name, percent);
    };
    upload.callback = nullptr;
    runAsync([weak, upload = std::move(upload), job = std::move(job), resumable]() mutable {
        const FpTransfer::Result result = resumable ? FpTransfer::uploadResumable(job) : FpTransfer::uploadSingle(job);
        auto self = weak.lock();
        if (!self)
            return;
        if (result.outcome == FpTransfer::Outcome::Done) {
            upload.fileInfo.download_url = result.url;
            self->afterTransfer(std::move(upload));
            return;
        }
        if (resumable && result.outcome == FpTransfer::Outcome::Cancelled)
            return; // the cancel already forgot the upload
        if (!resumable) {
            // A single request is not repeated; a cancelled one ends as failed.
            Q_EMIT self->sigFileUploadResult(upload.fileInfo, false);
            runOnMain([weak, upload] {
                if (auto model = weak.lock())
                    model->endUpload(upload);
            });
            return;
        }
        self->transferFailed(std::move(upload), result.url);
    });
}

// Worker thread: a failed resumable attempt is repeated after a growing wait
// until the attempts run out, so that a short outage does not use them all up;
// then the upload URL is kept for a later resume.
void RemoteStorageModel::transferFailed(Upload upload, std::string uploadUrl)
{
    auto weak = weakSelf();
    upload.fileInfo.download_url = std::move(uploadUrl);
    if (upload.attempt < kLastAttempt) {
        runOnMain([weak, upload]() mutable {
            auto self = weak.lock();
            if (!self || !self->isCurrent(upload))
                return; // cancelled meanwhile
            const int wait = self->m_retryDelaysMs.at(static_cast<size_t>(upload.attempt));
            LOG_INFO("upload attempt {} failed, repeating in {} ms", upload.attempt + 1, wait);
            QTimer::singleShot(wait, self.get(), [weak, upload]() mutable {
                auto model = weak.lock();
                if (!model || !model->isCurrent(upload))
                    return; // cancelled during the wait
                LOG_INFO("start retry upload");
                ++upload.attempt;
                model->runTransfer(std::move(upload), true);
            });
        });
        return;
    }
    Q_EMIT sigFileUploadResult(upload.fileInfo, false);
    runOnMain([weak, upload] {
        auto self = weak.lock();
        if (!self)
            return;
        self->endUpload(upload);
        const std::string& path = upload.fileInfo.client_text;
        if (!upload.fileInfo.download_url.empty() && !self->m_resumableUploads.count(path))
            self->m_resumableUploads[path] = ResumeEntry { upload.fileInfo, upload.modified };
    });
}

// Worker thread: the bytes are on the platform.
void RemoteStorageModel::afterTransfer(Upload upload)
{
    auto weak = weakSelf();
    runOnMain([weak, upload] {
        auto self = weak.lock();
        if (!self)
            return;
        self->fetchFileIcon(upload.fileInfo);
        self->getFpInfo(upload.fileInfo, [weak, upload](ModelResult, RemoteStorage::GetFpInfo::Res res) {
            auto model = weak.lock();
            if (!model)
                return;
            Q_EMIT model->sigUpdateFileInfo(res.fileInfo.file_name, res.fileInfo);
            model->downloadToStorage(res.fileInfo);
            model->endUpload(upload);
        });
    });
}

void RemoteStorageModel::fetchFileIcon(CommonDataType::UploadFileInfo fileInfo)
{
    std::string query;
    const std::string size = std::to_string(kPreviewSize);
    if (startsWith(fileInfo.mime_type, "video"))
        query = "?fop=vframe/w/" + size + "/h/" + size;
    else if (startsWith(fileInfo.mime_type, "image"))
        query = "?fop=imageView/2/w/" + size + "/h/" + size;
    else
        return;
    if (!startsWith(fileInfo.download_url, "https://")) {
        LOG_WARN("preview not fetched: not an https address");
        return;
    }
    auto* downloader = Util::Net::Downloader::create();
    connect(downloader, &Util::Net::Downloader::finishSig, this,
            [this, name = fileInfo.file_name](bool success, std::string, std::string content) {
                if (success)
                    Q_EMIT sigFileIconDownloaded(name, std::move(content));
            });
    downloader->start(fileInfo.download_url + query);
}

void RemoteStorageModel::getFpInfo(CommonDataType::UploadFileInfo fileInfo,
                                   ModelCallback<RemoteStorage::GetFpInfo::Res> callback)
{
    if (!startsWith(fileInfo.mime_type, "video") || !startsWith(fileInfo.download_url, "https://")) {
        callback(ModelResult(std::string("no media info")), RemoteStorage::GetFpInfo::Res { std::move(fileInfo) });
        return;
    }
    auto* downloader = Util::Net::Downloader::create();
    connect(downloader, &Util::Net::Downloader::finishSig, this,
            [fileInfo, callback](bool success, std::string, std::string content) mutable {
                if (success) {
                    try {
                        const std::string seconds =
                            JsonRules::parse(content).at("format").at("duration").get<std::string>();
                        fileInfo.video_duration = static_cast<int64_t>(std::stod(seconds) * 1000);
                    } catch (const std::exception& e) {
                        LOG_ERROR("{}", e.what());
                    }
                }
                callback(success ? succeeded() : ModelResult(std::string("media info not fetched")), RemoteStorage::GetFpInfo::Res { std::move(fileInfo) });
            });
    downloader->start(fileInfo.download_url + "/info?avinfo");
}

void RemoteStorageModel::downloadToStorage(CommonDataType::UploadFileInfo fileInfo)
{
    auto weak = weakSelf();
    CommonRequest().shareStorageDownload(fileInfo, [weak, fileInfo](const ShareStorageDownloadResp& resp) {
        auto self = weak.lock();
        if (!resp.ok && self)
            Q_EMIT self->sigFileUploadResult(fileInfo, false);
    });
}

// ---------------------------------------------------------------- cancel

bool RemoteStorageModel::cancelUpload(std::string path)
{
    const auto it = m_uploadingFiles.find(path);
    if (it == m_uploadingFiles.end()) {
        LOG_WARN("filepath isn't uploading {}", path);
        return false;
    }
    if (!it->second.cancelFlag) {
        LOG_ERROR("cancel Fn empty");
        return false;
    }
    it->second.cancelFlag->exchange(true);
    m_uploadingFiles.erase(it);
    return true;
}

void RemoteStorageModel::cancelAllUploads()
{
    for (auto& entry : m_uploadingFiles) {
        if (entry.second.cancelFlag)
            entry.second.cancelFlag->exchange(true);
    }
    m_uploadingFiles.clear();
}

// ---------------------------------------------------------------- disk jobs

namespace {

// The answer of a job that carries nothing back, delivered only while the
// model lives; onFailure runs first when the server refused the job.
template <class Res, class Resp>
std::function<void(const Resp&)> whileAlive(std::weak_ptr<RemoteStorageModel> weak, ModelCallback<Res> callback,
                                            std::function<void(RemoteStorageModel&)> onFailure = {})
{
    auto reply = ModelAsync::reply<Res, Resp>(std::move(callback));
    return [weak, reply, onFailure](const Resp& resp) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!resp.ok && onFailure)
            onFailure(*self);
        reply(resp);
    };
}

// "name:status,name:status" for the log lines of the pushed events.
std::string statusItems(const std::vector<CommonDataType::UploadFileInfo>& files)
{
    std::string text;
    for (const auto& file : files) {
        if (!text.empty())
            text += ',';
        text += file.file_name + ':' + std::to_string(file.status);
    }
    return text;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const auto& item : items) {
        if (!text.empty())
            text += ',';
        text += item;
    }
    return text;
}

}

void RemoteStorageModel::getFileList(RemoteStorage::GetFileList::Param param,
                                     ModelCallback<RemoteStorage::GetFileList::Res> callback)
{
    auto weak = weakSelf();
    const int page = param.page;
    CommonRequest().shareStorageFileList(
        page, kListPageSize,
        [weak, param = std::move(param), callback = std::move(callback)](const ShareStorageFileListResp& resp) mutable {
            auto self = weak.lock();
            if (!self || !callback)
                return;
            if (!resp.ok) {
                callback(ModelResult(resp), RemoteStorage::GetFileList::Res {});
                return;
            }
            auto files = std::move(param.files);
            files.insert(files.end(), resp.file_list.files.begin(), resp.file_list.files.end());
            const int total = param.total != 0 ? param.total : resp.file_list.total;
            const int pages = static_cast<int>((static_cast<int64_t>(total) + kListPageSize - 1) / kListPageSize);
            if (param.page < pages - 1) {
                self->getFileList(RemoteStorage::GetFileList::Param { param.page + 1, total, std::move(files) },
                                  std::move(callback));
                return;
            }
            callback(ModelResult(resp), RemoteStorage::GetFileList::Res { std::move(files), resp.file_list.remain });
        });
}

void RemoteStorageModel::deleteFiles(std::vector<std::string> fileNames,
                                     ModelCallback<RemoteStorage::DeleteFiles::Res> callback)
{
    CommonRequest().shareStorageDelete(
        std::move(fileNames),
        whileAlive<RemoteStorage::DeleteFiles::Res, ShareStorageDeleteResp>(weakSelf(), std::move(callback)));
}

void RemoteStorageModel::installAPKs(RemoteStorage::InstallAPKs::Param param,
                                     ModelCallback<RemoteStorage::InstallAPKs::Res> callback)
{
    // A refused job ends failed on every device: no pushed outcome will follow.
    auto failAll = [files = param.fileNames, devices = param.deviceIds](RemoteStorageModel& self) {
        self.reportAll(files, devices, &RemoteStorageModel::sigFileInstallResult);
    };
    CommonRequest().shareStorageInstall(
        std::move(param.fileNames), std::move(param.deviceIds),
        whileAlive<RemoteStorage::InstallAPKs::Res, ShareStorageInstallResp>(weakSelf(), std::move(callback), failAll));
}

void RemoteStorageModel::pushFiles(RemoteStorage::PushFiles::Param param,
                                   ModelCallback<RemoteStorage::PushFiles::Res> callback)
{
    auto failAll = [files = param.fileNames, devices = param.deviceIds](RemoteStorageModel& self) {
        self.reportAll(files, devices, &RemoteStorageModel::sigFilePushResult);
    };
    CommonRequest().shareStoragePush(
        std::move(param.fileNames), std::move(param.deviceIds),
        whileAlive<RemoteStorage::PushFiles::Res, ShareStoragePushResp>(weakSelf(), std::move(callback), failAll));
}

void RemoteStorageModel::reportAll(const std::vector<std::string>& fileNames, const std::vector<std::string>& deviceIds,
                                   DeviceResultSignal signal)
{
    for (const auto& name : fileNames) {
        for (const auto& deviceId : deviceIds)
            Q_EMIT(this->*signal)(deviceId, name, false);
    }
}

// ---------------------------------------------------------------- pushed events

void RemoteStorageModel::onPushFileDownloadStatus(PushDataType::FileDownloadStatus status)
{
    for (const auto& file : status.files) {
        switch (file.status) {
        case kStatusRunning:
            Q_EMIT sigFileUploadSync(file.file_name);
            break;
        case kStatusSucceeded:
            fetchFileIcon(file);
            Q_EMIT sigFileUploadResult(file, true);
            break;
        case kStatusFailed:
            Q_EMIT sigFileUploadResult(file, false);
            break;
        default:
            break;
        }
    }
    LOG_INFO("onPushFileDownloadStatus files download status: {}", statusItems(status.files));
}

void RemoteStorageModel::onPushFileInstallStatus(PushDataType::FileInstallStatus status)
{
    for (const auto& file : status.files) {
        if (file.status != kStatusSucceeded && file.status != kStatusFailed)
            continue;
        const bool success = file.status == kStatusSucceeded;
        for (const auto& deviceId : status.device_ids) {
            Q_EMIT sigFileInstallResult(deviceId, file.file_name, success);
            if (success)
                reportInstalled(deviceId, file.file_name);
        }
    }
    LOG_INFO("onPushFileInstallStatus apk install status: {};devices: {}", statusItems(status.files),
             joined(status.device_ids));
}

void RemoteStorageModel::onPushFilePushStatus(PushDataType::FilePushStatus status)
{
    for (const auto& file : status.files) {
        if (file.status != kStatusSucceeded && file.status != kStatusFailed)
            continue;
        for (const auto& deviceId : status.device_ids)
            Q_EMIT sigFilePushResult(deviceId, file.file_name, file.status == kStatusSucceeded);
    }
    LOG_INFO("onPushFilePushStatus push files status: {};devices: {}", statusItems(status.files),
             joined(status.device_ids));
}

void RemoteStorageModel::reportInstalled(const std::string& deviceId, const std::string& fileName)
{
    CommonDataType::Device device;
    if (auto devices = getModel<DeviceMgnModel>())
        device = devices->deviceById(deviceId);
    if (auto behavior = getModel<BehaviorModel>()) {
        behavior->OnBehavior("installation_document_number",
                             { { "region", device.region }, { "container_id", device.container }, { "filename", fileName } });
    }
}

void RemoteStorageModel::onUserDidLogout()
{
    cancelAllUploads();
}
