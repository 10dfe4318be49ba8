#include <gtest/gtest.h>

#include "TestEnv.h"
#include "ZorApplication.h"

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
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    delete app;
    TestEnv::cleanup();
    return rc;
}
