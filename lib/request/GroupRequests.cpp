/*
 * Sends the device-group and remark calls, each as one request from createRequest. Reads use GET,
 * creation uses POST, changes use PATCH with a small JSON body, and removal uses DELETE.
 * Single-group calls put the group id into the {group_id} path segment, percent-encoded by
 * EndpointPaths::format. Device ids and remarks travel in the body.
 */
#include "GroupRequests.h"

#include <utility>

#include <nlohmann/json.hpp>

void GroupRequests::getDeviceGroupsList(std::function<void(const GetDeviceGroupsListResp&)> callback)
{
    createRequest<GetDeviceGroupsListResp>(std::move(callback))
        .get(EndpointPaths::format(EndpointPaths::kDeviceGroupsList, {}));
}

void GroupRequests::newDeviceGroup(std::string name, std::function<void(const NewDeviceGroupResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["name"] = std::move(name);
    createRequest<NewDeviceGroupResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::format(EndpointPaths::kDeviceGroups, {}));
}

void GroupRequests::deleteDeviceGroup(std::string groupId, std::function<void(const DeleteDeviceGroupResp&)> callback)
{
    // This call goes through impl() to doRequest with DELETE. That method attaches a body only to
    // POST and PATCH and a query only to GET, so nothing but the path is sent.
    createRequest<DeleteDeviceGroupResp>(std::move(callback))
        .impl()
        ->doRequest(RequestMethod::DELETE, EndpointPaths::format(EndpointPaths::kDeviceGroup, { { "group_id", groupId } }));
}

void GroupRequests::setDeviceGroupName(std::string groupId, std::string name,
                                       std::function<void(const SetDeviceGroupNameResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["name"] = std::move(name);
    // Rename and reorder share one PATCH path; only the body field tells them apart, "name" here
    // and "rank" below.
    createRequest<SetDeviceGroupNameResp>(std::move(callback))
        .setBody(std::move(body))
        .patch(EndpointPaths::format(EndpointPaths::kDeviceGroup, { { "group_id", groupId } }));
}

void GroupRequests::setDeviceGroupRank(std::string groupId, int rank,
                                       std::function<void(const SetGroupRankResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    // rank is sent as a JSON number, exactly as given.
    body["rank"] = rank;
    createRequest<SetGroupRankResp>(std::move(callback))
        .setBody(std::move(body))
        .patch(EndpointPaths::format(EndpointPaths::kDeviceGroup, { { "group_id", groupId } }));
}

void GroupRequests::setDevicesBelongToGroup(std::vector<std::string> deviceIds, std::string groupId,
                                            std::function<void(const SetDevicesBelongToGroupResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["device_ids"] = std::move(deviceIds);
    body["group_id"] = std::move(groupId);
    // Unlike the single-group calls, the group id travels in the body and the path has no
    // placeholder.
    createRequest<SetDevicesBelongToGroupResp>(std::move(callback))
        .setBody(std::move(body))
        .patch(EndpointPaths::format(EndpointPaths::kDeviceGroups, {}));
}

void GroupRequests::setDeviceRemark(std::string deviceId, std::string remark,
                                    std::function<void(const SetDeviceRemarkResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    // device_id goes in the body, so it is escaped as JSON text rather than percent-encoded.
    body["device_id"] = std::move(deviceId);
    body["remark"] = std::move(remark);
    createRequest<SetDeviceRemarkResp>(std::move(callback))
        .setBody(std::move(body))
        .patch(EndpointPaths::format(EndpointPaths::kDeviceRemark, {}));
}

void GroupRequests::setDeviceRemarks(std::vector<std::string> deviceIds, std::string remarkPrefix,
                                     std::string remarkStartIndex,
                                     std::function<void(const SetDeviceRemarkResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["device_ids"] = std::move(deviceIds);
    body["remark_prefix"] = std::move(remarkPrefix);
    // A text, not a number: "007" must stay "007".
    body["remark_start_index"] = std::move(remarkStartIndex);
    // Both remark calls share the SetDeviceRemarkResp answer type.
    createRequest<SetDeviceRemarkResp>(std::move(callback))
        .setBody(std::move(body))
        .patch(EndpointPaths::format(EndpointPaths::kDeviceRemarks, {}));
}
