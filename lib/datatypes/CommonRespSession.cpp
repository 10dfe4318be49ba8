/*
 * Fills the sign-in, account and session responses. Parsers that need only a few keys pass
 * ResponseParse::keyMembers a callback that reads them into members; the rest give
 * ResponseParse::wholeBody one record member named body.
 */
#include "CommonRespSession.h"

#include "ResponseParse.h"

void PhoneCaptchaResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "PhoneCaptchaResp::parseResp";
    ResponseParse::keyMembers(*this, answer, kFunc, [&](const nlohmann::json& src) {
        // The same captcha and cooldown pair is read here and by the account-deletion code
        // request.
        JsonRules::read(src, "captcha", captcha, kFunc);
        JsonRules::read(src, "cooldown", cooldown, kFunc);
    });
}

void CreateTokenResp::parseResp(const nlohmann::json& answer)
{
    // CreateTokenResp's body is a LoginToken record, read from the answer as a whole rather than
    // key by key.
    ResponseParse::wholeBody(*this, answer, "CreateTokenResp::parseResp", body);
}

void GetUserInfoResp::parseResp(const nlohmann::json& answer)
{
    ResponseParse::wholeBody(*this, answer, "GetUserInfoResp::parseResp", body);
}

void DeleteAccountPhoneCaptchaResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "DeleteAccountPhoneCaptchaResp::parseResp";
    ResponseParse::keyMembers(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "captcha", captcha, kFunc);
        JsonRules::read(src, "cooldown", cooldown, kFunc);
    });
}

void GetAuthTokenResp::parseResp(const nlohmann::json& answer)
{
    static const char* const kFunc = "GetAuthTokenResp::parseResp";
    ResponseParse::keyMembers(*this, answer, kFunc, [&](const nlohmann::json& src) {
        JsonRules::read(src, "auth_token", auth_token, kFunc);
    });
}

void SceneTokenResp::parseResp(const nlohmann::json& answer)
{
    ResponseParse::wholeBody(*this, answer, "SceneTokenResp::parseResp", body);
}
