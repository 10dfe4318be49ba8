/*
 * Sends the IP-proxy and ADB-lock calls. Paths without placeholders are passed to get or post as
 * they stand; opType alone goes into a path segment, percent-encoded by EndpointPaths::format.
 */
#include "IpProxyRequests.h"

#include <nlohmann/json.hpp>

void IpProxyRequests::ipAgentServiceList(std::function<void(const IpAgentServiceListResp&)> callback)
{
    createRequest<IpAgentServiceListResp>(std::move(callback)).get(EndpointPaths::kSupportServiceList);
}

void IpProxyRequests::ipAgentOperations(std::string opType, std::string mainDeviceId,
                                        std::vector<std::string> deviceIds,
                                        std::function<void(const IpAgentOperationsResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["main_device_id"] = std::move(mainDeviceId);
    body["device_ids"] = std::move(deviceIds);
    createRequest<IpAgentOperationsResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::format(EndpointPaths::kIpAgentOperations, { { "op_type", opType } }));
}

void IpProxyRequests::getAdbStatus(std::function<void(const GetAdbStatusResp&)> callback)
{
    createRequest<GetAdbStatusResp>(std::move(callback)).get(EndpointPaths::kAdbStatus);
}

void IpProxyRequests::postAdbStatus(std::string status, int expire,
                                    std::function<void(const PostAdbStatusResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["status"] = std::move(status);
    // expire is sent as a JSON number next to the status text, and GET and POST share the ADB
    // path.
    body["expire"] = expire;
    createRequest<PostAdbStatusResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::kAdbStatus);
}
