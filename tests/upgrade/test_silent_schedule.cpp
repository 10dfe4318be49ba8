// When the silent upgrade checks and whether it starts: the gates, the
// version decision, and the periodic check with a shortened interval.
#include <QLockFile>

#include "SilentUpgradeSupport.h"
#include "ZorApplication.h"

using StandIn::UpgradeService;

TEST_F(SilentUpgradeTest, DecisionNeedsATargetNewerThanRootAndOwnAndARecentRoot)
{
    struct Case {
        int target, rootBuild, required;
        bool silent;
        bool expected;
        const char* logged;
    };
    // Our own version is 45.
    const Case cases[] = {
        { 46, 45, 40, true, true, "upgrade to version[46]" },
        { 46, 45, 40, false, false, "Silent upgrade: version 46 not support silent upgrade" },
        { 46, 46, 40, true, false, "Silent upgrade: root app version[46] >= target[46], skip" },
        { 45, 44, 40, true, false, "Silent upgrade: current app version[45] >= target[45], skip" },
        { 46, 39, 40, true, false, "Silent upgrade: root app version[39] is too old, required[40], skip" },
        { 46, 46, 47, true, false, "Silent upgrade: root app version[46] is too old, required[47], skip" },
    };
    SilentUpgradeModel model;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        setRootBuild(c.rootBuild);
        CommonDataType::VersionInfo info;
        info.version = c.target;
        info.is_support_silent_upgrade = c.silent;
        info.silent_upgrade_required_client_version = c.required;
        LogCapture log;
        EXPECT_EQ(model.needSilentUpgrade(info), c.expected);
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
    }
}

TEST_F(SilentUpgradeTest, RootAppWithoutBuildNumberCountsAsZero)
{
    QFile::remove(root + "/taldrix.version");
    CommonDataType::VersionInfo info;
    info.version = 46;
    info.is_support_silent_upgrade = true;
    info.silent_upgrade_required_client_version = 1;
    LogCapture log;
    EXPECT_FALSE(SilentUpgradeModel().needSilentUpgrade(info));
    EXPECT_TRUE(log.contains("root app version[0] is too old, required[1]"));
}

// The periodic check needs the running copy inside the recorded location, so
// these tests record the test program's own folder as the root.
class SilentScheduleTest : public SilentUpgradeTest {
protected:
    void SetUp() override
    {
        SilentUpgradeTest::SetUp();
        const QString dir = QCoreApplication::applicationDirPath();
        // The folder is shared by every process of this program: one test
        // at a time uses it.
        m_lock.setStaleLockTime(0);
        ASSERT_TRUE(m_lock.tryLock(120000));
        QDir(dir + "/versions").removeRecursively();
        useRoot(dir);
    }
    void TearDown() override
    {
        QDir(root + "/versions").removeRecursively();
        for (const char* f : { "/taldrix", "/taldrix_launcher", "/taldrix.version" })
            QFile::remove(root + f);
        SilentUpgradeTest::TearDown();
        m_lock.unlock();
    }

    QLockFile m_lock { QCoreApplication::applicationDirPath() + "/.silent-schedule.lock" };
};

TEST_F(SilentScheduleTest, EveryTickChecksAndANewerVersionIsInstalledOnce)
{
    const auto package = upgrades.buildPackage(46);
    upgrades.setRecord(upgrades.record(UpgradeService::Offer::Newer, package, true));
    SilentUpgradeModel model;
    model.setCheckInterval(20);
    QSignalSpy ready(&model, &SilentUpgradeModel::sigNewVersionReady);
    model.init();
    ASSERT_TRUE(TestEnv::waitFor([&] { return ready.count() > 0; }, 30000));
    const int checks = upgrades.checkRequests();
    // Later ticks stop at the first gate.
    LogCapture log;
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.count("Already finished, not checking upgrade") >= 3; }));
    model.uninit();
    EXPECT_EQ(upgrades.checkRequests(), checks);
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(upgrades.packageRequests(), 1);
    EXPECT_TRUE(LauncherInfo::versionLaunchable(46));
}

