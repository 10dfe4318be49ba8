/*
 * Converts the session, account, domain and version records to and from JSON. Each field gets one
 * JsonRules::read or JsonRules::write, and each key is spelled as the member is named. Only
 * SavedToken and RepositoryDomain have writers; they are the two records kept in the settings
 * store, and the others are only read. Every call passes kRead or kWrite, so its trace lines name
 * the conversion direction.
 */
#include "AccountRecords.h"

#include "JsonRules.h"

namespace CommonDataType {

namespace {
// The function names the rules' trace lines carry.
constexpr const char* kRead = "CommonDataType::from_json";
constexpr const char* kWrite = "CommonDataType::to_json";
}

void from_json(const nlohmann::json& j, LoginToken& r)
{
    JsonRules::read(j, "token", r.token, kRead);
    JsonRules::read(j, "encrypt", r.encrypt, kRead);
}

// Reads the same two keys that the writer below emits, so a token saved through to_json loads back
// field for field.
void from_json(const nlohmann::json& j, SavedToken& r)
{
    JsonRules::read(j, "offset", r.offset, kRead);
    JsonRules::read(j, "token", r.token, kRead);
}

void to_json(nlohmann::json& j, const SavedToken& r)
{
    JsonRules::write(j, "offset", r.offset, kWrite);
    JsonRules::write(j, "token", r.token, kWrite);
}

void from_json(const nlohmann::json& j, SceneToken& r)
{
    JsonRules::read(j, "token", r.token, kRead);
    JsonRules::read(j, "expire", r.expire, kRead);
}

// register_time goes into a signed 64-bit field, unlike the unsigned times of VersionInfo.
void from_json(const nlohmann::json& j, UserInfo& r)
{
    JsonRules::read(j, "debug", r.debug, kRead);
    JsonRules::read(j, "nickname", r.nickname, kRead);
    JsonRules::read(j, "phone", r.phone, kRead);
    JsonRules::read(j, "user_id", r.user_id, kRead);
    JsonRules::read(j, "register_time", r.register_time, kRead);
    JsonRules::read(j, "user_type", r.user_type, kRead);
    JsonRules::read(j, "exclusive_customer_service", r.exclusive_customer_service, kRead);
}

void from_json(const nlohmann::json& j, RepositoryDomain& r)
{
    JsonRules::read(j, "h5", r.h5, kRead);
    JsonRules::read(j, "logic", r.logic, kRead);
}

// Mirrors the reader key for key, so the JSON text kept under "setting/domain" reads back into the
// same pair of hosts.
void to_json(nlohmann::json& j, const RepositoryDomain& r)
{
    JsonRules::write(j, "h5", r.h5, kWrite);
    JsonRules::write(j, "logic", r.logic, kWrite);
}

// Thirteen keys, one per VersionInfo member; the last call is wrapped only for its length.
void from_json(const nlohmann::json& j, VersionInfo& r)
{
    JsonRules::read(j, "force_update", r.force_update, kRead);
    JsonRules::read(j, "min_supported_version", r.min_supported_version, kRead);
    JsonRules::read(j, "version", r.version, kRead);
    JsonRules::read(j, "download_url", r.download_url, kRead);
    JsonRules::read(j, "md5", r.md5, kRead);
    JsonRules::read(j, "package_name", r.package_name, kRead);
    JsonRules::read(j, "tips", r.tips, kRead);
    JsonRules::read(j, "version_name", r.version_name, kRead);
    JsonRules::read(j, "create_time", r.create_time, kRead);
    JsonRules::read(j, "size", r.size, kRead);
    JsonRules::read(j, "update_time", r.update_time, kRead);
    JsonRules::read(j, "is_support_silent_upgrade", r.is_support_silent_upgrade, kRead);
    JsonRules::read(j, "silent_upgrade_required_client_version",
                    r.silent_upgrade_required_client_version, kRead);
}

} // namespace CommonDataType
