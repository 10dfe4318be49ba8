// Sign-in, account and session operations against the local stand-in.
#include <gtest/gtest.h>

#include "OpsTableA.h"

using namespace OpsTable;

namespace {

// Builds a row's op for phoneCaptcha. The lambda copies ctcode and phone with [=] because it is
// called after this helper has returned, and check is moved into the op.
Send captcha(std::string ctcode, std::string phone, std::function<void(const PhoneCaptchaResp&)> check)
{
    return op<PhoneCaptchaResp>(
        [=](auto cb) { CommonRequest().phoneCaptcha(ctcode, phone, cb); }, std::move(check));
}

// Shared check for the rows whose ctcode or phone is refused without a request: a phone holding
// '/' or '?', a country code with '+', an empty country code and an empty number. Those rows give
// "" as method and path, and each response carries errcode -1 with the fixed English and Chinese
// messages.
void refusedAsInvalidPhone(const PhoneCaptchaResp& r)
{
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errmsg, "invalid phone number");
    EXPECT_EQ(r.errmsgcn, "请求失败");
    EXPECT_EQ(r.errcode, -1);
}

// Sent unchanged as device_info in the sign-in bodies below.
const Json kDeviceInfo = { { "app_device_id", "pc-7f3a1c" } };

}

// Empty fixture over OpsTableTest, giving the session rows their own test name.
class SessionOps : public OpsTableTest { };

