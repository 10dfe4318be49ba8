#pragma once
// Buying IP-proxy packages: the services on sale, the packages of a service,
// the price of a package for some devices, the order with its payment QR code
// and its cancellation. Money is carried in integer cents from the moment it
// leaves the server's answer; it goes back to the server in yuan.
#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "ModelResult.h"
#include "PurchaseRecords.h"

// One package as the purchase views hold it.
struct PurchasePackage {
    std::string mobile_type;
    std::string id; // the recharge id
    std::string name;
    int days = 0;
    int hours = 0;
    std::string preferential_prompt;
    int64_t original_price = 0;     // cents
    int64_t preferential_price = 0; // cents
    std::string preferential_type;
    int64_t price = 0; // cents for one device: the preferential price, else the original one
    int minimum_purchase = 0;
    int stock = -1;
    std::string product_type;
    int exchange_code_days = 0;

    // How long the package runs, in whole hours: the longer of its hours and
    // its days.
    int64_t durationHours() const;
};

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

// One kind of proxy with the packages sold under it.
struct IpAgentRechargeGroup {
    std::string name;
    std::string pc_image;
    std::string desc;
    std::string mobile_type;
    std::vector<PurchasePackage> packages;
};

namespace IPProxyMoney {
// Yuan from the server, rounded to whole cents (negative stays negative).
int64_t cents(double yuan);
double yuan(int64_t cents);
// "12.30", "-1.00": two decimals whatever the locale.
std::string text(int64_t cents);
QString qtext(int64_t cents);
}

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
    int64_t unit_price = 0; // cents
    std::string preferential_type;
};
using Res = CommonDataType::UserOrderDiscount;
}
namespace Order {
struct Param {
    PurchasePackage package;
    std::vector<std::string> device_ids;
    int64_t trade_price = -1; // cents; negative: not sent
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

// The package record of a recharge of a recharge type.
PurchasePackage packageOf(const CommonDataType::RechargeType& type, const CommonDataType::Recharge& recharge);

}
