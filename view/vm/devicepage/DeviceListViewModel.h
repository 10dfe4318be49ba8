#pragma once
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "DeviceRecords.h"
#include "OpenParams.h"

// One device as the device list shows it.
struct DeviceItemInfo {
    QString id;
    QString color; // "#" and the device's colour
    QString name;
    QString remainingTime; // the time left, worded for display
    std::string groupId;
    std::string icon;
    std::string rechargeTypeIcon;
    bool isAccreditedDevice = false; // lent to this account by another one
    bool isAccreditDevice = false;   // lent by this account to another one
};

// A group as the device list offers it.
struct DeviceGroupInfo {
    QString name;
    std::string id;
};

// The logic of the grouped device list: relays the device, group, filter,
// selection and countdown changes of the device models to the panel, and
// carries out the panel's commands. It keeps nothing between calls; every
// operation reads the models afresh.
class DeviceListViewModel : public QObject, public std::enable_shared_from_this<DeviceListViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        // The whole list, and the groups in the server's order.
        virtual void setDeviceList(std::vector<DeviceItemInfo> devices,
                                   std::vector<CommonDataType::DeviceGroup> groups)
            = 0;
        virtual void setDevicesSelected(std::vector<std::string> deviceIds, bool selected) = 0;
        virtual void updateDeviceItem(DeviceItemInfo device) = 0;
        // Every countdown tick, so that the remaining times move on.
        virtual void updateDeviceItems(std::vector<DeviceItemInfo> devices) = 0;
        virtual void setGroupFilterChecked(std::string groupId, bool checked) = 0;
        // A device lent to this account whose loan has ended.
        virtual void removeAccreditedDevice(std::string deviceId) = 0;
    };

    explicit DeviceListViewModel(Delegate* delegate);
    ~DeviceListViewModel() override;

    // Follows the device, group and selection models. The parameters are not read.
    void init(OpenParams params);

    void setGroupFilter(std::string groupId, bool checked);
    // Whether the group filter holds that group now.
    bool isGroupFilterChecked(const std::string& groupId) const;
    // rank: the position the group is to take among the lists, "My Devices"
    // being 0; the server counts from 1.
    void setGroupRank(std::string groupId, int rank);
    void deleteDeviceGroup(std::string groupId);
    // Nothing for an empty list or an empty group id.
    void setDevicesBelongToGroup(std::vector<std::string> deviceIds, std::string groupId);
    // The user's own groups, less the one every given device is already in;
    // a single "(Empty)" entry with an empty id when none is left.
    std::vector<DeviceGroupInfo> groupsToMoveTo(std::vector<std::string> deviceIds);
    // The ids joined with "," go to the clipboard, with a toast.
    void copyToClipboard(std::vector<std::string> deviceIds);
    bool isAccreditedDevice(std::string deviceId) const;
    void setDeviceSelected(std::vector<std::string> deviceIds, bool selected);
    // The devices selected now, in no particular order.
    std::vector<std::string> selectedDeviceIds() const;
    void sortByName(bool ascending);
    void sortByTime(bool ascending);
    // The devices whose name holds the text; the thumbnail grid is told too.
    std::vector<DeviceItemInfo> searchDevices(const QString& text);
    // Ends a search: every device is shown again.
    void resetSearch();

    static DeviceItemInfo toItemInfo(const CommonDataType::Device& device);

public Q_SLOTS:
    void onAllDeviceUpdated();
    void onOneDeviceUpdated(std::string id);
    void onDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected);
    void onDeviceTick();
    void onGroupFilterChange(std::string groupId, bool checked);
    void onAccreditedDeviceExpired(std::string id);

private:
    Delegate* m_delegate;
    // What the tick last sent for the device at each place of the list, so
    // that a tick sends only the rows whose remaining time changed. The text
    // counts whole minutes: it follows from the expiry and the minutes left.
    // Forgotten where the rows get their records some other way.
    struct Ticked {
        std::string id;
        uint64_t expireTime = 0;
        int64_t minutesLeft = 0;
    };
    std::vector<Ticked> m_ticked;
};
