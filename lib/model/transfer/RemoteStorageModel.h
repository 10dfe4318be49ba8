#pragma once
// The cloud-disk model: uploads a local file to the file platform and has the
// server take it into the cloud disk, reporting each step by signals keyed by
// the file name.
#include <array>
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
    // A failed resumable transfer is repeated until this attempt number.
    static constexpr int kLastAttempt = 3;
    using RetryDelays = std::array<int, kLastAttempt>;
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
    // How long each repeat of a failed resumable transfer waits, in order
    // (one entry per repeat, kLastAttempt in all; the default is 1, 2 and
    // 4 seconds), so that a short outage resumes by itself. A cancel during
    // the wait drops the repeat.
    void setRetryDelays(RetryDelays ms);
    static constexpr RetryDelays kRetryDelaysMs { 1000, 2000, 4000 };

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
    };
    // A resumable upload whose attempts ran out after the platform gave it an
    // upload URL; resumed only while the file is unchanged.
    struct ResumeEntry {
        CommonDataType::UploadFileInfo fileInfo;
        int64_t modified = 0; // ms since the epoch
    };
    // What the steps of one upload carry along.
    struct Upload {
        CommonDataType::UploadFileInfo fileInfo;
        std::shared_ptr<std::atomic<bool>> cancelFlag;
        ModelCallback<RemoteStorage::UploadFile::Res> callback;
        std::string token;
        int64_t modified = 0;
        int attempt = 0;
    };

    // The "status" of a file in the pushed events.
    enum { kStatusRunning = 0, kStatusSucceeded = 1, kStatusFailed = 2 };

    std::weak_ptr<RemoteStorageModel> weakSelf();
    void reportInstalled(const std::string& deviceId, const std::string& fileName);
    using DeviceResultSignal = void (RemoteStorageModel::*)(std::string, std::string, bool);
    // Every file failed on every device.
    void reportAll(const std::vector<std::string>& fileNames, const std::vector<std::string>& deviceIds,
                   DeviceResultSignal signal);
    bool isCurrent(const Upload& upload) const;
    void endUpload(const Upload& upload);
    void finishEarly(const std::shared_ptr<Upload>& upload, ModelResult result);
    void checkUploadFileHash(std::shared_ptr<Upload> upload);
    void uploadToken(std::shared_ptr<Upload> upload);
    void startTransfer(std::shared_ptr<Upload> upload);
    void runTransfer(Upload upload, bool resumable);
    void transferFailed(Upload upload, std::string uploadUrl);
    void afterTransfer(Upload upload);
    void getFpInfo(CommonDataType::UploadFileInfo fileInfo,
                   ModelCallback<RemoteStorage::GetFpInfo::Res> callback);
    void downloadToStorage(CommonDataType::UploadFileInfo fileInfo);

    std::map<std::string, UploadingEntry> m_uploadingFiles;
    std::map<std::string, ResumeEntry> m_resumableUploads;
    std::string m_uploadHost = kDefaultUploadHost;
    QString m_apkTool;
    int m_apkToolTimeoutMs = 0;
    int64_t m_chunkSize = 0;
    RetryDelays m_retryDelaysMs = kRetryDelaysMs;
};
