// Records of pushed events: one sample payload per operation, the edge cases
// the push service relies on, and their Qt meta-type registration.
#include <string>
#include <type_traits>
#include <vector>

#include <QMetaType>
#include <QVariant>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DataTypeMetaTypes.h"
#include "LogCapture.h"
#include "PushDataType.h"
#include "RecordCases.h"

using nlohmann::json;

namespace {

// One frame's "data" per operation, as the account socket delivers them.
const char* const kPayloads = R"({
  "result": {"debug": true, "encrypt": "k9"},
  "order_paid": {"order_id": "o1", "exchange_codes": ["C1", "C2"], "expire_time": 1767225600,
                 "recharge": {"days": "30"}, "recharge_type": {"name": "VIP"}},
  "order_created": {"order_id": "o2", "pay_method": "alipay", "qrcode_id": "q1", "time_left": 900},
  "device_status": {"id": "d1", "container": "c1", "container_status": "rebooting", "last_op": "reboot",
                    "op_code": "E0"},
  "device_op": {"id": "d1", "op": "reboot", "op_status": "done", "op_code": "E0"},
  "new_devices": {"device_ids": ["d7", "d8"]},
  "device_expired": {"device_ids": ["d3"]},
  "device_expiring": {"device_ids": ["d4", "d5"], "days_left": 3},
  "upload_log": {"user_id": "u42", "token": "upload-secret"},
  "file_download_status": {"files": [{"file_name": "a.apk", "size": 10, "status": 1}]},
  "file_install_status": {"files": [{"file_name": "a.apk", "status": 3}], "device_ids": ["d1", "d2"]},
  "file_push_status": {"files": [{"file_name": "b.mp4", "status": 2}], "device_ids": ["d2"]},
  "app_status": {"apps": [{"package_name": "com.example.game", "app_name": "Game", "status": "installed",
                           "device_id": "d1"},
                          {"package_name": "com.example.chat", "app_name": "Chat", "status": "failed",
                           "device_id": "d2"}]},
  "device_transfer": {"identity": "receiver"},
  "device_info": {"id": "d1", "name": "renamed", "expire_time": 1767225600,
                  "ip_agent": {"enabled": true, "ip": "203.0.113.4", "expire_time": 1767000000},
                  "user_id": "u42", "is_accredit_device": true, "is_accredited_device": false},
  "message": {"no_read_num": 4, "title": "Notice", "jump_link": "https://www.example.test/m/1",
              "content": "Hello", "create_time": 1760000000, "msg_id": "m1"},
  "read_msgs": {"no_read_num": 0},
  "news": {"id": "n1", "content": "Banner text", "valid_end_time": 1760100000},
  "news_removed": {"id": "n1"},
  "accredit_device": [{"id": "d9", "name": "lent", "expire_time": 1767225600, "is_accredited_device": true}]
})";

// Parses kPayloads once, on the first call, into a function-local static, and every test gets that
// same object; a malformed text would throw from that first call.
const json& payloads()
{
    static const json j = json::parse(kPayloads);
    return j;
}

}

