#pragma once
// Cloud-disk, batch-operation and IP-proxy records.
#include <cstdint>
#include <string>
#include <vector>

#include <QMetaType>
#include <nlohmann/json_fwd.hpp>

namespace CommonDataType {

// One file of the cloud disk. Read from the file list and from pushed
// file-status events; written into the bodies of cloud-disk requests.
struct UploadFileInfo {
    std::string file_name;
    std::string filePath; // the local file of an upload; never on the wire
    std::string download_url;
    std::string file_hash;
    std::string mime_type; // "application/vnd.android.package-archive" for an app
    int64_t video_duration = 0;
    std::string package_name;
    std::string app_name;
    std::string version_name;
    std::string app_icon;
    int64_t size = 0;
    // State in a download, install or push, as pushed by the server; read
    // only, never written back.
    int32_t status = -1;
};

// One page of the cloud disk.
struct ShareStorageFileList {
    std::vector<UploadFileInfo> files;
    int64_t remain = 0; // remaining capacity
    int32_t total = 0;  // total number of files
};

// An app that a batch operation can address.
struct BatchOpPackage {
    std::string app_name;
    std::string package_name;
    std::string launch_activity;
};

// An IP-proxy service on offer.
struct IpAgentService {
    std::string desc;
    std::string image;
    std::string lowest_price; // text on the wire
    std::string title;
    std::string type;
    std::string price_desc;
};

// The proxy state of the main device after an IP-proxy operation.
struct MainDeviceIpAgent {
    bool enabled = false;
    std::string ip;
};

void from_json(const nlohmann::json& j, UploadFileInfo& r);
void to_json(nlohmann::json& j, const UploadFileInfo& r);
void from_json(const nlohmann::json& j, ShareStorageFileList& r);
void from_json(const nlohmann::json& j, BatchOpPackage& r);
void from_json(const nlohmann::json& j, IpAgentService& r);
void from_json(const nlohmann::json& j, MainDeviceIpAgent& r);

} // namespace CommonDataType

Q_DECLARE_METATYPE(CommonDataType::UploadFileInfo)
