#pragma once
// The view model of the renewal device picker: hands the picker the own
// devices with the groups, relays one-device updates, the countdown tick, the
// device page's group filter and every change of the client-wide selection,
// and writes the picker's ticks into that selection. It keeps no state.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "DeviceRecords.h"
#include "OpenParams.h"

class PaymentRenewalDeviceListViewModel : public QObject,
                                          public std::enable_shared_from_this<PaymentRenewalDeviceListViewModel> {
    Q_OBJECT
public:
    // One device as the picker shows it.
    struct DeviceInfo {
        QString id;
        QString color; // "#" and the device's colour
        QString name;
        QString leftTime; // the rental time left, worded when the record is made
        std::string mobileType;
        std::string payRechargeTypeId;
        std::string groupId;
        std::string icon;             // image URL
        std::string rechargeTypeIcon; // image URL
        bool ipAgentEnabled = false;
        int64_t ipAgentExpireTime = 0; // epoch seconds
        std::string ipAgentIp;
        bool isAccreditDevice = false;   // the user's device lent to another account
        bool isAccreditedDevice = false; // a device lent to the user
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
