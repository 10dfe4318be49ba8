// The silent upgrade's package pipeline against the stand-in: download,
// check, unpack, list, register and clean up; every broken package refused
// with nothing registered and nothing unpacked left, its package kept until
// the next run; and the launcher starting the new version at the next start.
#include <functional>

#include <QProcess>
#include <QProcessEnvironment>

#include "SilentUpgradeSupport.h"

using StandIn::UpgradeService;
using UpgradeTest::entriesBelow;

// Two older versions, 43 and 44, are registered before 46 is installed. Afterwards the list holds
// only 46, the older app folders are gone and their parents remain, version 43's record has no
// path, and the package was fetched exactly once.
TEST_F(SilentUpgradeTest, NewVersionIsUnpackedRegisteredAndOlderOnesRemoved)
{
    // Two older versions registered with their folders.
    for (int old : { 43, 44 }) {
        // The old folders are named oldN rather than by version name, so the listing below can
        // tell them apart from the new 2.0.46 folder.
        const QString sub = QString("old%1").arg(old);
        ASSERT_TRUE(UpgradeTest::writeFile(versionsDir() + "/" + sub + "/app/taldrix", "x"));
        // Each older version is saved with its subfolder and a path relative to the root, the same
        // versions/<sub>/app form the new version is expected to get.
        LauncherRepository().saveVersion({ old, sub, "versions/" + sub + "/app", 0 });
    }
    // After the run this list must shrink to just { 46 }, so the install replaces the number list
    // rather than appending to it.
    LauncherRepository().setVersionNumbers({ 44, 43 });

    const auto package = upgrades.buildPackage(46);
    ASSERT_FALSE(package.name.empty());
    // The digest is compared whatever its case.
    nlohmann::json record = upgrades.record(UpgradeService::Offer::Newer, package, true);
    // The uppercased digest must still match the package, so the pipeline's comparison ignores
    // case.
    record["md5"] = QString::fromStdString(package.md5).toUpper().toStdString();

    SilentUpgradeModel model;
    // The spy records each sigNewVersionReady. Its first argument is read below as the version
    // number.
    QSignalSpy ready(&model, &SilentUpgradeModel::sigNewVersionReady);
    ASSERT_TRUE(runToEnd(model, record));
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.at(0).at(0).toInt(), 46);
    EXPECT_TRUE(model.isSilentUpgradeFinished());

    // A new repository reads the stored state, so these checks see what the run saved.
    LauncherRepository repository;
    EXPECT_EQ(repository.versionNumbers(), std::vector<int> { 46 });
    const VersionRecord registered = repository.version(46);
    EXPECT_EQ(registered.versionName, "2.0.46");
    // The folder takes the version name "2.0.46", not the number 46.
    EXPECT_EQ(registered.versionPath, "versions/2.0.46/app");
    EXPECT_EQ(registered.launchFailCount, 0);
    EXPECT_TRUE(LauncherInfo::versionLaunchable(46));
    // Only the new version's files and their .version companions exist under 2.0.46; old43 and
    // old44 survive as empty parents.
    EXPECT_EQ(entriesBelow(versionsDir()),
              QStringList({ "2.0.46", "2.0.46/app", "2.0.46/app/taldrix", "2.0.46/app/taldrix.version",
                            "2.0.46/app/taldrix_launcher", "2.0.46/app/taldrix_launcher.version", "old43", "old44" }))
        << "the older versions' app folders are gone, their parents stay";
    EXPECT_TRUE(repository.version(43).versionPath.isEmpty());
    EXPECT_EQ(upgrades.packageRequests(), 1);

    // A later run stops at once.
    LogCapture log;
    // Once finished, the first gate stops every later run and logs why.
    EXPECT_FALSE(model.shouldDoSilentUpgrade());
    EXPECT_TRUE(log.contains("Silent upgrade: Already finished, not checking upgrade"));
}

