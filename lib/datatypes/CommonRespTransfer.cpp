/*
 * Fills the device transfer and replacement responses; the transfer history is read whole as a
 * list, while the replacement answers are read key by key through callbacks.
 */
#include "CommonRespTransfer.h"

#include "ResponseParse.h"

void DeviceTransferRecordsResp::parseResp(const nlohmann::json& body)
{
    ResponseParse::wholeBody(*this, body, "DeviceTransferRecordsResp::parseResp", records);
}

void DeviceReplaceResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "DeviceReplaceResp::parseResp";
    ResponseParse::keyMembers(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "msg", msg, func);
    });
}

void DeviceReplaceRecordsResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "DeviceReplaceRecordsResp::parseResp";
    ResponseParse::keyMembers(*this, body, func, [&](const nlohmann::json& src) {
        // total is read beside records as sent; nothing here checks one against the other.
        JsonRules::read(src, "total", total, func);
        JsonRules::read(src, "records", records, func);
    });
}
