/*
 * Turns each sign-in, account and session call into one server request. createRequest<T> pairs a
 * fresh response of type T with the caller's callback. The method then adds a JSON body or a query
 * where one is needed and sends the request with get, post or an explicit DELETE, to a path built
 * by EndpointPaths::format. Only phoneCaptcha checks its input before anything is sent; every
 * other method passes its arguments through as given, and no state is kept between calls.
 */
#include "SessionRequests.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "Log.h"
#include "http.h"

namespace {

// Stricter than RequestCipher::isAllDigits, because the empty string fails here: "" is refused,
// "86" passes and "+86" fails.
bool isDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}

void SessionRequests::phoneCaptcha(std::string ctcode, std::string phone,
                                   std::function<void(const PhoneCaptchaResp&)> callback)
{
    // Both go into the path: only digits are a phone number, and nothing
    // else may shape the request.
    if (!isDigits(ctcode) || !isDigits(phone)) {
        // Only the lengths go into the log line, so a refused number never appears in it.
        LOG_WARN("phone captcha refused: country code length {}, number length {}", ctcode.size(), phone.size());
        PhoneCaptchaResp failed;
        failed.ok = false;
        failed.errmsg = "invalid phone number";
        // The failure answer is handed to runOnMain together with its own moved copy of the
        // response, which outlives this call; the callback may be empty, so it is checked inside
        // the lambda before it is called.
        runOnMain([callback = std::move(callback), failed = std::move(failed)] {
            if (callback)
                callback(failed);
        });
        return;
    }
    createRequest<PhoneCaptchaResp>(std::move(callback))
        .post(EndpointPaths::format(EndpointPaths::kPhoneCaptcha, { { "ctcode", ctcode }, { "phone", phone } }));
}

void SessionRequests::createToken(std::string ctcode, std::string phone, std::string captcha, bool removeCanceling,
                                  nlohmann::json extra, nlohmann::json deviceInfo,
                                  std::function<void(const CreateTokenResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["auth_method"] = "phone-captcha";
    body["ctcode"] = std::move(ctcode);
    body["phone"] = std::move(phone);
    body["captcha"] = std::move(captcha);
    if (removeCanceling)
        body["remove_canceling"] = true;
    // Both JSON values are sent exactly as passed, so a null or empty value reaches the server as
    // null or {}; nothing here checks them.
    body["extra"] = std::move(extra);
    body["device_info"] = std::move(deviceInfo);
    createRequest<CreateTokenResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::format(EndpointPaths::kTokens, {}));
}

void SessionRequests::deleteToken(std::function<void(const DeleteTokenResp&)> callback)
{
    // The DELETE goes straight through impl()->doRequest with no body, whereas the other calls in
    // this file use the get and post helpers.
    createRequest<DeleteTokenResp>(std::move(callback))
        .impl()
        ->doRequest(RequestMethod::DELETE, EndpointPaths::format(EndpointPaths::kCurrentToken, {}));
}

void SessionRequests::getUserInfo(std::function<void(const GetUserInfoResp&)> callback)
{
    createRequest<GetUserInfoResp>(std::move(callback)).get(EndpointPaths::format(EndpointPaths::kCurrentUser, {}));
}

void SessionRequests::deleteAccountPhoneCaptcha(std::function<void(const DeleteAccountPhoneCaptchaResp&)> callback)
{
    createRequest<DeleteAccountPhoneCaptchaResp>(std::move(callback))
        .post(EndpointPaths::format(EndpointPaths::kCancellationCaptcha, {}));
}

void SessionRequests::deleteAccount(std::string captcha, std::function<void(const DeleteAccountResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["captcha"] = std::move(captcha);
    createRequest<DeleteAccountResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::format(EndpointPaths::kSelfCancellations, {}));
}

void SessionRequests::getAuthToken(std::function<void(const GetAuthTokenResp&)> callback)
{
    createRequest<GetAuthTokenResp>(std::move(callback)).get(EndpointPaths::format(EndpointPaths::kAuthToken, {}));
}

void SessionRequests::sceneToken(std::string scene, std::string mainUid,
                                 std::function<void(const SceneTokenResp&)> callback)
{
    QueryMap query;
    // An empty mainUid adds no main_uid key at all, so the query stays empty and the scene alone
    // fills the path placeholder.
    if (!mainUid.empty())
        query["main_uid"] = std::move(mainUid);
    createRequest<SceneTokenResp>(std::move(callback))
        .setQuery(std::move(query))
        .get(EndpointPaths::format(EndpointPaths::kSceneToken, { { "scene", scene } }));
}
