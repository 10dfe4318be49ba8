// Cloud-disk requests against the stand-in.
#include <nlohmann/json.hpp>

#include "OpsTableB.h"

using nlohmann::json;

namespace {

// A full upload record with every field set, filePath and status included. apkRecord shows that
// neither of these reaches the server.
CommonDataType::UploadFileInfo apkFile()
{
    CommonDataType::UploadFileInfo f;
    f.file_name = "notes-2.3.1.apk";
    f.filePath = "local only";
    f.download_url = "https://files.standin.test/upload/notes-2.3.1.apk";
    f.file_hash = "c0ffee00c0ffee00c0ffee00c0ffee00";
    f.mime_type = "application/vnd.android.package-archive";
    f.package_name = "com.example.notes";
    f.app_name = "Notes";
    f.version_name = "2.3.1";
    f.app_icon = "https://files.standin.test/icons/com.example.notes.png";
    f.size = 5242880;
    f.status = 2; // the server's to report: never sent back
    return f;
}

// The file's record as the server must receive it: ten keys, no "status".
json apkRecord()
{
    // Matches apkFile field for field, except filePath and status. video_duration is 0 because
    // apkFile never sets it, so the unset default is what goes out.
    return { { "file_name", "notes-2.3.1.apk" },
             { "download_url", "https://files.standin.test/upload/notes-2.3.1.apk" },
             { "file_hash", "c0ffee00c0ffee00c0ffee00c0ffee00" },
             { "mime_type", "application/vnd.android.package-archive" },
             { "video_duration", 0 },
             { "package_name", "com.example.notes" },
             { "app_name", "Notes" },
             { "version_name", "2.3.1" },
             { "app_icon", "https://files.standin.test/icons/com.example.notes.png" },
             { "size", 5242880 } };
}

}

// Empty fixture over OpsTableB for the cloud-disk rows.
class StorageOps : public OpsTableB {
};

