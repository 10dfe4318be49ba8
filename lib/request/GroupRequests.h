#pragma once
// Server operations: device groups and remarks.
#include <functional>
#include <string>
#include <vector>

#include "CommonRespGroup.h"
#include "EndpointPaths.h"
#include "RequestFactory.h"

namespace EndpointPaths {
inline const std::string kDeviceGroupsList = "/api/v2/doruvidivaz/device-groups-list";
// POST creates a group, PATCH moves devices into one.
inline const std::string kDeviceGroups = "/api/v2/doruvidivaz/device-groups";
// DELETE removes the group, PATCH renames ("name") or reorders ("rank") it.
inline const std::string kDeviceGroup = "/api/v2/doruvidivaz/device-groups/{group_id}";
inline const std::string kDeviceRemark = "/api/v2/doruvidivaz/device_remark";
inline const std::string kDeviceRemarks = "/api/v2/doruvidivaz/device_remarks";
}

class GroupRequests : public RequestFactory {
public:
    void getDeviceGroupsList(std::function<void(const GetDeviceGroupsListResp&)> callback);
    void newDeviceGroup(std::string name, std::function<void(const NewDeviceGroupResp&)> callback);
    void deleteDeviceGroup(std::string groupId, std::function<void(const DeleteDeviceGroupResp&)> callback);
    void setDeviceGroupName(std::string groupId, std::string name,
                            std::function<void(const SetDeviceGroupNameResp&)> callback);
    // rank: the group's new position, counted from 1.
    void setDeviceGroupRank(std::string groupId, int rank, std::function<void(const SetGroupRankResp&)> callback);
    void setDevicesBelongToGroup(std::vector<std::string> deviceIds, std::string groupId,
                                 std::function<void(const SetDevicesBelongToGroupResp&)> callback);
    void setDeviceRemark(std::string deviceId, std::string remark,
                         std::function<void(const SetDeviceRemarkResp&)> callback);
    // Numbers the aliases of deviceIds from remarkStartIndex, a text kept as
    // typed (leading zeros count), after remarkPrefix.
    void setDeviceRemarks(std::vector<std::string> deviceIds, std::string remarkPrefix, std::string remarkStartIndex,
                          std::function<void(const SetDeviceRemarkResp&)> callback);
};
