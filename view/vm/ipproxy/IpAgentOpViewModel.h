#pragma once
// The view model of the IP-proxy operation window: the account's own devices
// with their groups, kept current from the device models and the pushed proxy
// changes, and the three proxy operations for the devices the user checked.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "DeviceRecords.h"
#include "OpenParams.h"
#include "PushDataType.h"

// One device as the operation window shows it.
struct IpAgentOpDeviceInfo {
    QString id;
    QString color;
    QString name;
    QString remainingTime; // of the rental
    std::string groupId;
    std::string icon;
    std::string rechargeTypeIcon;
    bool proxyEnabled = false;
    int64_t proxyExpire = 0; // epoch seconds
    std::string proxyIp;
};

class IpAgentOpViewModel : public QObject, public std::enable_shared_from_this<IpAgentOpViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void setDeviceList(const std::vector<IpAgentOpDeviceInfo>& devices,
                                   const std::vector<CommonDataType::DeviceGroup>& groups) = 0;
        virtual void setSelectedDevices(std::vector<std::string> ids, bool selected) = 0;
        virtual void updateDevice(const IpAgentOpDeviceInfo& device) = 0;
        virtual void updateDeviceTimes(const std::vector<IpAgentOpDeviceInfo>& devices) = 0;
        virtual void setGroupFilter(std::string groupId) = 0;
    };

    explicit IpAgentOpViewModel(Delegate* delegate);
    ~IpAgentOpViewModel() override;

    void init(OpenParams params);

    // The checked devices, in list order. Each refuses with an error dialog
    // what cannot work, drops the devices that are not eligible and sends one
    // operation for the rest; a success reloads the device list.
    void openIpProxy(std::vector<std::string> deviceIds);
    void stopIpProxy(std::vector<std::string> deviceIds);
    void changeIpAddress(std::vector<std::string> deviceIds);

    static IpAgentOpDeviceInfo deviceInfo(const CommonDataType::Device& device);

public Q_SLOTS:
    void onAllDeviceUpdated();
    void onOneDeviceUpdated(std::string id);
    void onDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected);
    void onDeviceTick();
    void onGroupFilterChange(std::string groupId, bool checked);
    void onIpProxyChanged(std::string deviceId, PushDataType::IpAgent agent);

private:
    // A stop or change request: the shared checks, then the operation.
    void operate(std::vector<std::string> deviceIds, const char* opType, const QString& nothingLeftText);
    void send(const std::vector<std::string>& requested, std::vector<std::string> eligible, const std::string& opType);
    // The refusal of one device that is not running; false when it runs.
    bool refuseNotRunning(const std::vector<std::string>& deviceIds);
    std::vector<std::string> eligible(const std::vector<std::string>& deviceIds) const;
    CommonDataType::Device device(const std::string& id) const;
    std::vector<IpAgentOpDeviceInfo> ownDeviceInfos() const;
    static void showError(const QString& content);

    Delegate* m_delegate;
};
