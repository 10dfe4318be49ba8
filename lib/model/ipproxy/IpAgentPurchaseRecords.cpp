/*
 * Copies the server's IP-proxy service and recharge-type records field by field into the page's
 * records, turning each recharge into a package.
 */
#include "IpAgentPurchaseRecords.h"

IpAgentData::Service IpAgentData::Service::from(const CommonDataType::IpAgentService& s)
{
    return { s.desc, s.image, s.lowest_price, s.title, s.price_desc, s.type };
}

IpAgentRechargeGroup IpAgentRechargeGroup::from(const CommonDataType::RechargeType& t)
{
    return { t.name, t.pc_image, t.desc, t.mobile_type, PurchasePackage::listFrom(t) };
}
