/*
 * Handles the cloud-disk side of files: the multi-step upload of a local file, listing and
 * deleting stored files, installing or pushing them to devices, and the pushed progress of those
 * jobs. An upload is recorded in m_uploadingFiles under its path with a shared cancel flag, then
 * runs getFileInfo on a worker thread, continueUpload (hash check, then token request),
 * startTransfer, doUploadFileByFp or doUploadFileByFpTus on a worker thread, and afterTransfer
 * with getFpInfo and downloadToStorage. Each step checks that its path still maps to the same
 * flag, so a cancel or a newer upload of that path stops it. Callbacks hold only a weak pointer to
 * the model.
 */
#include "RemoteStorageModel.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMimeDatabase>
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
    // rfind from position 0 matches only at the start, so this is a prefix test.
    return text.rfind(prefix, 0) == 0;
}

// A host name or address with an optional ":port", and nothing else.
bool isBareHost(const std::string& host)
{
    // Anything longer than 253 characters is refused; each character must be alphanumeric, '.',
    // '-', ':' or a bracket, so no scheme, slash, '@', '?' or space can reach the URL.
    if (host.empty() || host.size() > 253)
        return false;
    return std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

ModelResult succeeded()
{
    // A success with code 0 and no message, for steps that have no server reply to build one from.
    ModelResult result;
    result.success = true;
    result.code = 0;
    result.message.clear();
    return result;
}

int64_t modifiedMs(const QFileInfo& info)
{
    // Milliseconds since the epoch; compared later to decide whether a kept resume entry still
    // matches the file on disk.
    return info.lastModified().toMSecsSinceEpoch();
}

}

// Defaults come from ApkBadging and FpTransfer; the setters below can replace them.
RemoteStorageModel::RemoteStorageModel(QObject* parent)
    : QObject(parent)
    , m_apkTool(QString::fromLatin1(ApkBadging::kDefaultToolPath))
    , m_apkToolTimeoutMs(ApkBadging::kDefaultTimeoutMs)
    , m_chunkSize(FpTransfer::kChunkSize)
{
    // Several signals leave worker threads and travel queued.
    qRegisterMetaType<std::string>("std::string");
    // UploadFileInfo travels in signals emitted from worker threads, so queued delivery needs it
    // registered.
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
        // A setting that fails isBareHost keeps the current host; only a non-empty one is logged.
        if (isBareHost(host))
            m_uploadHost = host;
        else if (!host.empty())
            LOG_WARN("upload host setting ignored: not a host name");
    }
}

void RemoteStorageModel::uninit()
{
    // Sets every running upload's flag, so worker threads stop at their next check.
    cancelAllUploads();
}

void RemoteStorageModel::setUploadHost(std::string host)
{
    // Takes the host as given; the isBareHost check made in init does not apply here.
    m_uploadHost = std::move(host);
}

void RemoteStorageModel::setApkTool(QString path, int timeoutMs)
{
    m_apkTool = std::move(path);
    m_apkToolTimeoutMs = timeoutMs;
}

void RemoteStorageModel::setChunkSize(int64_t bytes)
{
    // A non-positive size restores the default chunk size.
    m_chunkSize = bytes > 0 ? bytes : FpTransfer::kChunkSize;
}

std::weak_ptr<RemoteStorageModel> RemoteStorageModel::weakSelf()
{
    // weak_from_this points to the Model base; it is locked and cast, so the result is empty once
    // no shared_ptr owns the model.
    std::weak_ptr<Model> weak = weak_from_this();
    return std::static_pointer_cast<RemoteStorageModel>(weak.lock());
}

// ---------------------------------------------------------------- the road of one upload

void RemoteStorageModel::Pending::finish(ModelResult result, RemoteStorage::UploadFile::Res res)
{
    // exchange empties callback before calling it, so finish calls it at most once, even when
    // reached again from inside the callback.
    if (auto call = std::exchange(callback, nullptr))
        call(std::move(result), std::move(res));
}

