#pragma once
// The view models of the IP-proxy device picker: the list's, which hands it
// the own devices with the groups and follows the client-wide selection, and
// the frame's, which has no work of its own.
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "DeviceRecords.h"
#include "OpenParams.h"

// One device as the picker shows it.
struct IpAgentDeviceInfo {
    QString id;
    QString name;
    QString remainingTime; // of the rental, fixed when the record is made
    std::string groupId;
    std::string icon;
    std::string rechargeTypeIcon;
    CommonDataType::IpAgent ipAgent;
    bool isAccreditedDevice = false;
};

class IpAgentDeviceListViewModel : public QObject, public std::enable_shared_from_this<IpAgentDeviceListViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void refreshAllDevices(std::vector<IpAgentDeviceInfo> devices,
                                       std::vector<CommonDataType::DeviceGroup> groups) = 0;
        virtual void refreshDeviceSelectedState(std::vector<std::string> deviceIds, bool selected) = 0;
        virtual void refreshOneDevice(IpAgentDeviceInfo device) = 0;
        virtual void refreshDeviceTick(std::vector<IpAgentDeviceInfo> devices) = 0;
        virtual void refreshGroupFilter(std::string groupId, bool checked) = 0;
    };

    explicit IpAgentDeviceListViewModel(Delegate* delegate);
    void init(OpenParams params);
    // Into the client-wide selection; the change comes back to every picker.
    void setDeviceSelected(std::vector<std::string> deviceIds, bool selected);
    // The client-wide selection as it is now.
    std::vector<std::string> sharedSelection() const;

    static IpAgentDeviceInfo deviceInfo(const CommonDataType::Device& device);

public Q_SLOTS:
    void onAllDeviceUpdated();
    void onOneDeviceUpdated(std::string id);
    void onDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected);
    void onDeviceTick();
    void onGroupFilterChange(std::string groupId, bool checked);

private:
    std::vector<IpAgentDeviceInfo> ownDeviceInfos() const;

    Delegate* m_delegate;
};

class IpAgentDeviceViewModel : public QObject, public std::enable_shared_from_this<IpAgentDeviceViewModel> {
    Q_OBJECT
public:
    class Delegate {
    };
    void init(OpenParams) { }
};
