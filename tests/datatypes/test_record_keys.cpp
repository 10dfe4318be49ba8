// Every reader's keys in its reading order, and every writer's keys in its
// writing order, checked through the trace lines of the shared rules: reading
// an empty object reports each key missing, writing over an object that holds
// each key reports each old value.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QamRtc/RTCNetworkReport.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CommonDataType.h"
#include "LogCapture.h"
#include "utils.h"
#include "PushDataType.h"
#include "RecordCases.h"

using nlohmann::json;
using Keys = std::vector<std::string>;

namespace {

// One reader's expectation: record labels the SCOPED_TRACE, read runs the reader on a given
// source, keys lists the expected missing keys in reading order, and func is the function name
// whose trace lines are filtered.
struct ReaderKeys {
    const char* record;
    std::function<void(const json&)> read;
    Keys keys;
    // Common readers log under kCommonRead; the push entries override this with kPushRead.
    const char* func = RecordCases::kCommonRead;
};

template <class T>
std::function<void(const json&)> reader()
{
    // Each call default-constructs a fresh record, so the reader always starts from the defaults.
    // The record is thrown away afterwards, since only the trace lines are checked.
    return [](const json& j) {
        T record;
        j.get_to(record);
    };
}

template <class T>
ReaderKeys common(const char* record, Keys keys)
{
    // common and push build the same entry and differ only in the func name used for filtering.
    return { record, reader<T>(), std::move(keys) };
}

template <class T>
ReaderKeys push(const char* record, Keys keys)
{
    return { record, reader<T>(), std::move(keys), RecordCases::kPushRead };
}

const std::vector<ReaderKeys>& readers()
{
    namespace C = CommonDataType;
    namespace P = PushDataType;
    // Built once on first use. Each list holds only a record's top-level keys: a nested key such
    // as recharges or ip_agent counts as one key, because with the key absent its inner reader
    // never runs.
    static const std::vector<ReaderKeys> table = {
        common<C::Device>("Device",
                          { "adb_proxy", "agent", "color", "container", "container_status", "expire_time",
                            "group_id", "icon", "recharge_type_icon", "id", "mobile_type", "name", "port",
                            "region", "snapshot_url", "device_replace_remain_cnt", "ip_agent",
                            "is_accredit_device", "is_accredited_device", "user_id", "can_accredit",
                            "pay_recharge_type_id", "op_code", "last_op" }),
        common<C::IpAgent>("IpAgent", { "enabled", "expire_time", "ip" }),
        common<C::LoginToken>("LoginToken", { "token", "encrypt" }),
        common<C::SavedToken>("SavedToken", { "offset", "token" }),
        common<C::SceneToken>("SceneToken", { "token", "expire" }),
        common<C::UserInfo>("UserInfo", { "debug", "nickname", "phone", "user_id", "register_time", "user_type",
                                          "exclusive_customer_service" }),
        common<C::RepositoryDomain>("RepositoryDomain", { "h5", "logic" }),
        common<C::VersionInfo>("VersionInfo",
                               { "force_update", "min_supported_version", "version", "download_url", "md5",
                                 "package_name", "tips", "version_name", "create_time", "size", "update_time",
                                 "is_support_silent_upgrade", "silent_upgrade_required_client_version" }),
        common<C::DeviceDetails>("DeviceDetails",
                                 { "id", "container", "region", "container_status", "gateway_url", "root",
                                   "expire_time", "ip_agent", "is_accredit_device", "is_accredited_device",
                                   "user_id" }),
        common<C::DeviceGroup>("DeviceGroup", { "id", "name", "devices_count" }),
        common<C::DeviceModelInfo>("DeviceModelInfo",
                                   { "brand", "device_model", "serial_num", "android_id", "phone_num", "imei",
                                     "imsi", "iccid", "wifi", "wifimac", "model_id" }),
        common<C::RegionInfo>("RegionInfo", { "region", "gateway" }),
        common<C::MediaServer>("MediaServer",
                               { "region", "ip", "name", "ping_url", "speed_url", "latency_recommended",
                                 "latency_required", "no_speed_test", "no_latency_block" }),
        common<C::AccreditOrderRecord>("AccreditOrderRecord", { "id", "order_no", "create_time", "accredit_count" }),
        common<C::AccreditOrder>("AccreditOrder",
                                 { "id", "order_no", "create_time", "accredit_count", "accredit_phone",
                                   "accredited_phone", "start_time", "end_time" }),
        common<C::AccreditRecord>("AccreditRecord",
                                  { "id", "device_name", "device_id", "canceled", "left_time", "create_time",
                                    "end_time", "cancel_time" }),
        common<C::TransferDetail>("TransferDetail",
                                  { "mobile_type", "device_id", "name", "mobile_type_code", "remain_time" }),
        common<C::DeviceTransferRecord>("DeviceTransferRecord",
                                        { "from_user_id", "to_user_id", "to_phone", "id", "create_time",
                                          "update_time", "transfer_detail" }),
        common<C::DeviceReplaceRecord>("DeviceReplaceRecord", { "device_name", "create_time" }),
        common<C::ExchangeRecord>("ExchangeRecord",
                                  { "code", "device_name", "days", "exchange_time", "exchange_type" }),
        common<C::Recharge>("Recharge",
                            { "days", "hours", "id", "name", "original_price", "preferential_price",
                              "preferential_prompt", "preferential_type", "invite_price", "rank",
                              "recharge_type_id", "create_time", "update_time", "valid", "minimum_purchase",
                              "stock", "product_type", "exchange_code_days" }),
        common<C::RechargeType>("RechargeType",
                                { "desc", "pc_image", "id", "name", "mobile_type", "recharges", "rank",
                                  "create_time", "update_time", "valid", "pay_recharge_type_id" }),
        common<C::UserOrderDiscount>("UserOrderDiscount",
                                     { "hint", "origin_price", "price", "unit_price", "preferential_type",
                                       "prompt", "reduce_price", "has_preferential" }),
        common<C::QrcodeRemain>("QrcodeRemain", { "remain" }),
        common<C::QrcodeInfo>("QrcodeInfo", { "id", "expires", "time_left", "qrcode", "data" }),
        common<C::Coupon>("Coupon",
                          { "hint", "expire_time", "enable", "price", "name", "preferential_type", "reduce_price",
                            "value" }),
        common<C::CouponRemind>("CouponRemind", { "new_coupons", "expiring_coupons" }),
        common<C::FirstPurchase>("FirstPurchase", { "hint", "name", "preferential_type", "price", "reduce_price" }),
        common<C::GroupPurchase>("GroupPurchase",
                                 { "enable", "hint", "name", "preferential_type", "price", "reduce_price" }),
        common<C::MyCoupons>("MyCoupons", { "first_purchase", "group_purchase", "coupons" }),
        common<C::UploadFileInfo>("UploadFileInfo",
                                  { "file_name", "download_url", "file_hash", "mime_type", "video_duration",
                                    "package_name", "app_name", "version_name", "app_icon", "size", "status" }),
        common<C::ShareStorageFileList>("ShareStorageFileList", { "files", "remain", "total" }),
        common<C::BatchOpPackage>("BatchOpPackage", { "app_name", "package_name", "launch_activity" }),
        common<C::IpAgentService>("IpAgentService",
                                  { "desc", "image", "lowest_price", "title", "price_desc", "type" }),
        common<C::MainDeviceIpAgent>("MainDeviceIpAgent", { "enabled", "ip" }),
        common<C::News>("News", { "id", "content", "valid_end_time" }),
        common<C::PushMsg>("PushMsg", { "id", "title", "content", "create_time", "status" }),
        common<C::Question>("Question",
                            { "question_id", "title", "content", "create_time", "update_time", "rank", "type" }),
        common<C::FAQs>("FAQs", { "total", "types", "questions" }),

        push<P::Result>("Result", { "debug", "encrypt" }),
        push<P::OrderRecharge>("OrderRecharge", { "days" }),
        push<P::OrderRechargeType>("OrderRechargeType", { "name" }),
        push<P::OrderPaid>("OrderPaid", { "order_id", "exchange_codes", "expire_time", "recharge", "recharge_type" }),
        push<P::OrderCreated>("OrderCreated", { "order_id", "pay_method", "qrcode_id", "time_left" }),
        push<P::DeviceStatus>("DeviceStatus", { "id", "container", "container_status", "last_op", "op_code" }),
        push<P::DeviceOp>("DeviceOp", { "id", "op", "op_status", "op_code" }),
        push<P::NewDevices>("NewDevices", { "device_ids" }),
        push<P::DeviceExpired>("DeviceExpired", { "device_ids" }),
        push<P::DeviceExpiring>("DeviceExpiring", { "device_ids", "days_left" }),
        push<P::UploadLog>("UploadLog", { "user_id", "token" }),
        push<P::FileDownloadStatus>("FileDownloadStatus", { "files" }),
        push<P::FileInstallStatus>("FileInstallStatus", { "files", "device_ids" }),
        push<P::FilePushStatus>("FilePushStatus", { "files", "device_ids" }),
        push<P::AppStatusInfo>("AppStatusInfo", { "package_name", "app_name", "status", "device_id" }),
        push<P::AppStatus>("AppStatus", { "apps" }),
        push<P::DeviceTransfer>("DeviceTransfer", { "identity" }),
        push<P::IpAgent>("IpAgent", { "enabled", "ip", "expire_time" }),
        push<P::DeviceInfoChanged>("DeviceInfoChanged",
                                   { "id", "name", "expire_time", "ip_agent", "user_id", "is_accredit_device",
                                     "is_accredited_device" }),
        push<P::Message>("Message", { "no_read_num", "title", "jump_link", "content", "create_time", "msg_id" }),
        push<P::ReadMsgs>("ReadMsgs", { "no_read_num" }),
        push<P::News>("News", { "id", "content", "valid_end_time" }),
        push<P::NewsRemoved>("NewsRemoved", { "id" }),
    };
    return table;
}

// One writer's expectation: keys lists the keys in the order the writer replaces them, and func is
// the name its trace lines carry.
struct WriterKeys {
    const char* record;
    std::function<void(json&)> write;
    Keys keys; // in writing order
    const char* func = "CommonDataType::to_json";
};

template <class T>
std::function<void(json&)> writer(T value = T {})
{
    // The lambda holds its own copy of value, a default-constructed record unless one is passed.
    // to_json is found through the record's namespace.
    return [value](json& j) { to_json(j, value); };
}

const std::vector<WriterKeys>& writers()
{
    // The UploadFileInfo writer lists 10 keys, without the status key that its reader reads last.
    // RTCNetworkReport logs under QamRtc::to_json instead of the default name.
    static const std::vector<WriterKeys> table = {
        { "SavedToken", writer<CommonDataType::SavedToken>(), { "offset", "token" } },
        { "RepositoryDomain", writer<CommonDataType::RepositoryDomain>(), { "h5", "logic" } },
        { "UploadFileInfo", writer<CommonDataType::UploadFileInfo>(),
          { "file_name", "download_url", "file_hash", "mime_type", "video_duration", "package_name", "app_name",
            "version_name", "app_icon", "size" } },
        { "Feedback", writer<CommonDataType::Feedback>(),
          { "description", "images", "contact", "tags", "target_user_id", "game_type" } },
        { "RTCNetworkReport", writer<QamRtc::RTCNetworkReport>(),
          { "create_time", "timestamp", "latency", "quality", "region", "fps_received", "fps_decoded",
            "fps_output", "nackCount", "firCount", "pliCount", "lostRate", "receivedBytes", "receivedPackets",
            "navtive_type", "navtive_decoder", "bitRate", "packet_loss", "user_id", "game_code", "platform" },
          "QamRtc::to_json" },
    };
    return table;
}

}

