#pragma once
// Responses of the server operations: sign-in, account and session.
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "AccountRecords.h"
#include "ResponseBase.h"

// The sign-in SMS code request; "cooldown" is the wait in seconds before
// another code may be asked for.
struct PhoneCaptchaResp : ResponseBase {
    std::string captcha;
    int cooldown = 0;
    void parseResp(const nlohmann::json& answer) override;
};

// The sign-in answer: the session's token and its cipher setting.
struct CreateTokenResp : ResponseBase {
    CommonDataType::LoginToken body;
    void parseResp(const nlohmann::json& answer) override;
};

struct DeleteTokenResp : ResponseBase {
};

struct GetUserInfoResp : ResponseBase {
    CommonDataType::UserInfo body;
    void parseResp(const nlohmann::json& answer) override;
};

// The SMS code that confirms an account deletion.
struct DeleteAccountPhoneCaptchaResp : ResponseBase {
    std::string captcha;
    int cooldown = 0;
    void parseResp(const nlohmann::json& answer) override;
};

struct DeleteAccountResp : ResponseBase {
};

// The token a web page's address carries in place of "{auth_token}".
struct GetAuthTokenResp : ResponseBase {
    std::string auth_token;
    void parseResp(const nlohmann::json& answer) override;
};

struct SceneTokenResp : ResponseBase {
    CommonDataType::SceneToken body;
    void parseResp(const nlohmann::json& answer) override;
};
