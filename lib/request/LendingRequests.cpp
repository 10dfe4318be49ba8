/*
 * Sends the device-lending calls. A precheck and a lending post phone, hours and device ids, and a
 * cancel posts a record id. Four paged GET lists take their query maps from two local helpers.
 * Every path here is a template without placeholders, so format returns it unchanged.
 */
#include "LendingRequests.h"

#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace {

// Values are sent as given, without bounds of our own.
QueryMap pageQuery(int page, int perPage)
{
    // Both numbers go out as decimal text: page 2 and perPage 50 give page=2 and per_page=50 in
    // the query.
    QueryMap query;
    query["page"] = fmt::format("{}", page);
    query["per_page"] = fmt::format("{}", perPage);
    return query;
}

QueryMap orderPageQuery(int page, int perPage, std::string orderNo)
{
    QueryMap query = pageQuery(page, perPage);
    // Built on pageQuery, so the record lists send the same page fields plus order_no.
    query["order_no"] = std::move(orderNo);
    return query;
}

}

void LendingRequests::deviceAccreditPrecheck(std::string phone, int hours, std::vector<std::string> deviceIds,
                                             std::function<void(const DeviceAccreditPrecheckResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["phone"] = std::move(phone);
    // hours is sent as a JSON number; the precheck sends the same fields as the lending, minus
    // captcha.
    body["hours"] = hours;
    body["device_ids"] = std::move(deviceIds);
    createRequest<DeviceAccreditPrecheckResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::format(EndpointPaths::kAccreditPrecheck, {}));
}

void LendingRequests::deviceAccredit(std::string phone, std::string captcha, int hours,
                                     std::vector<std::string> deviceIds,
                                     std::function<void(const DeviceAccreditResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    body["phone"] = std::move(phone);
    body["captcha"] = std::move(captcha);
    body["hours"] = hours;
    body["device_ids"] = std::move(deviceIds);
    createRequest<DeviceAccreditResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::format(EndpointPaths::kAccreditCreate, {}));
}

void LendingRequests::cancelDeviceAccredit(std::string accreditRecordId,
                                           std::function<void(const CancelDeviceAccreditResp&)> callback)
{
    nlohmann::json body = nlohmann::json::object();
    // The record is named in the body, not the path, so its id is escaped as JSON text.
    body["accredit_record_id"] = std::move(accreditRecordId);
    createRequest<CancelDeviceAccreditResp>(std::move(callback))
        .setBody(std::move(body))
        .post(EndpointPaths::format(EndpointPaths::kAccreditCancel, {}));
}

void LendingRequests::deviceAccreditOrderRecords(int page, int perPage,
                                                 std::function<void(const DeviceAccreditOrderRecordsResp&)> callback)
{
    // The query is attached because this is a GET; doRequest ignores a query on any other method.
    createRequest<DeviceAccreditOrderRecordsResp>(std::move(callback))
        .setQuery(pageQuery(page, perPage))
        .get(EndpointPaths::format(EndpointPaths::kAccreditOrders, {}));
}

void LendingRequests::deviceAccreditRecords(int page, int perPage, std::string orderNo,
                                            std::function<void(const DeviceAccreditRecordsResp&)> callback)
{
    createRequest<DeviceAccreditRecordsResp>(std::move(callback))
        .setQuery(orderPageQuery(page, perPage, std::move(orderNo)))
        .get(EndpointPaths::format(EndpointPaths::kAccreditRecords, {}));
}

void LendingRequests::deviceAccreditedOrderRecords(
    int page, int perPage, std::function<void(const DeviceAccreditedOrderRecordsResp&)> callback)
{
    // The lists of devices lent to this account use the same helpers as the lists of devices it
    // lent out, so both page the same way.
    createRequest<DeviceAccreditedOrderRecordsResp>(std::move(callback))
        .setQuery(pageQuery(page, perPage))
        .get(EndpointPaths::format(EndpointPaths::kAccreditedOrders, {}));
}

void LendingRequests::deviceAccreditedRecords(int page, int perPage, std::string orderNo,
                                              std::function<void(const DeviceAccreditedRecordsResp&)> callback)
{
    createRequest<DeviceAccreditedRecordsResp>(std::move(callback))
        .setQuery(orderPageQuery(page, perPage, std::move(orderNo)))
        .get(EndpointPaths::format(EndpointPaths::kAccreditedRecords, {}));
}
