#pragma once
// The push service: each event pushed on the account socket is read into its
// record and emitted by value on the matching signal. Models connect to the
// signals of the events they follow.
#include <vector>

#include <QObject>

#include "PushDataType.h"

class PushSrv : public QObject {
    Q_OBJECT
public:
    explicit PushSrv(QObject* parent = nullptr);
    ~PushSrv() override;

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

// The service the application owns. Decoding the socket's events arrives with
// the session work; it adds no signals or slots of its own.
class PushSrvImpl : public PushSrv {
    Q_OBJECT
public:
    PushSrvImpl();
};
