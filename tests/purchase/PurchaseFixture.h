#pragma once
// The purchase model and its callers against the stand-in's selling side: a
// signed-in client, the service's routes, the account's push socket open,
// and a helper that waits for one model callback.
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../devices/DeviceFixture.h"
#include "ModelResult.h"
#include "PurchaseModel.h"
#include "PurchaseService.h"

class PurchaseFixture : public DeviceFixture {
protected:
    using Service = StandIn::PurchaseService;

    void SetUp() override
    {
        DeviceFixture::SetUp();
        purchases.install(server);
        model = getModel<PurchaseModel>();
        ASSERT_TRUE(model);
    }

    void TearDown() override
    {
        if (getModel<UserSessionModel>()->isLoggedIn() && server.openSockets(StandIn::SocketKind::Push) > 0)
            signOut();
        DeviceFixture::TearDown();
    }

    // Starts one model operation and waits for its callback.
    //   auto [result, res] = await<Purchase::MyCoupons::Res>([&](auto cb) { model->myCoupons(p, cb); });
    template <class Res, class Start>
    std::pair<ModelResult, Res> await(Start&& start)
    {
        std::optional<std::pair<ModelResult, Res>> out;
        start([&out](ModelResult r, Res res) { out.emplace(std::move(r), std::move(res)); });
        EXPECT_TRUE(TestEnv::waitFor([&] { return out.has_value(); }, 15000)) << "no callback";
        return out.value_or(std::pair<ModelResult, Res> {});
    }

    // The last request the stand-in received on that path.
    StandIn::Request last(const std::string& path) const
    {
        const auto list = server.requestsTo(path);
        return list.empty() ? StandIn::Request {} : list.back();
    }

    static std::string param(const StandIn::Request& r, const std::string& key)
    {
        auto it = r.params.find(key);
        return it == r.params.end() ? std::string("<absent>") : it->second;
    }

    Service purchases;
    std::shared_ptr<PurchaseModel> model;
};