TEST(PushRecords, EveryOperationReadsItsPayload)
{
    // Each key looked up below exists in kPayloads, which operator[] on a const json requires.
    const json& p = payloads();
    LogCapture log;

    // The sample result is the only one that sends a debug flag as a boolean.
    const auto result = p["result"].get<PushDataType::Result>();
    EXPECT_TRUE(result.debug);
    EXPECT_EQ(result.encrypt, "k9");

    const auto paid = p["order_paid"].get<PushDataType::OrderPaid>();
    EXPECT_EQ(paid.order_id, "o1");
    // The expected vector is wrapped in parentheses because the macro would otherwise split the
    // braced list at its commas.
    EXPECT_EQ(paid.exchange_codes, (std::vector<std::string> { "C1", "C2" }));
    EXPECT_EQ(paid.expire_time, 1767225600u);
    // days arrives as text in the order_paid sample; the push reader takes only a string here, as
    // the edge cases below show.
    EXPECT_EQ(paid.recharge.days, "30");
    EXPECT_EQ(paid.recharge_type.name, "VIP");

    const auto created = p["order_created"].get<PushDataType::OrderCreated>();
    EXPECT_EQ(created.order_id, "o2");
    EXPECT_EQ(created.pay_method, "alipay");
    EXPECT_EQ(created.qrcode_id, "q1");
    EXPECT_EQ(created.time_left, 900);

    const auto status = p["device_status"].get<PushDataType::DeviceStatus>();
    EXPECT_EQ(status.id, "d1");
    EXPECT_EQ(status.container, "c1");
    EXPECT_EQ(status.container_status, "rebooting");
    EXPECT_EQ(status.last_op, "reboot");
    EXPECT_EQ(status.op_code, "E0");

    const auto op = p["device_op"].get<PushDataType::DeviceOp>();
    EXPECT_EQ(op.id, "d1");
    EXPECT_EQ(op.op, "reboot");
    EXPECT_EQ(op.op_status, "done");
    EXPECT_EQ(op.op_code, "E0");

    EXPECT_EQ(p["new_devices"].get<PushDataType::NewDevices>().device_ids,
              (std::vector<std::string> { "d7", "d8" }));
    EXPECT_EQ(p["device_expired"].get<PushDataType::DeviceExpired>().device_ids, (std::vector<std::string> { "d3" }));
    const auto expiring = p["device_expiring"].get<PushDataType::DeviceExpiring>();
    EXPECT_EQ(expiring.device_ids, (std::vector<std::string> { "d4", "d5" }));
    EXPECT_EQ(expiring.days_left, 3);

    const auto upload = p["upload_log"].get<PushDataType::UploadLog>();
    EXPECT_EQ(upload.user_id, "u42");
    EXPECT_EQ(upload.token, "upload-secret");

    // Each file entry here is read by the common UploadFileInfo reader, not a push reader, so its
    // absent keys go to the other log name counted below.
    const auto download = p["file_download_status"].get<PushDataType::FileDownloadStatus>();
    ASSERT_EQ(download.files.size(), 1u);
    EXPECT_EQ(download.files[0].file_name, "a.apk");
    EXPECT_EQ(download.files[0].size, 10);
    EXPECT_EQ(download.files[0].status, 1);

    const auto install = p["file_install_status"].get<PushDataType::FileInstallStatus>();
    ASSERT_EQ(install.files.size(), 1u);
    EXPECT_EQ(install.files[0].status, 3);
    EXPECT_EQ(install.device_ids, (std::vector<std::string> { "d1", "d2" }));

    const auto push = p["file_push_status"].get<PushDataType::FilePushStatus>();
    ASSERT_EQ(push.files.size(), 1u);
    EXPECT_EQ(push.files[0].file_name, "b.mp4");
    EXPECT_EQ(push.files[0].status, 2);
    EXPECT_EQ(push.device_ids, (std::vector<std::string> { "d2" }));

    const auto apps = p["app_status"].get<PushDataType::AppStatus>();
    ASSERT_EQ(apps.apps.size(), 2u);
    EXPECT_EQ(apps.apps[0].package_name, "com.example.game");
    EXPECT_EQ(apps.apps[0].app_name, "Game");
    EXPECT_EQ(apps.apps[0].status, "installed");
    EXPECT_EQ(apps.apps[0].device_id, "d1");
    EXPECT_EQ(apps.apps[1].status, "failed");
    EXPECT_EQ(apps.apps[1].device_id, "d2");

    EXPECT_EQ(p["device_transfer"].get<PushDataType::DeviceTransfer>().identity, "receiver");

    // DeviceInfoChanged holds a nested ip_agent object, read with the push IpAgent reader and its
    // keys enabled, ip and expire_time.
    const auto info = p["device_info"].get<PushDataType::DeviceInfoChanged>();
    EXPECT_EQ(info.id, "d1");
    EXPECT_EQ(info.name, "renamed");
    EXPECT_EQ(info.expire_time, 1767225600u);
    EXPECT_TRUE(info.ip_agent.enabled);
    EXPECT_EQ(info.ip_agent.ip, "203.0.113.4");
    EXPECT_EQ(info.ip_agent.expire_time, 1767000000);
    EXPECT_EQ(info.user_id, "u42");
    EXPECT_TRUE(info.is_accredit_device);
    EXPECT_FALSE(info.is_accredited_device);

    const auto message = p["message"].get<PushDataType::Message>();
    EXPECT_EQ(message.no_read_num, 4);
    EXPECT_EQ(message.create_time, 1760000000);
    EXPECT_EQ(message.content, "Hello");
    EXPECT_EQ(message.jump_link, "https://www.example.test/m/1");
    EXPECT_EQ(message.msg_id, "m1");
    EXPECT_EQ(message.title, "Notice");

    EXPECT_EQ(p["read_msgs"].get<PushDataType::ReadMsgs>().no_read_num, 0);

    const auto news = p["news"].get<PushDataType::News>();
    EXPECT_EQ(news.id, "n1");
    EXPECT_EQ(news.content, "Banner text");
    EXPECT_EQ(news.valid_end_time, 1760100000);
    EXPECT_EQ(p["news_removed"].get<PushDataType::NewsRemoved>().id, "n1");

    // The files of the file events carry only some keys; the file record's
    // reader reports the others under its own name.
    EXPECT_EQ(RecordCases::missingKeys(log, "CommonDataType::from_json").size(), 8u + 9u + 9u);
    // Every push record's keys are present in the samples, so the push reader reports none here.
    EXPECT_EQ(RecordCases::missingKeys(log, RecordCases::kPushRead).size(), 0u);

    // The accredit list is checked against its own capture, lent, so its report list holds only
    // that element's keys.
    LogCapture lent;
    const auto accredited = p["accredit_device"].get<std::vector<PushDataType::DeviceInfoChanged>>();
    ASSERT_EQ(accredited.size(), 1u);
    EXPECT_EQ(accredited[0].id, "d9");
    EXPECT_EQ(accredited[0].name, "lent");
    EXPECT_TRUE(accredited[0].is_accredited_device);
    // The element sends no ip_agent, so enabled keeps its default false.
    EXPECT_FALSE(accredited[0].ip_agent.enabled);
    // The element sends id, name, expire_time and is_accredited_device; the other three are
    // reported in the reader's order.
    EXPECT_EQ(RecordCases::missingKeys(lent, RecordCases::kPushRead),
              (std::vector<std::string> { "ip_agent", "user_id", "is_accredit_device" }));
}