TEST_F(StorageOps, RequestsAndAnswers)
{
    // check has its own path. List, delete, download, install and push all share the files path
    // and differ only in the body's action and the keys that come with it.
    const std::string check = "/api/v2/doruvidivaz/share_file";
    const std::string files = "/api/v2/doruvidivaz/share_storage/file";

    runRows({
        { "check sends the file's record as the whole body",
          op<ShareStorageFileCheckResp>(
              [](auto cb) { CommonRequest().shareStorageFileCheck(apkFile(), cb); },
              [](const ShareStorageFileCheckResp& r) {
                  // code 0 comes from the default check answer.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.code, 0);
              }),
          "POST", check, {}, apkRecord() },

        { "a check answer without code keeps -1",
          op<ShareStorageFileCheckResp>(
              [](auto cb) { CommonRequest().shareStorageFileCheck(apkFile(), cb); },
              [](const ShareStorageFileCheckResp& r) {
                  // An empty object still counts as success: code keeps its -1 default and the
                  // missing key is only traced.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.code, -1);
              }),
          "POST", check, {}, apkRecord(), jsonAnswer(check, json::object()),
          { "trace|ShareStorageFileCheckResp::parseResp|key doesn't exist code" } },

        { "a refused check reads its code from data",
          op<ShareStorageFileCheckResp>(
              [](auto cb) { CommonRequest().shareStorageFileCheck(apkFile(), cb); },
              [](const ShareStorageFileCheckResp& r) {
                  // On refusal, code is read from data as 3, while errmsgcn comes from the error
                  // answer's own fields.
                  EXPECT_FALSE(r.ok);
                  EXPECT_EQ(r.code, 3);
                  EXPECT_EQ(r.errmsgcn, "云盘空间不足");
              }),
          "POST", check, {}, apkRecord(),
          errorAnswer(check, 400, 9003, "no space", "云盘空间不足", json { { "code", 3 } }) },

        { "list pages with numbers and reads the page from the whole body",
          op<ShareStorageFileListResp>(
              [](auto cb) { CommonRequest().shareStorageFileList(1, 100, cb); },
              [](const ShareStorageFileListResp& r) {
                  // page and page_size go out as JSON numbers, unlike the text query of the
                  // exchange records. remain holds 10453385216, which is beyond 32 bits, so
                  // file_list.remain needs a 64-bit type. total, remain and files are read from
                  // the whole body, not from data.
                  EXPECT_TRUE(r.ok);
                  EXPECT_EQ(r.file_list.total, 3);
                  EXPECT_EQ(r.file_list.remain, 10453385216);
                  ASSERT_EQ(r.file_list.files.size(), 3u);
                  EXPECT_EQ(r.file_list.files[0].package_name, "com.tencent.mm");
                  EXPECT_EQ(r.file_list.files[0].size, 268435456);
                  EXPECT_EQ(r.file_list.files[0].status, -1);
                  EXPECT_EQ(r.file_list.files[1].video_duration, 42);
              }),
          "POST", files, {}, json { { "action", "list_all_file" }, { "page", 1 }, { "page_size", 100 } } },

        { "a list answered with an error object keeps the defaults, error fields from the base",
          op<ShareStorageFileListResp>(
              [](auto cb) { CommonRequest().shareStorageFileList(2, 100, cb); },
              [](const ShareStorageFileListResp& r) {
                  // An error object fails the response: errcode and errmsg are set from it by the
                  // base, while file_list keeps its empty, zeroed defaults.
                  EXPECT_FALSE(r.ok);
                  EXPECT_EQ(r.errcode, 403);
                  EXPECT_EQ(r.errmsg, "forbidden");
                  EXPECT_TRUE(r.file_list.files.empty());
                  EXPECT_EQ(r.file_list.remain, 0);
                  EXPECT_EQ(r.file_list.total, 0);
              }),
          "POST", files, {}, json { { "action", "list_all_file" }, { "page", 2 }, { "page_size", 100 } },
          errorAnswer(files, 403, 403, "forbidden", "") },

        { "a file whose size is text makes the list a failure",
          op<ShareStorageFileListResp>(
              [](auto cb) { CommonRequest().shareStorageFileList(1, 100, cb); },
              [](const ShareStorageFileListResp& r) {
                  // One entry with size "5 MB" fails the whole list. The half-read entry is not
                  // kept, so files stays empty.
                  EXPECT_FALSE(r.ok);
                  EXPECT_TRUE(r.file_list.files.empty());
              }),
          "POST", files, {}, json { { "action", "list_all_file" }, { "page", 1 }, { "page_size", 100 } },
          jsonAnswer(files, json { { "files", json::array({ json { { "file_name", "a" }, { "size", "5 MB" } } }) } }),
          { "error|ShareStorageFileListResp::parseResp|" } },

        { "delete sends one file_name object per name, in order, and no device ids",
          op<ShareStorageDeleteResp>(
              [](auto cb) { CommonRequest().shareStorageDelete({ "promo-clip.mp4", "contacts.vcf" }, cb); },
              [](const ShareStorageDeleteResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", files, {},
          json { { "action", "delete" },
                 { "files", json::array({ json { { "file_name", "promo-clip.mp4" } },
                                          json { { "file_name", "contacts.vcf" } } }) } } },

        { "take-over sends the complete record as the one element of files",
          op<ShareStorageDownloadResp>(
              [](auto cb) { CommonRequest().shareStorageDownload(apkFile(), cb); },
              [](const ShareStorageDownloadResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", files, {}, json { { "action", "download" }, { "files", json::array({ apkRecord() }) } } },

        { "install with no devices still sends an empty device list",
          op<ShareStorageInstallResp>(
              [](auto cb) { CommonRequest().shareStorageInstall({ "wechat-8.0.49.apk" }, {}, cb); },
              [](const ShareStorageInstallResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", files, {},
          json { { "action", "install" }, { "files", json::array({ json { { "file_name", "wechat-8.0.49.apk" } } }) },
                 { "device_ids", json::array() } } },

        { "push to two devices",
          op<ShareStoragePushResp>(
              [](auto cb) { CommonRequest().shareStoragePush({ "promo-clip.mp4" }, { "dev-1003", "dev-1001" }, cb); },
              [](const ShareStoragePushResp& r) { EXPECT_TRUE(r.ok); }),
          "POST", files, {},
          json { { "action", "push" }, { "files", json::array({ json { { "file_name", "promo-clip.mp4" } } }) },
                 { "device_ids", { "dev-1003", "dev-1001" } } } },

        { "a refused push reports the server's message",
          op<ShareStoragePushResp>(
              [](auto cb) { CommonRequest().shareStoragePush({}, { "dev-1003" }, cb); },
              [](const ShareStoragePushResp& r) {
                  // An empty name list still goes out as an empty files array. The 409 answer's
                  // errcode and Chinese message reach the response.
                  EXPECT_FALSE(r.ok);
                  EXPECT_EQ(r.errcode, 9004);
                  EXPECT_EQ(r.errmsgcn, "设备离线");
              }),
          "POST", files, {},
          json { { "action", "push" }, { "files", json::array() }, { "device_ids", { "dev-1003" } } },
          errorAnswer(files, 409, 9004, "device offline", "设备离线") },
    });
}
