// Configuration, upgrade, diagnostics, media and upload operations against the
// local stand-in.
#include <gtest/gtest.h>

#include "AppEnvironment.h"
#include "OpsTableA.h"

using namespace OpsTable;

namespace {

// Builds the checkUpgrade run for either sign-in state. Both states expect the same parsed answer,
// so the two rows that use it differ only in the path the request reached.
Send upgrade(bool signedIn)
{
    return op<CheckUpgradeResp>([=](auto cb) { CommonRequest().checkUpgrade(signedIn, cb); },
                                [](const CheckUpgradeResp& r) {
                                    EXPECT_TRUE(r.ok);
                                    EXPECT_EQ(r.body.version, 46);
                                    EXPECT_EQ(r.body.version_name, "2.6.0");
                                    // The u suffix compares against an unsigned size field, so a
                                    // size parsed as signed or truncated would fail here.
                                    EXPECT_EQ(r.body.size, 73400320u);
                                });
}

// Shared by the two uploadTokens rows. [=] copies scene into the lambda, so the run keeps its own
// text after this function returns.
Send uploadTokens(std::string scene)
{
    return op<UploadTokensResp>([=](auto cb) { CommonRequest().uploadTokens(scene, cb); },
                                [](const UploadTokensResp& r) {
                                    EXPECT_TRUE(r.ok);
                                    // The same token is expected whether or not a scene was sent;
                                    // those two rows differ only in the request body.
                                    EXPECT_EQ(r.token, "ut-demo-31b7c0e5");
                                });
}

// One object serves as both the argument and the expected body. The row therefore passes only if
// postNetworkTest forwards every field unchanged, the fractional lostRate included.
const Json kNetworkReport = { { "region", "cn-east" }, { "latency", 38 }, { "lostRate", 0.25 } };

}

// An empty subclass of OpsTableTest, giving TEST_F its fixture.
class ConfigOps : public OpsTableTest { };

