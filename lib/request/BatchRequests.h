#pragma once
// Server operations: batch app operations.
#include <functional>
#include <string>
#include <vector>

#include "CommonRespBatch.h"
#include "EndpointPaths.h"
#include "RequestFactory.h"

namespace EndpointPaths {
// The app jobs use "{op}" = "app"; the body's "action" picks the job.
inline const std::string kBatchAppOp = "/api/v2/doruvidivaz/batch/{op}";
inline const std::string kBatchOperateList = "/api/v2/doruvidivaz/batch_operate_list";
}

class BatchRequests : public RequestFactory {
public:
    // Lists the apps on the devices; next names the job the user is about to
    // run on them ("start", "stop" or "uninstall").
    void batchOpListForNext(std::vector<std::string> deviceIds, std::string next,
                            std::function<void(const BatchOpListForNextResp&)> callback);
    void batchOpLaunchApp(std::vector<std::string> deviceIds, std::string packageName, std::string launchActivity,
                          std::function<void(const BatchOpLaunchAppResp&)> callback);
    void batchOpTerminateApp(std::vector<std::string> deviceIds, std::string packageName,
                             std::function<void(const BatchOpTerminateAppResp&)> callback);
    void batchOpUninstallApp(std::vector<std::string> deviceIds, std::string packageName,
                             std::function<void(const BatchOpUninstallAppResp&)> callback);
    void batchOperationList(std::function<void(const BatchOperationListResp&)> callback);
};
