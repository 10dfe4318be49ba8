#pragma once
// The cloud-disk model: uploads a local file to the file platform and has the
// server take it into the cloud disk, reporting each step by signals keyed by
// the file name.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "CommonDataType.h"
#include "Model.h"
#include "ModelType.h"
#include "ModelResult.h"
#include "PushDataType.h"

namespace RemoteStorage {
namespace UploadFile {
struct Res {
    CommonDataType::UploadFileInfo fileInfo;
    bool started = false; // a transfer was started
};
}
namespace GetFileInfo {
struct Res {
    CommonDataType::UploadFileInfo fileInfo;
    // The file's last change (ms since the epoch) when it was read, so that
    // an upload is resumed only for the very same content.
    int64_t modified = 0;
};
}
namespace CheckUploadFileHash {
struct Res {
    bool skipUpload = false; // the server already holds the content
};
}
namespace UploadToken {
struct Res {
    std::string token;
};
}
namespace GetFpInfo {
struct Res {
    CommonDataType::UploadFileInfo fileInfo;
};
}
namespace GetFileList {
// A listing carries its page, total and merged files from request to request.
struct Param {
    int page = 0;
    int total = 0; // 0 on the first call: the first answer's total holds
    std::vector<CommonDataType::UploadFileInfo> files;
};
struct Res {
    std::vector<CommonDataType::UploadFileInfo> files; // all pages, in server order
    int64_t remain = 0;
};
}
namespace DeleteFiles {
struct Res {
};
}
namespace InstallAPKs {
struct Param {
    std::vector<std::string> fileNames;
    std::vector<std::string> deviceIds;
};
struct Res {
};
}
namespace PushFiles {
struct Param {
    std::vector<std::string> fileNames;
    std::vector<std::string> deviceIds;
};
struct Res {
};
}
}

class RemoteStorageModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = RemoteStorageModelType;

    // Largest accepted file (2.3 GiB), inclusive.
    static constexpr int64_t kMaxFileSize = 2411724800LL;
    static constexpr const char* kApkMimeType = "application/vnd.android.package-archive";
    static constexpr const char* kDefaultUploadHost = "files.korvane.cloud";
    // A failed resumable transfer is repeated at once until this attempt number.
    static constexpr int kLastAttempt = 3;
    static constexpr int kPreviewSize = 128;
    static constexpr int kListPageSize = 100;

    explicit RemoteStorageModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    // Starts one upload. The callback runs at most once, on the GUI thread:
    // when the upload is refused, fails or is cancelled before its transfer,
    // needs no transfer, or its transfer is about to start (started true);
    // the rest is told by the signals.
    void uploadFile(std::string path, ModelCallback<RemoteStorage::UploadFile::Res> callback);
    // Stops the upload of that path at whatever step it is; false when none runs.
    bool cancelUpload(std::string path);
    void cancelAllUploads();
    // Fetches the preview of an uploaded image or video (https only) and
    // emits sigFileIconDownloaded.
    void fetchFileIcon(CommonDataType::UploadFileInfo fileInfo);

    // The whole cloud disk, page by page (kListPageSize each); the callback
    // runs once, with every record or with the first failure.
    void getFileList(RemoteStorage::GetFileList::Param param,
                     ModelCallback<RemoteStorage::GetFileList::Res> callback);
    void deleteFiles(std::vector<std::string> fileNames, ModelCallback<RemoteStorage::DeleteFiles::Res> callback);
    // The server only accepts the job here; the outcome per file and device
    // comes later as sigFileInstallResult / sigFilePushResult.
    void installAPKs(RemoteStorage::InstallAPKs::Param param, ModelCallback<RemoteStorage::InstallAPKs::Res> callback);
    void pushFiles(RemoteStorage::PushFiles::Param param, ModelCallback<RemoteStorage::PushFiles::Res> callback);

    // Where uploads go ("host" or "host:port") and the APK tool; the
    // defaults are the product's.
    void setUploadHost(std::string host);
    std::string uploadHost() const { return m_uploadHost; }
    void setApkTool(QString path, int timeoutMs);
    // Bytes per chunk of the resumable upload.
    void setChunkSize(int64_t bytes);

    // The steps of one upload, in the order they run.
    // Worker pool: name, local path, size, MIME type by name, MD5 and, for
    // an APK, its badging; the callback runs on the same worker thread.
    void getFileInfo(std::string path, ModelCallback<RemoteStorage::GetFileInfo::Res> callback);
    // Fills the APK fields of the record from the APK tool's badging of its
    // filePath; a missing or silent tool leaves them empty. Any thread.
    static void readApkBadging(const QString& toolPath, int timeoutMs, CommonDataType::UploadFileInfo& fileInfo);
    // Asks the server whether it holds the content already (skipUpload).
    // A failed request is reported even when the model is gone by then.
    void checkUploadFileHash(CommonDataType::UploadFileInfo fileInfo,
                             ModelCallback<RemoteStorage::CheckUploadFileHash::Res> callback);
    // The file platform's token for the scene ("" for images and videos,
    // "share_storage" for other files); failures as above.
    void uploadToken(std::string scene, ModelCallback<RemoteStorage::UploadToken::Res> callback);

