// The version store as the launcher sees it: the number list as plain
// decimal text in the settings file, and the launcher's choice of the copy
// to start.
#include <fstream>
#include <string>

#include "SilentUpgradeSupport.h"
#include "VersionLauncher.h"

namespace {

// The value of "versions" in the [launcher] section, read as plain text the
// way a program without Qt would.
std::string rawNumberList()
{
    // Writes pending settings so the file holds the latest values before it is read directly.
    QSettings().sync();
    std::ifstream in(QSettings().fileName().toStdString());
    // section holds the last header line seen; a value counts only inside [launcher].
    std::string line, section;
    while (std::getline(in, line)) {
        // rfind at position 0 tests for a prefix, and substr(9) drops the nine characters of
        // "versions=".
        if (!line.empty() && line[0] == '[')
            section = line;
        else if (section == "[launcher]" && line.rfind("versions=", 0) == 0)
            return line.substr(9);
    }
    // If there is no such line, or no file at all, the key counts as absent.
    return "<absent>";
}

}

TEST_F(SilentUpgradeTest, NumberListIsWrittenAsDecimalText)
{
    // The list is written sorted ascending, with duplicates dropped and ", " between entries, so
    // {47,45,47} becomes "45, 47". An empty list removes the key, leaving no line.
    const std::pair<std::vector<int>, std::string> cases[] = {
        { { 47, 45, 47 }, "45, 47" },
        { { 46 }, "46" },
        { { -3, 100 }, "-3, 100" },
        { {}, "<absent>" },
    };
    for (const auto& c : cases) {
        LauncherRepository().setVersionNumbers(c.first);
        EXPECT_EQ(rawNumberList(), c.second);
    }
    // The list also reads back sorted: {47,45} comes back as {45,47}.
    LauncherRepository().setVersionNumbers({ 47, 45 });
    EXPECT_EQ(LauncherRepository().versionNumbers(), (std::vector<int> { 45, 47 })) << "and read back";
}

class LauncherChoiceTest : public SilentUpgradeTest {
public:
    // A version folder whose launcher carries the number.
    void addVersion(int number, int failCount, bool registered = true)
    {
        // For 46, the subfolder is "v46", the launcher version file reads "PrivateBuild=46", and
        // both start files are minimal shell scripts.
        const QString sub = QString("v%1").arg(number);
        const QString app = versionsDir() + "/" + sub + "/app/";
        ASSERT_TRUE(UpgradeTest::writeFile(app + "taldrix", "#!/bin/sh\n"));
        ASSERT_TRUE(UpgradeTest::writeFile(app + "taldrix_launcher", "#!/bin/sh\n"));
        ASSERT_TRUE(UpgradeTest::writeFile(app + "taldrix_launcher.version", "PrivateBuild=" + QByteArray::number(number)));
        // When unregistered, the files are present but the store does not know the version.
        if (!registered)
            return;
        LauncherRepository repository;
        // The stored path is relative, "versions/v46/app", and is saved with the given count of
        // failed starts.
        repository.saveVersion({ number, sub, "versions/" + sub + "/app", failCount });
        // The number is appended to what is already registered, so several calls build up a list.
        std::vector<int> numbers = repository.versionNumbers();
        numbers.push_back(number);
        repository.setVersionNumbers(numbers);
    }
    // Where the executable of a version added here lies.
    QString versionApp(int number) const { return versionsDir() + QString("/v%1/app/taldrix").arg(number); }
};

