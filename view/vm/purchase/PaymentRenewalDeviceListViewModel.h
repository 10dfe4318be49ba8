#pragma once
// The view model of the renewal device picker: hands the picker the own
// devices with the groups, relays one-device updates, the countdown tick, the
// device page's group filter and every change of the client-wide selection,
// and writes the picker's ticks into that selection. It keeps no state.
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "IpAgentDeviceListViewModel.h"
#include "OpenParams.h"

class PaymentRenewalDeviceListViewModel : public QObject,
                                          public std::enable_shared_from_this<PaymentRenewalDeviceListViewModel> {
    Q_OBJECT
public:
    // One device as the picker shows it: the IP-proxy picker's record (name,
    // remaining time, icons, proxy) and what a renewal filters on.
    struct DeviceInfo : IpAgentDeviceInfo {
        QString color; // "#" and the device's colour
        std::string mobileType;
        std::string payRechargeTypeId;
        bool isAccreditDevice = false; // the user's device lent to another account
    };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void showDevices(std::vector<DeviceInfo> devices, std::vector<CommonDataType::DeviceGroup> groups) = 0;
        virtual void onDeviceSelectionChanged(std::vector<std::string> ids, bool selected) = 0;
        virtual void updateDevice(DeviceInfo device) = 0;
        virtual void updateDevices(std::vector<DeviceInfo> devices) = 0;
        virtual void setGroupFilterChecked(std::string groupId, bool checked) = 0;
    };

    explicit PaymentRenewalDeviceListViewModel(Delegate* delegate);

    // Follows the device models; the parameters are not read.
    void init(OpenParams params);
    void setDeviceSelected(std::vector<std::string> ids, bool selected);
    // The ids of the client-wide selection, in no particular order.
    std::vector<std::string> sharedSelection() const;

    static DeviceInfo toDeviceInfo(const CommonDataType::Device& device);
    static std::vector<DeviceInfo> toDeviceInfos(const std::vector<CommonDataType::Device>& devices);

public Q_SLOTS:
    void onAllDeviceUpdated();
    void onOneDeviceUpdated(std::string id);
    void onDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected);
    void onDeviceTick();
    void onGroupFilterChange(std::string groupId, bool checked);

private:
    Delegate* m_delegate;
};
