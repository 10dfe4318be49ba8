#include "CommonRespBatch.h"

#include "ResponseParse.h"

namespace {

// An answer that cannot be read in full (an error answer without "data", a
// value of the wrong type) is a failed response, not a success whose members
// silently kept their defaults.
template <class ReadKeys>
void parseKeys(ResponseBase& resp, const nlohmann::json& body, const char* func, ReadKeys&& readKeys)
{
    bool complete = false;
    ResponseParse::keyMembers(resp, body, func, [&](const nlohmann::json& src) {
        readKeys(src);
        complete = true;
    });
    if (!complete)
        resp.ok = false;
}

}

void BatchOpListForNextResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "BatchOpListForNextResp::parseResp";
    parseKeys(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "package_list", package_list, func);
    });
}

void BatchOperationListResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "BatchOperationListResp::parseResp";
    parseKeys(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "display", display, func);
    });
}