// Each damaged package runs the whole pipeline to its end. The expected log line is checked, along
// with no ready signal, no finished state, nothing registered and an empty versions folder.
TEST_F(SilentUpgradeTest, BrokenPackagesAreRefusedWithNothingRegisteredOrUnpacked)
{
    // name only labels the trace; logged is a substring that must appear in the captured log.
    struct Case {
        const char* name;
        UpgradeService::Package kind;
        const char* logged;
    };
    // The last two bound cases match only the start of the message, since the reported totals are
    // not fixed here.
    const Case cases[] = {
        { "wrong md5", UpgradeService::Package::WrongMd5, "invalid md5 hash" },
        { "truncated", UpgradeService::Package::Truncated, "failed to download upgrade package" },
        { "entry escapes", UpgradeService::Package::EntryEscapes, "package entry leaves the version folder: ../escape" },
        { "link escapes", UpgradeService::Package::LinkEscapes, "link leaves the version folder: app/hostname" },
        { "listed file missing", UpgradeService::Package::ListedFileMissing, "version file app/plugin.so not exists" },
        { "no files", UpgradeService::Package::Empty, "package lists no files" },
        { "link through a link", UpgradeService::Package::LinkThroughLink, "link leaves the version folder: app/etc" },
        { "device node", UpgradeService::Package::DeviceNode,
          "package entry is not a regular file, folder or link: app/null" },
        { "fifo", UpgradeService::Package::Fifo, "package entry is not a regular file, folder or link: app/pipe" },
        { "setuid", UpgradeService::Package::Setuid, "package entry has setuid or setgid bits: app/helper" },
        { "setgid", UpgradeService::Package::Setgid, "package entry has setuid or setgid bits: app/helper" },
        { "folder everybody writes", UpgradeService::Package::OpenFolder,
          "package entry is writable by group or others: app/plugins/" },
        { "executable everybody writes", UpgradeService::Package::OpenExecutable,
          "package entry is writable by group or others: app/taldrix" },
        { "hard link", UpgradeService::Package::HardLink, "package entry is a hard link: app/taldrix" },
        { "a gigabyte in a few hundred bytes", UpgradeService::Package::Bomb,
          "package unpacks to 10737" },
        { "thousands of folders and long links in a few kilobytes", UpgradeService::Package::ManyEntries,
          "package unpacks to " },
        { "a path longer than a path may be", UpgradeService::Package::DeepPath, "cannot be read: app/ddd" },
        { "a link into /proc through a link", UpgradeService::Package::MagicLink,
          "link does not resolve inside the version folder: app/plugin" },
    };
    // All cases share the fixture's folders. The emptiness checks after each one show that a
    // refusal leaves nothing for the next case to trip on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto package = upgrades.buildPackage(46, c.kind);
        ASSERT_FALSE(package.name.empty());
        // The record's size plays no part in the bound: an unknown size (0)
        // is no way round it.
        nlohmann::json record = upgrades.record(UpgradeService::Offer::Newer, package, true);
        // With the size forced to 0, the bomb cases can only be caught by measuring what the
        // package unpacks to.
        record["size"] = 0;
        SilentUpgradeModel model;
        QSignalSpy ready(&model, &SilentUpgradeModel::sigNewVersionReady);
        LogCapture log;
        // runToEnd still succeeds on a refusal: the run ends, it just does not finish.
        ASSERT_TRUE(runToEnd(model, record));
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        EXPECT_EQ(ready.count(), 0);
        EXPECT_FALSE(model.isSilentUpgradeFinished());
        EXPECT_TRUE(LauncherRepository().versionNumbers().empty());
        EXPECT_TRUE(LauncherRepository().version(46).versionPath.isEmpty());
        EXPECT_EQ(entriesBelow(versionsDir()), QStringList()) << "nothing unpacked stays";
        // For LinkEscapes, the file the link points at must still exist. For every other kind,
        // this expectation holds trivially.
        EXPECT_TRUE(QFileInfo::exists("/etc/hostname") || c.kind != UpgradeService::Package::LinkEscapes);
        // A file named escape must not appear in the root after any case.
        EXPECT_FALSE(QFileInfo::exists(root + "/escape"));
    }

    // A stopped run's package stays where it was fetched until the next run
    // clears the package folder.
    const QString packages = LauncherInfo::appDataPath(3);
    // Every refused run leaves one run folder, yet only one is here after all the cases. Each new
    // run therefore clears the one before it.
    ASSERT_EQ(QDir(packages).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    const QString failedRun = QDir(packages).entryList(QDir::Dirs | QDir::NoDotAndDotDot).front();
    // The last refused run's package is still in its folder.
    EXPECT_FALSE(QDir(packages + "/" + failedRun).isEmpty());
    const auto good = upgrades.buildPackage(46);
    SilentUpgradeModel model;
    ASSERT_TRUE(runToEnd(model, upgrades.record(UpgradeService::Offer::Newer, good, true)));
    EXPECT_TRUE(model.isSilentUpgradeFinished());
    const QStringList runs = QDir(packages).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(runs.size(), 1);
    // The good run replaced the failed run's folder with its own.
    EXPECT_NE(runs.front(), failedRun);
}

