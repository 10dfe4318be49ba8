#pragma once
// Shared by the main-window and exit-strategy tests: a signed-in client
// pointed at the stand-in, windows opened through the application's view
// manager, analytics records read back at the stand-in, and a way to tell
// whether an action ended the event loop.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDateTime>
#include <QSettings>
#include <QThreadPool>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "TestEnv.h"
#include "AnalyticsRecords.h"
#include "../view/ViewTestSupport.h"
#include "BehaviorModel.h"
#include "ConfirmDialog.h"
#include "RepositoryModel.h"
#include "StandInFixture.h"
#include "ToastWindow.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "ZorViewManagerImpl.h"

namespace ShellMain {

constexpr const char* kUserPath = "/api/v2/users/@me";
constexpr const char* kTokenPath = "/api/v2/tokens/@current";
constexpr const char* kExclusivePath = "/api/v2/doruvidivaz/exclusive_customer_service";
constexpr const char* kBehaviorPath = "/logsink/behavior";
constexpr const char* kNowhere = "https://127.0.0.1:9";

// Lets every request in flight finish and its completion run here.
inline void drain()
{
    TestEnv::drain();
}

using TestEnv::exitCodeOf;

// The visible confirm dialog, or null.
using ViewTest::visibleConfirmDialog;

class ShellFixture : public StandInFixture {
protected:
    void SetUp() override
    {
        StandInFixture::SetUp();
        manager = std::dynamic_pointer_cast<ZorViewManagerImpl>(ZorApplication::instance()->viewManager());
        ASSERT_TRUE(manager);
        QSettings().remove("setting/exitStrategy");
        // No coupon reminder unless a test wants one.
        getModel<RepositoryModel>()->setCouponRemindTime(QDateTime::currentSecsSinceEpoch() + 24 * 3600);
        AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, true, server.baseUrl() + kBehaviorPath);
    }

    void TearDown() override
    {
        drain();
        manager->closeAllViews();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<ConfirmDialog*>(w) || qobject_cast<ToastWindow*>(w))
                delete w;
        }
        ViewTest::flushDeletes();
        drain();
        AnalyticsSettings::setUrl(AnalyticsSettings::Outlet::Behavior, true, kNowhere);
        QSettings().remove("setting/exitStrategy");
        StandInFixture::TearDown();
    }

    // A session without the cached user record, so that the next window asks
    // the server for it.
    void freshSession()
    {
        auto session = getModel<UserSessionModel>();
        if (!session->userInfo().user_id.empty()) {
            session->logout();
            ASSERT_TRUE(TestEnv::waitFor([&] { return session->userInfo().user_id.empty(); }, 15000));
            drain();
            signIn(kOffset);
        }
        server.clearRequests();
    }

    // Every record of that action received by the analytics collector.
    std::vector<nlohmann::json> records(const std::string& action)
    {
        return StandIn::analyticsRecords(server, kBehaviorPath, action);
    }

    size_t requestCount(const std::string& method, const std::string& path)
    {
        size_t n = 0;
        for (const auto& r : server.requestsTo(path))
            n += r.method == method;
        return n;
    }

    std::shared_ptr<ZorViewManagerImpl> manager;
};

}
