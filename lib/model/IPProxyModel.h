#pragma once
// The IP-proxy service of devices: switching a proxy on or off, changing its
// exit IP, a device's detail record, and every pushed device-info change
// relayed as the device's new proxy state. Keeps no state of its own.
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
struct Res {
    std::string id;
    std::string container;
    std::string region;
    std::string container_status;
    std::string gateway_url;
    bool root = false;
    int64_t expire_time = 0;
    CommonDataType::IpAgent ip_agent;
    bool is_accredit_device = false;
    bool is_accredited_device = false;
    std::string user_id;
};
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