TEST(PushRecords, EdgeCases)
{
    // These cases are counted under the push reader's name. In the first case order_id,
    // exchange_codes and expire_time are present, so nothing is reported before recharge is read.
    // The number under days then throws before recharge_type is reached, which leaves order_id set
    // and days empty. In the wrap case, -1 read into the unsigned expire_time comes back as 2^64 -
    // 1, and the four other keys are reported.
    RecordCases::run<PushDataType::OrderPaid>({
        { "days as a number throws", R"({"order_id":"o1","exchange_codes":[],"expire_time":1,
                                        "recharge":{"days":30}})", 0,
          [](const PushDataType::OrderPaid& o) {
              EXPECT_EQ(o.order_id, "o1");
              EXPECT_EQ(o.recharge.days, "");
          },
          "type must be string, but is number" },
        { "days as text reads", R"({"order_id":"o1","exchange_codes":[],"expire_time":1,
                                   "recharge":{"days":"30"},"recharge_type":{"name":"VIP"}})", 0,
          [](const PushDataType::OrderPaid& o) { EXPECT_EQ(o.recharge.days, "30"); } },
        { "negative expiry wraps", R"({"expire_time":-1})", 4,
          [](const PushDataType::OrderPaid& o) { EXPECT_EQ(o.expire_time, 18446744073709551615ULL); } },
    }, RecordCases::kPushRead);

    // An absent days_left reads 0 and is the one key reported. A non-string element in device_ids
    // throws before anything is reported, because device_ids is the first key read.
    RecordCases::run<PushDataType::DeviceExpiring>({
        { "no days left: 0, one line", R"({"device_ids":["d1"]})", 1, [](const PushDataType::DeviceExpiring& e) {
              EXPECT_EQ(e.days_left, 0);
              EXPECT_EQ(e.device_ids, (std::vector<std::string> { "d1" }));
          } },
        { "an id that is not text throws", R"({"device_ids":["d1",2]})", 0, nullptr,
          "type must be string, but is number" },
    }, RecordCases::kPushRead);

    // Message reads no_read_num, title, jump_link, content, create_time and msg_id, in that order.
    // A string no_read_num throws at once with nothing reported. In the second case title is set,
    // jump_link and content are reported, which gives the 2, and create_time "x" then throws, so
    // msg_id is never read and stays empty.
    RecordCases::run<PushDataType::Message>({
        { "a message reads its keys in its own order", R"({"no_read_num":"4"})", 0, nullptr,
          "type must be number, but is string" },
        { "title is read before the time", R"({"no_read_num":1,"title":"t","create_time":"x","msg_id":"m"})", 2,
          [](const PushDataType::Message& m) {
              EXPECT_EQ(m.title, "t");
              EXPECT_EQ(m.msg_id, "");
          },
          "type must be number, but is string" },
    }, RecordCases::kPushRead);
}

TEST(PushRecords, FileStatusWithoutStatusIsMinusOne)
{
    LogCapture log;
    // Both files lack status, and every other key except file_name.
    const auto install = json::parse(R"({"files":[{"file_name":"a.apk"},{"file_name":"b.apk"}],
                                         "device_ids":["d1"]})").get<PushDataType::FileInstallStatus>();
    ASSERT_EQ(install.files.size(), 2u);
    EXPECT_EQ(install.files[0].status, -1);
    EXPECT_EQ(install.files[1].status, -1);
    // The filter picks out only the status lines: two, one per file, each status defaulting to -1.
    // The other absent keys of each file are logged too but not counted here.
    EXPECT_EQ(log.count("trace|CommonDataType::from_json|key doesn't exist status\n"), 2u);
}