// A real build folder passes through the pack script and is accepted, even though a hand-built
// package with group-writable or hard-linked entries is refused above.
TEST_F(SilentUpgradeTest, PackerOutputOfAnOrdinaryBuildFolderIsAccepted)
{
    // A build folder as a lax umask leaves it: files the group may write, a
    // second name of a file and a relative link.
    const QString build = m_dir.path() + "/build";
    ASSERT_TRUE(UpgradeTest::writeFile(build + "/taldrix", "#!/bin/sh\nexit 0\n"));
    ASSERT_TRUE(UpgradeTest::writeFile(build + "/taldrix_launcher", "#!/bin/sh\nexit 0\n"));
    // Group write on taldrix is what the OpenExecutable case refuses inside a package.
    ASSERT_TRUE(QFile(build + "/taldrix").setPermissions(QFile::permissions(build + "/taldrix") | QFile::WriteGroup));
    // This is a relative symbolic link, client to taldrix.
    ASSERT_TRUE(QFile::link("taldrix", build + "/client"));
    QProcess link;
    // ln without -s makes a hard link, a second name for taldrix_launcher.
    link.start("ln", { build + "/taldrix_launcher", build + "/launcher-again" });
    ASSERT_TRUE(link.waitForFinished(30000) && link.exitCode() == 0);

    // The package is filled in by hand here, not by buildPackage, so the name, path, digest and
    // size are all set below.
    StandIn::UpgradeService::Built package;
    package.name = "packed-build.tar.xz";
    package.path = (m_dir.path() + "/served/" + QString::fromStdString(package.name)).toStdString();
    QProcess pack;
    pack.start("bash", { QString::fromStdString(UpgradeService::packScript()), "--version", "46",
                         QString::fromStdString(package.path), "--from", build });
    ASSERT_TRUE(pack.waitForFinished(60000) && pack.exitCode() == 0) << pack.readAllStandardError().toStdString();
    // The pack script writes the digest beside the package in a .md5 file.
    QFile md5(QString::fromStdString(package.path) + ".md5");
    ASSERT_TRUE(md5.open(QIODevice::ReadOnly));
    package.md5 = md5.readAll().trimmed().toStdString();
    package.size = static_cast<uint64_t>(QFileInfo(QString::fromStdString(package.path)).size());

    SilentUpgradeModel model;
    LogCapture log;
    ASSERT_TRUE(runToEnd(model, upgrades.record(UpgradeService::Offer::Newer, package, true)));
    EXPECT_TRUE(model.isSilentUpgradeFinished()) << log.text();
    EXPECT_TRUE(LauncherInfo::versionLaunchable(46));
    // symLinkTarget gives an absolute path. The link still leads to the installed taldrix inside
    // the version folder.
    EXPECT_EQ(QFileInfo(versionsDir() + "/2.0.46/app/client").symLinkTarget(), versionsDir() + "/2.0.46/app/taldrix");
    // The group write bit set in the build folder is not present in the installed copy.
    EXPECT_FALSE(QFile::permissions(versionsDir() + "/2.0.46/app/taldrix") & QFile::WriteGroup);
}

TEST_F(SilentUpgradeTest, UnpackedTotalAndEntriesAreBoundedByAbsoluteLimitsToo)
{
    // A sound package of a few entries and a few hundred bytes, against
    // limits below them.
    struct Case {
        const char* name;
        // Each limit is set on a fresh model before its run.
        std::function<void(SilentUpgradeModel&)> limit;
        const char* logged;
    };
    // Both limits are below the sound package's own few hundred bytes and few entries, so each
    // must trip.
    const Case cases[] = {
        { "bytes", [](SilentUpgradeModel& m) { m.setMaxUnpackedBytes(64); }, "more than the 64 allowed" },
        { "entries", [](SilentUpgradeModel& m) { m.setMaxEntries(3); }, "entries, more than the 3 allowed" },
    };
    const auto package = upgrades.buildPackage(46);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SilentUpgradeModel model;
        c.limit(model);
        LogCapture log;
        ASSERT_TRUE(runToEnd(model, upgrades.record(UpgradeService::Offer::Newer, package, true)));
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        EXPECT_FALSE(model.isSilentUpgradeFinished());
        EXPECT_TRUE(LauncherRepository().versionNumbers().empty());
        EXPECT_EQ(entriesBelow(versionsDir()), QStringList());
    }
}

