#pragma once
// What the IP-proxy purchase shows: the services on sale and, for one
// service, its recharge types with their packages. The requests are the
// purchase model's (PurchaseModel.h); packages and money are its records
// (PurchaseTypes.h, PurchaseMoney.h).
#include <string>
#include <vector>

#include "PurchaseRecords.h"
#include "PurchaseTypes.h"

namespace IpAgentData {
// One IP-proxy service on sale.
struct Service {
    std::string desc;
    std::string image;
    std::string lowest_price;
    std::string title;
    std::string price_desc;
    std::string type; // selects its packages

    static Service from(const CommonDataType::IpAgentService& service);
};
}

// One recharge type of an IP-proxy service with the packages sold under it,
// in server order.
struct IpAgentRechargeGroup {
    std::string name;
    std::string pc_image;
    std::string desc;
    std::string mobile_type;
    std::vector<PurchasePackage> packages;

    static IpAgentRechargeGroup from(const CommonDataType::RechargeType& type);
};