void RemoteStorageModel::uploadFile(std::string path, ModelCallback<RemoteStorage::UploadFile::Res> callback)
{
    const QFileInfo info(QString::fromStdString(path));
    const QString name = info.fileName();
    auto refuse = [&](const char* text) {
        LOG_WARN("upload refused: {}", text);
        if (callback)
            callback(ModelResult(tr(text).toStdString()), RemoteStorage::UploadFile::Res {});
    };
    // Uploads are matched by file name, not full path: "a.txt" in two folders cannot upload at the
    // same time.
    for (const auto& entry : m_uploadingFiles) {
        if (QFileInfo(QString::fromStdString(entry.first)).fileName() == name)
            return refuse("same file is uploading");
    }
    // Checked after the name test, so a duplicate name is refused even when the file is missing.
    if (!info.exists() || !info.isFile())
        return refuse("file don't exist");
    if (info.size() > kMaxFileSize)
        return refuse("file size exceeds limit, maximum size is 2.3G");

    // Known from here on, so that a second upload of the same name is refused
    // and a cancel reaches every step, not only the transfer.
    auto pending = std::make_shared<Pending>();
    pending->path = path;
    pending->cancelFlag = std::make_shared<std::atomic<bool>>(false);
    pending->callback = std::move(callback);
    // modified stays 0 until continueUpload stores the time getFileInfo read.
    m_uploadingFiles[path] = UploadingEntry { path, pending->cancelFlag, 0 };

    auto weak = weakSelf();
    getFileInfo(path, [weak, pending](ModelResult, RemoteStorage::GetFileInfo::Res res) {
        auto self = weak.lock();
        if (!self)
            return;
        // Emitted on the worker thread that ran getFileInfo; getFileInfo always reports success,
        // so its result is not checked.
        Q_EMIT self->sigUpdateFileInfo(res.fileInfo.file_name, res.fileInfo);
        // Requests leave from the GUI thread.
        runOnMain([weak, pending, res = std::move(res)]() mutable {
            // The weak pointer is locked again on the main thread, since the model may have been
            // destroyed between the two threads.
            if (auto model = weak.lock())
                model->continueUpload(pending, std::move(res));
        });
    });
}

void RemoteStorageModel::getFileInfo(std::string path, ModelCallback<RemoteStorage::GetFileInfo::Res> callback)
{
    const QString tool = m_apkTool;
    // Copied now, so the worker lambda reads no member of the model.
    const int toolTimeout = m_apkToolTimeoutMs;
    // Hashing and the APK tool read the whole file: off the GUI thread.
    runAsync([path, tool, toolTimeout, callback = std::move(callback)] {
        const QString qpath = QString::fromStdString(path);
        const QFileInfo file(qpath);
        RemoteStorage::GetFileInfo::Res res;
        CommonDataType::UploadFileInfo& r = res.fileInfo;
        r.file_name = file.fileName().toStdString();
        r.filePath = path;
        r.size = file.size();
        res.modified = modifiedMs(file);
        // The MIME type comes from the file name's extension, not its content; the first match is
        // taken, and with none the field is left empty.
        const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(file.fileName());
        r.mime_type = types.isEmpty() ? std::string() : types.first().name().toStdString();
        r.file_hash = Util::fileMd5(qpath);
        // Only files whose name-based type equals kApkMimeType run the APK tool.
        if (r.mime_type == kApkMimeType)
            readApkBadging(tool, toolTimeout, r);
        // The callback runs on the worker thread.
        if (callback)
            callback(succeeded(), std::move(res));
    });
}

void RemoteStorageModel::readApkBadging(const QString& toolPath, int timeoutMs, CommonDataType::UploadFileInfo& fileInfo)
{
    // A tool failure gives empty Facts, so the three fields are set to empty strings.
    const ApkBadging::Facts facts = ApkBadging::read(toolPath, QString::fromStdString(fileInfo.filePath), timeoutMs);
    fileInfo.package_name = facts.packageName;
    fileInfo.app_name = facts.appName;
    fileInfo.version_name = facts.versionName;
}

