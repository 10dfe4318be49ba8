// The upgrade the user accepts, installed from its download window with the
// stand-in's real version packages: the same checked unpacking and
// registration as the silent upgrade, then a restart through the launcher;
// every refusal shown in the window, with nothing registered and nothing
// left behind.
#include <QLabel>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>

#include "../shell_settings/ShellTestSupport.h"
#include "LogCapture.h"
#include "../shell_settings/UpgradeTestSupport.h"
#include "SilentUpgradeSupport.h"
#include "UpgradeDownloadWindow.h"
#include "VersionInstaller.h"
#include "ViewTypes.h"

using StandIn::UpgradeService;
using UpgradeTest::entriesBelow;

namespace {

// SetUp puts the built launcher into the root, names a marker file in TALDRIX_LAUNCH_MARKER and
// clears appDataPath(2). TearDown undoes these before the base fixture's own TearDown.
class VisibleInstall : public SilentUpgradeTest {
protected:
    void SetUp() override
    {
        SilentUpgradeTest::SetUp();
        model = getModel<UpgradeModel>();
        ASSERT_TRUE(model);
        QDir(LauncherInfo::appDataPath(2)).removeRecursively();
        // The launcher as installed, in the root beside the root app.
        const QString launcher = root + "/taldrix_launcher";
        QFile::remove(launcher);
        // The restart after install goes through this copy; the no-launcher cases remove it.
        ASSERT_TRUE(QFile::copy(QString(TALDRIX_BIN_DIR) + "/taldrix_launcher", launcher));
        marker = m_dir.path() + "/launched.txt";
        // The environment carries the marker path to processes started from here; launched() reads
        // whatever was written there.
        qputenv("TALDRIX_LAUNCH_MARKER", marker.toLocal8Bit());
    }

    void TearDown() override
    {
        qunsetenv("TALDRIX_LAUNCH_MARKER");
        UpgradeTest::endUpgradeTest(*model);
        QDir(LauncherInfo::appDataPath(2)).removeRecursively();
        SilentUpgradeTest::TearDown();
    }

    // The download window for the package, once the package is downloaded.
    UpgradeDownloadWindow* openDownloaded(const UpgradeService::Built& package)
    {
        // A newer offer for exactly this package, so download and verification use its bytes.
        const nlohmann::json record = upgrades.record(UpgradeService::Offer::Newer, package, false);
        if (!UpgradeTest::loadRecord(server, *model, record))
            return nullptr;
        ShellTest::viewManager()->Route(ViewType::UpgradeDownload, {}, 0, false);
        auto* window = qobject_cast<UpgradeDownloadWindow*>(ShellTest::viewManager()->findView(ViewType::UpgradeDownload));
        // Returns null on any failure, including a download not finished within 15 seconds, so
        // callers assert on the result.
        if (!window || !TestEnv::waitFor([&] { return window->downloadState() == UpgradeDownloadViewModel::Downloaded; }, 15000))
            return nullptr;
        return window;
    }

    // Runs the event loop from the action on: the client's exit code, or 42
    // once done() holds and the client still runs.
    static int exitCodeUntil(const std::function<void()>& action, const std::function<bool()>& done)
    {
        // Polls every 20 ms and ends the loop with 42 as soon as done() holds.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done())
                QCoreApplication::exit(42);
        });
        // The action runs from inside exec(), so a quit it causes ends that same loop; polling
        // starts only after the action.
        QTimer::singleShot(0, [&] {
            action();
            poll.start();
        });
        // Returns the code the loop was given: the client's own exit code, or 42.
        return QCoreApplication::exec();
    }

    QString launched() const
    {
        QFile f(marker);
        // Empty while the marker file does not exist, which is the sign that nothing was launched.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    std::shared_ptr<UpgradeModel> model;
    QString marker;
};

QPushButton* actionButton(QWidget* w)
{
    return w->findChild<QPushButton*>("btn");
}

}

TEST_F(VisibleInstall, InstallRegistersTheVersionAndRestartsThroughTheLauncher)
{
    const auto package = upgrades.buildPackage(46);
    ASSERT_FALSE(package.name.empty());
    UpgradeDownloadWindow* window = openDownloaded(package);
    ASSERT_TRUE(window);
    // The package is stored under appDataPath(2), compared with separators in slash form.
    EXPECT_TRUE(model->packageFilePath().startsWith(QDir::fromNativeSeparators(LauncherInfo::appDataPath(2))));

    // Exit code 0 shows the client quits so the new version can be started.
    EXPECT_EQ(TestEnv::exitCodeOf([&] { actionButton(window)->click(); }, 30000), 0);
    LauncherRepository repository;
    EXPECT_EQ(repository.versionNumbers(), std::vector<int> { 46 });
    // The version is registered under the subfolder "2.0.46" beneath versions.
    EXPECT_EQ(repository.version(46).versionPath, "versions/2.0.46/app");
    ASSERT_TRUE(TestEnv::waitFor([&] { return !launched().isEmpty(); }, 15000));
    EXPECT_EQ(launched(), "started 46\n") << "the launcher started the new version";
    // The launcher's count, written by that process as it ends.
    EXPECT_TRUE(TestEnv::waitFor([] {
        // sync also rereads the file, picking up what the launcher process wrote.
        QSettings().sync();
        return LauncherRepository().version(46).launchFailCount == 1;
    }, 15000));
}

