/*
 * Tests how LauncherInfo finds the install root from a recorded location and how it checks,
 * launches and removes version folders under that root. Each test points the install record at a
 * file inside its own temporary folder and empties the settings store before and after, so no
 * record or version entry carries over between tests. VersionFolders also records a root, lays out
 * versions/<sub>/app with stub executables and a manifest, and registers each through
 * LauncherRepository. Expectations then cover derived paths, presence and launchability, removal,
 * and manifest reading, often through the lines a LogCapture gathers.
 */
#include <climits>
#include <sstream>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "LauncherInfo.h"
#include "LauncherRepository.h"
#include "LogCapture.h"
#include "TestEnv.h"

namespace {

// Empties the default settings store, where the version keys below are written, and syncs it so
// the next reader starts with no keys from an earlier test.
void clearStore()
{
    QSettings store;
    store.clear();
    store.sync();
}

// Makes the parent folders first; true only when every byte of the content was written.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Points the install record at a file of the test's own and restores the
// default afterwards.
class InstallRoot : public ::testing::Test {
protected:
    // The record path lies inside the fresh temporary folder, so every test starts with no record
    // file until it calls recordLocation.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        clearStore();
        m_config = m_dir.path() + "/etc/taldrix-install.conf";
        LauncherInfo::setInstallConfigPath(m_config);
    }
    // Restores the default record path so a later test in the same process never reads a file in a
    // folder already deleted.
    void TearDown() override
    {
        LauncherInfo::setInstallConfigPath(LauncherInfo::kDefaultInstallConfigPath);
        clearStore();
    }

    // Writes the InstallLocation key in INI form, overwriting any earlier value; the sync puts it
    // on disk before LauncherInfo reads the file.
    void recordLocation(const QString& location)
    {
        QDir().mkpath(QFileInfo(m_config).absolutePath());
        QSettings record(m_config, QSettings::IniFormat);
        record.setValue("InstallLocation", location);
        record.sync();
    }

    // The running test binary's folder, which the tests expect to act as the root when no location
    // is recorded.
    static QString appDir() { return QCoreApplication::applicationDirPath(); }

    // Made under the test root when the fixture is built; the XXXXXX becomes a unique suffix, so
    // parallel or repeated runs do not share a folder.
    QTemporaryDir m_dir { TestEnv::root() + "/install-XXXXXX" };
    QString m_config;
};

}

// The root is expected exactly as written, trailing slash kept, while each derived path joins onto
// it without a doubled slash.
TEST_F(InstallRoot, RecordedLocationIsTheRootAsWritten)
{
    recordLocation("/opt/korvane/taldrix/");
    EXPECT_EQ(LauncherInfo::rootPath(), "/opt/korvane/taldrix/");
    EXPECT_EQ(LauncherInfo::launcherPath(), "/opt/korvane/taldrix/taldrix_launcher");
    EXPECT_EQ(LauncherInfo::rootAppPath(), "/opt/korvane/taldrix/taldrix");
    EXPECT_EQ(LauncherInfo::versionDirPath("1.7.0"), "/opt/korvane/taldrix/versions/1.7.0");
}

TEST_F(InstallRoot, WithoutRecordTheRunningFolderIsTheRoot)
{
    // A missing record file and a record whose value is empty are both expected to behave as if
    // nothing were recorded.
    const struct {
        const char* name;
        bool writeFile;
        QString value;
    } cases[] = {
        { "no file", false, {} },
        { "empty value", true, "" },
    };
    // One capture spans both cases and every call in them, so the count of 1 below means the
    // message is expected once for the whole run, not once per call.
    LogCapture log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Deletes the record left by the previous case, so the first case really has no file and
        // the second writes a fresh one.
        QFile::remove(m_config);
        if (c.writeFile)
            recordLocation(c.value);
        EXPECT_EQ(LauncherInfo::installLocation(), QString());
        EXPECT_EQ(QDir(LauncherInfo::rootPath()), QDir(appDir()));
        EXPECT_TRUE(LauncherInfo::isRootApp());
        EXPECT_FALSE(LauncherInfo::isInInstallLocation());
        EXPECT_EQ(LauncherInfo::launcherPath(), QDir::cleanPath(appDir() + "/taldrix_launcher"));
    }
    // Normal on Linux, and asked for often: one line at info, naming the record file.
    EXPECT_TRUE(hasLine(log, "info", "no install location recorded in " + m_config.toStdString() +
                                         ", looking for the root beside the program"))
        << log.text();
    EXPECT_EQ(log.count("no install location recorded"), 1u);
    // The record here is a file, so no line is expected to mention the registry.
    EXPECT_FALSE(log.contains("registry"));
}