namespace {

// A step's answer: a failure is told even when the model is gone by then, a
// success only while it lives.
template <class Res, class Resp, class Make>
std::function<void(const Resp&)> stepAnswer(std::weak_ptr<RemoteStorageModel> weak, ModelCallback<Res> callback,
                                            Make make)
{
    // make runs only for a success while the model lives; a success after the model is gone is
    // dropped without a call.
    return [weak, callback = std::move(callback), make](const Resp& resp) {
        if (!callback)
            return;
        if (!resp.ok)
            callback(ModelResult(resp), Res {});
        else if (weak.lock())
            callback(ModelResult(resp), make(resp));
    };
}

}

void RemoteStorageModel::checkUploadFileHash(CommonDataType::UploadFileInfo fileInfo,
                                             ModelCallback<RemoteStorage::CheckUploadFileHash::Res> callback)
{
    CommonRequest().shareStorageFileCheck(
        fileInfo, stepAnswer<RemoteStorage::CheckUploadFileHash::Res, ShareStorageFileCheckResp>(
                      weakSelf(), std::move(callback), [](const ShareStorageFileCheckResp& resp) {
                          // skipUpload is true when the server answers code 0 to the hash check.
                          return RemoteStorage::CheckUploadFileHash::Res { resp.code == 0 };
                      }));
}

void RemoteStorageModel::uploadToken(std::string scene, ModelCallback<RemoteStorage::UploadToken::Res> callback)
{
    CommonRequest().uploadTokens(
        std::move(scene), stepAnswer<RemoteStorage::UploadToken::Res, UploadTokensResp>(
                              weakSelf(), std::move(callback), [](const UploadTokensResp& resp) {
                                  // The token goes to Util::holdLogSecret under UploadToken before
                                  // it is returned.
                                  Util::holdLogSecret(Util::LogSecret::UploadToken, resp.token);
                                  return RemoteStorage::UploadToken::Res { resp.token };
                              }));
}

bool RemoteStorageModel::isCurrent(const std::string& path, const std::shared_ptr<std::atomic<bool>>& flag) const
{
    const auto it = m_uploadingFiles.find(path);
    // Compares the flag's identity, not its value: a path cancelled and uploaded again has a new
    // flag, so steps of the older upload see false.
    return it != m_uploadingFiles.end() && it->second.cancelFlag == flag;
}

void RemoteStorageModel::endUpload(const std::string& path, const std::shared_ptr<std::atomic<bool>>& flag)
{
    // Removes only the entry it owns, so a stale step cannot end a newer upload of the same path.
    if (isCurrent(path, flag))
        m_uploadingFiles.erase(path);
}

// Ends an upload before its transfer: a cancel wins over the step's result.
void RemoteStorageModel::finishEarly(const std::shared_ptr<Pending>& pending, ModelResult result)
{
    endUpload(pending->path, pending->cancelFlag);
    // Reads the pending's own flag, which stays set after cancelUpload has removed the entry.
    if (pending->cancelFlag->load())
        result = ModelResult(tr("upload cancelled").toStdString());
    pending->finish(std::move(result));
}