TEST_F(SessionOps, RequestsAndAnswers)
{
    // The rows are kept in a named vector and passed to runRows at the end. A row's sixth element
    // is a canned answer, and a seventh, where present, is a callback that inspects the captured
    // log.
    const std::vector<Row> rows = {
        { "phoneCaptcha puts country code and number into the path",
          captcha("86", "555",
                  [](const PhoneCaptchaResp& r) {
                      // From the default answer: a cooldown of 60 and no captcha text.
                      EXPECT_TRUE(r.ok);
                      EXPECT_EQ(r.cooldown, 60);
                      EXPECT_EQ(r.captcha, "");
                  }),
          "POST", "/api/v1/phone-captchas/86-555", {}, kNoBody },
        { "phoneCaptcha with a number holding separators is refused without a request",
          captcha("86", "138/0000?x=1", refusedAsInvalidPhone), "", "", {}, kNoBody },
        { "phoneCaptcha with a signed country code is refused",
          captcha("+86", "13800000000", refusedAsInvalidPhone), "", "", {}, kNoBody },
        { "phoneCaptcha with an empty country code is refused",
          captcha("", "13800000000", refusedAsInvalidPhone), "", "", {}, kNoBody },
        { "phoneCaptcha with an empty number is refused",
          captcha("86", "", refusedAsInvalidPhone), "", "", {}, kNoBody },
        { "a refused captcha answer is read from its data",
          captcha("86", "13800000000",
                  [](const PhoneCaptchaResp& r) {
                      // A 429 answer: errcode and errmsg are taken from the top level and cooldown
                      // from data, while errmsgcn, absent from the answer, still reads "请求失败".
                      EXPECT_FALSE(r.ok);
                      EXPECT_EQ(r.errcode, 5);
                      EXPECT_EQ(r.errmsg, "too frequent");
                      EXPECT_EQ(r.errmsgcn, "请求失败");
                      EXPECT_EQ(r.cooldown, 45);
                  }),
          "POST", "/api/v1/phone-captchas/86-13800000000", {}, kNoBody,
          answer("POST", "/api/v1/phone-captchas/{ctcode_phone}",
                 { { "errcode", 5 }, { "errmsg", "too frequent" }, { "data", { { "cooldown", 45 } } } }, 429) },
        { "a refused captcha answer without data keeps the defaults and logs one error",
          captcha("86", "13800000000",
                  [](const PhoneCaptchaResp& r) {
                      // Without data, cooldown keeps its zero default, and exactly one error line
                      // is logged for the parse.
                      EXPECT_FALSE(r.ok);
                      EXPECT_EQ(r.errcode, 5);
                      EXPECT_EQ(r.errmsg, "too frequent");
                      EXPECT_EQ(r.cooldown, 0);
                  }),
          "POST", "/api/v1/phone-captchas/86-13800000000", {}, kNoBody,
          answer("POST", "/api/v1/phone-captchas/{ctcode_phone}", { { "errcode", 5 }, { "errmsg", "too frequent" } },
                 429),
          [](const LogCapture& log) { EXPECT_EQ(log.count("error|PhoneCaptchaResp::parseResp|"), 1u); } },
        { "createToken without removeCanceling leaves the key out and sends extra as given",
          op<CreateTokenResp>(
              [](auto cb) { CommonRequest().createToken("86", "13800000000", "246810", false, nullptr, kDeviceInfo, cb); },
              [](const CreateTokenResp& r) {
                  // With removeCanceling false, remove_canceling is left out of the body entirely,
                  // and the nullptr extra is sent as JSON null. token and encrypt come from the
                  // default answer.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.body.token, "demo-session-token-u10001");
                  EXPECT_EQ(r.body.encrypt, "23");
              }),
          "POST", "/api/v1/tokens", {},
          Json { { "auth_method", "phone-captcha" },
                 { "ctcode", "86" },
                 { "phone", "13800000000" },
                 { "captcha", "246810" },
                 { "extra", nullptr },
                 { "device_info", kDeviceInfo } } },
        { "createToken with removeCanceling sends it as true",
          op<CreateTokenResp>(
              [](auto cb) {
                  // With removeCanceling true, remove_canceling: true is added, and the extra
                  // object is nested unchanged under extra.
                  CommonRequest().createToken("86", "13800000000", "246810", true, { { "advertise", "spring" } },
                                              kDeviceInfo, cb);
              },
              [](const CreateTokenResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", "/api/v1/tokens", {},
          Json { { "auth_method", "phone-captcha" },
                 { "ctcode", "86" },
                 { "phone", "13800000000" },
                 { "captcha", "246810" },
                 { "remove_canceling", true },
                 { "extra", { { "advertise", "spring" } } },
                 { "device_info", kDeviceInfo } } },
        { "a sign-in answer without encrypt keeps its default",
          op<CreateTokenResp>(
              [](auto cb) { CommonRequest().createToken("86", "13800000000", "246810", false, nullptr, nullptr, cb); },
              [](const CreateTokenResp& r) {
                  // The answer holds only token, so encrypt keeps its empty default and ok stays
                  // true: a missing encrypt is not a failure. A null device_info is sent as null
                  // as well.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.body.token, "t-1");
                  EXPECT_EQ(r.body.encrypt, "");
              }),
          "POST", "/api/v1/tokens", {},
          Json { { "auth_method", "phone-captcha" },
                 { "ctcode", "86" },
                 { "phone", "13800000000" },
                 { "captcha", "246810" },
                 { "extra", nullptr },
                 { "device_info", nullptr } },
          answer("POST", "/api/v1/tokens", { { "token", "t-1" } }) },
        { "deleteToken",
          op<DeleteTokenResp>([](auto cb) { CommonRequest().deleteToken(cb); },
                              [](const DeleteTokenResp& r) {
                                  // DELETE on the current-token path with no body; a success
                                  // leaves errcode at 0.
                                  EXPECT_TRUE(r.ok);
                                  EXPECT_EQ(r.errcode, 0);
                              }),
          "DELETE", "/api/v2/tokens/@current", {}, kNoBody },
        { "getUserInfo",
          op<GetUserInfoResp>([](auto cb) { CommonRequest().getUserInfo(cb); },
                              [](const GetUserInfoResp& r) {
                                  // register_time is read as an integer and
                                  // exclusive_customer_service as a boolean from the default user
                                  // record.
                                  EXPECT_TRUE(r.ok);
                                  EXPECT_EQ(r.body.user_id, "u-10001");
                                  EXPECT_EQ(r.body.phone, "13800000000");
                                  EXPECT_EQ(r.body.register_time, 1704067200);
                                  EXPECT_TRUE(r.body.exclusive_customer_service);
                              }),
          "GET", "/api/v2/users/@me", {}, kNoBody },
        { "a user record that cannot be read fails the response and keeps what was read",
          op<GetUserInfoResp>([](auto cb) { CommonRequest().getUserInfo(cb); },
                              [](const GetUserInfoResp& r) {
                                  // register_time holds text, so the response fails with an errmsg
                                  // that starts with "invalid response: " (rfind at position 0
                                  // checks the prefix). user_id, read before the bad field, keeps
                                  // its value, while register_time stays 0 and one error line is
                                  // logged.
                                  EXPECT_FALSE(r.ok);
                                  EXPECT_EQ(r.errmsg.rfind("invalid response: ", 0), 0u) << r.errmsg;
                                  EXPECT_EQ(r.body.user_id, "u-10001");
                                  EXPECT_EQ(r.body.register_time, 0);
                              }),
          "GET", "/api/v2/users/@me", {}, kNoBody,
          answer("GET", "/api/v2/users/@me", { { "user_id", "u-10001" }, { "register_time", "yesterday" } }),
          [](const LogCapture& log) { EXPECT_EQ(log.count("error|GetUserInfoResp::parseResp|"), 1u); } },
        { "deleteAccountPhoneCaptcha posts without a body",
          op<DeleteAccountPhoneCaptchaResp>([](auto cb) { CommonRequest().deleteAccountPhoneCaptcha(cb); },
                                            [](const DeleteAccountPhoneCaptchaResp& r) {
                                                // A POST with kNoBody sends no body; cooldown 60
                                                // comes from the default answer.
                                                EXPECT_TRUE(r.ok);
                                                EXPECT_EQ(r.cooldown, 60);
                                            }),
          "POST", "/api/v2/cancellation/captcha", {}, kNoBody },
        { "deleteAccount",
          op<DeleteAccountResp>([](auto cb) { CommonRequest().deleteAccount("135790", cb); },
                                [](const DeleteAccountResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", "/api/v2/self_cancellations", {}, Json { { "captcha", "135790" } } },
        { "getAuthToken",
          op<GetAuthTokenResp>([](auto cb) { CommonRequest().getAuthToken(cb); },
                               [](const GetAuthTokenResp& r) {
                                   EXPECT_TRUE(r.ok);
                                   EXPECT_EQ(r.auth_token, "at-demo-4c1e9b27");
                               }),
          "GET", "/api/v2/auth-token", {}, kNoBody },
        { "sceneToken without a main uid sends no query",
          op<SceneTokenResp>([](auto cb) { CommonRequest().sceneToken("adb", "", cb); },
                             [](const SceneTokenResp& r) {
                                 // An empty main uid leaves the query empty instead of sending
                                 // main_uid with no value; expire is compared as an unsigned
                                 // number.
                                 EXPECT_TRUE(r.ok);
                                 EXPECT_EQ(r.body.token, "st-demo-8f02d6aa");
                                 EXPECT_EQ(r.body.expire, 3600u);
                             }),
          "GET", "/api/v2/doruvidivaz/tokens/adb", {}, kNoBody },
        { "sceneToken with a main uid",
          op<SceneTokenResp>([](auto cb) { CommonRequest().sceneToken("snapshot", "u-10388", cb); },
                             [](const SceneTokenResp& r) { EXPECT_TRUE(r.ok); }),
          "GET", "/api/v2/doruvidivaz/tokens/snapshot", { { "main_uid", "u-10388" } }, kNoBody },
        // The stand-in decodes the path before it matches routes, so no route
        // answers; what matters is the URL that went out and the empty query.
        { "a scene name stays one path segment",
          op<SceneTokenResp>([](auto cb) { CommonRequest().sceneToken("adb/../x?main_uid=u-1", "", cb); },
                             [](const SceneTokenResp&) {}),
          "GET", "/api/v2/doruvidivaz/tokens/adb/../x?main_uid=u-1", {}, kNoBody, nullptr,
          // The log masks what follows an encoded '?', as it may carry a secret.
          [](const LogCapture& log) { EXPECT_TRUE(log.contains("/api/v2/doruvidivaz/tokens/adb%2F..%2Fx%3F***")); } },
    };
    runRows(rows);
}
