#pragma once
// Records of the events pushed on the account socket: the push service reads
// each event's "data" into one of these and emits it by value. The readers
// follow the rules of JsonRules.h and log under "PushDataType::from_json".
#include <cstdint>
#include <string>
#include <vector>

#include <QMetaType>
#include <nlohmann/json_fwd.hpp>

#include "StorageRecords.h"

namespace PushDataType {

// "result": reply to the socket's authentication frame.
struct Result {
    bool debug = false;
    std::string encrypt;
};

// "recharge" of an order-paid event.
struct OrderRecharge {
    std::string days; // shown as it stands
};

// "recharge_type" of an order-paid event.
struct OrderRechargeType {
    std::string name;
};

// "order_paid".
struct OrderPaid {
    std::string order_id;
    std::vector<std::string> exchange_codes;
    uint64_t expire_time = 0; // epoch seconds
    OrderRecharge recharge;
    OrderRechargeType recharge_type;
};

// "order_created": a payment order for a QR code.
struct OrderCreated {
    std::string order_id;
    std::string pay_method;
    std::string qrcode_id;
    int32_t time_left = 0;
};

// "device_status": a device's container changed state.
struct DeviceStatus {
    std::string id;
    std::string container;
    std::string container_status;
    std::string last_op;
    std::string op_code;
};

// "device_op": progress of an operation on a device.
struct DeviceOp {
    std::string id;
    std::string op;
    std::string op_status;
    std::string op_code;
};

// "new_devices": devices added to the account.
struct NewDevices {
    std::vector<std::string> device_ids;
};

// "device_expired": devices whose rental ended.
struct DeviceExpired {
    std::vector<std::string> device_ids;
};

// "device_expiring": devices whose rental ends soon.
struct DeviceExpiring {
    std::vector<std::string> device_ids;
    int32_t days_left = 0;
};

// "upload_log": the server asks for the client's log files.
struct UploadLog {
    std::string user_id;
    std::string token; // a secret: never log it
};

// "file_download_status".
struct FileDownloadStatus {
    std::vector<CommonDataType::UploadFileInfo> files;
};

// "file_install_status".
struct FileInstallStatus {
    std::vector<CommonDataType::UploadFileInfo> files;
    std::vector<std::string> device_ids;
};

// "file_push_status".
struct FilePushStatus {
    std::vector<CommonDataType::UploadFileInfo> files;
    std::vector<std::string> device_ids;
};

// State of one app on one device.
struct AppStatusInfo {
    std::string package_name;
    std::string app_name;
    std::string status;
    std::string device_id;
};

// "app_status": result of a batch app operation.
struct AppStatus {
    std::vector<AppStatusInfo> apps;
};

// "device_transfer".
struct DeviceTransfer {
    std::string identity;
};

// "device_group": the event alone says the groups changed; nothing is read.
struct DeviceGroupChanged {
};

// "ip_agent" of a device-info event.
struct IpAgent {
    bool enabled = false;
    std::string ip;
    int64_t expire_time = 0; // epoch seconds
};

// "device_info" (and the elements of "accredit_device").
struct DeviceInfoChanged {
    std::string id;
    std::string name;
    uint64_t expire_time = 0; // end of the rental, epoch seconds
    IpAgent ip_agent;
    std::string user_id;
    bool is_accredit_device = false;
    bool is_accredited_device = false;
};

// "message": a new message for the message centre.
struct Message {
    int32_t no_read_num = 0;
    int64_t create_time = 0;
    std::string content;
    std::string jump_link;
    std::string msg_id;
    std::string title;
};

// "read_msgs": messages were marked read elsewhere.
struct ReadMsgs {
    int32_t no_read_num = 0;
};

// "news".
struct News {
    std::string id;
    std::string content;
    int64_t valid_end_time = 0; // epoch seconds
};

// "news_removed".
struct NewsRemoved {
    std::string id;
};

void from_json(const nlohmann::json& j, Result& r);
void from_json(const nlohmann::json& j, OrderRecharge& r);
void from_json(const nlohmann::json& j, OrderRechargeType& r);
void from_json(const nlohmann::json& j, OrderPaid& r);
void from_json(const nlohmann::json& j, OrderCreated& r);
void from_json(const nlohmann::json& j, DeviceStatus& r);
void from_json(const nlohmann::json& j, DeviceOp& r);
void from_json(const nlohmann::json& j, NewDevices& r);
void from_json(const nlohmann::json& j, DeviceExpired& r);
void from_json(const nlohmann::json& j, DeviceExpiring& r);
void from_json(const nlohmann::json& j, UploadLog& r);
void from_json(const nlohmann::json& j, FileDownloadStatus& r);
void from_json(const nlohmann::json& j, FileInstallStatus& r);
void from_json(const nlohmann::json& j, FilePushStatus& r);
void from_json(const nlohmann::json& j, AppStatusInfo& r);
void from_json(const nlohmann::json& j, AppStatus& r);
void from_json(const nlohmann::json& j, DeviceTransfer& r);
void from_json(const nlohmann::json& j, IpAgent& r);
void from_json(const nlohmann::json& j, DeviceInfoChanged& r);
void from_json(const nlohmann::json& j, Message& r);
void from_json(const nlohmann::json& j, ReadMsgs& r);
void from_json(const nlohmann::json& j, News& r);
void from_json(const nlohmann::json& j, NewsRemoved& r);

} // namespace PushDataType

// The records that the push service's signals carry across queued connections
// (registered by registerDataTypeMetaTypes()).
Q_DECLARE_METATYPE(PushDataType::Result)
Q_DECLARE_METATYPE(PushDataType::OrderPaid)
Q_DECLARE_METATYPE(PushDataType::OrderCreated)
Q_DECLARE_METATYPE(PushDataType::DeviceStatus)
Q_DECLARE_METATYPE(PushDataType::DeviceOp)
Q_DECLARE_METATYPE(PushDataType::DeviceExpired)
Q_DECLARE_METATYPE(PushDataType::DeviceExpiring)
Q_DECLARE_METATYPE(PushDataType::UploadLog)
Q_DECLARE_METATYPE(PushDataType::FileDownloadStatus)
Q_DECLARE_METATYPE(PushDataType::FileInstallStatus)
Q_DECLARE_METATYPE(PushDataType::FilePushStatus)
Q_DECLARE_METATYPE(PushDataType::AppStatusInfo)
Q_DECLARE_METATYPE(PushDataType::AppStatus)
Q_DECLARE_METATYPE(PushDataType::DeviceTransfer)
Q_DECLARE_METATYPE(PushDataType::DeviceGroupChanged)
Q_DECLARE_METATYPE(PushDataType::DeviceInfoChanged)
Q_DECLARE_METATYPE(PushDataType::IpAgent)
Q_DECLARE_METATYPE(PushDataType::Message)
Q_DECLARE_METATYPE(PushDataType::ReadMsgs)
