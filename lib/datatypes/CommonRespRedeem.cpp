#include "CommonRespRedeem.h"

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

void ExchangeNewDevicesResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "ExchangeNewDevicesResp::parseResp";
    parseKeys(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "msg", msg, func);
        JsonRules::read(src, "invalid_codes", invalid_codes, func);
    });
}

void ExchangeRenealDevicesResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "ExchangeRenealDevicesResp::parseResp";
    parseKeys(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "msg", msg, func);
        JsonRules::read(src, "invalid_codes", invalid_codes, func);
    });
}

void ExchangeRecordsResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "ExchangeRecordsResp::parseResp";
    parseKeys(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "total", total, func);
        JsonRules::read(src, "records", records, func);
    });
}
