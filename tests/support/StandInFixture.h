#pragma once
// A client pointed at a running local operator stand-in, the way the product
// allows: the stand-in's CA trusted through the environment, its address as
// the environment's domain pair, and a signed-in session whose token and
// cipher offset the stand-in knows. For test binaries built with the
// application main and zor_standin.
#include <optional>

#include <gtest/gtest.h>

#include "AppEnvironment.h"
#include "ClientSession.h"
#include "CommonDataType.h"
#include "OperatorStandIn.h"
#include "RepositoryModel.h"
#include "StandInDefaults.h"
#include "TestEnv.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"

class StandInFixture : public ::testing::Test {
protected:
    static constexpr int kOffset = 23;

    void SetUp() override
    {
        StandIn::trustSharedCertificates();
        ASSERT_TRUE(server.start());
        StandIn::installDefaults(server);
        StandIn::pointClientAt(server);
        signIn(kOffset);
    }

    void TearDown() override { server.stop(); }

    // Stores a session for a fresh token of the stand-in and restores it.
    void signIn(int offset) { ASSERT_TRUE(StandIn::restoreSession(server, offset)); }

    // Runs one request function and waits for its callback on the GUI thread.
    //   auto resp = call<GetUserInfoResp>([](auto cb) { CommonRequest().getUserInfo(cb); });
    template <class Resp, class Send>
    Resp call(Send&& send, int timeoutMs = 15000)
    {
        std::optional<Resp> out;
        send([&out](const Resp& r) { out = r; });
        EXPECT_TRUE(TestEnv::waitFor([&] { return out.has_value(); }, timeoutMs)) << "no answer";
        return out.value_or(Resp {});
    }

    StandIn::OperatorStandIn server;
};