void RemoteStorageModel::continueUpload(std::shared_ptr<Pending> pending, RemoteStorage::GetFileInfo::Res info)
{
    // Cancelled while getFileInfo ran; finishEarly turns this empty result into the cancel
    // message.
    if (pending->cancelFlag->load())
        return finishEarly(pending, ModelResult());
    const auto entry = m_uploadingFiles.find(pending->path);
    // The entry may already be gone; modified is stored only when it exists.
    if (entry != m_uploadingFiles.end())
        entry->second.modified = info.modified;

    auto weak = weakSelf();
    CommonDataType::UploadFileInfo record = std::move(info.fileInfo);
    // record is captured by value in both nested lambdas, since the hash check and the token
    // request answer later.
    checkUploadFileHash(record, [weak, pending, record](ModelResult result,
                                                        RemoteStorage::CheckUploadFileHash::Res check) {
        auto self = weak.lock();
        // With the model gone, only a failure still reaches the caller; a success has no model to
        // go on with.
        if (!result.success || !self) {
            if (self)
                return self->finishEarly(pending, std::move(result));
            if (!result.success)
                pending->finish(std::move(result));
            return;
        }
        if (pending->cancelFlag->load())
            return self->finishEarly(pending, std::move(result));
        if (check.skipUpload) {
            // The server already holds this content.
            self->endUpload(pending->path, pending->cancelFlag);
            // This Res carries false where startTransfer's carries true, so the caller can tell a
            // skipped upload from a started one.
            pending->finish(std::move(result), RemoteStorage::UploadFile::Res { record, false });
            return;
        }
        const std::string& mime = record.mime_type;
        // Images and videos ask for a token with an empty scene, other types for "share_storage".
        // Example: "video/mp4" gives "", "application/pdf" gives "share_storage".
        const std::string scene = startsWith(mime, "image") || startsWith(mime, "video") ? "" : "share_storage";
        self->uploadToken(scene, [weak, pending, record](ModelResult result, RemoteStorage::UploadToken::Res token) {
            auto model = weak.lock();
            if (!model) {
                if (!result.success)
                    pending->finish(std::move(result));
                return;
            }
            // A successful reply without a token becomes a failure, since the transfer cannot
            // authorise without one.
            if (result.success && token.token.empty())
                result = ModelResult(std::string("upload token empty"));
            if (!result.success || pending->cancelFlag->load())
                return model->finishEarly(pending, std::move(result));
            // startTransfer calls the caller's callback itself, just before the transfer begins.
            model->startTransfer(pending, record, std::move(token.token));
        });
    });
}

void RemoteStorageModel::startTransfer(std::shared_ptr<Pending> pending, CommonDataType::UploadFileInfo fileInfo,
                                       std::string token)
{
    const std::string path = pending->path;
    const auto flag = pending->cancelFlag;
    // The entry may have been cancelled or replaced while the token was being fetched.
    if (!isCurrent(path, flag))
        return finishEarly(pending, ModelResult());
    // The caller hears success once the transfer is about to start; later failures arrive through
    // sigFileUploadResult.
    pending->finish(succeeded(), RemoteStorage::UploadFile::Res { fileInfo, true });
    if (!isCurrent(path, flag))
        return; // cancelled from inside the callback

    // An earlier upload of this path that ran out of attempts goes on where
    // the platform stopped, but only for the very same content.
    const auto resume = m_resumableUploads.find(path);
    if (resume != m_resumableUploads.end()) {
        const ResumeEntry kept = resume->second;
        // The kept entry is removed whether or not it matches, so a changed file never resumes the
        // old upload.
        m_resumableUploads.erase(resume);
        // Resuming needs equal size, equal non-empty hash and equal modification time; the kept
        // fileInfo is used because its download_url holds the old upload URL, which transferJob
        // passes as resumeUrl.
        if (kept.fileInfo.size == fileInfo.size && kept.fileInfo.file_hash == fileInfo.file_hash &&
            kept.modified == m_uploadingFiles.at(path).modified && !kept.fileInfo.file_hash.empty())
            return doUploadFileByFpTus(kept.fileInfo, std::move(token), 0);
        LOG_INFO("file changed since its failed upload, starting anew");
    }
    // Example: a file of exactly 5242880 bytes still goes in one request; one byte more takes the
    // resumable path.
    if (fileInfo.size <= FpTransfer::kSingleRequestLimit)
        doUploadFileByFp(std::move(fileInfo), std::move(token));
    else
        doUploadFileByFpTus(std::move(fileInfo), std::move(token), 0);
}

