#pragma once
// Plain value records of the server's REST payloads. Each record has a free
// reader (and a few a writer) in this namespace, found by the JSON library
// through argument-dependent lookup, so get/get_to and assignment convert
// records, lists of records and nested records by themselves. The readers and
// writers follow the shared rules of JsonRules.h.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace CommonDataType {

// ---------------------------------------------------------------------------
// Session, account and configuration
// ---------------------------------------------------------------------------

// The session as the settings store keeps it under "data/token".
struct SavedToken {
    int offset = -1; // body-cipher offset; -1 = no offset in force
    std::string token;
};

// The pair of server hosts that replaces the environment's own after a domain
// change; kept as JSON text under "setting/domain".
struct RepositoryDomain {
    std::string h5;    // host of the web pages
    std::string logic; // host of the logic server
};

void from_json(const nlohmann::json& j, SavedToken& r);
void to_json(nlohmann::json& j, const SavedToken& r);

void from_json(const nlohmann::json& j, RepositoryDomain& r);
void to_json(nlohmann::json& j, const RepositoryDomain& r);

} // namespace CommonDataType
