/*
 * Fills the redeem-code responses: each parser gives ResponseParse::keyMembers a callback that
 * reads its named keys into members, passing its own name with every read.
 */
#include "CommonRespRedeem.h"

#include "ResponseParse.h"

void ExchangeNewDevicesResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "ExchangeNewDevicesResp::parseResp";
    ResponseParse::keyMembers(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "msg", msg, func);
        JsonRules::read(src, "invalid_codes", invalid_codes, func);
    });
}

void ExchangeRenealDevicesResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "ExchangeRenealDevicesResp::parseResp";
    // Reads the same two keys as the new-device exchange, so the two answers share one shape.
    ResponseParse::keyMembers(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "msg", msg, func);
        JsonRules::read(src, "invalid_codes", invalid_codes, func);
    });
}

void ExchangeRecordsResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "ExchangeRecordsResp::parseResp";
    ResponseParse::keyMembers(*this, body, func, [&](const nlohmann::json& src) {
        // total is read as sent; nothing here checks it against the number of records.
        JsonRules::read(src, "total", total, func);
        JsonRules::read(src, "records", records, func);
    });
}
