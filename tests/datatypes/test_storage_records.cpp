// Cloud-disk files (both ways), batch-operation apps and IP-proxy records.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonDataType.h"
#include "LogCapture.h"
#include "RecordCases.h"

using nlohmann::json;
using CommonDataType::UploadFileInfo;

namespace {

// The first record carries every key. The video record omits seven keys, and those seven are what
// the missing-key check below expects. remain is larger than a 32-bit integer holds.
const char* const kFilePageText = R"({
  "files":[
    {"file_name":"game.apk","download_url":"https://disk.example.test/f/1","file_hash":"9e107d9d372bb6826bd81d3542a419d6",
     "mime_type":"application/vnd.android.package-archive","video_duration":0,"package_name":"com.example.game",
     "app_name":"Game","version_name":"2.1.0","app_icon":"https://disk.example.test/i/1.png","size":73400320,
     "status":2},
    {"file_name":"clip.mp4","mime_type":"video/mp4","video_duration":95,"size":10485760}
  ],
  "remain":5368709120,
  "total":2
})";

// Sets every member, filePath and status included, so the writer test can show which ones stay off
// the wire. file_name holds non-ASCII UTF-8 bytes, which the expected dump repeats unescaped.
UploadFileInfo sampleFile()
{
    UploadFileInfo f;
    f.file_name = "\xe6\xb8\xb8\xe6\x88\x8f.apk";
    f.filePath = "not on the wire";
    f.download_url = "https://disk.example.test/f/9";
    f.file_hash = "abc";
    f.mime_type = "application/vnd.android.package-archive";
    f.video_duration = 12;
    f.package_name = "com.example.game";
    f.app_name = "Game";
    f.version_name = "3.0";
    f.app_icon = "https://disk.example.test/i/9.png";
    f.size = 5000000000LL; // beyond 32 bits
    f.status = 4;
    return f;
}

}

TEST(FileRecords, PageReadsEveryMember)
{
    LogCapture log;
    const auto page = json::parse(kFilePageText).get<CommonDataType::ShareStorageFileList>();
    EXPECT_EQ(page.remain, 5368709120LL);
    EXPECT_EQ(page.total, 2);
    ASSERT_EQ(page.files.size(), 2u);
    const auto& f = page.files[0];
    EXPECT_EQ(f.file_name, "game.apk");
    // filePath has no key on the wire, so reading leaves it empty.
    EXPECT_EQ(f.filePath, "");
    EXPECT_EQ(f.download_url, "https://disk.example.test/f/1");
    EXPECT_EQ(f.file_hash, "9e107d9d372bb6826bd81d3542a419d6");
    EXPECT_EQ(f.mime_type, "application/vnd.android.package-archive");
    EXPECT_EQ(f.video_duration, 0);
    EXPECT_EQ(f.package_name, "com.example.game");
    EXPECT_EQ(f.app_name, "Game");
    EXPECT_EQ(f.version_name, "2.1.0");
    EXPECT_EQ(f.app_icon, "https://disk.example.test/i/1.png");
    EXPECT_EQ(f.size, 73400320);
    EXPECT_EQ(f.status, 2);

    const auto& video = page.files[1];
    EXPECT_EQ(video.file_name, "clip.mp4");
    EXPECT_EQ(video.video_duration, 95);
    EXPECT_EQ(video.size, 10485760);
    EXPECT_EQ(video.status, -1) << "a file without status holds -1";
    // Only the video record lacks keys. The list follows its read order and leaves out mime_type,
    // video_duration and size, which it does carry.
    EXPECT_EQ(RecordCases::missingKeys(log, RecordCases::kCommonRead),
              (std::vector<std::string> { "download_url", "file_hash", "package_name", "app_name", "version_name",
                                          "app_icon", "status" }));
}

TEST(FileRecords, ReadCases)
{
    using P = CommonDataType::ShareStorageFileList;
    // A size given as text throws a type error, which leaves files empty. A page without a files
    // key also yields an empty list.
    RecordCases::run<P>({
        { "size as text throws", R"({"files":[{"file_name":"a","size":"10"}]})", 8,
          [](const P& p) { EXPECT_TRUE(p.files.empty()); }, "type must be number, but is string" },
        { "no files", R"({"remain":0,"total":0})", 1, [](const P& p) { EXPECT_TRUE(p.files.empty()); } },
    });
}

