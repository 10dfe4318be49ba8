/*
 * Fills the device responses. The list is read from its "total" and "devices" keys, while details,
 * model info and regions take the whole answer into body.
 */
#include "CommonRespDevice.h"

#include "ResponseParse.h"

void GetDeviceListResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "GetDeviceListResp::parseResp";
    ResponseParse::keyMembers(*this, answer, kFunc, [&](const nlohmann::json& src) {
        // total is the server's own count; it is read as its own key and never compared with
        // devices.size().
        JsonRules::read(src, "total", total, kFunc);
        JsonRules::read(src, "devices", devices, kFunc);
    });
}

void DeviceDetailsResp::parseResp(const nlohmann::json& answer)
{
    ResponseParse::wholeBody(*this, answer, "DeviceDetailsResp::parseResp", body);
}

void GetDeviceModelInfoResp::parseResp(const nlohmann::json& answer)
{
    ResponseParse::wholeBody(*this, answer, "GetDeviceModelInfoResp::parseResp", body);
}

void GetRegionInfoResp::parseResp(const nlohmann::json& answer)
{
    ResponseParse::wholeBody(*this, answer, "GetRegionInfoResp::parseResp", body);
}