// An install that never ended (a crash, a power cut) left its staging folder,
// deeper than a path can name; the next install removes it.
TEST_F(SilentUpgradeTest, StagingFoldersAnEarlierInstallLeftGoAtTheNextInstall)
{
    // The deep tree is linked to this outside folder. Removing the leftover must not reach into
    // it.
    const QString outside = m_dir.path() + "/outside";
    ASSERT_TRUE(UpgradeTest::writeFile(outside + "/kept", "x"));
    ASSERT_TRUE(QDir().mkpath(versionsDir() + "/.staging-leftover/app"));
    // The tree is 20 levels deep inside the leftover staging folder.
    ASSERT_TRUE(UpgradeTest::makeDeepTree(versionsDir() + "/.staging-leftover/app", 20, outside));
    // A leftover staging entry can be a plain file, not only a folder.
    ASSERT_TRUE(UpgradeTest::writeFile(versionsDir() + "/.staging-file", "x"));

    const auto package = upgrades.buildPackage(46);
    SilentUpgradeModel model;
    LogCapture log;
    ASSERT_TRUE(runToEnd(model, upgrades.record(UpgradeService::Offer::Newer, package, true)));
    EXPECT_TRUE(model.isSilentUpgradeFinished()) << log.text();
    // Hidden and System make dot-named entries and links count. Only the new version folder may
    // remain.
    EXPECT_EQ(QDir(versionsDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList { "2.0.46" });
    EXPECT_TRUE(QFileInfo::exists(outside + "/kept"));
}

TEST_F(SilentUpgradeTest, RecordsThatCannotBeFetchedSafelyAreRefusedBeforeDownload)
{
    const auto package = upgrades.buildPackage(46);
    struct Case {
        const char* name;
        const char* key;
        nlohmann::json value;
        const char* logged;
    };
    // The first digest has 31 characters; the second has 32 but ends in g, which is not hex.
    const Case cases[] = {
        { "md5 too short", "md5", "0123456789abcdef0123456789abcde", "Invalid package MD5" },
        { "md5 not hex", "md5", "0123456789abcdef0123456789abcdeg", "Invalid package MD5" },
        { "no address", "download_url", "", "No download URL" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json record = upgrades.record(UpgradeService::Offer::Newer, package, true);
        record[c.key] = c.value;
        SilentUpgradeModel model;
        LogCapture log;
        ASSERT_TRUE(runToEnd(model, record));
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        // A refused record never starts a download, so the counter stays at 0.
        EXPECT_EQ(model.downloadCounter(), 0);
        EXPECT_TRUE(LauncherRepository().versionNumbers().empty());
    }
    // Across all cases the server saw no package request at all.
    EXPECT_EQ(upgrades.packageRequests(), 0);
}

// The folder is the version name with the reserved characters replaced;
// hostile names never name anything but one folder below the versions
// folder, and a name that would be hidden, the folder itself, its parent or
// a staging folder takes the number.
TEST_F(SilentUpgradeTest, VersionFolderNameIsTheSafeNameOrTheNumber)
{
    // Reserved characters and control characters (tab, newline, DEL, NUL) each become one
    // underscore, and other characters, such as Chinese, stay. Names that are empty or start with
    // a dot take the number, so "../../etc" gives 46. By contrast, "x/../../etc" becomes a single
    // folder name once its slashes are replaced.
    const std::pair<std::string, const char*> cases[] = {
        { "2.0.46", "2.0.46" },
        { "2.0 beta", "2.0 beta" },
        { "a/b", "a_b" },
        { "a:b", "a_b" },
        { "<>:\"/\\|?*", "_________" },
        { "..\\..\\etc", "46" },
        { "../../etc", "46" },
        { "x/../../etc", "x_.._.._etc" },
        { "", "46" },
        { ".", "46" },
        { "..", "46" },
        { ".hidden", "46" },
        { ".staging-x", "46" },
        { "tab\there", "tab_here" },
        { "line\nfeed\x7f", "line_feed_" },
        { std::string("nul\0byte", 8), "nul_byte" },
        { "版本 2.0", "版本 2.0" },
    };
    for (const auto& c : cases) {
        CommonDataType::VersionInfo info;
        info.version = 46;
        info.version_name = c.first;
        // versionSubfolderName is static and needs no model.
        const QString folder = SilentUpgradeModel::versionSubfolderName(info);
        EXPECT_EQ(folder, QString::fromUtf8(c.second)) << c.first;
        EXPECT_FALSE(folder.isEmpty() || folder == "." || folder == ".." || folder.contains('/')) << c.first;
        const QString dir = QDir::cleanPath(versionsDir() + "/" + folder);
        // The cleaned path's parent must be the versions folder itself, so the name is always one
        // level below it.
        EXPECT_EQ(QFileInfo(dir).absolutePath(), QDir::cleanPath(versionsDir())) << c.first;
    }
}

TEST_F(SilentUpgradeTest, TheAnnouncedSizeDecidesNothing)
{
    const auto package = upgrades.buildPackage(46);
    // The fifth argument is the version name. Its slash is replaced, giving the folder 2.0_46
    // below.
    nlohmann::json record = upgrades.record(UpgradeService::Offer::Newer, package, true, "2.0/46");
    // 2^60 bytes are announced, yet the install still completes.
    record["size"] = 1ULL << 60;
    SilentUpgradeModel model;
    ASSERT_TRUE(runToEnd(model, record));
    EXPECT_TRUE(model.isSilentUpgradeFinished());
    EXPECT_EQ(LauncherRepository().version(46).versionPath, "versions/2.0_46/app");
    EXPECT_TRUE(QFileInfo(versionsDir() + "/2.0_46/app/taldrix").isFile());
}

TEST_F(SilentUpgradeTest, VersionNameThatIsNoSafeFolderNameUsesTheNumber)
{
    const auto package = upgrades.buildPackage(46);
    SilentUpgradeModel model;
    ASSERT_TRUE(runToEnd(model, upgrades.record(UpgradeService::Offer::Newer, package, true, "../../outside")));
    EXPECT_TRUE(model.isSilentUpgradeFinished());
    EXPECT_EQ(LauncherRepository().version(46).versionPath, "versions/46/app");
    EXPECT_TRUE(QFileInfo(versionsDir() + "/46/app/taldrix").isFile());
    // Nothing named outside appears in the root; the number 46 was used instead.
    EXPECT_FALSE(QFileInfo::exists(root + "/outside"));
}

TEST_F(SilentUpgradeTest, AnAlreadyLaunchableVersionIsNotFetchedAgain)
{
    const auto package = upgrades.buildPackage(46);
    {
        // The first model installs 46, which leaves it launchable for the second.
        SilentUpgradeModel first;
        ASSERT_TRUE(runToEnd(first, upgrades.record(UpgradeService::Offer::Newer, package, true)));
        ASSERT_TRUE(first.isSilentUpgradeFinished());
    }
    SilentUpgradeModel model;
    LogCapture log;
    CommonDataType::VersionInfo info;
    // from_json turns the record into VersionInfo, as a check would, so performSilentUpgrade can
    // be called directly.
    CommonDataType::from_json(upgrades.record(UpgradeService::Offer::Newer, package, true), info);
    model.performSilentUpgrade(info);
    EXPECT_TRUE(log.contains("Silent upgrade: version[46] is already launchable, skip"));
    EXPECT_TRUE(TestEnv::waitFor([&] { return !model.isSilentUpgradeInProgress(); }));
    // A skip ends the run without marking it finished, and no second package request is made.
    EXPECT_FALSE(model.isSilentUpgradeFinished());
    EXPECT_EQ(upgrades.packageRequests(), 1);
}

TEST_F(SilentUpgradeTest, CommandRunnerAnswersOnTheWorkerWithOutputOrFailure)
{
    struct Case {
        const char* name;
        QString program;
        QStringList args;
        int timeoutMs;
        bool success;
        int exitCode;
        std::string output;
    };
    // A non-zero exit code still counts as success, with the code passed back. A missing program,
    // a 200 ms timeout on a 30 s sleep, or a crash count as failure, with exit code 0 and empty
    // output.
    const Case cases[] = {
        { "output", "/bin/echo", { "a \"b\"" }, 30000, true, 0, "a \"b\"\n" },
        { "exit code kept", "/bin/sh", { "-c", "echo out; exit 3" }, 30000, true, 3, "out\n" },
        { "no such program", "/nonexistent/bsdtar", {}, 30000, false, 0, "" },
        { "too slow", "/bin/sleep", { "30" }, 200, false, 0, "" },
        { "crash", "/bin/sh", { "-c", "kill -SEGV $$" }, 30000, false, 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SilentUpgradeModel model;
        model.setCommandTimeout(c.timeoutMs);
        // This is atomic because the callback runs on another thread while this thread polls.
        std::atomic<bool> done { false };
        ModelResult result;
        SilentUpgrade::RunCommandLine::Res res;
        bool onGuiThread = true;
        model.runCommandLine(c.program, c.args, [&](ModelResult r, SilentUpgrade::RunCommandLine::Res o) {
            result = r;
            res = o;
            // The callback records whether it ran on the application's main thread; it must not.
            onGuiThread = QThread::currentThread() == qApp->thread();
            done = true;
        });
        ASSERT_TRUE(TestEnv::waitFor([&] { return done.load(); }, 15000));
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(res.exitCode, c.exitCode);
        EXPECT_EQ(res.output, c.output);
        EXPECT_FALSE(onGuiThread);
    }
}

TEST_F(SilentUpgradeTest, ExtractingUnpacksIntoTheVersionFolderAndAnswersOnTheWorker)
{
    const auto good = upgrades.buildPackage(46);
    const auto escaping = upgrades.buildPackage(46, UpgradeService::Package::EntryEscapes);
    const struct {
        const char* name;
        std::string package;
        bool success;
    } cases[] = {
        { "a sound package", good.path, true },
        { "a package with an entry outside", escaping.path, false },
        { "no package", m_dir.path().toStdString() + "/missing.tar.xz", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no versions folder, so one case's files cannot satisfy the next.
        QDir(versionsDir()).removeRecursively();
        SilentUpgradeModel model;
        std::atomic<bool> done { false };
        ModelResult result;
        bool onGuiThread = true;
        // The arguments are the package path and the version folder name.
        model.extractInnoPackage({ QString::fromStdString(c.package), "2.0.46" },
                                 [&](ModelResult r, SilentUpgrade::ExtractInnoPackage::Res) {
                                     result = r;
                                     onGuiThread = QThread::currentThread() == qApp->thread();
                                     done = true;
                                 });
        ASSERT_TRUE(TestEnv::waitFor([&] { return done.load(); }, 30000));
        EXPECT_EQ(result.success, c.success) << result.message;
        EXPECT_FALSE(onGuiThread);
        // The binary exists exactly when extraction succeeded.
        EXPECT_EQ(QFileInfo(versionsDir() + "/2.0.46/app/taldrix").isFile(), c.success);
        if (!c.success) {
            // A failed extraction leaves nothing under the versions folder.
            EXPECT_EQ(entriesBelow(versionsDir()), QStringList());
        }
        // Unpacking registers nothing: that comes after the listing's check.
        EXPECT_TRUE(LauncherRepository().versionNumbers().empty());
    }
}

TEST_F(SilentUpgradeTest, NextStartThroughTheLauncherRunsTheNewVersion)
{
    const auto package = upgrades.buildPackage(46);
    SilentUpgradeModel model;
    ASSERT_TRUE(runToEnd(model, upgrades.record(UpgradeService::Offer::Newer, package, true)));
    ASSERT_TRUE(model.isSilentUpgradeFinished());

    // The launcher as installed: in the root, beside the root app. Without an
    // install record it finds the root as its own folder.
    const QString launcher = root + "/taldrix_launcher";
    // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
    QFile::remove(launcher);
    ASSERT_TRUE(QFile::copy(QString(TALDRIX_BIN_DIR) + "/taldrix_launcher", launcher));
    const QString marker = m_dir.path() + "/launched.txt";
    auto start = [&] {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The marker path is passed in the environment, and the started version writes its line
        // into that file.
        env.insert("TALDRIX_LAUNCH_MARKER", marker);
        process.setProcessEnvironment(env);
        process.start(launcher, QStringList());
        return process.waitForFinished(30000) && process.exitCode() == 0;
    };
    // This flushes this process's settings to storage before the launcher, a separate process,
    // starts.
    QSettings().sync();
    ASSERT_TRUE(start());
    // The launcher may exit before the started version writes the marker, so the test waits for
    // content.
    ASSERT_TRUE(TestEnv::waitFor([&] { return QFileInfo(marker).size() > 0; }, 15000));
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "started 46\n");
    // The count is 1 because the started version has not yet shut down in order.
    EXPECT_EQ(LauncherRepository().version(46).launchFailCount, 1) << "each start counts until the version shuts down in order";
}
