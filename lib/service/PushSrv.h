#pragma once
// The push service: each event pushed on the account socket is read into its
// record and emitted by value on the matching signal. Models connect to the
// signals of the events they follow.
#include <string>
#include <vector>

#include <QObject>

#include "PushDataType.h"

// The operation names of the pushed events, as the server writes them in "op".
namespace PushOps {
inline const std::string kResult = "result";
inline const std::string kOrderPaid = "order_paid";
inline const std::string kOrderCreated = "order_created";
inline const std::string kDeviceStatus = "device_status";
inline const std::string kDeviceOp = "device_op";
inline const std::string kNewDevices = "new_devices";
inline const std::string kDeviceExpired = "device_expired";
inline const std::string kDeviceExpiring = "device_expiring";
inline const std::string kUploadLog = "upload_log";
inline const std::string kFileDownloadStatus = "file_download_status";
inline const std::string kFileInstallStatus = "file_install_status";
inline const std::string kFilePushStatus = "file_push_status";
inline const std::string kAppStatus = "app_status";
inline const std::string kDeviceTransfer = "device_transfer";
inline const std::string kDeviceGroup = "device_group";
inline const std::string kDeviceInfo = "device_info";
inline const std::string kMessage = "message";
inline const std::string kReadMsgs = "read_msgs";
inline const std::string kNews = "news";
inline const std::string kNewsRemoved = "news_removed";
inline const std::string kCancellationByOtherEndpoint = "cancellation_by_other_endpoint";
inline const std::string kAccreditDevice = "accredit_device";
}

class PushSrv : public QObject {
    Q_OBJECT
public:
    explicit PushSrv(QObject* parent = nullptr);
    ~PushSrv() override;

    // One frame of the account socket, as text: {"op": name, "data": ...}.
    // Emits at most one signal, synchronously, and never throws. GUI thread.
    virtual void onPushMessage(std::string text) = 0;

    // The declaration order fixes each signal's index.
Q_SIGNALS:
    void sigPushResult(PushDataType::Result);
    void sigPushOrderPaid(PushDataType::OrderPaid);
    void sigPushOrderCreated(PushDataType::OrderCreated);
    void sigPushDeviceStatus(PushDataType::DeviceStatus);
    void sigPushDeviceOp(PushDataType::DeviceOp);
    void sigPushNewDevices(PushDataType::NewDevices);
    void sigPushDeviceExpired(PushDataType::DeviceExpired);
    void sigPushDeviceExpiring(PushDataType::DeviceExpiring);
    void sigPushUploadLog(PushDataType::UploadLog);
    void sigPushFileDownloadStatus(PushDataType::FileDownloadStatus);
    void sigPushFileInstallStatus(PushDataType::FileInstallStatus);
    void sigPushFilePushStatus(PushDataType::FilePushStatus);
    void sigPushAppStatus(PushDataType::AppStatus);
    void sigPushDeviceTransfer(PushDataType::DeviceTransfer);
    void sigPushDeviceGroupChanged(PushDataType::DeviceGroupChanged);
    void sigPushDeviceInfoChanged(PushDataType::DeviceInfoChanged);
    void sigPushMessage(PushDataType::Message);
    void sigPushReadMsgs(PushDataType::ReadMsgs);
    void sigPushNews(PushDataType::News);
    void sigPushNewsRemoved(PushDataType::NewsRemoved);
    void sigCancellationByOtherEndpoint();
    void sigPushAccreditDevices(std::vector<PushDataType::DeviceInfoChanged>);
};

// The service the application owns. It keeps nothing between frames and
// never answers the server; it adds no signals or slots of its own.
class PushSrvImpl : public PushSrv {
    Q_OBJECT
public:
    PushSrvImpl();

    void onPushMessage(std::string text) override;
};