namespace {

FpTransfer::Job transferJob(const CommonDataType::UploadFileInfo& fileInfo, const std::string& host,
                            const std::string& token, int64_t chunkSize, std::shared_ptr<std::atomic<bool>> flag,
                            std::weak_ptr<RemoteStorageModel> weak)
{
    FpTransfer::Job job;
    job.url = FpTransfer::uploadUrl(host);
    job.token = token;
    job.path = fileInfo.filePath;
    job.size = fileInfo.size;
    // download_url doubles as the resume URL; after a failed attempt it holds the upload URL that
    // transferFailed kept.
    job.resumeUrl = fileInfo.download_url;
    job.chunkSize = chunkSize;
    job.cancel = std::move(flag);
    // Runs on the worker thread, so the signal is emitted from there, by file name and only while
    // the model lives.
    job.onProgress = [weak, name = fileInfo.file_name](int percent) {
        LOG_TRACE("upload progress {}%", percent);
        if (auto self = weak.lock())
            Q_EMIT self->sigFileUploadFpProgress(name, percent);
    };
    return job;
}

}

void RemoteStorageModel::doUploadFileByFp(CommonDataType::UploadFileInfo fileInfo, std::string token)
{
    const auto entry = m_uploadingFiles.find(fileInfo.filePath);
    if (entry == m_uploadingFiles.end())
        return; // cancelled meanwhile
    // The flag comes from the current entry, so it is the same object the cancel functions set.
    const auto flag = entry->second.cancelFlag;
    // Counted once per file here; the resumable path counts only on attempt 0.
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(CommonKeys::kUploadedFilesNumber, { { "filename", fileInfo.file_name } });
    auto weak = weakSelf();
    FpTransfer::Job job = transferJob(fileInfo, m_uploadHost, token, m_chunkSize, flag, weak);
    // fileInfo and job move into the worker lambda; the model is reached only through weak.
    runAsync([weak, fileInfo = std::move(fileInfo), job = std::move(job), flag]() mutable {
        const FpTransfer::Result result = FpTransfer::uploadSingle(job);
        auto self = weak.lock();
        if (!self)
            return;
        if (result.outcome == FpTransfer::Outcome::Done) {
            fileInfo.download_url = result.url;
            // afterTransfer moves to the main thread itself, so it is called straight from the
            // worker.
            self->afterTransfer(std::move(fileInfo), flag);
            return;
        }
        // A single request is not repeated; a cancelled one ends as failed.
        Q_EMIT self->sigFileUploadResult(fileInfo, false);
        // The map is changed only on the main thread, so the entry is removed there, and only
        // while the flag still matches.
        runOnMain([weak, path = fileInfo.filePath, flag] {
            if (auto model = weak.lock())
                model->endUpload(path, flag);
        });
    });
}

void RemoteStorageModel::doUploadFileByFpTus(CommonDataType::UploadFileInfo fileInfo, std::string token, int attempt)
{
    if (attempt > 0)
        LOG_INFO("start retry upload");
    const auto entry = m_uploadingFiles.find(fileInfo.filePath);
    if (entry == m_uploadingFiles.end())
        return; // cancelled meanwhile
    const auto flag = entry->second.cancelFlag;
    // Retries pass attempt > 0, so the behaviour event is counted once per upload.
    if (attempt == 0) {
        if (auto behavior = getModel<BehaviorModel>())
            behavior->OnBehavior(CommonKeys::kUploadedFilesNumber, { { "filename", fileInfo.file_name } });
    }
    auto weak = weakSelf();
    FpTransfer::Job job = transferJob(fileInfo, m_uploadHost, token, m_chunkSize, flag, weak);
    // The token travels along so a retry can reuse it without asking again.
    runAsync([weak, fileInfo = std::move(fileInfo), token = std::move(token), job = std::move(job), flag,
              attempt]() mutable {
        const FpTransfer::Result result = FpTransfer::uploadResumable(job);
        auto self = weak.lock();
        if (!self || result.outcome == FpTransfer::Outcome::Cancelled)
            return; // a cancel already forgot the upload
        // On failure this is the upload URL that a retry or later resume goes on from; on success
        // it is the file's URL.
        fileInfo.download_url = result.url;
        if (result.outcome == FpTransfer::Outcome::Done)
            self->afterTransfer(std::move(fileInfo), flag);
        else
            self->transferFailed(std::move(fileInfo), std::move(token), attempt, flag);
    });
}