TEST_F(LauncherChoiceTest, NewestLaunchableVersionAboveTheRootAppIsChosen)
{
    struct Case {
        const char* name;
        std::function<void(LauncherChoiceTest&)> arrange;
        int rootBuild;
        int expected; // 0: the root app
    };
    // A version wins only when its number is above rootBuild, both its files and its registration
    // are present, and its fail count is under 3. So 47 with 2 failures wins, 47 with 3 gives way
    // to 46, and a root of build 46 beats a registered 46.
    const Case cases[] = {
        { "nothing registered", [](LauncherChoiceTest&) {}, 45, 0 },
        { "one newer", [](LauncherChoiceTest& t) { t.addVersion(46, 0); }, 45, 46 },
        { "newest wins", [](LauncherChoiceTest& t) { t.addVersion(46, 0); t.addVersion(47, 2); }, 45, 47 },
        { "three failures skip it", [](LauncherChoiceTest& t) { t.addVersion(46, 0); t.addVersion(47, 3); }, 45, 46 },
        { "root reinstalled newer", [](LauncherChoiceTest& t) { t.addVersion(46, 0); }, 46, 0 },
        { "folder without registration", [](LauncherChoiceTest& t) { t.addVersion(46, 0, false); }, 45, 0 },
        { "registered without files", [](LauncherChoiceTest& t) {
              LauncherRepository().saveVersion({ 48, "v48", "versions/v48/app", 0 });
              LauncherRepository().setVersionNumbers({ 48 });
          }, 45, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Store, versions folder and root build are reset before each case, so earlier cases leave
        // nothing behind.
        UpgradeTest::clearStore();
        QDir(versionsDir()).removeRecursively();
        setRootBuild(c.rootBuild);
        c.arrange(*this);
        const VersionLauncher::Choice choice = VersionLauncher::choose();
        EXPECT_EQ(choice.versionNumber, c.expected);
        EXPECT_EQ(choice.executable, c.expected ? versionApp(c.expected) : LauncherInfo::rootAppPath());
    }
}

TEST_F(LauncherChoiceTest, EveryStartCountsAndThreeUnfinishedStartsFallBackToTheRoot)
{
    addVersion(46, 0);
    // Each launch of 46 raises its stored count by one (1, 2, 3), and nothing in the started
    // script lowers it. At 3, the choice falls back to the root app.
    for (int start = 1; start <= 3; ++start) {
        EXPECT_EQ(VersionLauncher::choose().versionNumber, 46);
        ASSERT_TRUE(VersionLauncher::launch());
        EXPECT_EQ(LauncherRepository().version(46).launchFailCount, start);
    }
    EXPECT_EQ(VersionLauncher::choose().versionNumber, 0);
    EXPECT_TRUE(VersionLauncher::launch());
    EXPECT_EQ(LauncherRepository().version(46).launchFailCount, 3) << "the root app's start counts for nobody";
}

TEST_F(LauncherChoiceTest, StoredRecordsThatLeadOutOfTheVersionsFolderAreNotStarted)
{
    // A complete client of build 47 outside the versions folder.
    const QString elsewhere = m_dir.path() + "/elsewhere/app";
    ASSERT_TRUE(UpgradeTest::writeFile(elsewhere + "/taldrix", "#!/bin/sh\n"));
    ASSERT_TRUE(UpgradeTest::writeFile(elsewhere + "/taldrix_launcher", "#!/bin/sh\n"));
    ASSERT_TRUE(UpgradeTest::writeFile(elsewhere + "/taldrix_launcher.version", "PrivateBuild=47"));
    QDir().mkpath(versionsDir());
    // versions/link points at the folder holding the complete client, so "versions/link/app" looks
    // inside by its text but resolves outside.
    ASSERT_TRUE(QFile::link(m_dir.path() + "/elsewhere", versionsDir() + "/link"));
    struct Case {
        const char* name;
        QString path;
    };
    // Each path is tried in turn against a registration that is otherwise sound.
    const Case cases[] = {
        { "climbs out", "../elsewhere/app" },
        { "climbs out from inside", "versions/../../elsewhere/app" },
        { "absolute", elsewhere },
        { "through a link in the versions folder", "versions/link/app" },
        { "the versions folder itself", "versions" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeTest::clearStore();
        addVersion(47, 0);
        {
            // The braces end the QSettings object, which writes the value before the launcher
            // reads it.
            QSettings store;
            // Only versionPath is overwritten; the number, files and count stay as addVersion left
            // them.
            store.setValue("launcher/versions/47/versionPath", c.path);
        }
        EXPECT_FALSE(LauncherInfo::versionLaunchable(47));
        const VersionLauncher::Choice choice = VersionLauncher::choose();
        EXPECT_EQ(choice.versionNumber, 0);
        EXPECT_EQ(choice.executable, LauncherInfo::rootAppPath());
    }
    // The same record inside, counted sound, is started.
    UpgradeTest::clearStore();
    // A count of 2 is still under 3, so only the stored path caused the refusals above.
    addVersion(47, 2);
    EXPECT_EQ(VersionLauncher::choose().versionNumber, 47);
}
