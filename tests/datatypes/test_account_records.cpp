// Sign-in token, scene token, user information and version records.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonDataType.h"
#include "LogCapture.h"
#include "RecordCases.h"

using nlohmann::json;
using RecordCases::ReadCase;

TEST(AccountRecords, ReadEveryMember)
{
    LogCapture log;
    const auto login = json::parse(R"({"token":"t-abc","encrypt":"k9"})").get<CommonDataType::LoginToken>();
    EXPECT_EQ(login.token, "t-abc");
    EXPECT_EQ(login.encrypt, "k9");

    const auto scene = json::parse(R"({"token":"s-1","expire":1767225600})").get<CommonDataType::SceneToken>();
    EXPECT_EQ(scene.token, "s-1");
    EXPECT_EQ(scene.expire, 1767225600u);

    const auto user = json::parse(R"({"debug":true,"nickname":"\u5c0f\u660e","phone":"13800000000",
        "user_id":"u42","register_time":1600000000,"user_type":"normal","exclusive_customer_service":true})")
                          .get<CommonDataType::UserInfo>();
    EXPECT_TRUE(user.debug);
    EXPECT_EQ(user.nickname, "\xe5\xb0\x8f\xe6\x98\x8e");
    EXPECT_EQ(user.phone, "13800000000");
    EXPECT_EQ(user.user_id, "u42");
    EXPECT_EQ(user.register_time, 1600000000);
    EXPECT_EQ(user.user_type, "normal");
    EXPECT_TRUE(user.exclusive_customer_service);

    // This record has thirteen keys, so a case below that gives only one key reports the other
    // twelve missing.
    const auto v = json::parse(R"({"force_update":true,"min_supported_version":1500,"version":1631,
        "download_url":"https://dl.example.test/taldrix-1.6.31.pkg","md5":"0123456789abcdef0123456789abcdef",
        "package_name":"taldrix","tips":"- faster start-up","version_name":"1.6.31",
        "create_time":1760000000,"size":104857600,"update_time":1760000100,
        "is_support_silent_upgrade":true,"silent_upgrade_required_client_version":1600})")
                       .get<CommonDataType::VersionInfo>();
    EXPECT_TRUE(v.force_update);
    EXPECT_EQ(v.min_supported_version, 1500);
    EXPECT_EQ(v.version, 1631);
    EXPECT_EQ(v.download_url, "https://dl.example.test/taldrix-1.6.31.pkg");
    EXPECT_EQ(v.md5, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(v.package_name, "taldrix");
    EXPECT_EQ(v.tips, "- faster start-up");
    EXPECT_EQ(v.version_name, "1.6.31");
    EXPECT_EQ(v.create_time, 1760000000u);
    EXPECT_EQ(v.size, 104857600u);
    EXPECT_EQ(v.update_time, 1760000100u);
    EXPECT_TRUE(v.is_support_silent_upgrade);
    EXPECT_EQ(v.silent_upgrade_required_client_version, 1600);
    EXPECT_EQ(log.text(), "");
}

// A null expire counts as missing: it adds one trace line instead of a type error, and expire
// stays 0 just as when the key is absent.
TEST(SceneTokenRecord, MissingExpiryKeepsZeroSoACacheFetchesAgain)
{
    RecordCases::run<CommonDataType::SceneToken>({
        { "no expiry", R"({"token":"s-1"})", 1, [](const CommonDataType::SceneToken& s) {
              EXPECT_EQ(s.token, "s-1");
              EXPECT_EQ(s.expire, 0u);
          } },
        { "null expiry", R"({"token":"s-1","expire":null})", 1,
          [](const CommonDataType::SceneToken& s) { EXPECT_EQ(s.expire, 0u); } },
    });
}

// A number under a boolean member throws whether it is 1 or 0, and the check run after the throw
// still sees force_update false. force_update is read first, so its error comes with no missing
// lines; is_support_silent_upgrade throws only after the 11 keys read before it are reported. A
// floating size is cut toward zero: 1048576.75 gives 1048576.
TEST(VersionInfoRecord, EdgeCases)
{
    using V = CommonDataType::VersionInfo;
    RecordCases::run<V>({
        { "floating size truncates", R"({"size":1048576.75})", 12,
          [](const V& v) { EXPECT_EQ(v.size, 1048576u); } },
        { "force update 1 throws", R"({"force_update":1})", 0, [](const V& v) { EXPECT_FALSE(v.force_update); },
          "type must be boolean, but is number" },
        { "force update 0 throws", R"({"force_update":0})", 0, nullptr, "type must be boolean, but is number" },
        { "silent upgrade given as a number throws", R"({"is_support_silent_upgrade":1})", 11, nullptr,
          "type must be boolean, but is number" },
    });
}

// Giving only user_id leaves six of the seven keys missing. debug is read first, so a text value
// throws before any line is logged, even when the text is "true".
TEST(UserInfoRecord, DebugMustBeABoolean)
{
    RecordCases::run<CommonDataType::UserInfo>({
        { "missing debug is false", R"({"user_id":"u1"})", 6,
          [](const CommonDataType::UserInfo& u) { EXPECT_FALSE(u.debug); } },
        { "debug as text throws", R"({"debug":"true"})", 0, nullptr, "type must be boolean, but is string" },
    });
}
