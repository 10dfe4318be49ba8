/*
 * Turns each device call into a query map or JSON body, a path from an EndpointPaths template, and
 * a request from createRequest whose callback receives the typed answer. The batch actions
 * (reboot, recover, restore, root, stream switch) all go through deviceOp. deviceOp adds the
 * device ids to the body and posts to the batch path, with the action name as the {op} segment.
 * Path values pass through EndpointPaths::format, so an id or op is percent-encoded before it
 * reaches the URL.
 */
#include "DeviceRequests.h"

#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Log.h"
#include "http.h"

namespace {

// Query values are text, so a flag goes out as the word "true" or "false" rather than 1 or 0.
const char* boolText(bool value)
{
    return value ? "true" : "false";
}

}

void DeviceRequests::getDeviceList(std::string mobileType, std::string groupId, int pageTag, bool filterAccredit,
                                   std::function<void(const GetDeviceListResp&)> callback)
{
    QueryMap query;
    // An empty string is left out of the map instead of being sent as an empty value; that absence
    // is how "no filter" reaches the server.
    if (!mobileType.empty())
        query["mobile_type"] = std::move(mobileType);
    if (!groupId.empty())
        query["group_id"] = std::move(groupId);
    query["page_tag"] = fmt::format("{}", pageTag);
    query["filter_device_accredit"] = boolText(filterAccredit);
    createRequest<GetDeviceListResp>(std::move(callback))
        .setQuery(std::move(query))
        .get(EndpointPaths::format(EndpointPaths::kDevices, {}));
}

void DeviceRequests::deviceDetails(std::string deviceId, std::function<void(const DeviceDetailsResp&)> callback)
{
    // The id fills the {device_id} segment percent-encoded, so an id such as "a/b" becomes "a%2Fb"
    // and stays one segment.
    createRequest<DeviceDetailsResp>(std::move(callback))
        .get(EndpointPaths::format(EndpointPaths::kDevice, { { "device_id", deviceId } }));
}

void DeviceRequests::deviceOp(std::string op, nlohmann::json body, std::vector<std::string> deviceIds,
                              std::function<void(const DeviceOpResp&)> callback)
{
    // A null body means "no parameters"; it becomes an empty object so device_ids can still be
    // added.
    if (body.is_null())
        body = nlohmann::json::object();
    if (!body.is_object()) {
        // Only an object can carry "device_ids"; an action whose parameters
        // cannot be sent is not sent at all.
        LOG_WARN("device op {} refused: body is {}, not an object", op, body.type_name());
        // The failure answer carries only errmsg and reaches the callback through runOnMain, where
        // a null callback is checked so it is not invoked.
        DeviceOpResp failed;
        failed.errmsg = "invalid request body";
        runOnMain([callback = std::move(callback), failed = std::move(failed)] {
            if (callback)
                callback(failed);
        });
        return;
    }
    // This assignment overwrites any device_ids the caller put in body, so the deviceIds argument
    // is the only list sent.
    body["device_ids"] = std::move(deviceIds);
    // op fills the {op} segment, so op "reboot" posts to the batch path ending in /batch/reboot.
    createRequest<DeviceOpResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::format(EndpointPaths::kDeviceBatchOp, { { "op", op } }));
}

void DeviceRequests::deviceOpSwitchStream(std::string deviceId, std::string quality,
                                          std::function<void(const DeviceOpResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["quality"] = std::move(quality);
    deviceOp("switch_stream", std::move(body), { std::move(deviceId) }, std::move(callback));
}

void DeviceRequests::deviceReboot(std::vector<std::string> deviceIds, std::function<void(const DeviceOpResp&)> callback)
{
    // Reboot, recover and restore carry no parameters, so each passes an empty object and only
    // device_ids is sent.
    deviceOp("reboot", nlohmann::json::object(), std::move(deviceIds), std::move(callback));
}

void DeviceRequests::deviceRecover(std::vector<std::string> deviceIds,
                                   std::function<void(const DeviceOpResp&)> callback)
{
    deviceOp("recover", nlohmann::json::object(), std::move(deviceIds), std::move(callback));
}

void DeviceRequests::deviceRestore(std::vector<std::string> deviceIds,
                                   std::function<void(const DeviceOpResp&)> callback)
{
    deviceOp("restore", nlohmann::json::object(), std::move(deviceIds), std::move(callback));
}

void DeviceRequests::deviceRoot(std::vector<std::string> deviceIds, bool open,
                                std::function<void(const DeviceOpResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["operation"] = open ? "open" : "close";
    deviceOp("root", std::move(body), std::move(deviceIds), std::move(callback));
}

void DeviceRequests::getDeviceModelInfo(std::string deviceId, bool refresh,
                                        std::function<void(const GetDeviceModelInfoResp&)> callback)
{
    QueryMap query;
    query["refresh"] = boolText(refresh);
    createRequest<GetDeviceModelInfoResp>(std::move(callback))
        .setQuery(std::move(query))
        .get(EndpointPaths::format(EndpointPaths::kDeviceModels, { { "device_id", deviceId } }));
}

void DeviceRequests::saveDeviceModelInfo(std::string deviceId, int modelId,
                                         std::function<void(const SaveDeviceModelInfoResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    // modelId is written as a JSON number; the same models path serves the read (GET) and this
    // save (POST).
    body["model_id"] = modelId;
    createRequest<SaveDeviceModelInfoResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::format(EndpointPaths::kDeviceModels, { { "device_id", deviceId } }));
}

void DeviceRequests::getRegionInfo(std::function<void(const GetRegionInfoResp&)> callback)
{
    createRequest<GetRegionInfoResp>(std::move(callback)).get(EndpointPaths::format(EndpointPaths::kRegionInfo, {}));
}
