#pragma once
// Server operations: lending devices.
#include <functional>
#include <string>
#include <vector>

#include "CommonRespLending.h"
#include "EndpointPaths.h"
#include "RequestFactory.h"

namespace EndpointPaths {
inline const std::string kAccreditPrecheck = "/api/v2/doruvidivaz/accredit/pre_check";
inline const std::string kAccreditCreate = "/api/v2/doruvidivaz/accredit/create";
inline const std::string kAccreditCancel = "/api/v2/doruvidivaz/accredit/cancel";
// "accredit": what this account lent out; "accredited": what was lent to it.
inline const std::string kAccreditOrders = "/api/v2/doruvidivaz/accredit/list";
inline const std::string kAccreditRecords = "/api/v2/doruvidivaz/accredit/record_list";
inline const std::string kAccreditedOrders = "/api/v2/doruvidivaz/accredited/list";
inline const std::string kAccreditedRecords = "/api/v2/doruvidivaz/accredited/record_list";
}

class LendingRequests : public RequestFactory {
public:
    // Checks a lending of deviceIds to the account of phone for hours.
    void deviceAccreditPrecheck(std::string phone, int hours, std::vector<std::string> deviceIds,
                                std::function<void(const DeviceAccreditPrecheckResp&)> callback);
    // Lends them; captcha is the SMS code of this account's security check.
    void deviceAccredit(std::string phone, std::string captcha, int hours, std::vector<std::string> deviceIds,
                        std::function<void(const DeviceAccreditResp&)> callback);
    void cancelDeviceAccredit(std::string accreditRecordId,
                              std::function<void(const CancelDeviceAccreditResp&)> callback);
    void deviceAccreditOrderRecords(int page, int perPage,
                                    std::function<void(const DeviceAccreditOrderRecordsResp&)> callback);
    // The devices of the order orderNo ("order_no" is sent even when empty).
    void deviceAccreditRecords(int page, int perPage, std::string orderNo,
                               std::function<void(const DeviceAccreditRecordsResp&)> callback);
    void deviceAccreditedOrderRecords(int page, int perPage,
                                      std::function<void(const DeviceAccreditedOrderRecordsResp&)> callback);
    void deviceAccreditedRecords(int page, int perPage, std::string orderNo,
                                 std::function<void(const DeviceAccreditedRecordsResp&)> callback);
};
