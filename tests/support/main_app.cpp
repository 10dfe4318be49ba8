#include <gtest/gtest.h>

#include "AppEnvironment.h"
#include "BehaviorModel.h"
#include "CommonDataType.h"
#include "TestEnv.h"
#include "ViewLayer.h"
#include "ZorApplication.h"
#include "http.h"

// The application object exists (so the registry works) but its start-up
// sequence is left to the tests that exercise it.
int main(int argc, char** argv)
{
    TestEnv::prepareProcess();
    QCoreApplication::setApplicationName("taldrix");
    QCoreApplication::setApplicationVersion("1.6.31.1335");
    QCoreApplication::setOrganizationName("Korvane");
    auto* app = new ZorApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    installViewLayer(*app);
    // Requests made on the GUI thread run on its event loop, not the pool.
    TestEnv::setBusyCheck([] { return HTTP::runningApiCalls() > 0; });
    // Nothing in a test may reach the operator's real hosts: until a test
    // points the client at a stand-in, every request goes to a closed local port.
    CommonDataType::RepositoryDomain nowhere;
    nowhere.h5 = nowhere.logic = "127.0.0.1:9";
    AppEnvironment::instance()->setDomains(nowhere);
    // The analytics collector lives on hosts of its own: keep it local too
    // (stored in this test's private settings file, which child processes share).
    for (bool production : { true, false }) {
        for (auto outlet : { AnalyticsSettings::Outlet::Behavior, AnalyticsSettings::Outlet::Network })
            AnalyticsSettings::setUrl(outlet, production, "https://127.0.0.1:9");
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    delete app;
    TestEnv::cleanup();
    return rc;
}
