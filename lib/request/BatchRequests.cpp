/*
 * Builds the JSON bodies of the batch app jobs and sends them through RequestFactory's
 * createRequest chain, each with its typed callback. The four app jobs (listing, start, stop,
 * uninstall) all post to one path, built by batchAppPath, and differ only in the body's "action"
 * and the fields beside it. The operation list is a GET without body on its own path.
 */
#include "BatchRequests.h"

#include <nlohmann/json.hpp>

namespace {

// Fills "{op}" of kBatchAppOp with "app", so every app job shares one path and the server tells
// them apart by "action".
std::string batchAppPath()
{
    return EndpointPaths::format(EndpointPaths::kBatchAppOp, { { "op", "app" } });
}

}

void BatchRequests::batchOpListForNext(std::vector<std::string> deviceIds, std::string next,
                                       std::function<void(const BatchOpListForNextResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    // The ids become a JSON array of strings; an empty vector sends an empty array.
    body["device_ids"] = std::move(deviceIds);
    body["action"] = "list_by_phones";
    // next is the job the user is about to run, sent as given.
    body["next"] = std::move(next);
    createRequest<BatchOpListForNextResp>(std::move(callback)).setBody(std::move(body)).post(batchAppPath());
}

void BatchRequests::batchOpLaunchApp(std::vector<std::string> deviceIds, std::string packageName,
                                     std::string launchActivity,
                                     std::function<void(const BatchOpLaunchAppResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["device_ids"] = std::move(deviceIds);
    body["package_name"] = std::move(packageName);
    body["launch_activity"] = std::move(launchActivity);
    // "start" needs the launch activity as well as the package.
    body["action"] = "start";
    createRequest<BatchOpLaunchAppResp>(std::move(callback)).setBody(std::move(body)).post(batchAppPath());
}

void BatchRequests::batchOpTerminateApp(std::vector<std::string> deviceIds, std::string packageName,
                                        std::function<void(const BatchOpTerminateAppResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["device_ids"] = std::move(deviceIds);
    body["package_name"] = std::move(packageName);
    // Stopping and uninstalling send only the package besides the ids.
    body["action"] = "stop";
    createRequest<BatchOpTerminateAppResp>(std::move(callback)).setBody(std::move(body)).post(batchAppPath());
}

void BatchRequests::batchOpUninstallApp(std::vector<std::string> deviceIds, std::string packageName,
                                        std::function<void(const BatchOpUninstallAppResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["device_ids"] = std::move(deviceIds);
    body["package_name"] = std::move(packageName);
    body["action"] = "uninstall";
    createRequest<BatchOpUninstallAppResp>(std::move(callback)).setBody(std::move(body)).post(batchAppPath());
}

void BatchRequests::batchOperationList(std::function<void(const BatchOperationListResp&)> callback)
{
    // The list path has no placeholders, so it is used without formatting.
    createRequest<BatchOperationListResp>(std::move(callback)).get(EndpointPaths::kBatchOperateList);
}
