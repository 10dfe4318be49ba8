#include "CommonRespStorage.h"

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

template <class Member>
void parseWhole(ResponseBase& resp, const nlohmann::json& body, const char* func, Member& member)
{
    resp.ResponseBase::parseResp(body);
    try {
        JsonRules::detail::convert(body, member);
    } catch (const nlohmann::json::exception& e) {
        LOG_AS(func, spdlog::level::err, "{}", e.what());
        resp.ok = false;
    }
}

}

void ShareStorageFileCheckResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "ShareStorageFileCheckResp::parseResp";
    parseKeys(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "code", code, func);
    });
}

void ShareStorageFileListResp::parseResp(const nlohmann::json& body)
{
    parseWhole(*this, body, "ShareStorageFileListResp::parseResp", file_list);
}
