#pragma once
// The device models against the stand-in's device world: a signed-in client,
// the world's device and group routes, and helpers that wait for a reload.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "DeviceMgnModel.h"
#include "DeviceSelectionModel.h"
#include "DeviceWorld.h"
#include "LogicWebSockModel.h"
#include "StandInFixture.h"
#include "TestEnv.h"
#include "TlsTrust.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"

inline long long nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What one queryDevices call handed its callback.
struct QueryOutcome {
    bool called = false;
    int calls = 0;
    ModelResult result;
};

class DeviceFixture : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        world.install(server);
        devices = getModel<DeviceMgnModel>();
        selection = getModel<DeviceSelectionModel>();
        ASSERT_TRUE(devices && selection);
        devices->setDevicesSortMethod(7);
    }

    void TearDown() override
    {
        for (auto& c : connections)
            QObject::disconnect(c);
        connections.clear();
        StandInFixture::TearDown();
    }

    // Starts a reload of model and returns where its outcome will land.
    static std::shared_ptr<QueryOutcome> startQuery(DeviceMgnModel& model)
    {
        auto out = std::make_shared<QueryOutcome>();
        model.queryDevices([out](ModelResult r, DeviceMgn::GetDevices::Res) {
            out->called = true;
            ++out->calls;
            out->result = r;
        });
        return out;
    }

    // Reloads and waits for the callback.
    QueryOutcome reload(DeviceMgnModel& model)
    {
        auto out = startQuery(model);
        EXPECT_TRUE(TestEnv::waitFor([&] { return out->called; }, 15000)) << "the reload did not finish";
        return *out;
    }
    QueryOutcome reload() { return reload(*devices); }

    static std::vector<std::string> idsOf(const std::vector<CommonDataType::Device>& list)
    {
        std::vector<std::string> ids;
        for (const auto& d : list)
            ids.push_back(d.id);
        return ids;
    }

    // Counts a no-argument signal for the rest of the test.
    template <class Sender, class Signal>
    std::shared_ptr<int> count(Sender* sender, Signal signal)
    {
        auto n = std::make_shared<int>(0);
        connections.push_back(QObject::connect(sender, signal, [n] { ++*n; }));
        return n;
    }

    // Opens the account's push socket, as the main window's first user record does.
    void openPushChannel()
    {
        ASSERT_TRUE(Platform::TlsTrust::applyToQt());
        ASSERT_TRUE(getModel<LogicWebSockModel>());
        auto session = getModel<UserSessionModel>();
        bool fetched = false;
        session->getUserInfo([&fetched](ModelResult, UserSession::GetUserInfo::Res) { fetched = true; });
        ASSERT_TRUE(TestEnv::waitFor([&] { return fetched; }, 15000));
        ASSERT_TRUE(TestEnv::waitFor([&] { return server.openSockets(StandIn::SocketKind::Push) == 1; }, 15000));
    }

    // Signs out and waits for the session to say so.
    void signOut()
    {
        auto session = getModel<UserSessionModel>();
        bool out = false;
        auto c = QObject::connect(session.get(), &UserSessionModel::sigUserDidLogout, [&] { out = true; });
        session->logout();
        EXPECT_TRUE(TestEnv::waitFor([&] { return out; }, 15000)) << "no sign-out";
        QObject::disconnect(c);
    }

    StandIn::DeviceWorld world { nowSeconds() };
    std::shared_ptr<DeviceMgnModel> devices;
    std::shared_ptr<DeviceSelectionModel> selection;
    std::vector<QMetaObject::Connection> connections;
};