TEST(PushRecords, AccreditArrayCases)
{
    using L = std::vector<PushDataType::DeviceInfoChanged>;
    // DeviceInfoChanged reads 7 keys. The first element sends id, so it reports 6. The string "x"
    // is not an object, so all 7 keys are reported and that element keeps every default. A
    // top-level object instead of an array throws before any element is read.
    RecordCases::run<L>({
        { "empty array: empty list", "[]", 0, [](const L& l) { EXPECT_TRUE(l.empty()); } },
        { "an element that is not an object: all defaults", R"([{"id":"d1"},"x"])", 6 + 7, [](const L& l) {
              ASSERT_EQ(l.size(), 2u);
              EXPECT_EQ(l[0].id, "d1");
              EXPECT_EQ(l[1].id, "");
              EXPECT_EQ(l[1].expire_time, 0u);
          } },
        { "an object instead of an array throws", R"({"id":"d1"})", 0, nullptr, "type must be array, but is object" },
    }, RecordCases::kPushRead);
}

TEST(PushRecords, GroupChangeCarriesNothing)
{
    // The group-change record has no data members, so the event carries nothing but its own
    // arrival.
    EXPECT_TRUE(std::is_empty_v<PushDataType::DeviceGroupChanged>);
}

TEST(DataTypeMetaTypes, RegistersTheRecordsThatCrossThreads)
{
    registerDataTypeMetaTypes();
    // Registration must tolerate repeated calls and leave every name resolvable afterwards.
    registerDataTypeMetaTypes(); // a second call is harmless
    for (const char* name :
         { "CommonDataType::QrcodeInfo", "CommonDataType::UploadFileInfo", "PushDataType::Result",
           "PushDataType::OrderPaid", "PushDataType::OrderCreated", "PushDataType::DeviceStatus",
           "PushDataType::DeviceOp", "PushDataType::DeviceExpired", "PushDataType::DeviceExpiring",
           "PushDataType::UploadLog", "PushDataType::FileDownloadStatus", "PushDataType::FileInstallStatus",
           "PushDataType::FilePushStatus", "PushDataType::AppStatusInfo", "PushDataType::AppStatus",
           "PushDataType::DeviceTransfer", "PushDataType::DeviceGroupChanged", "PushDataType::DeviceInfoChanged",
           "PushDataType::IpAgent", "PushDataType::Message", "PushDataType::ReadMsgs",
           "QamRtc::RTCNetworkReport" }) {
        SCOPED_TRACE(name);
        // QMetaType::type returns UnknownType for any name that has not been registered.
        const int id = QMetaType::type(name);
        ASSERT_NE(id, QMetaType::UnknownType);
        // The id must map back to exactly the namespaced spelling in this list.
        EXPECT_STREQ(QMetaType::typeName(id), name);
        EXPECT_TRUE(QMetaType::isRegistered(id));
    }
    // These travel only through direct connections.
    for (const char* name : { "PushDataType::NewDevices", "PushDataType::News", "PushDataType::NewsRemoved",
                              "PushDataType::OrderRecharge", "PushDataType::OrderRechargeType" }) {
        SCOPED_TRACE(name);
        // Each of these names must resolve to UnknownType, so none of them is registered.
        EXPECT_EQ(QMetaType::type(name), QMetaType::UnknownType);
    }
}

TEST(DataTypeMetaTypes, RecordsSurviveACopyThroughTheMetaTypeSystem)
{
    registerDataTypeMetaTypes();
    // A queued connection copies its arguments through their meta-type.
    const auto paid = payloads()["order_paid"].get<PushDataType::OrderPaid>();
    const int id = QMetaType::type("PushDataType::OrderPaid");
    // QMetaType::create with a source pointer copy-constructs a new instance; it is released below
    // with QMetaType::destroy under the same id.
    void* copy = QMetaType::create(id, &paid);
    ASSERT_NE(copy, nullptr);
    const auto& back = *static_cast<const PushDataType::OrderPaid*>(copy);
    EXPECT_EQ(back.order_id, "o1");
    // The vector member must come through the copy unchanged, not just the scalar ones.
    EXPECT_EQ(back.exchange_codes, paid.exchange_codes);
    EXPECT_EQ(back.recharge.days, "30");
    EXPECT_EQ(back.recharge_type.name, "VIP");
    QMetaType::destroy(id, copy);

    CommonDataType::UploadFileInfo file;
    file.file_name = "a.apk";
    file.status = 3;
    // QVariant::fromValue stores the record under its registered user type, checked against the id
    // looked up by name.
    const QVariant v = QVariant::fromValue(file);
    EXPECT_EQ(v.userType(), QMetaType::type("CommonDataType::UploadFileInfo"));
    EXPECT_EQ(v.value<CommonDataType::UploadFileInfo>().file_name, "a.apk");
    EXPECT_EQ(v.value<CommonDataType::UploadFileInfo>().status, 3);
}