TEST(RecordKeys, ReadersReportEveryKeyMissingInTheirOrder)
{
    for (const auto& r : readers()) {
        SCOPED_TRACE(r.record);
        // Four sources: an empty object, an object holding only an unrecognised key, a string and
        // an array. Each must report every key missing in reading order, so non-object input
        // yields all defaults instead of a throw.
        for (const json& source : { json::object(), json::object({ { "unknown", 1 } }), json("text"),
                                    json::array({ 1 }) }) {
            LogCapture log;
            r.read(source);
            EXPECT_EQ(RecordCases::missingKeys(log, r.func), r.keys);
            // The number of lines must equal the key count, so the reader writes nothing besides
            // the missing-key lines.
            EXPECT_EQ(log.count("\n"), r.keys.size()) << log.text();
        }
    }
}

TEST(RecordKeys, WritersReplaceEveryKeyInOrderAndSerialiseInByteOrder)
{
    for (const auto& w : writers()) {
        SCOPED_TRACE(w.record);
        {
            LogCapture log;
            // j starts as null, so the writer has no old value to report.
            json j;
            w.write(j);
            EXPECT_EQ(log.text(), "") << "writing into an empty value logs nothing";
            Keys written;
            // A default nlohmann object is a std::map, so items() walks keys in ascending byte
            // order, whatever order the writer inserted them in.
            for (const auto& item : j.items())
                written.push_back(item.key());
            Keys sorted = w.keys;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(written, sorted) << "exactly these keys, in ascending byte order";
        }
        {
            // Every listed key is given the old value "old", and zz_other checks that the writer
            // leaves keys it does not own in place.
            json j = { { "zz_other", 1 } };
            for (const auto& k : w.keys)
                j[k] = "old";
            LogCapture log;
            w.write(j);
            std::string expected;
            for (const auto& k : w.keys) {
                // Secret values (the session token) are masked in the log.
                const std::string shown = Util::isSecretKey(k) ? "***" : "old";
                // For SavedToken the first expected line is trace|CommonDataType::to_json|key
                // already exist offset, value "old", followed by a newline; keys that
                // Util::isSecretKey flags show *** instead.
                expected += "trace|" + std::string(w.func) + "|key already exist " + k + ", value \"" + shown + "\"\n";
            }
            EXPECT_EQ(log.text(), expected);
            EXPECT_EQ(j["zz_other"], 1) << "other keys stay";
            for (const auto& k : w.keys)
                EXPECT_NE(j[k], "old") << k;
        }
    }
}

TEST(RecordKeys, NetworkReportSerialisesFromBitRateToUserId)
{
    // Dumping a default report shows the byte-sorted key order that an object map gives.
    const std::string text = json(QamRtc::RTCNetworkReport {}).dump();
    // rfind with position 0 can only match at the start, so comparing it with 0 tests a prefix.
    // bitRate comes first because no key starts with a and b sorts before c of create_time.
    EXPECT_EQ(text.rfind("{\"bitRate\":0,\"create_time\":0,", 0), 0u) << text;
    const std::string tail = ",\"timestamp\":0,\"user_id\":\"\"}";
    ASSERT_GE(text.size(), tail.size());
    // user_id comes last and timestamp just before it, because no key sorts past u.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}
