#include "CommonRespIpProxy.h"

#include "ResponseParse.h"

namespace {

// An answer that cannot be read in full (an error answer without "data", a
// value of the wrong type, a list that is not an array) is a failed response,
// not a success whose members silently kept their defaults.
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

void IpAgentServiceListResp::parseResp(const nlohmann::json& body)
{
    parseWhole(*this, body, "IpAgentServiceListResp::parseResp", services);
}

void IpAgentOperationsResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "IpAgentOperationsResp::parseResp";
    parseKeys(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "main_device_ip_agent", main_device_ip_agent, func);
    });
}

void GetAdbStatusResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "GetAdbStatusResp::parseResp";
    parseKeys(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "status", status, func);
    });
}

void PostAdbStatusResp::parseResp(const nlohmann::json& body)
{
    constexpr const char* func = "PostAdbStatusResp::parseResp";
    parseKeys(*this, body, func, [&](const nlohmann::json& src) {
        JsonRules::read(src, "last_status", last_status, func);
    });
}
