#pragma once
// The analytics records that reached the operator stand-in as collector.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "OperatorStandIn.h"

namespace StandIn {

// Every record of that action posted to the path, in arrival order. A post is
// a JSON array of records; a body that is not one is passed over.
inline std::vector<nlohmann::json> analyticsRecords(const OperatorStandIn& server, const std::string& path,
                                                    const std::string& action)
{
    std::vector<nlohmann::json> out;
    for (const auto& r : server.requestsTo(path)) {
        const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
        if (!body.is_array())
            continue;
        for (const auto& rec : body) {
            if (rec.is_object() && rec.value("action", "") == action)
                out.push_back(rec);
        }
    }
    return out;
}

}
