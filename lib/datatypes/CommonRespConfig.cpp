#include "CommonRespConfig.h"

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

void GroupCustomizeSettingsResp::parseResp(const nlohmann::json& body)
{
    ResponseBase::parseResp(body);
    if (!body.is_object())
        return;
    try {
        // Members are visited in ascending key order (the document's order);
        // the first value that is not a text ends the whole parse.
        for (const auto& group : body.items()) {
            if (!group.value().is_object())
                continue;
            for (const auto& setting : group.value().items())
                settings[group.key() + "_" + setting.key()] = JsonRules::detail::toString(setting.value());
        }
    } catch (const nlohmann::json::exception& e) {
        LOG_AS("GroupCustomizeSettingsResp::parseResp", spdlog::level::err, "{}", e.what());
    }
}

void CheckUpgradeResp::parseResp(const nlohmann::json& answer)
{
    readBody(*this, answer, "CheckUpgradeResp::parseResp", body);
}

void GetMediaServersResp::parseResp(const nlohmann::json& answer)
{
    readBody(*this, answer, "GetMediaServersResp::parseResp", body);
}

void MediaServerSdpResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "MediaServerSdpResp::parseResp";
    readKeys(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "sdp", sdp, kFunc);
        JsonRules::read(src, "ticket", ticket, kFunc);
    });
}

void UploadTokensResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "UploadTokensResp::parseResp";
    readKeys(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "token", token, kFunc);
    });
}
