/*
 * Reads and writes SavedToken and RepositoryDomain with the same keys and trace names that
 * AccountRecords.cpp uses, and each writer emits exactly the keys its reader takes.
 */
#include "CommonDataType.h"

#include "JsonRules.h"

namespace CommonDataType {

namespace {
// The function names the rules' trace lines carry.
constexpr const char* kRead = "CommonDataType::from_json";
constexpr const char* kWrite = "CommonDataType::to_json";
}

// ---------------------------------------------------------------------------
// Session, account and configuration
// ---------------------------------------------------------------------------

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

void from_json(const nlohmann::json& j, RepositoryDomain& r)
{
    JsonRules::read(j, "h5", r.h5, kRead);
    JsonRules::read(j, "logic", r.logic, kRead);
}

// The two hosts are written under the same keys read above, so the pair survives a save and a
// reload.
void to_json(nlohmann::json& j, const RepositoryDomain& r)
{
    JsonRules::write(j, "h5", r.h5, kWrite);
    JsonRules::write(j, "logic", r.logic, kWrite);
}

} // namespace CommonDataType