TEST_F(SilentScheduleTest, OffersThatAreNotForASilentUpgradeAreCheckedButNotFetched)
{
    const auto package = upgrades.buildPackage(46);
    // Not newer, or newer but left to the visible upgrade by the server.
    const std::pair<UpgradeService::Offer, bool> offers[] = {
        { UpgradeService::Offer::Same, true },
        { UpgradeService::Offer::Older, true },
        { UpgradeService::Offer::Newer, false },
    };
    for (const auto& offer : offers) {
        upgrades.setRecord(upgrades.record(offer.first, package, offer.second));
        SilentUpgradeModel model;
        model.setCheckInterval(20);
        const int before = upgrades.checkRequests();
        model.init();
        ASSERT_TRUE(TestEnv::waitFor([&] { return upgrades.checkRequests() >= before + 3; }, 15000));
        model.uninit();
        TestEnv::drain();
    }
    EXPECT_EQ(upgrades.packageRequests(), 0);
    EXPECT_TRUE(LauncherRepository().versionNumbers().empty());
}

TEST_F(SilentScheduleTest, GatesStopTheCheckBeforeAnyRequest)
{
    const auto package = upgrades.buildPackage(46);
    upgrades.setRecord(upgrades.record(UpgradeService::Offer::Newer, package, true));
    struct Case {
        const char* name;
        std::function<void(SilentUpgradeTest&)> arrange;
        const char* logged;
    };
    const Case cases[] = {
        { "not signed in",
          [](SilentUpgradeTest&) {
              const auto session = getModel<UserSessionModel>();
              session->logout();
              ASSERT_TRUE(TestEnv::waitFor([&] { return !session->isLoggedIn(); }));
          },
          "Silent upgrade: User not logged, not checking upgrade" },
        { "outside the install location",
          [](SilentUpgradeTest& t) { t.useRoot(t.m_dir.path() + "/elsewhere"); },
          "Silent upgrade: App not in registry installation path, not checking upgrade" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        SilentUpgradeModel model;
        model.setCheckInterval(20);
        LogCapture log;
        const int before = upgrades.checkRequests();
        model.init();
        ASSERT_TRUE(TestEnv::waitFor([&] { return log.count(c.logged) >= 3; }));
        model.uninit();
        EXPECT_EQ(upgrades.checkRequests(), before);
        signIn(kOffset);
        useRoot(QCoreApplication::applicationDirPath());
    }
}

TEST_F(SilentScheduleTest, EveryTickAfterAFailedRunChecksAgainAndThreeDownloadsAreTheMost)
{
    const auto package = upgrades.buildPackage(46, UpgradeService::Package::Truncated);
    upgrades.setRecord(upgrades.record(UpgradeService::Offer::Newer, package, true));
    SilentUpgradeModel model;
    LogCapture log;
    // The ticks are given by hand: each one right after a failed run asks
    // the server again and starts a new run, until three downloads were made.
    for (int run = 1; run <= SilentUpgradeModel::kMaxDownloads; ++run) {
        SCOPED_TRACE(run);
        const int checks = upgrades.checkRequests();
        model.onCheckSilentUpgrade();
        // A tick while the check is under way sends nothing more.
        model.onCheckSilentUpgrade();
        ASSERT_TRUE(TestEnv::waitFor([&] { return model.downloadCounter() == run && !model.isSilentUpgradeInProgress(); },
                                     30000))
            << log.text();
        EXPECT_EQ(upgrades.checkRequests(), checks + 1);
    }
    const int checks = upgrades.checkRequests();
    model.onCheckSilentUpgrade();
    TestEnv::drain();
    EXPECT_EQ(upgrades.checkRequests(), checks);
    EXPECT_EQ(log.count("Already download 3 times, stop checking upgrade"), 1u);

    // On the timer, too: the schedule goes on at its own pace and never
    // starts a fourth download.
    model.setCheckInterval(20);
    model.init();
    ASSERT_TRUE(TestEnv::waitFor([&] { return log.count("Already download 3 times, stop checking upgrade") >= 3; }, 30000))
        << log.text();
    model.uninit();
    TestEnv::drain();
    EXPECT_EQ(model.downloadCounter(), 3);
    // Each attempt counts, also one that failed before the server saw it (a
    // connection lost on a loaded machine); there is never a fourth.
    EXPECT_GE(upgrades.packageRequests(), 1);
    EXPECT_LE(upgrades.packageRequests(), 3);
    EXPECT_EQ(log.count("Silent upgrade: download counter reach max count"), 1u);
    EXPECT_TRUE(LauncherRepository().versionNumbers().empty());
}
