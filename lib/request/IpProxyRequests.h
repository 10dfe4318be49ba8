#pragma once
// Server operations: IP proxy and ADB status.
#include <functional>
#include <string>
#include <vector>

#include "CommonRespIpProxy.h"
#include "EndpointPaths.h"
#include "RequestFactory.h"

namespace EndpointPaths {
inline const std::string kSupportServiceList = "/api/v2/support_service/service_list";
inline const std::string kIpAgentOperations = "/api/v2/ip_agent/operations/{op_type}";
inline const std::string kAdbStatus = "/api/v2/doruvidivaz/adb_status";
}

class IpProxyRequests : public RequestFactory {
public:
    void ipAgentServiceList(std::function<void(const IpAgentServiceListResp&)> callback);
    // opType "switch_on", "switch_off" or "change_ip" for the devices; the
    // answer reports the proxy of mainDeviceId.
    void ipAgentOperations(std::string opType, std::string mainDeviceId, std::vector<std::string> deviceIds,
                           std::function<void(const IpAgentOperationsResp&)> callback);
    void getAdbStatus(std::function<void(const GetAdbStatusResp&)> callback);
    // Sets the ADB lock to status for expire seconds ("" gives it back).
    void postAdbStatus(std::string status, int expire, std::function<void(const PostAdbStatusResp&)> callback);
};
