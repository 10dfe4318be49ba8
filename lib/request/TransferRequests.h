#pragma once
// Server operations: device transfer and replacement.
#include <functional>
#include <string>
#include <vector>

#include "CommonRespTransfer.h"
#include "EndpointPaths.h"
#include "RequestFactory.h"

namespace EndpointPaths {
inline const std::string kDeviceTransferCheck = "/api/v2/doruvidivaz/device_transfer_check";
inline const std::string kDeviceTransfer = "/api/v2/doruvidivaz/device_transfer";
inline const std::string kDeviceTransferRecords = "/api/v2/doruvidivaz/device_transfer_record_list/{page}/{page_size}";
inline const std::string kDeviceReplace = "/api/v2/doruvidivaz/device_replace";
inline const std::string kDeviceReplaceRecords = "/api/v2/doruvidivaz/device_replace_list";
}

class TransferRequests : public RequestFactory {
public:
    // Checks that the devices can go to the account of toPhone.
    void deviceTransferCheck(std::string toPhone, std::vector<std::string> deviceIds,
                             std::function<void(const DeviceTransferCheckResp&)> callback);
    // Gives the devices to the account of toPhone for good; captcha is the SMS
    // code sent to the signed-in account's phone.
    void deviceTransfer(std::string toPhone, std::vector<std::string> deviceIds, std::string captcha,
                        std::function<void(const DeviceTransferResp&)> callback);
    // One page of the transfer history (page and size travel in the path).
    void deviceTransferRecords(int page, int pageSize,
                               std::function<void(const DeviceTransferRecordsResp&)> callback);
    void deviceReplace(std::vector<std::string> deviceIds, bool keepData,
                       std::function<void(const DeviceReplaceResp&)> callback);
    // One page of the replacement history (page and size travel in the query).
    void deviceReplaceRecords(int page, int pageSize,
                              std::function<void(const DeviceReplaceRecordsResp&)> callback);
};