// The cases show that the comparison is between folders rather than texts: a trailing slash or a
// detour through the parent and back still matches, while the parent, another folder or a path
// that does not exist does not.
TEST_F(InstallRoot, IsRootAppComparesFolders)
{
    const QString dir = appDir();
    const QString name = QFileInfo(dir).fileName();
    const struct {
        QString location;
        bool rootApp;
    } cases[] = {
        { dir, true },
        { dir + "/", true },
        { dir + "/../" + name, true },
        { QFileInfo(dir).absolutePath(), false }, // the parent
        { m_dir.path(), false },
        { "/nonexistent/taldrix", false },
    };
    // Each case overwrites the same record, so only its own location is in effect.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        recordLocation(c.location);
        EXPECT_EQ(LauncherInfo::isRootApp(), c.rootApp);
    }
}

// True for the app folder itself or any of its ancestors. For an app folder "/a/bin", "/a/bi" is a
// text prefix but names another folder, so it must be false, as must a subfolder.
TEST_F(InstallRoot, InstallLocationHoldsTheRunningFolderOrItsParents)
{
    const QString dir = appDir();
    const struct {
        QString location;
        bool inside;
    } cases[] = {
        { dir, true },
        { dir + "/", true },
        { QFileInfo(dir).absolutePath(), true },
        { QFileInfo(dir).absolutePath() + "/./", true },
        // A mere text prefix of the folder is another folder.
        { dir.left(dir.size() - 1), false },
        { dir + "/sub", false },
        { m_dir.path(), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        recordLocation(c.location);
        EXPECT_EQ(LauncherInfo::isInInstallLocation(), c.inside);
    }
}

// ---------------------------------------------------------------------------

namespace {

// Adds a root folder at <temp>/root and records it, so every version path registered below
// resolves under it.
class VersionFolders : public InstallRoot {
protected:
    void SetUp() override
    {
        InstallRoot::SetUp();
        m_root = m_dir.path() + "/root";
        QDir().mkpath(m_root);
        recordLocation(m_root);
    }

    // Lays out <root>/versions/<sub>/app and registers it.
    void addVersion(int number, const QString& sub, const QByteArray& manifest, bool launcher = true,
                    bool app = true)
    {
        // With launcher or app false, the matching script is left out to test the presence checks;
        // a null manifest writes no manifest file, whereas an empty but non-null one would write
        // an empty file.
        const QString dir = m_root + "/versions/" + sub + "/app";
        QDir().mkpath(dir);
        if (launcher) {
            ASSERT_TRUE(writeFile(dir + "/taldrix_launcher", "#!/bin/sh\n"));
        }
        if (app) {
            ASSERT_TRUE(writeFile(dir + "/taldrix", "#!/bin/sh\n"));
        }
        if (!manifest.isNull()) {
            ASSERT_TRUE(writeFile(dir + "/taldrix_launcher.version", manifest));
        }
        // Registers the folder by its path relative to the root; the warnings below show that path
        // resolved to an absolute one.
        LauncherRepository().saveVersion({ number, sub, "versions/" + sub + "/app", 0 });
    }

    QString m_root;
};

}

// A version is expected to be present only when its folder holds both scripts and a manifest whose
// PrivateBuild equals its number.
TEST_F(VersionFolders, PresentOnlyWithBothExecutablesAndTheMatchingBuild)
{
    addVersion(46, "v46", "ProductVersion=1.6.32\nPrivateBuild=46\n");
    // Number 45 reuses the folder of 46, so its manifest reads 46 and the mismatch warning names
    // both values.
    LauncherRepository().saveVersion({ 45, "v46", "versions/v46/app", 0 }); // wrong number for that folder
    addVersion(47, "nolauncher", "PrivateBuild=47\n", false, true);
    addVersion(48, "noapp", "PrivateBuild=48\n", true, false);
    addVersion(49, "nomanifest", QByteArray());
    addVersion(50, "garbage", "PrivateBuild=fifty\n");
    {
        // A group holding only a name, with no path, is expected to be absent and to log nothing;
        // 52 was never registered at all.
        QSettings store; // a number whose group has no path
        store.setValue("launcher/versions/51/versionName", "ghost");
    }

    // Built with absolutePath because the warning lines are expected to name absolute folders.
    const QString base = QDir(m_root).absolutePath() + "/versions/";
    const struct {
        int number;
        bool present;
        std::string warning; // empty: no line naming the version
    } cases[] = {
        { 46, true, "" },
        { 45, false, "version=45, PrivateBuild=46, version mismatch" },
        { 47, false, "version=47, path=" + (base + "nolauncher/app").toStdString() + ", launcher does not exist" },
        { 48, false, "version=48, path=" + (base + "noapp/app").toStdString() + ", taldrix does not exist" },
        { 49, false, "version=49, PrivateBuild=, version mismatch" },
        { 50, false, "version=50, PrivateBuild=fifty, version mismatch" },
        { 51, false, "" },
        { 52, false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // A fresh capture per case, so one number's warning can never satisfy another case's
        // check.
        LogCapture log;
        EXPECT_EQ(LauncherInfo::versionExists(c.number), c.present);
        if (c.warning.empty()) {
            // The comma after the number keeps "version=46" from matching a line about 460.
            EXPECT_FALSE(log.contains("version=" + std::to_string(c.number) + ",")) << log.text();
        } else {
            EXPECT_TRUE(hasLine(log, "warning", c.warning)) << log.text();
        }
    }
}

// The failure count as stored, read as an int (0 when absent or no int) and
// compared signed with 3.
TEST_F(VersionFolders, LaunchableBelowThreeFailures)
{
    const struct {
        const char* name;
        QVariant stored; // invalid: no key
        int count;
        bool launchable;
    } cases[] = {
        { "absent", QVariant(), 0, true },
        { "0", 0, 0, true },
        { "2", 2, 2, true },
        { "3", 3, 3, false },
        { "7", 7, 7, false },
        { "int's largest", INT_MAX, INT_MAX, false },
        { "-1", -1, -1, true },
        { "int's smallest", INT_MIN, INT_MIN, true },
        { "text 2", "2", 2, true },
        { "text 3", "3", 3, false },
        { "text -4", "-4", -4, true },
        { "blanks around", " 1 ", 1, true },
        { "letters", "abc", 0, true },
        { "empty text", "", 0, true },
        { "a fraction", "2.5", 0, true },
        // Beyond int's range: no int, never wrapped (2^32 + 3 would wrap to 3).
        { "2^32 + 3", "4294967299", 0, true },
        { "twenty digits", "99999999999999999999", 0, true },
    };
    // Re-registers 46 each time; the inner block then sets or removes the count, so no case
    // inherits the previous case's value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        addVersion(46, "v46", "PrivateBuild=46\n");
        {
            QSettings store;
            if (c.stored.isValid())
                store.setValue("launcher/versions/46/launchFailCount", c.stored);
            else
                store.remove("launcher/versions/46/launchFailCount");
        }
        // For "4294967299" the expected count is 0, not 3: a value outside int's range is expected
        // to be dropped rather than wrapped.
        EXPECT_EQ(LauncherRepository().version(46).launchFailCount, c.count);
        EXPECT_TRUE(LauncherInfo::versionExists(46));
        EXPECT_EQ(LauncherInfo::versionLaunchable(46), c.launchable);
    }
    EXPECT_FALSE(LauncherInfo::versionLaunchable(60)) << "an absent version is never launchable";
}

TEST_F(VersionFolders, RemovingAVersionTakesItsFolderAndEntries)
{
    addVersion(45, "v45", "PrivateBuild=45\n");
    addVersion(46, "v46", "PrivateBuild=46\n");
    // A file two levels deep checks that removal clears the whole app folder recursively.
    ASSERT_TRUE(writeFile(m_root + "/versions/v46/app/lib/deep/file.so", "x"));
    LauncherRepository().setVersionNumbers({ 45, 46 });

    LogCapture log;
    LauncherInfo::deleteVersionFilesAndEntries(46);

    EXPECT_FALSE(QFileInfo::exists(m_root + "/versions/v46/app"));
    // Only <sub>/app was registered, so the v46 folder above it is expected to stay.
    EXPECT_TRUE(QFileInfo(m_root + "/versions/v46").isDir()) << "only the app folder goes";
    EXPECT_TRUE(QFileInfo(m_root + "/versions/v45/app/taldrix").isFile());
    LauncherRepository repository;
    EXPECT_TRUE(repository.version(46).versionPath.isEmpty());
    EXPECT_TRUE(repository.version(46).versionName.isEmpty());
    EXPECT_EQ(repository.version(45).versionPath, "versions/v45/app");
    EXPECT_EQ(repository.versionNumbers(), std::vector<int> { 45 });

    // The info lines, in this order.
    std::istringstream in(log.text());
    // Each line reads "info|<function>|<message>"; the search for a bar from position 5 finds the
    // one after the function, so "info|f|Removing version 46" becomes "Removing version 46".
    std::vector<std::string> infos;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("info|", 0) == 0)
            infos.push_back(line.substr(line.find('|', 5) + 1));
    EXPECT_EQ(infos, (std::vector<std::string> { "Removing version 46", "Removing version files versions/v46/app",
                                                 "Removing version information", "Removing version entry" }));
}

