/*
 * Builds the redeem-code requests: two POSTs that send codes with either regions for new devices
 * or device ids for a renewal, and a paged GET of past redemptions. Each call sends one request
 * and keeps no state.
 */
#include "RedeemRequests.h"

#include <nlohmann/json.hpp>

void RedeemRequests::exchangeNewDevices(std::vector<std::string> codes, std::vector<std::string> regions,
                                        std::function<void(const ExchangeNewDevicesResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["codes"] = std::move(codes);
    body["regions"] = std::move(regions);
    createRequest<ExchangeNewDevicesResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::kExchangeNewDevices);
}

void RedeemRequests::exchangeRenealDevices(std::vector<std::string> codes, std::vector<std::string> deviceIds,
                                           std::string mobileType, bool merged,
                                           std::function<void(const ExchangeRenealDevicesResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["codes"] = std::move(codes);
    body["device_ids"] = std::move(deviceIds);
    body["mobile_type"] = std::move(mobileType);
    // The renewal goes to the postpone-devices path; merged is a JSON boolean, while codes and
    // device ids become arrays.
    body["merged"] = merged;
    createRequest<ExchangeRenealDevicesResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::kExchangePostponeDevices);
}

void RedeemRequests::exchangeRecords(int page, int perPage, std::function<void(const ExchangeRecordsResp&)> callback)
{
    QueryMap query;
    // page and perPage go out as decimal text, unchecked, so 0 or a negative value is sent as it
    // is.
    query["page"] = std::to_string(page);
    query["per_page"] = std::to_string(perPage);
    createRequest<ExchangeRecordsResp>(std::move(callback))
        .setQuery(std::move(query))
        .get(EndpointPaths::kExchangeRecords);
}
