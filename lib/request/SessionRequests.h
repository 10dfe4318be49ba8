#pragma once
// Server operations: sign-in, account and session.
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "CommonRespSession.h"
#include "EndpointPaths.h"
#include "RequestFactory.h"

namespace EndpointPaths {
inline const std::string kPhoneCaptcha = "/api/v1/phone-captchas/{ctcode}-{phone}";
inline const std::string kTokens = "/api/v1/tokens";
inline const std::string kCurrentToken = "/api/v2/tokens/@current";
inline const std::string kCurrentUser = "/api/v2/users/@me";
inline const std::string kCancellationCaptcha = "/api/v2/cancellation/captcha";
inline const std::string kSelfCancellations = "/api/v2/self_cancellations";
inline const std::string kAuthToken = "/api/v2/auth-token";
inline const std::string kSceneToken = "/api/v2/doruvidivaz/tokens/{scene}";
}

class SessionRequests : public RequestFactory {
public:
    // Asks for a sign-in SMS code. The country code and the number must be
    // decimal digits; anything else fails at once with "invalid phone number"
    // (on the GUI thread, nothing sent).
    void phoneCaptcha(std::string ctcode, std::string phone, std::function<void(const PhoneCaptchaResp&)> callback);
    // Signs in with the SMS code. "remove_canceling" goes out only when true;
    // extra and deviceInfo are sent as given.
    void createToken(std::string ctcode, std::string phone, std::string captcha, bool removeCanceling,
                     nlohmann::json extra, nlohmann::json deviceInfo,
                     std::function<void(const CreateTokenResp&)> callback);
    // Signs the current session out.
    void deleteToken(std::function<void(const DeleteTokenResp&)> callback);
    void getUserInfo(std::function<void(const GetUserInfoResp&)> callback);
    // Asks for the SMS code that confirms an account deletion.
    void deleteAccountPhoneCaptcha(std::function<void(const DeleteAccountPhoneCaptchaResp&)> callback);
    void deleteAccount(std::string captcha, std::function<void(const DeleteAccountResp&)> callback);
    void getAuthToken(std::function<void(const GetAuthTokenResp&)> callback);
    // A token for one use scene ("adb", "snapshot"); mainUid, when not empty,
    // names the account that owns the device.
    void sceneToken(std::string scene, std::string mainUid, std::function<void(const SceneTokenResp&)> callback);
};
