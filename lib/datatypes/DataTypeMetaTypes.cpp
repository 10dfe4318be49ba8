/*
 * Registers the records that signals carry across queued connections with Qt's meta-type system;
 * each registration string is the spelling a signal's parameter type must use for a queued
 * connection to find the type.
 */
#include "DataTypeMetaTypes.h"

#include <QMetaType>
#include <QamRtc/RTCNetworkReport.h>

#include "CommonDataType.h"
#include "PushDataType.h"

void registerDataTypeMetaTypes()
{
    // Records built from server answers: the payment QR code and the cloud-disk upload file.
    qRegisterMetaType<CommonDataType::QrcodeInfo>("CommonDataType::QrcodeInfo");
    qRegisterMetaType<CommonDataType::UploadFileInfo>("CommonDataType::UploadFileInfo");

    // Each pushed-event record, so a slot in another thread can receive it; a record type added to
    // PushDataType and sent through a queued connection needs its own line here.
    qRegisterMetaType<PushDataType::Result>("PushDataType::Result");
    qRegisterMetaType<PushDataType::OrderPaid>("PushDataType::OrderPaid");
    qRegisterMetaType<PushDataType::OrderCreated>("PushDataType::OrderCreated");
    qRegisterMetaType<PushDataType::DeviceStatus>("PushDataType::DeviceStatus");
    qRegisterMetaType<PushDataType::DeviceOp>("PushDataType::DeviceOp");
    qRegisterMetaType<PushDataType::DeviceExpired>("PushDataType::DeviceExpired");
    qRegisterMetaType<PushDataType::DeviceExpiring>("PushDataType::DeviceExpiring");
    qRegisterMetaType<PushDataType::UploadLog>("PushDataType::UploadLog");
    qRegisterMetaType<PushDataType::FileDownloadStatus>("PushDataType::FileDownloadStatus");
    qRegisterMetaType<PushDataType::FileInstallStatus>("PushDataType::FileInstallStatus");
    qRegisterMetaType<PushDataType::FilePushStatus>("PushDataType::FilePushStatus");
    qRegisterMetaType<PushDataType::AppStatusInfo>("PushDataType::AppStatusInfo");
    qRegisterMetaType<PushDataType::AppStatus>("PushDataType::AppStatus");
    qRegisterMetaType<PushDataType::DeviceTransfer>("PushDataType::DeviceTransfer");
    qRegisterMetaType<PushDataType::DeviceGroupChanged>("PushDataType::DeviceGroupChanged");
    qRegisterMetaType<PushDataType::DeviceInfoChanged>("PushDataType::DeviceInfoChanged");
    qRegisterMetaType<PushDataType::IpAgent>("PushDataType::IpAgent");
    qRegisterMetaType<PushDataType::Message>("PushDataType::Message");
    qRegisterMetaType<PushDataType::ReadMsgs>("PushDataType::ReadMsgs");

    // The media module's network report, registered under its full namespace-qualified name like
    // the rest.
    qRegisterMetaType<QamRtc::RTCNetworkReport>("QamRtc::RTCNetworkReport");
}
