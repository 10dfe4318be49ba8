/*
 * Builds the device transfer and replacement requests, one server request per call through
 * createRequest, with body fields filled from the arguments as given. The two history calls pass
 * their paging differently: deviceTransferRecords puts page and page_size into path placeholders,
 * while deviceReplaceRecords sends them as query strings.
 */
#include "TransferRequests.h"

#include <nlohmann/json.hpp>

void TransferRequests::deviceTransferCheck(std::string toPhone, std::vector<std::string> deviceIds,
                                           std::function<void(const DeviceTransferCheckResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["to_phone"] = std::move(toPhone);
    body["device_ids"] = std::move(deviceIds);
    createRequest<DeviceTransferCheckResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::kDeviceTransferCheck);
}

void TransferRequests::deviceTransfer(std::string toPhone, std::vector<std::string> deviceIds, std::string captcha,
                                      std::function<void(const DeviceTransferResp&)> callback)
{
    // Same fields as deviceTransferCheck plus the captcha, so a check and the transfer that
    // follows it can reuse the same toPhone and deviceIds.
    nlohmann::json body = nlohmann::json::object();
    body["to_phone"] = std::move(toPhone);
    body["device_ids"] = std::move(deviceIds);
    body["captcha"] = std::move(captcha);
    createRequest<DeviceTransferResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::kDeviceTransfer);
}

void TransferRequests::deviceTransferRecords(int page, int pageSize,
                                             std::function<void(const DeviceTransferRecordsResp&)> callback)
{
    // The two ints fill the {page} and {page_size} placeholders of the path rather than going into
    // a query.
    createRequest<DeviceTransferRecordsResp>(std::move(callback))
        .get(EndpointPaths::format(EndpointPaths::kDeviceTransferRecords,
                                   { { "page", page }, { "page_size", pageSize } }));
}

void TransferRequests::deviceReplace(std::vector<std::string> deviceIds, bool keepData,
                                     std::function<void(const DeviceReplaceResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["device_ids"] = std::move(deviceIds);
    // Sent as a JSON boolean and present whether it is true or false, unlike the optional flag in
    // createToken.
    body["keep_data"] = keepData;
    createRequest<DeviceReplaceResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::kDeviceReplace);
}

void TransferRequests::deviceReplaceRecords(int page, int pageSize,
                                            std::function<void(const DeviceReplaceRecordsResp&)> callback)
{
    QueryMap query;
    // QueryMap holds strings, so the numbers are converted here; for example page 3 becomes "3".
    query["page"] = std::to_string(page);
    query["page_size"] = std::to_string(pageSize);
    createRequest<DeviceReplaceRecordsResp>(std::move(callback))
        .setQuery(std::move(query))
        .get(EndpointPaths::kDeviceReplaceRecords);
}
