#pragma once
// The purchase model's request and result records, the order parameters the
// payment page builds, and the products and packages as the page shows them.
// Prices are integer cents (PurchaseMoney.h); a price the server did not send
// or sent negative is none.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "StorageRecords.h"
#include "PurchaseMoney.h"
#include "PurchaseRecords.h"

namespace Purchase {

namespace CalculateOrderPrice {
struct Param {
    std::string recharge_id;
    int count = 0;
    PurchaseMoney::Cents price = 0; // unit price of the package
    std::string preferential_type;  // chosen discount kind; empty: none
    bool include_coupons = true;
};
struct Res {
    CommonDataType::UserOrderDiscount discount;
};
}

namespace CancelOrder {
struct Res {
};
}

namespace GenerateOrder {
struct Res {
    CommonDataType::QrcodeInfo qrcode_info;
};
}

namespace GetCouponRemind {
struct Res {
    CommonDataType::CouponRemind coupon_remind;
};
}

namespace GetIpAgentRechargesList {
struct Param {
    std::string pay_type;
    std::string product_types;
};
struct Res {
    std::vector<CommonDataType::RechargeType> recharge_types;
};
}

namespace GetRechargesList {
struct Res {
    std::vector<CommonDataType::RechargeType> recharge_types;
};
}

namespace IpAgentService {
struct Res {
    std::vector<CommonDataType::IpAgentService> services;
};
}

namespace MyCoupons {
struct Param {
    std::string recharge_id;
    int count = 0;
};
struct Res {
    CommonDataType::MyCoupons my_coupons;
};
}

}

// An order as the payment page chose it.
struct GenerateOrderParams {
    std::string mobile_type; // kept for the caller; never sent
    std::string recharge_id;
    std::string invite_code; // sent only when not empty
    int count = 0;           // new devices; 0: a renewal of goods.device_ids
    struct Goods {
        std::vector<std::string> regions;    // media-server regions, best first
        std::vector<std::string> device_ids; // devices to renew
        CommonDataType::Recharge recharge;   // the package
        std::optional<PurchaseMoney::Cents> trade_price; // the total the user agreed to
    } goods;
};

// One package as the payment page shows it.
struct PurchasePackage {
    std::string mobile_type;
    std::string id;
    std::string name;
    int days = 0;
    int hours = 0;
    std::string preferential_prompt;
    std::optional<PurchaseMoney::Cents> original_price;
    std::optional<PurchaseMoney::Cents> preferential_price;
    std::string preferential_type;
    // The preferential price when there is one other than 0, else the
    // original price.
    std::optional<PurchaseMoney::Cents> price;
    int minimum_purchase = 0;
    int stock = -1;
    std::string product_type;
    int exchange_code_days = 0;

    // How long the package runs, in whole hours: the longer of its hours and
    // its days.
    int64_t durationHours() const;
    // Sold by the hour: hours above 0 that are not whole days.
    bool hourly() const;
    // The price of one hour (hourly) or one day (at least one of either),
    // as "0.9": tenths of a yuan rounded from cents, whatever the locale;
    // empty without a price.
    std::string unitPriceText() const;
    // The package as an order names it; a price that is none goes as 0.
    CommonDataType::Recharge recharge() const;

    static PurchasePackage from(const CommonDataType::Recharge& recharge, const std::string& mobileType);
    // Every recharge of a recharge type, in server order.
    static std::vector<PurchasePackage> listFrom(const CommonDataType::RechargeType& type);
};

// One product (a recharge type) with its packages.
struct PurchaseProduct {
    std::string id;
    std::string name;
    std::string pc_image;
    std::string desc;
    std::string mobile_type;
    std::string pay_recharge_type_id;
    std::vector<PurchasePackage> packages;
    int stock_remain = -1; // what the page learnt of the remaining stock

    static PurchaseProduct from(const CommonDataType::RechargeType& type);
};