// The stored list is unordered and lists 47 twice, and 99 is not in it at all.
TEST_F(VersionFolders, RemovingAnUnlistedNumberStillCleansUp)
{
    {
        QSettings store;
        store.setValue("launcher/versions", QVariantList { 47, 45, 47 });
    }
    // An empty path: deleting 99 is still expected to clear its entries, and the list to come back
    // as 45, 47, sorted and without the duplicate.
    LauncherRepository().saveVersion({ 99, "x", "", 1 });
    LauncherInfo::deleteVersionFilesAndEntries(99);
    LauncherRepository repository;
    EXPECT_EQ(repository.version(99).versionName, QString());
    EXPECT_EQ(repository.version(99).launchFailCount, 0);
    EXPECT_EQ(repository.versionNumbers(), (std::vector<int> { 45, 47 }));
}

// Every path here resolves to the root, to a folder outside it, or to the versions folder itself;
// none may be deleted.
TEST_F(VersionFolders, NeverRemovesAnythingOutsideTheVersionsFolder)
{
    ASSERT_TRUE(writeFile(m_root + "/keep.txt", "x"));
    ASSERT_TRUE(writeFile(m_dir.path() + "/outside/keep.txt", "x"));
    ASSERT_TRUE(writeFile(m_root + "/versions/keep.txt", "x"));
    // Relative paths climbing out with "..", the root itself, the versions folder with and without
    // a slash, and an absolute path outside the root.
    const QString paths[] = { "versions/../..", "..", "versions/../../outside", ".", "versions", "versions/",
                              m_dir.path() + "/outside" };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        // Registered again on each pass, since the previous pass's removal cleared its entries.
        LauncherRepository().saveVersion({ 70, "evil", path, 0 });
        LauncherRepository().setVersionNumbers({ 70 });
        LogCapture log;
        LauncherInfo::deleteVersionFilesAndEntries(70);
        EXPECT_TRUE(hasLine(log, "warning", "files kept")) << log.text();
        EXPECT_TRUE(QFileInfo(m_root + "/keep.txt").isFile());
        EXPECT_TRUE(QFileInfo(m_root + "/versions/keep.txt").isFile());
        EXPECT_TRUE(QFileInfo(m_dir.path() + "/outside/keep.txt").isFile());
        // The entries go regardless.
        EXPECT_TRUE(LauncherRepository().version(70).versionPath.isEmpty());
        EXPECT_TRUE(LauncherRepository().versionNumbers().empty());
    }
}

