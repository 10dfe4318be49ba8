#pragma once
// Session, account, configuration and version records.
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace CommonDataType {

// The body of a sign-in answer.
struct LoginToken {
    std::string token;   // bearer token of the session
    std::string encrypt; // cipher setting the body-cipher offset is derived from
};

// The session as the settings store keeps it under "data/token".
struct SavedToken {
    int offset = -1; // body-cipher offset; -1 = no offset in force
    std::string token;
};

// A short-lived token for one use of a device (screen snapshot, ADB access).
struct SceneToken {
    std::string token;
    uint64_t expire = 0; // end of validity, epoch seconds; 0 = fetch again at once
};

// The signed-in user.
struct UserInfo {
    bool debug = false; // push and gateway sockets then skip the body cipher
    std::string nickname;
    std::string phone;
    std::string user_id;
    int64_t register_time = 0;
    std::string user_type;
    bool exclusive_customer_service = false;
};

// The pair of server hosts that replaces the environment's own after a domain
// change; kept as JSON text under "setting/domain".
struct RepositoryDomain {
    std::string h5;    // host of the web pages
    std::string logic; // host of the logic server
};

// The newest client version on offer.
struct VersionInfo {
    bool force_update = false;
    int32_t min_supported_version = 0;
    int32_t version = 0;
    std::string download_url;
    std::string md5;
    std::string package_name;
    std::string tips; // release notes shown to the user
    std::string version_name;
    uint64_t create_time = 0;
    uint64_t size = 0;
    uint64_t update_time = 0;
    bool is_support_silent_upgrade = false;
    int32_t silent_upgrade_required_client_version = 0;
};

void from_json(const nlohmann::json& j, LoginToken& r);

void from_json(const nlohmann::json& j, SavedToken& r);
void to_json(nlohmann::json& j, const SavedToken& r);

void from_json(const nlohmann::json& j, SceneToken& r);
void from_json(const nlohmann::json& j, UserInfo& r);

void from_json(const nlohmann::json& j, RepositoryDomain& r);
void to_json(nlohmann::json& j, const RepositoryDomain& r);

void from_json(const nlohmann::json& j, VersionInfo& r);

} // namespace CommonDataType
