/*
 * Fills the lending responses. The two order-page classes share readOrderRecords and the two
 * record-page classes share readRecords, because each pair has the same members.
 * DeviceAccreditResp reads its two counts directly.
 */
#include "CommonRespLending.h"

#include "ResponseParse.h"

namespace {

// The twin classes share their readers.
template <class OrderRecords>
void readOrderRecords(OrderRecords& resp, const nlohmann::json& answer, const char* func)
{
    // Works on any class with list and total members; both are read from the JSON that keyMembers
    // hands over.
    ResponseParse::keyMembers(resp, answer, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "list", resp.list, func);
        JsonRules::read(src, "total", resp.total, func);
    });
}

template <class Records>
void readRecords(Records& resp, const nlohmann::json& answer, const char* func)
{
    ResponseParse::keyMembers(resp, answer, func, [&](const nlohmann::json& src) {
        // Adds the order itself to the keys of a page, so the class also needs an accredit_order
        // member.
        JsonRules::read(src, "accredit_order", resp.accredit_order, func);
        JsonRules::read(src, "list", resp.list, func);
        JsonRules::read(src, "total", resp.total, func);
    });
}

}

void DeviceAccreditResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "DeviceAccreditResp::parseResp";
    ResponseParse::keyMembers(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "success_num", success_num, kFunc);
        JsonRules::read(src, "failed_num", failed_num, kFunc);
    });
}

void DeviceAccreditOrderRecordsResp::parseResp(const nlohmann::json& answer)
{
    // The concrete class name is passed as func, so trace lines stay distinct even though the
    // reading code is shared.
    readOrderRecords(*this, answer, "DeviceAccreditOrderRecordsResp::parseResp");
}

void DeviceAccreditedOrderRecordsResp::parseResp(const nlohmann::json& answer)
{
    readOrderRecords(*this, answer, "DeviceAccreditedOrderRecordsResp::parseResp");
}

void DeviceAccreditRecordsResp::parseResp(const nlohmann::json& answer)
{
    readRecords(*this, answer, "DeviceAccreditRecordsResp::parseResp");
}

void DeviceAccreditedRecordsResp::parseResp(const nlohmann::json& answer)
{
    readRecords(*this, answer, "DeviceAccreditedRecordsResp::parseResp");
}
