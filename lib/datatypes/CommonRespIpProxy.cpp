/*
 * Fills the IP proxy and ADB lock responses. The service list takes the whole answer as an array,
 * and the others each read a single key through keyMembers.
 */
#include "CommonRespIpProxy.h"

#include "ResponseParse.h"

void IpAgentServiceListResp::parseResp(const nlohmann::json& body)
{
    ResponseParse::wholeBody(*this, body, "IpAgentServiceListResp::parseResp", services);
}

void IpAgentOperationsResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "IpAgentOperationsResp::parseResp";
    ResponseParse::keyMembers(*this, body, func, [&](const nlohmann::json& src) {
        // The nested proxy record is converted by its own reader, which the JSON library finds
        // through the record's namespace.
        JsonRules::read(src, "main_device_ip_agent", main_device_ip_agent, func);
    });
}

void GetAdbStatusResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "GetAdbStatusResp::parseResp";
    ResponseParse::keyMembers(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "status", status, func);
    });
}

void PostAdbStatusResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "PostAdbStatusResp::parseResp";
    ResponseParse::keyMembers(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "last_status", last_status, func);
    });
}
