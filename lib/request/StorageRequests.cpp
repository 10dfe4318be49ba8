/*
 * Builds the cloud-disk requests. shareStorageFileCheck posts a file's own record to kShareFile.
 * Every other method posts to the shared kShareStorageFile path a JSON object whose "action"
 * string ("list_all_file", "delete", "download", "install" or "push") selects the job. File names
 * go out through fileNameList as one object per name, and device IDs as a plain string array. Each
 * call makes one request via createRequest and keeps no state.
 */
#include "StorageRequests.h"

#include <nlohmann/json.hpp>

namespace {

// [{"file_name": name}, ...] in the order of the names.
nlohmann::json fileNameList(const std::vector<std::string>& fileNames)
{
    // An empty list of names gives [], never null, so "files" is always an array; for example
    // {"a.apk", "b.apk"} gives [{"file_name":"a.apk"},{"file_name":"b.apk"}].
    nlohmann::json files = nlohmann::json::array();
    for (const auto& name : fileNames)
        files.push_back({ { "file_name", name } });
    return files;
}

}

void StorageRequests::shareStorageFileCheck(CommonDataType::UploadFileInfo file,
                                            std::function<void(const ShareStorageFileCheckResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    // The body is the record itself, with the fields that to_json writes at the top level and no
    // "action" key, unlike the other storage calls.
    CommonDataType::to_json(body, file);
    createRequest<ShareStorageFileCheckResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::kShareFile);
}

void StorageRequests::shareStorageFileList(int page, int pageSize,
                                           std::function<void(const ShareStorageFileListResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["action"] = "list_all_file";
    // page and page_size go out as JSON numbers without any range check, so zero or negative
    // values reach the server as given.
    body["page"] = page;
    body["page_size"] = pageSize;
    createRequest<ShareStorageFileListResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::kShareStorageFile);
}

void StorageRequests::shareStorageDelete(std::vector<std::string> fileNames,
                                         std::function<void(const ShareStorageDeleteResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["action"] = "delete";
    body["files"] = fileNameList(fileNames);
    createRequest<ShareStorageDeleteResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::kShareStorageFile);
}

void StorageRequests::shareStorageDownload(CommonDataType::UploadFileInfo file,
                                           std::function<void(const ShareStorageDownloadResp&)> callback)
{
    nlohmann::json record = nlohmann::json::object();
    CommonDataType::to_json(record, file);
    nlohmann::json body = nlohmann::json::object();
    body["action"] = "download";
    // Download sends the whole record inside a one-element files array, rather than only the
    // file_name that delete, install and push send.
    body["files"] = nlohmann::json::array({ std::move(record) });
    createRequest<ShareStorageDownloadResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::kShareStorageFile);
}

void StorageRequests::shareStorageInstall(std::vector<std::string> fileNames, std::vector<std::string> deviceIds,
                                          std::function<void(const ShareStorageInstallResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["action"] = "install";
    body["files"] = fileNameList(fileNames);
    // Becomes a JSON array of strings in the order given; an empty vector is sent as [].
    body["device_ids"] = std::move(deviceIds);
    createRequest<ShareStorageInstallResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::kShareStorageFile);
}

void StorageRequests::shareStoragePush(std::vector<std::string> fileNames, std::vector<std::string> deviceIds,
                                       std::function<void(const ShareStoragePushResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["action"] = "push";
    // The body has the same shape as install's; only the action value differs.
    body["files"] = fileNameList(fileNames);
    body["device_ids"] = std::move(deviceIds);
    createRequest<ShareStoragePushResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::kShareStorageFile);
}
