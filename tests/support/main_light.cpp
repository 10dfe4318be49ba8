/*
 * Runs the gtest cases with a plain QApplication and no view layer, after TestEnv isolates the
 * process, and removes the private folder afterwards.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "TestEnv.h"

int main(int argc, char** argv)
{
    TestEnv::prepareProcess();
    QCoreApplication::setApplicationName("taldrix");
    QCoreApplication::setApplicationVersion("1.6.31.1335");
    QCoreApplication::setOrganizationName("Korvane");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    TestEnv::cleanup();
    return rc;
}
