#pragma once
// Server operations: redeem codes.
#include <functional>
#include <string>
#include <vector>

#include "CommonRespRedeem.h"
#include "EndpointPaths.h"
#include "RequestFactory.h"

namespace EndpointPaths {
inline const std::string kExchangeNewDevices = "/api/v2/doruvidivaz/exchange/new-devices";
inline const std::string kExchangePostponeDevices = "/api/v2/doruvidivaz/exchange/postpone-devices";
inline const std::string kExchangeRecords = "/api/v2/doruvidivaz/exchange/records";
}

class RedeemRequests : public RequestFactory {
public:
    // Redeems codes for new devices in the given regions. Codes go out as
    // given: not checked, trimmed or deduplicated.
    void exchangeNewDevices(std::vector<std::string> codes, std::vector<std::string> regions,
                            std::function<void(const ExchangeNewDevicesResp&)> callback);
    // Redeems codes to extend existing devices; merged is true when the
    // renewal is for one device.
    void exchangeRenealDevices(std::vector<std::string> codes, std::vector<std::string> deviceIds,
                               std::string mobileType, bool merged,
                               std::function<void(const ExchangeRenealDevicesResp&)> callback);
    void exchangeRecords(int page, int perPage, std::function<void(const ExchangeRecordsResp&)> callback);
};
