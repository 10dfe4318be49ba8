/*
 * Maps the cloud-disk, batch-operation and IP-proxy records to and from JSON by key, one
 * JsonRules::read or JsonRules::write call per field, each given kRead or kWrite as its last
 * argument. Only UploadFileInfo has a writer, so the other four records are only ever parsed. Each
 * field is looked up by its key, so the order of the calls has no effect on the result.
 */
#include "StorageRecords.h"

#include "JsonRules.h"

namespace CommonDataType {

namespace {
// Each reader passes kRead and the single writer passes kWrite, so the same JsonRules helpers are
// told which direction they serve.
constexpr const char* kRead = "CommonDataType::from_json";
constexpr const char* kWrite = "CommonDataType::to_json";
}

// Reads every wire key of the record. filePath has no key, so a record parsed in place keeps the
// filePath it already held, which is empty on a fresh record.
void from_json(const nlohmann::json& j, UploadFileInfo& r)
{
    JsonRules::read(j, "file_name", r.file_name, kRead);
    JsonRules::read(j, "download_url", r.download_url, kRead);
    JsonRules::read(j, "file_hash", r.file_hash, kRead);
    JsonRules::read(j, "mime_type", r.mime_type, kRead);
    JsonRules::read(j, "video_duration", r.video_duration, kRead);
    JsonRules::read(j, "package_name", r.package_name, kRead);
    JsonRules::read(j, "app_name", r.app_name, kRead);
    JsonRules::read(j, "version_name", r.version_name, kRead);
    JsonRules::read(j, "app_icon", r.app_icon, kRead);
    JsonRules::read(j, "size", r.size, kRead);
    JsonRules::read(j, "status", r.status, kRead);
}

// Writes ten keys, the reader's keys without status. filePath is not written either, so the local
// path of an upload stays on this side.
void to_json(nlohmann::json& j, const UploadFileInfo& r)
{
    // "status" is the server's to report, so it is never sent back.
    JsonRules::write(j, "file_name", r.file_name, kWrite);
    JsonRules::write(j, "download_url", r.download_url, kWrite);
    JsonRules::write(j, "file_hash", r.file_hash, kWrite);
    JsonRules::write(j, "mime_type", r.mime_type, kWrite);
    JsonRules::write(j, "video_duration", r.video_duration, kWrite);
    JsonRules::write(j, "package_name", r.package_name, kWrite);
    JsonRules::write(j, "app_name", r.app_name, kWrite);
    JsonRules::write(j, "version_name", r.version_name, kWrite);
    JsonRules::write(j, "app_icon", r.app_icon, kWrite);
    JsonRules::write(j, "size", r.size, kWrite);
}

void from_json(const nlohmann::json& j, ShareStorageFileList& r)
{
    // files fills the page's vector of UploadFileInfo. remain and total are separate page-level
    // numbers, not derived from the array's length.
    JsonRules::read(j, "files", r.files, kRead);
    JsonRules::read(j, "remain", r.remain, kRead);
    JsonRules::read(j, "total", r.total, kRead);
}

void from_json(const nlohmann::json& j, BatchOpPackage& r)
{
    JsonRules::read(j, "app_name", r.app_name, kRead);
    JsonRules::read(j, "package_name", r.package_name, kRead);
    JsonRules::read(j, "launch_activity", r.launch_activity, kRead);
}

void from_json(const nlohmann::json& j, IpAgentService& r)
{
    JsonRules::read(j, "desc", r.desc, kRead);
    JsonRules::read(j, "image", r.image, kRead);
    // Read into a string, as the header declares it, so a price is kept as the text the server
    // sent and is not parsed as a number.
    JsonRules::read(j, "lowest_price", r.lowest_price, kRead);
    JsonRules::read(j, "title", r.title, kRead);
    JsonRules::read(j, "price_desc", r.price_desc, kRead);
    JsonRules::read(j, "type", r.type, kRead);
}

void from_json(const nlohmann::json& j, MainDeviceIpAgent& r)
{
    JsonRules::read(j, "enabled", r.enabled, kRead);
    JsonRules::read(j, "ip", r.ip, kRead);
}

} // namespace CommonDataType