// Worker thread: a failed resumable attempt is repeated at once, going on
// from the upload URL it carries, until the attempts run out; then the
// upload URL is kept for a later resume.
void RemoteStorageModel::transferFailed(CommonDataType::UploadFileInfo fileInfo, std::string token, int attempt,
                                        std::shared_ptr<std::atomic<bool>> flag)
{
    // A cancel between the attempt's end and here stops any retry.
    if (flag->load())
        return;
    auto weak = weakSelf();
    // attempt counts from 0, so up to kLastAttempt + 1 attempts run in all.
    if (attempt < kLastAttempt) {
        runOnMain([weak, fileInfo = std::move(fileInfo), token = std::move(token), attempt, flag]() mutable {
            auto self = weak.lock();
            // A retry starts only while the path still maps to this flag; a cancelled or replaced
            // upload is not retried.
            if (self && self->isCurrent(fileInfo.filePath, flag))
                self->doUploadFileByFpTus(std::move(fileInfo), std::move(token), attempt + 1);
        });
        return;
    }
    // Emitted on the worker thread, before the entry is removed on the main thread.
    Q_EMIT sigFileUploadResult(fileInfo, false);
    runOnMain([weak, fileInfo, flag] {
        auto self = weak.lock();
        if (!self || !self->isCurrent(fileInfo.filePath, flag))
            return;
        const std::string& path = fileInfo.filePath;
        // modified is read before the erase, so the resume entry can later be compared with the
        // file on disk.
        const int64_t modified = self->m_uploadingFiles.at(path).modified;
        self->m_uploadingFiles.erase(path);
        // An existing resume entry for the path is not overwritten, and a failure without an
        // upload URL keeps nothing.
        if (!fileInfo.download_url.empty() && !self->m_resumableUploads.count(path))
            self->m_resumableUploads[path] = ResumeEntry { fileInfo, modified };
    });
}

// Worker thread: the bytes are on the platform.
void RemoteStorageModel::afterTransfer(CommonDataType::UploadFileInfo fileInfo, std::shared_ptr<std::atomic<bool>> flag)
{
    auto weak = weakSelf();
    // fetchFileIcon and getFpInfo start downloaders connected to this object, so they run on the
    // main thread.
    runOnMain([weak, fileInfo, flag] {
        auto self = weak.lock();
        if (!self)
            return;
        self->fetchFileIcon(fileInfo);
        self->getFpInfo(fileInfo, [weak, flag](ModelResult, RemoteStorage::GetFpInfo::Res res) {
            auto model = weak.lock();
            if (!model)
                return;
            Q_EMIT model->sigUpdateFileInfo(res.fileInfo.file_name, res.fileInfo);
            model->downloadToStorage(res.fileInfo);
            // The entry is removed only after the storage request has been sent, so another upload
            // of the same name stays refused until then.
            model->endUpload(res.fileInfo.filePath, flag);
        });
    });
}

void RemoteStorageModel::fetchFileIcon(CommonDataType::UploadFileInfo fileInfo)
{
    std::string query;
    const std::string size = std::to_string(kPreviewSize);
    // Width and height are both kPreviewSize; an image asks for "<url>?fop=imageView/2/w/N/h/N"
    // with N = kPreviewSize.
    if (startsWith(fileInfo.mime_type, "video"))
        query = "?fop=vframe/w/" + size + "/h/" + size;
    else if (startsWith(fileInfo.mime_type, "image"))
        query = "?fop=imageView/2/w/" + size + "/h/" + size;
    else
        return;
    // Only https addresses are fetched; other types have already returned.
    if (!startsWith(fileInfo.download_url, "https://")) {
        LOG_WARN("preview not fetched: not an https address");
        return;
    }
    auto* downloader = Util::Net::Downloader::create();
    // Connected with this as context, so the handler does not run once the model is destroyed; a
    // failed download emits nothing.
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
        // Non-videos and non-https addresses get the file info back unchanged with a failure
        // result; afterTransfer ignores the result and carries on.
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
                        // The duration arrives as a string of seconds and is stored in
                        // milliseconds. Example: "12.5" gives 12500.
                        fileInfo.video_duration = static_cast<int64_t>(std::stod(seconds) * 1000);
                    } catch (const std::exception& e) {
                        // A malformed reply only loses the duration; the callback still runs with
                        // success.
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
        // Only a refused request is reported here; success comes later with the pushed download
        // status.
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
    // An entry without a flag cannot be cancelled and stays in the map.
    if (!it->second.cancelFlag) {
        LOG_ERROR("cancel Fn empty");
        return false;
    }
    // Sets the flag that workers and later steps read, then erases the entry so isCurrent is false
    // for this upload.
    it->second.cancelFlag->exchange(true);
    m_uploadingFiles.erase(it);
    return true;
}

