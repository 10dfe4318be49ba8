#pragma once
// The redeem centre against the stand-in: a signed-in client, a device world
// that the stand-in's redeem service adds to and renews, and helpers for the
// codes and the history.
#include <string>
#include <vector>

#include "../devices/DeviceFixture.h"
#include "RedeemService.h"

class RedeemFixture : public DeviceFixture {
protected:
    using Service = StandIn::RedeemService;
    using Code = StandIn::RedeemService::Code;

    void SetUp() override
    {
        DeviceFixture::SetUp();
        redeems.attach(world);
        redeems.install(server);
    }

    static Code newCode(std::string text, int days = 30, std::string type = "standard")
    {
        Code c;
        c.code = std::move(text);
        c.days = days;
        c.mobileType = std::move(type);
        return c;
    }

    static Code renewalCode(std::string text, int days = 30, std::string type = "standard")
    {
        Code c = newCode(std::move(text), days, std::move(type));
        c.kind = Code::Kind::Renewal;
        return c;
    }

    // The history as a test writes it: count records "HIST-<n>", newest first.
    void setHistory(int count) { redeems.setRecords(Service::sampleRecords(count, nowSeconds())); }

    Service redeems;
};