TEST_F(ConfigOps, RequestsAndAnswers)
{
    // Both checkUpgrade rows expect this query. zor_channel is read from AppEnvironment when the
    // test runs, so the expected value follows whatever channel the environment reports.
    // version_code 45 is sent as text.
    const Query upgradeQuery = { { "version_code", "45" },
                                 { "package_name", "com.korvane.pc.cloudphone" },
                                 { "zor_channel", AppEnvironment::instance()->channel() } };
    // After the body, some rows add a scripted answer, or nullptr when none is given, and a lambda
    // that inspects the captured log.
    const std::vector<Row> rows = {
        { "groupCustomizeSettings",
          op<GroupCustomizeSettingsResp>(
              [](auto cb) { CommonRequest().groupCustomizeSettings({ "adb", "device_change" }, cb); },
              [](const GroupCustomizeSettingsResp& r) {
                  EXPECT_TRUE(r.ok);
                  // Settings values are compared as text, so the numeric-looking minimum is
                  // expected as the string 30.
                  EXPECT_EQ(r.settings.at("device_change_limit_time_minimum"), "30");
                  // Only a substring is checked, so the rest of adb_text can change without
                  // breaking this row.
                  EXPECT_NE(r.settings.at("adb_text").find("adb connect"), std::string::npos);
              }),
          "POST", "/api/v1/group-customize-settings", {}, Json { { "groups", { "adb", "device_change" } } } },
        { "groupCustomizeSettings with no groups sends an empty array",
          op<GroupCustomizeSettingsResp>([](auto cb) { CommonRequest().groupCustomizeSettings({}, cb); },
                                         [](const GroupCustomizeSettingsResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", "/api/v1/group-customize-settings", {}, Json { { "groups", Json::array() } } },
        { "checkUpgrade signed out asks on the version-1 path", upgrade(false), "GET", "/api/v1/versions/@current",
          upgradeQuery, kNoBody },
        { "checkUpgrade signed in asks on the version-2 path", upgrade(true), "GET", "/api/v2/versions/@current",
          upgradeQuery, kNoBody },
        { "postErrorCode sends the parsed report",
          op<PostErrorCodeResp>(
              [](auto cb) { CommonRequest().postErrorCode(R"({"code": 1001, "device_id": "dev-1001"})", cb); },
              [](const PostErrorCodeResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", "/api/v2/client-errors", {}, Json { { "code", 1001 }, { "device_id", "dev-1001" } } },
        { "postErrorCode with text that is not JSON logs it and posts without a body",
          op<PostErrorCodeResp>([](auto cb) { CommonRequest().postErrorCode("{\"code\": 1001,", cb); },
                                [](const PostErrorCodeResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", "/api/v2/client-errors", {}, kNoBody, nullptr,
          [](const LogCapture& log) { EXPECT_EQ(log.count("error|CommonRequest::postErrorCode|"), 1u); } },
        { "postNetworkTest sends the report unchanged",
          op<PostNetworkTestResp>([](auto cb) { CommonRequest().postNetworkTest(kNetworkReport, cb); },
                                  [](const PostNetworkTestResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", "/api/v2/network-tests", {}, kNetworkReport },
        { "getMediaServers",
          op<GetMediaServersResp>([](auto cb) { CommonRequest().getMediaServers(cb); },
                                  [](const GetMediaServersResp& r) {
                                      EXPECT_TRUE(r.ok);
                                      // ASSERT stops the check before indexing if fewer than two
                                      // servers were parsed.
                                      ASSERT_EQ(r.body.size(), 2u);
                                      EXPECT_EQ(r.body[0].region, "cn-east");
                                      EXPECT_EQ(r.body[1].latency_required, 150);
                                      // latency_required and no_speed_test are checked on the
                                      // second entry, so fields are parsed per element, not just
                                      // the first.
                                      EXPECT_TRUE(r.body[1].no_speed_test);
                                  }),
          "GET", "/api/v2/media-servers", {}, kNoBody },
        { "a media-server answer that is an object leaves the list empty and fails the response",
          op<GetMediaServersResp>([](auto cb) { CommonRequest().getMediaServers(cb); },
                                  [](const GetMediaServersResp& r) {
                                      // The scripted answer is an object holding only envelope
                                      // fields. errcode 0 is expected from it, yet ok is false
                                      // because the body could not be read as an array.
                                      EXPECT_FALSE(r.ok);
                                      EXPECT_EQ(r.errcode, 0);
                                      EXPECT_TRUE(r.body.empty());
                                  }),
          "GET", "/api/v2/media-servers", {}, kNoBody,
          answer("GET", "/api/v2/media-servers", { { "errcode", 0 }, { "errmsg", "OK" } }),
          [](const LogCapture& log) {
              // A count of exactly 1 expects a single parseResp error line for this one failed
              // parse.
              EXPECT_EQ(log.count("error|GetMediaServersResp::parseResp|"), 1u);
              EXPECT_TRUE(log.contains("type must be array, but is object"));
          } },
        { "sendMediaServerSdp",
          op<MediaServerSdpResp>(
              [](auto cb) { CommonRequest().sendMediaServerSdp("v=0\r\no=- 1 2 IN IP4 0.0.0.0\r\n", "dev-1001", "hd", cb); },
              [](const MediaServerSdpResp& r) {
                  EXPECT_TRUE(r.ok);
                  // rfind with position 0 only matches at the start, so this checks that the
                  // returned sdp begins with v=0 and CRLF.
                  EXPECT_EQ(r.sdp.rfind("v=0\r\n", 0), 0u);
                  EXPECT_EQ(r.ticket, "tk-demo-5a91");
              }),
          "POST", "/api/v2/media-server-sdp", {},
          Json { { "sdp", "v=0\r\no=- 1 2 IN IP4 0.0.0.0\r\n" }, { "device_id", "dev-1001" }, { "quality", "hd" } } },
        { "uploadLog is a bare POST",
          op<UploadLogResp>([](auto cb) { CommonRequest().uploadLog(cb); },
                            [](const UploadLogResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", "/api/v2/upload_log", {}, kNoBody },
        { "uploadedLog sends the times as numbers",
          op<UploadedLogResp>(
              [](auto cb) {
                  // begin_time 0 and the end time are passed as integers, and the expected body
                  // holds them as JSON numbers, not strings.
                  CommonRequest().uploadedLog("u-10001", "https://127.0.0.1/logs/u-10001.zip", 0, 1718000000, "zip",
                                              cb);
              },
              [](const UploadedLogResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", "/api/v1/uploaded-log", {},
          Json { { "user_id", "u-10001" },
                 { "url", "https://127.0.0.1/logs/u-10001.zip" },
                 { "begin_time", 0 },
                 { "end_time", 1718000000 },
                 { "ext", "zip" } } },
        { "uploadTokens with an empty scene sends no body", uploadTokens(""), "POST", "/api/v2/upload-tokens", {},
          kNoBody },
        { "uploadTokens with a scene", uploadTokens("log"), "POST", "/api/v2/upload-tokens", {},
          Json { { "scene", "log" } } },
    };
    // Rows run in the order listed.
    runRows(rows);
}