TEST_F(VisibleInstall, EveryRefusalIsShownInTheWindowAndLeavesNothing)
{
    struct Case {
        const char* name;
        UpgradeService::Package kind;
        int packedVersion;
        bool launcherInRoot;
        const char* shown; // in the window, in the user's language
        const char* logged; // the details, for the log only
        bool preinstalled = false; // the silent upgrade installed it before
    };
    // The expected window text shared by the four entry-check refusals.
    const char* const damaged = "升级包已损坏或含有不允许安装的内容";
    const Case cases[] = {
        { "link through a link", UpgradeService::Package::LinkThroughLink, 46, true, damaged,
          "link leaves the version folder: app/etc" },
        { "device node", UpgradeService::Package::DeviceNode, 46, true, damaged,
          "package entry is not a regular file, folder or link: app/null" },
        { "setuid", UpgradeService::Package::Setuid, 46, true, damaged,
          "package entry has setuid or setgid bits: app/helper" },
        { "folder everybody writes", UpgradeService::Package::OpenFolder, 46, true, damaged,
          "package entry is writable by group or others: app/plugins/" },
        { "bomb", UpgradeService::Package::Bomb, 46, true, "升级包解压后的大小超出允许范围", "package unpacks to 10737" },
        { "another version inside", UpgradeService::Package::Good, 47, true, "升级包中没有版本 46 的客户端",
          "installed version 46 is not launchable" },
        // The user stays on this version, and so does the next start: what
        // this install added goes again.
        { "no launcher to restart with", UpgradeService::Package::Good, 46, false, "taldrix_launcher",
          "launcher not started, removing the version 46 just installed" },
        // What the silent upgrade installed earlier stays on offer.
        { "no launcher, installed before", UpgradeService::Package::Good, 46, false, "taldrix_launcher", "", true },
    };
    // The last two cases remove the launcher from the root and nothing restores it inside the
    // loop, so cases that need the launcher must come first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeTest::clearStore();
        QDir(versionsDir()).removeRecursively();
        if (!c.launcherInRoot)
            QFile::remove(root + "/taldrix_launcher");
        auto package = upgrades.buildPackage(c.packedVersion, c.kind);
        ASSERT_FALSE(package.name.empty());
        UpgradeDownloadWindow* window = openDownloaded(package);
        ASSERT_TRUE(window);
        // Installs the version right away, as the silent upgrade does, before Install is pressed.
        // The callback's success flag ends the wait.
        if (c.preinstalled) {
            CommonDataType::VersionInfo info;
            CommonDataType::from_json(upgrades.record(UpgradeService::Offer::Newer, package, false), info);
            bool installed = false;
            VersionInstaller::install({}, QString::fromStdString(package.path), info,
                                      SilentUpgradeModel::versionSubfolderName(info),
                                      [&](ModelResult r) { installed = r.success; });
            ASSERT_TRUE(TestEnv::waitFor([&] { return installed; }, 30000));
        }
        auto* message = window->findChild<QLabel*>("message");
        ASSERT_TRUE(message);

        // The log is captured only around the click, so the log checks see this case alone.
        LogCapture log;
        const int code = exitCodeUntil([&] { actionButton(window)->click(); },
                                       [&] { return message->property("error").toBool(); });
        EXPECT_EQ(code, 42) << "the client goes on";
        EXPECT_TRUE(message->isVisibleTo(window));
        EXPECT_TRUE(message->text().contains(QString::fromUtf8(c.shown))) << message->text().toStdString();
        // An empty logged text skips the log checks.
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
            EXPECT_FALSE(message->text().contains(QString::fromUtf8(c.logged))) << "details are for the log";
        }
        // After a refusal, the window stays ready to install, with its button enabled and nothing
        // launched.
        EXPECT_EQ(window->downloadState(), UpgradeDownloadViewModel::Downloaded);
        EXPECT_TRUE(actionButton(window)->isEnabled());
        EXPECT_TRUE(launched().isEmpty());
        // A version the silent upgrade installed stays launchable; otherwise the store and the
        // versions folder must be empty again.
        if (c.preinstalled) {
            EXPECT_TRUE(LauncherInfo::versionLaunchable(46)) << "the next start through a launcher finds it";
        } else {
            EXPECT_TRUE(LauncherRepository().versionNumbers().empty());
            EXPECT_TRUE(LauncherRepository().version(46).versionPath.isEmpty());
            EXPECT_EQ(entriesBelow(versionsDir()), QStringList()) << "nothing unpacked stays";
        }
        // Closes the windows and removes the downloaded packages, so the next case downloads its
        // own.
        ShellTest::closeEverything();
        UpgradeTest::removePackages(*model);
    }
}