TEST(FileRecords, WriterSendsTenKeysAndNeverStatus)
{
    LogCapture log;
    // Conversion uses the to_json writer, and writing logs nothing.
    const json j = sampleFile();
    EXPECT_EQ(log.text(), "");
    EXPECT_FALSE(j.contains("status"));
    // Ten keys: every member except status and filePath.
    EXPECT_EQ(j.size(), 10u);
    EXPECT_TRUE(j["size"].is_number_integer());
    EXPECT_TRUE(j["video_duration"].is_number_integer());
    // The dump lists keys alphabetically because nlohmann::json keeps object keys in a sorted map.
    // size stays the integer 5000000000 rather than a double.
    EXPECT_EQ(j.dump(),
              "{\"app_icon\":\"https://disk.example.test/i/9.png\",\"app_name\":\"Game\","
              "\"download_url\":\"https://disk.example.test/f/9\",\"file_hash\":\"abc\","
              "\"file_name\":\"\xe6\xb8\xb8\xe6\x88\x8f.apk\","
              "\"mime_type\":\"application/vnd.android.package-archive\",\"package_name\":\"com.example.game\","
              "\"size\":5000000000,\"version_name\":\"3.0\",\"video_duration\":12}");

    // Read back: the ten members come back, status is the default again.
    const auto back = json::parse(j.dump()).get<UploadFileInfo>();
    // A fresh copy to compare against, since the reference values come only from sampleFile.
    const UploadFileInfo f = sampleFile();
    EXPECT_EQ(back.file_name, f.file_name);
    EXPECT_EQ(back.download_url, f.download_url);
    EXPECT_EQ(back.file_hash, f.file_hash);
    EXPECT_EQ(back.mime_type, f.mime_type);
    EXPECT_EQ(back.video_duration, f.video_duration);
    EXPECT_EQ(back.package_name, f.package_name);
    EXPECT_EQ(back.app_name, f.app_name);
    EXPECT_EQ(back.version_name, f.version_name);
    EXPECT_EQ(back.app_icon, f.app_icon);
    EXPECT_EQ(back.size, f.size);
    EXPECT_EQ(back.status, -1);
    EXPECT_EQ(back.filePath, "");
    // The single log line is the read-back's trace for the absent status.
    EXPECT_EQ(log.text(), "trace|CommonDataType::from_json|key doesn't exist status\n");
}

TEST(FileRecords, ReadWithoutStatusWritesWithoutStatus)
{
    // Only two keys are given. status falls back to -1, and -1 is then not written either.
    const auto f = json::parse(R"({"file_name":"a.txt","size":3})").get<UploadFileInfo>();
    EXPECT_EQ(f.status, -1);
    const json j = f;
    EXPECT_FALSE(j.contains("status"));
    EXPECT_EQ(j["file_name"], "a.txt");
    EXPECT_EQ(j["size"], 3);
}

// Every key of all three record kinds is present, so nothing is logged.
TEST(BatchAndProxyRecords, ReadEveryMember)
{
    LogCapture log;
    const auto apps = json::parse(R"([{"app_name":"Game","package_name":"com.example.game",
                                       "launch_activity":"com.example.game.MainActivity"}])")
                          .get<std::vector<CommonDataType::BatchOpPackage>>();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].app_name, "Game");
    EXPECT_EQ(apps[0].package_name, "com.example.game");
    EXPECT_EQ(apps[0].launch_activity, "com.example.game.MainActivity");

    const auto services = json::parse(R"([{"desc":"Static home IP","image":"https://s.example.test/ip.png",
        "lowest_price":"9.90","title":"Home IP","type":"static","price_desc":"per month"}])")
                              .get<std::vector<CommonDataType::IpAgentService>>();
    ASSERT_EQ(services.size(), 1u);
    const auto& s = services[0];
    EXPECT_EQ(s.desc, "Static home IP");
    EXPECT_EQ(s.image, "https://s.example.test/ip.png");
    EXPECT_EQ(s.lowest_price, "9.90");
    EXPECT_EQ(s.title, "Home IP");
    EXPECT_EQ(s.type, "static");
    EXPECT_EQ(s.price_desc, "per month");

    const auto main = json::parse(R"({"enabled":true,"ip":"203.0.113.50"})").get<CommonDataType::MainDeviceIpAgent>();
    EXPECT_TRUE(main.enabled);
    EXPECT_EQ(main.ip, "203.0.113.50");
    EXPECT_EQ(log.text(), "");
}

TEST(IpAgentServiceRecord, LowestPriceIsText)
{
    using S = CommonDataType::IpAgentService;
    // lowest_price must be a JSON string. A number throws the type error, image has already been
    // read, and lowest_price stays empty.
    RecordCases::run<S>({
        { "number throws", R"({"desc":"d","image":"i","lowest_price":9.9})", 0,
          [](const S& s) {
              EXPECT_EQ(s.image, "i");
              EXPECT_EQ(s.lowest_price, "");
          },
          "type must be string, but is number" },
    });
}
