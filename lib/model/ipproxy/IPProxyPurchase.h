#pragma once
// Buying IP-proxy packages: the services on sale, the packages of a service,
// the price of a package for some devices, the order with its payment QR code
// and its cancellation. Packages, their kinds and money are the purchase
// model's (PurchaseTypes.h, PurchaseMoney.h).
#include <optional>
#include <string>
#include <vector>

#include "ModelResult.h"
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

namespace IPProxyPurchase {

namespace Services {
using Res = std::vector<IpAgentData::Service>;
}
namespace Packages {
using Res = std::vector<IpAgentRechargeGroup>;
}
namespace Price {
struct Param {
    std::string recharge_id;
    int count = 0;
    PurchaseMoney::Cents unit_price = 0;
    std::string preferential_type;
};
using Res = CommonDataType::UserOrderDiscount;
}
namespace Order {
struct Param {
    PurchasePackage package;
    std::vector<std::string> device_ids;
    std::optional<PurchaseMoney::Cents> trade_price; // none: not sent
};
using Res = CommonDataType::QrcodeInfo;
}
namespace Cancel {
struct Res {
};
}

// Each returns at once and calls back once on the GUI thread.
void services(ModelCallback<Services::Res> callback);
void packages(std::string serviceType, ModelCallback<Packages::Res> callback);
void price(Price::Param param, ModelCallback<Price::Res> callback);
void order(Order::Param param, ModelCallback<Order::Res> callback);
void cancel(std::string qrcodeId, ModelCallback<Cancel::Res> callback);

}