// A folder without write permission keeps its file from being deleted, so removal can only be
// partial.
TEST_F(VersionFolders, PartialRemovalNamesWhatIsLeft)
{
    addVersion(46, "v46", "PrivateBuild=46\n");
    const QString locked = m_root + "/versions/v46/app/locked";
    ASSERT_TRUE(writeFile(locked + "/stuck.bin", "x"));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // A user who may write anyway (root) cannot make the removal fail.
    const bool lockHolds = !QFile(locked + "/probe").open(QIODevice::WriteOnly);
    if (!lockHolds) {
        QFile::remove(locked + "/probe");
        GTEST_SKIP() << "permissions are not enforced for this user";
    }
    LogCapture log;
    LauncherInfo::deleteVersionFilesAndEntries(46);
    // Gives write permission back so the temporary folder can be deleted when the fixture ends.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_TRUE(hasLine(log, "warning", "not all files removed")) << log.text();
    // The leftover is expected to be listed on its own line, indented by two spaces.
    EXPECT_TRUE(hasLine(log, "warning", "  locked")) << log.text();
    EXPECT_TRUE(LauncherRepository().version(46).versionPath.isEmpty()) << "entries removed anyway";
}

// The manifest sits beside the program as <exe>.version; expected: key and value trimmed, a
// carriage return tolerated, the first match kept, and only an exact key name counted.
TEST(VersionManifest, PrivateBuildIsReadAsData)
{
    QTemporaryDir dir(TestEnv::root() + "/manifest-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        QByteArray content; // null: no manifest
        QString expected;
    } cases[] = {
        { "plain", "PrivateBuild=46\n", "46" },
        { "among others", "# made by the package\nProductVersion=1.6.32\n PrivateBuild = 47 \r\nComments=x=y\n", "47" },
        { "first wins", "PrivateBuild=48\nPrivateBuild=49\n", "48" },
        { "absent field", "ProductVersion=1.6.32\n", "" },
        { "similar name", "PrivateBuildX=5\n", "" },
        { "empty file", "", "" },
        { "no manifest", QByteArray(), "" },
    };
    // A new program name per case, so a manifest written for one case never applies to the next.
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString exe = dir.path() + "/exe" + QString::number(i++);
        ASSERT_TRUE(writeFile(exe, "#!/bin/sh\n"));
        if (!c.content.isNull()) {
            ASSERT_TRUE(writeFile(exe + ".version", c.content));
        }
        EXPECT_EQ(LauncherInfo::privateBuildOf(exe), c.expected);
    }
    EXPECT_EQ(LauncherInfo::versionManifestPath("/opt/t/taldrix_launcher"), "/opt/t/taldrix_launcher.version");
}
