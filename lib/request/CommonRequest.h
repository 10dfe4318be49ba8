#pragma once
// The request functions of the server's REST API, one member per operation,
// grouped by subject. Each builds its body or query and its path, creates the
// request with its response object and sends it; the typed callback runs
// once, on the GUI thread, with the filled response:
//   CommonRequest().getUserInfo([](const GetUserInfoResp& r) { ... });
#include "SessionRequests.h"
#include "NoticeRequests.h"
#include "ConfigRequests.h"
#include "DeviceRequests.h"
#include "GroupRequests.h"
#include "LendingRequests.h"
#include "TransferRequests.h"
#include "PurchaseRequests.h"
#include "RedeemRequests.h"
#include "StorageRequests.h"
#include "BatchRequests.h"
#include "IpProxyRequests.h"

class CommonRequest : public SessionRequests,
                      public NoticeRequests,
                      public ConfigRequests,
                      public DeviceRequests,
                      public GroupRequests,
                      public LendingRequests,
                      public TransferRequests,
                      public PurchaseRequests,
                      public RedeemRequests,
                      public StorageRequests,
                      public BatchRequests,
                      public IpProxyRequests {
};
