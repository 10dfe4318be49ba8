#pragma once
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include <QObject>

#include "DeviceRecords.h"
#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"
#include "PushDataType.h"

namespace DeviceGroup {
namespace GetDeviceGroupsList {
// Empty and 0 when the request failed.
struct Res {
    std::vector<CommonDataType::DeviceGroup> groups;
    int myDevicesCount = 0;
};
}
}

// The account's device groups as the server last sent them, and the group
// filter: the ids the user has checked on the device page. Three special ids
// select devices by a rule instead of by their "group_id"; each of them,
// when checked, is the whole filter.
class DeviceGroupModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = DeviceGroupModelType;

    static const char* const kAllDevicesGroupId; // "group_id_all_devices"
    static const char* const kNoGroupId;         // "no_group"
    static const char* const kAccreditGroupId;   // "accredit_group"

    using GetDeviceGroupsListCallback = std::function<void(ModelResult, DeviceGroup::GetDeviceGroupsList::Res)>;

    explicit DeviceGroupModel(QObject* parent = nullptr);
    // Follows the pushed "device_group" events.
    void init() override;
    void uninit() override;

    // Fetches and stores the group list. The callback runs once on the GUI
    // thread, never before this returns, and not at all when the model is
    // gone by then.
    void queryDeviceGroupsList(GetDeviceGroupsListCallback callback);

    std::vector<CommonDataType::DeviceGroup> deviceGroups() const;
    std::vector<CommonDataType::DeviceGroup> deviceGroupsExceptAccredit() const;

    // Checks or unchecks one group; a special id always becomes the whole
    // filter (checked is not read for it).
    void setGroupFilter(const std::string& groupId, bool checked);
    // Ordinary id: in the filter; special id: the filter is exactly that id.
    bool isGroupFilterChecked(std::string groupId) const;
    // The devices the filter selects, in input order; none while the filter is empty.
    std::vector<CommonDataType::Device> filterDevices(const std::vector<CommonDataType::Device>& devices) const;

    // Names no user group may take.
    std::vector<std::string> reservedGroupNames() const;
    std::string accreditGroupId() const;

Q_SIGNALS:
    void sigDeviceGroupsUpdated();
    void sigGroupFilterChange(std::string groupId, bool checked);

public Q_SLOTS:
    void onPushDeviceGroupChanged(PushDataType::DeviceGroupChanged);

private:
    void storeGroups(std::vector<CommonDataType::DeviceGroup> groups);
    void checkFilter();
    bool isSpecial(const std::string& id) const { return m_specialGroupIds.count(id) != 0; }

    std::vector<CommonDataType::DeviceGroup> m_groups;
    std::unordered_set<std::string> m_groupFilter;
    const std::unordered_set<std::string> m_specialGroupIds;
};
