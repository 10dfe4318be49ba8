#pragma once
// The IP-proxy service of devices: switching a proxy on or off, changing its
// exit IP, a device's detail record, and every pushed device-info change
// relayed as the device's new proxy state. Keeps no state of its own.
#include <cstdint>
#include <string>
#include <vector>

#include <QObject>

#include "DeviceRecords.h"
#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"
#include "PushDataType.h"

namespace IPProxy {

// The operation types the client sends; each is the request's last path segment.
inline constexpr const char kSwitchOn[] = "switch_on";
inline constexpr const char kSwitchOff[] = "switch_off";
inline constexpr const char kChangeIp[] = "change_ip";

// The local clock in epoch seconds, which proxy and rental expiries compare with.
int64_t nowSeconds();

namespace Operation {
struct Param {
    std::string main_device_id;          // the device whose proxy state the answer reports
    std::string op_type;                 // kSwitchOn, kSwitchOff or kChangeIp
    std::vector<std::string> device_ids; // the devices it applies to; may be empty
};
// The main device's proxy after the operation.
struct Res {
    bool enabled = false;
    std::string ip;
};
}

namespace DeviceDetails {
// The device's detail record as the server sent it.
using Res = CommonDataType::DeviceDetails;
}

}

class IPProxyModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = IPProxyModelType;

    explicit IPProxyModel(QObject* parent = nullptr);
    // Follows the pushed device-info changes.
    void init() override;
    void uninit() override;

    // Both return at once; the callback runs once, on the GUI thread, and
    // holds nothing of the model.
    void operateIpAgent(IPProxy::Operation::Param param, ModelCallback<IPProxy::Operation::Res> callback);
    void queryDeviceDetails(std::string deviceId, ModelCallback<IPProxy::DeviceDetails::Res> callback);

Q_SIGNALS:
    // Once per pushed "device_info", whichever device it names.
    void sigIpProxyChanged(std::string deviceId, PushDataType::IpAgent);

public Q_SLOTS:
    void onPushDeviceInfoChanged(PushDataType::DeviceInfoChanged dinfo);
};