void RemoteStorageModel::cancelAllUploads()
{
    for (auto& entry : m_uploadingFiles) {
        // Entries without a flag are cleared too, though nothing is signalled to them.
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
    // ModelAsync::reply builds the caller's answer; it runs after onFailure.
    auto reply = ModelAsync::reply<Res, Resp>(std::move(callback));
    return [weak, reply, onFailure](const Resp& resp) {
        auto self = weak.lock();
        // With the model gone neither onFailure nor the caller's callback runs.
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
        // status is written as its number.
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
    // page is read before param is moved into the lambda, since the order in which the arguments
    // are evaluated is unspecified.
    const int page = param.page;
    CommonRequest().shareStorageFileList(
        page, kListPageSize,
        [weak, param = std::move(param), callback = std::move(callback)](const ShareStorageFileListResp& resp) mutable {
            auto self = weak.lock();
            if (!self || !callback)
                return;
            if (!resp.ok) {
                // A failed page discards the files gathered from earlier pages.
                callback(ModelResult(resp), RemoteStorage::GetFileList::Res {});
                return;
            }
            auto files = std::move(param.files);
            files.insert(files.end(), resp.file_list.files.begin(), resp.file_list.files.end());
            // total comes from the first reply and is carried forward, so the page count stays
            // fixed for the whole walk.
            const int total = param.total != 0 ? param.total : resp.file_list.total;
            const int pages = static_cast<int>((static_cast<int64_t>(total) + kListPageSize - 1) / kListPageSize);
            // Pages are fetched one after another, each appending to files. Example: a page size
            // of 20 and total 45 give 3 pages; pages 0 and 1 recurse, and page 2 calls back with
            // all 45.
            if (param.page < pages - 1) {
                self->getFileList(RemoteStorage::GetFileList::Param { param.page + 1, total, std::move(files) },
                                  std::move(callback));
                return;
            }
            // remain comes from the last page's reply.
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
        // Captured copies of the names and devices, because param is moved into the request.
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
        // One false result per file and device pair. Example: 2 files on 3 devices give 6 signals.
        for (const auto& deviceId : deviceIds)
            Q_EMIT(this->*signal)(deviceId, name, false);
    }
}

// ---------------------------------------------------------------- pushed events

void RemoteStorageModel::onPushFileDownloadStatus(PushDataType::FileDownloadStatus status)
{
    for (const auto& file : status.files) {
        // Running announces a sync, succeeded also fetches a preview before reporting, and any
        // other status is ignored.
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
        // The message holds one device list for all its files, so each file is reported on every
        // listed device.
        for (const auto& deviceId : status.device_ids) {
            Q_EMIT sigFileInstallResult(deviceId, file.file_name, success);
            // Each successful install is also recorded as a behaviour event for its device.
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
    // Without the device model the event carries a default-constructed Device's region and
    // container.
    if (auto devices = getModel<DeviceMgnModel>())
        device = devices->deviceById(deviceId);
    if (auto behavior = getModel<BehaviorModel>()) {
        behavior->OnBehavior("installation_document_number",
                             { { "region", device.region }, { "container_id", device.container }, { "filename", fileName } });
    }
}

void RemoteStorageModel::onUserDidLogout()
{
    // Logout stops every running upload, the same as uninit.
    cancelAllUploads();
}
