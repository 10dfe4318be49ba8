/*
 * Parses an id list from an open parameter. Any exception from the lookup, the JSON parse or the
 * conversion gives nothing, with its text in *error when given.
 */
#include "OpenParamIds.h"

#include <nlohmann/json.hpp>

std::optional<std::vector<std::string>> readIdList(const OpenParams& params, const std::string& key,
                                                   std::string* error)
{
    try {
        return nlohmann::json::parse(params.at(key)).get<std::vector<std::string>>();
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return std::nullopt;
    }
}
