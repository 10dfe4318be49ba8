#include "CommonRespDevice.h"

#include "ResponseParse.h"

namespace {

// A success answer whose members cannot be read is no usable answer: the
// response fails and says why. An error answer keeps the server's message.
void failUnreadable(ResponseBase& resp, const char* what)
{
    if (!resp.ok)
        return;
    resp.ok = false;
    resp.errmsg = std::string("invalid response: ") + what;
}

template <class ReadKeys>
void readKeys(ResponseBase& resp, const nlohmann::json& answer, const char* func, ReadKeys read)
{
    ResponseParse::keyMembers(resp, answer, func, [&](const nlohmann::json& src) {
        try {
            read(src);
        } catch (const nlohmann::json::exception& e) {
            failUnreadable(resp, e.what());
            throw;
        }
    });
}

// The whole-body member behind a reader that notes a failure before the
// common parse logs it.
template <class Member>
struct Checked {
    Member& member;
    ResponseBase& resp;
};

template <class Member>
void from_json(const nlohmann::json& j, Checked<Member>& checked)
{
    try {
        JsonRules::detail::convert(j, checked.member);
    } catch (const nlohmann::json::exception& e) {
        failUnreadable(checked.resp, e.what());
        throw;
    }
}

template <class Member>
void readBody(ResponseBase& resp, const nlohmann::json& answer, const char* func, Member& member)
{
    Checked<Member> checked { member, resp };
    ResponseParse::wholeBody(resp, answer, func, checked);
}

}

void GetDeviceListResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "GetDeviceListResp::parseResp";
    readKeys(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "total", total, kFunc);
        JsonRules::read(src, "devices", devices, kFunc);
    });
}

void DeviceDetailsResp::parseResp(const nlohmann::json& answer)
{
    readBody(*this, answer, "DeviceDetailsResp::parseResp", body);
}

void GetDeviceModelInfoResp::parseResp(const nlohmann::json& answer)
{
    readBody(*this, answer, "GetDeviceModelInfoResp::parseResp", body);
}

void GetRegionInfoResp::parseResp(const nlohmann::json& answer)
{
    readBody(*this, answer, "GetRegionInfoResp::parseResp", body);
}
