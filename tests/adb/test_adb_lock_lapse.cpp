// The account's ADB lock lapses as the server's does: a status posted with
// "expire" seconds is free again once they have passed without a renewal,
// so a client that went without releasing it (a crash, a lost connection)
// blocks the next start only that long. The test moves the stand-in's lock
// clock on instead of waiting; a margin covers the real time a busy machine
// lets pass between a look at the clock and the step after it.
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "test_adb_model_fixture.h"

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kMargin = 10s;

}

TEST_F(AdbModelFixture, LockLeftByAnotherClientLapsesAfterItsExpire)
{
    const std::string taken =
        QCoreApplication::translate("AdbModel", "Another device is using ADB debugging, can't debugging at same time.")
            .toStdString();
    adb.setLockStatus("taken", 60);
    EXPECT_GT(adb.lockTimeLeft(), 60s - kMargin);
    EXPECT_LE(adb.lockTimeLeft(), 60s);
    struct Case {
        const char* name;
        bool lapse; // else the clock stops short of the lapse by the margin
        bool refused;
    };
    const Case cases[] = { { "just taken", false, true }, { "short of its expire", false, true },
                           { "past its expire", true, false } };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        if (i > 0)
            adb.passTime(c.lapse ? adb.lockTimeLeft() + 1ms : adb.lockTimeLeft() - kMargin);
        EXPECT_EQ(adb.lockStatus(), c.refused ? "taken" : "");
        auto refused = start();
        if (c.refused) {
            ASSERT_TRUE(TestEnv::waitFor([&] { return refused->has_value(); }, 30000));
            EXPECT_EQ((*refused)->message, taken);
            EXPECT_FALSE(model->isDebugging());
        } else {
            ASSERT_TRUE(waitForOutcomes()) << ::testing::PrintToString(events);
            EXPECT_FALSE(refused->has_value());
            EXPECT_TRUE(model->isDebugging());
            EXPECT_EQ(adb.lockStatus(), "taken");
        }
    }
}

TEST_F(AdbModelFixture, OwnLockLapsesSixtySecondsAfterItsLastRenewal)
{
    start();
    ASSERT_TRUE(waitForOutcomes()) << ::testing::PrintToString(events);
    ASSERT_EQ(adb.lockWrites(), std::vector<std::string>({ "taken" }));
    // Posted for sixty seconds.
    EXPECT_LE(adb.lockTimeLeft(), 60s);
    EXPECT_GT(adb.lockTimeLeft(), 60s - kMargin);
    adb.passTime(adb.lockTimeLeft() - kMargin);
    EXPECT_EQ(adb.lockStatus(), "taken");
    adb.passTime(kMargin + 1ms);
    EXPECT_EQ(adb.lockStatus(), "");

    // A refresh takes it again for another sixty seconds.
    model->onRefreshAdbLock();
    ASSERT_TRUE(TestEnv::waitFor([&] { return adb.lockWrites().size() == 2; }, 15000));
    EXPECT_EQ(adb.lockStatus(), "taken");
    EXPECT_GT(adb.lockTimeLeft(), 60s - kMargin);

    // The release frees it at once.
    model->stopDebugging();
    EXPECT_TRUE(TestEnv::waitFor([&] { return adb.lockStatus().empty(); }, 15000));
    EXPECT_EQ(adb.lockTimeLeft(), 0ms);
}
