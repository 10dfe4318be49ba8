/*
 * Fills the two batch responses that carry data. keyMembers gets the response, the body and the
 * trace name, and the lambda reads each keyed member from the JSON it is handed.
 */
#include "CommonRespBatch.h"

#include "ResponseParse.h"

void BatchOpListForNextResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "BatchOpListForNextResp::parseResp";
    ResponseParse::keyMembers(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "package_list", package_list, func);
    });
}

void BatchOperationListResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "BatchOperationListResp::parseResp";
    ResponseParse::keyMembers(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "display", display, func);
    });
}
