#pragma once
// Server operations: cloud disk.
#include <functional>
#include <string>
#include <vector>

#include "CommonRespStorage.h"
#include "EndpointPaths.h"
#include "RequestFactory.h"
#include "StorageRecords.h"

namespace EndpointPaths {
inline const std::string kShareFile = "/api/v2/doruvidivaz/share_file";
// One path for every cloud-disk job; the body's "action" picks it.
inline const std::string kShareStorageFile = "/api/v2/doruvidivaz/share_storage/file";
}

class StorageRequests : public RequestFactory {
public:
    // Checks a file that is about to be uploaded; the body is its record.
    void shareStorageFileCheck(CommonDataType::UploadFileInfo file,
                               std::function<void(const ShareStorageFileCheckResp&)> callback);
    void shareStorageFileList(int page, int pageSize, std::function<void(const ShareStorageFileListResp&)> callback);
    void shareStorageDelete(std::vector<std::string> fileNames,
                            std::function<void(const ShareStorageDeleteResp&)> callback);
    // Takes a file that reached the file platform into the cloud disk.
    void shareStorageDownload(CommonDataType::UploadFileInfo file,
                              std::function<void(const ShareStorageDownloadResp&)> callback);
    void shareStorageInstall(std::vector<std::string> fileNames, std::vector<std::string> deviceIds,
                             std::function<void(const ShareStorageInstallResp&)> callback);
    void shareStoragePush(std::vector<std::string> fileNames, std::vector<std::string> deviceIds,
                          std::function<void(const ShareStoragePushResp&)> callback);
};