Q_SIGNALS:
    void sigFileUploadSync(std::string filename);
    void sigFileUploadResult(CommonDataType::UploadFileInfo fileInfo, bool success);
    void sigFileUploadFpProgress(std::string filename, int percent);
    void sigFileInstallResult(std::string deviceId, std::string filename, bool success);
    void sigFilePushResult(std::string deviceId, std::string filename, bool success);
    void sigFileIconDownloaded(std::string filename, std::string);
    void sigUpdateFileInfo(std::string filename, CommonDataType::UploadFileInfo fileInfo);

public Q_SLOTS:
    void onPushFileDownloadStatus(PushDataType::FileDownloadStatus);
    void onPushFileInstallStatus(PushDataType::FileInstallStatus);
    void onPushFilePushStatus(PushDataType::FilePushStatus);
    void onUserDidLogout();

private:
    struct UploadingEntry {
        std::string path;
        std::shared_ptr<std::atomic<bool>> cancelFlag;
        int64_t modified = 0; // of the file as read by the file-info step
    };
    // A resumable upload whose attempts ran out after the platform gave it an
    // upload URL; resumed only while the file is unchanged.
    struct ResumeEntry {
        CommonDataType::UploadFileInfo fileInfo;
        int64_t modified = 0; // ms since the epoch
    };
    // An upload before its transfer: its flag and the caller's callback,
    // called once.
    struct Pending {
        std::string path;
        std::shared_ptr<std::atomic<bool>> cancelFlag;
        ModelCallback<RemoteStorage::UploadFile::Res> callback;
        void finish(ModelResult result, RemoteStorage::UploadFile::Res res = {});
    };

    // The "status" of a file in the pushed events.
    enum { kStatusRunning = 0, kStatusSucceeded = 1, kStatusFailed = 2 };

    std::weak_ptr<RemoteStorageModel> weakSelf();
    void reportInstalled(const std::string& deviceId, const std::string& fileName);
    using DeviceResultSignal = void (RemoteStorageModel::*)(std::string, std::string, bool);
    // Every file failed on every device.
    void reportAll(const std::vector<std::string>& fileNames, const std::vector<std::string>& deviceIds,
                   DeviceResultSignal signal);
    // The entry of path is the one made with this flag (not a later upload
    // of the same path).
    bool isCurrent(const std::string& path, const std::shared_ptr<std::atomic<bool>>& flag) const;
    void endUpload(const std::string& path, const std::shared_ptr<std::atomic<bool>>& flag);
    // Ends an upload before its transfer: a cancel wins over the step's result.
    void finishEarly(const std::shared_ptr<Pending>& pending, ModelResult result);
    // The hash check, token and transfer start of an upload whose file-info
    // step is done (GUI thread).
    void continueUpload(std::shared_ptr<Pending> pending, RemoteStorage::GetFileInfo::Res info);
    void startTransfer(std::shared_ptr<Pending> pending, CommonDataType::UploadFileInfo fileInfo, std::string token);
    // Start the transfer of a registered upload on the worker pool; an upload
    // that was cancelled meanwhile is dropped.
    void doUploadFileByFp(CommonDataType::UploadFileInfo fileInfo, std::string token);
    void doUploadFileByFpTus(CommonDataType::UploadFileInfo fileInfo, std::string token, int attempt);
    // Worker thread: the end of one resumable attempt that neither finished
    // nor was cancelled.
    void transferFailed(CommonDataType::UploadFileInfo fileInfo, std::string token, int attempt,
                        std::shared_ptr<std::atomic<bool>> flag);
    void afterTransfer(CommonDataType::UploadFileInfo fileInfo, std::shared_ptr<std::atomic<bool>> flag);
    void getFpInfo(CommonDataType::UploadFileInfo fileInfo,
                   ModelCallback<RemoteStorage::GetFpInfo::Res> callback);
    void downloadToStorage(CommonDataType::UploadFileInfo fileInfo);

    std::map<std::string, UploadingEntry> m_uploadingFiles;
    std::map<std::string, ResumeEntry> m_resumableUploads;
    std::string m_uploadHost = kDefaultUploadHost;
    QString m_apkTool;
    int m_apkToolTimeoutMs = 0;
    int64_t m_chunkSize = 0;
};
