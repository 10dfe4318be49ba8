#include "CommonRespSession.h"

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

void PhoneCaptchaResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "PhoneCaptchaResp::parseResp";
    readKeys(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "captcha", captcha, kFunc);
        JsonRules::read(src, "cooldown", cooldown, kFunc);
    });
}

void CreateTokenResp::parseResp(const nlohmann::json& answer)
{
    readBody(*this, answer, "CreateTokenResp::parseResp", body);
}

void GetUserInfoResp::parseResp(const nlohmann::json& answer)
{
    readBody(*this, answer, "GetUserInfoResp::parseResp", body);
}

void DeleteAccountPhoneCaptchaResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "DeleteAccountPhoneCaptchaResp::parseResp";
    readKeys(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "captcha", captcha, kFunc);
        JsonRules::read(src, "cooldown", cooldown, kFunc);
    });
}

void GetAuthTokenResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "GetAuthTokenResp::parseResp";
    readKeys(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "auth_token", auth_token, kFunc);
    });
}

void SceneTokenResp::parseResp(const nlohmann::json& answer)
{
    readBody(*this, answer, "SceneTokenResp::parseResp", body);
}
