/*
 * Exercises the launcher's per-version record store, kept in the user's default QSettings under
 * launcher/versions: one group of values per version number, plus a separate list of version
 * numbers. The fixture empties the store before and after every test, so nothing one test writes
 * is seen by the next. Records are often saved through a repository that is destroyed before a
 * fresh one reads them back, so each check goes through the stored keys and not through a live
 * object. The last two tests check the launcher's folder lookup by kind and its executable names.
 */
#include <algorithm>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "LauncherInfo.h"
#include "LauncherRepository.h"
#include "LogCapture.h"
#include "TestEnv.h"

namespace {

// Removes every key from the default store and flushes it to disk, so any QSettings or repository
// opened afterwards in this process starts empty.
void clearStore()
{
    QSettings store;
    store.clear();
    store.sync();
}

class VersionStore : public ::testing::Test {
protected:
    // TearDown also runs after a failed assertion, so clearing on both sides leaves nothing behind
    // even when a test stops partway.
    void SetUp() override { clearStore(); }
    void TearDown() override { clearStore(); }
};

}

TEST_F(VersionStore, RecordsRoundTripUnderTheirNumber)
{
    // The cases are an ordinary number, a non-ASCII name with a path containing a space, a large
    // number with empty strings, and a negative number; each has a different fail count, so
    // swapped fields would show.
    const std::vector<VersionRecord> records = {
        { 46, "1.6.32", "versions/1.6.32/app", 0 },
        { 47, QString::fromUtf8("1.7 测试版"), "versions/1.7 beta/app", 2 },
        { 1000, "", "", 3 },
        { -5, "neg", "versions/neg/app", 1 },
    };
    {
        // The saving repository is destroyed at the end of this block, so the reads below must
        // come from what was written to the store.
        LauncherRepository repository;
        for (const auto& r : records)
            repository.saveVersion(r);
    }
    LauncherRepository repository;
    for (const auto& r : records) {
        // Tags any failure below with the version number being checked.
        SCOPED_TRACE(r.versionNumber);
        const VersionRecord back = repository.version(r.versionNumber);
        EXPECT_EQ(back.versionNumber, r.versionNumber);
        EXPECT_EQ(back.versionName, r.versionName);
        EXPECT_EQ(back.versionPath, r.versionPath);
        EXPECT_EQ(back.launchFailCount, r.launchFailCount);
    }
}

TEST_F(VersionStore, KeysAreTheOnesTheLauncherReads)
{
    {
        LauncherRepository repository;
        repository.saveVersion({ 46, "1.6.32", "versions/1.6.32/app", 2 });
    }
    // A raw QSettings reads the exact key paths the launcher reads, so renaming a key inside the
    // repository fails here even when the repository still round-trips its own data.
    QSettings store;
    EXPECT_EQ(store.value("launcher/versions/46/versionName").toString(), "1.6.32");
    EXPECT_EQ(store.value("launcher/versions/46/versionPath").toString(), "versions/1.6.32/app");
    EXPECT_EQ(store.value("launcher/versions/46/launchFailCount").toInt(), 2);
    // Listing the group's child keys proves exactly three values are written per version, with no
    // extra key for the number.
    store.beginGroup("launcher/versions/46");
    QStringList keys = store.childKeys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({ "launchFailCount", "versionName", "versionPath" }))
        << "the number is the group, not a key";
}

TEST_F(VersionStore, AbsentKeysReadAsEmptyAndZero)
{
    {
        QSettings store;
        // Only the name is written for version 48; its path and fail count stay absent.
        store.setValue("launcher/versions/48/versionName", "only a name");
    }
    LauncherRepository repository;
    // Version 99 has no group at all, yet the record still carries the requested number while both
    // strings read empty and the count reads 0.
    const VersionRecord none = repository.version(99);
    EXPECT_EQ(none.versionNumber, 99);
    EXPECT_TRUE(none.versionName.isEmpty());
    EXPECT_TRUE(none.versionPath.isEmpty());
    EXPECT_EQ(none.launchFailCount, 0);

    const VersionRecord partial = repository.version(48);
    EXPECT_EQ(partial.versionName, "only a name");
    EXPECT_TRUE(partial.versionPath.isEmpty());
    EXPECT_EQ(partial.launchFailCount, 0);
}

TEST_F(VersionStore, NumberListReadsAsStoredAndWritesSortedOnce)
{
    {
        QSettings store;
        // An unsorted list with a duplicate, written straight in its raw stored form, bypassing
        // the repository.
        store.setValue("launcher/versions", QVariantList { 47, 45, 47 });
    }
    LauncherRepository repository;
    // Reading keeps the stored order and the duplicate as they are.
    EXPECT_EQ(repository.versionNumbers(), (std::vector<int> { 47, 45, 47 }));

    // Writing the same list back sorts it and drops duplicates, so {47, 45, 47} becomes {45, 47},
    // both through versionNumbers() and in the raw stored list below.
    repository.setVersionNumbers(repository.versionNumbers());
    EXPECT_EQ(repository.versionNumbers(), (std::vector<int> { 45, 47 }));
    QSettings store;
    const QVariantList raw = store.value("launcher/versions").toList();
    ASSERT_EQ(raw.size(), 2);
    EXPECT_EQ(raw[0].toInt(), 45);
    EXPECT_EQ(raw[1].toInt(), 47);
}

TEST_F(VersionStore, NumberListAcceptsEveryStoredShape)
{
    struct Case {
        const char* name;
        QVariant stored; // invalid: key absent
        std::vector<int> expected;
    };
    // Text entries are converted one by one: "46" gives 46, " 12 " gives 12 despite the spaces,
    // and "x" gives 0; a single plain value reads as a one-element list and an absent key as an
    // empty one.
    const std::vector<Case> cases = {
        { "absent", QVariant(), {} },
        { "texts", QStringList { "46", "x", " 12 " }, { 46, 0, 12 } },
        { "one number", QVariantList { 46 }, { 46 } },
        { "plain value", QVariant(46), { 46 } },
        { "empty list", QVariantList {}, {} },
        { "negative", QVariantList { -3, 5 }, { -3, 5 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, because the fixture clears only around the whole test.
        clearStore();
        if (c.stored.isValid()) {
            QSettings store;
            store.setValue("launcher/versions", c.stored);
        }
        EXPECT_EQ(LauncherRepository().versionNumbers(), c.expected);
    }
}

TEST_F(VersionStore, WrittenListsReadBackWhateverTheirLength)
{
    const std::vector<std::vector<int>> lists = { {}, { 46 }, { 46, 45 }, { 3, 2, 1, 2, 3 } };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.size());
        LauncherRepository().setVersionNumbers(list);
        // The expected value is the input sorted with duplicates removed, so {3, 2, 1, 2, 3} reads
        // back as {1, 2, 3} and an empty list reads back empty.
        std::vector<int> expected(list);
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(LauncherRepository().versionNumbers(), expected);
    }
}

TEST_F(VersionStore, RemovingAVersionKeepsTheListAndTheOthers)
{
    LauncherRepository repository;
    repository.saveVersion({ 45, "a", "versions/a/app", 1 });
    repository.saveVersion({ 46, "b", "versions/b/app", 0 });
    repository.setVersionNumbers({ 45, 46 });

    // removeVersion clears only that version's record; the number list is a separate key and still
    // holds 46 afterwards.
    repository.removeVersion(46);
    EXPECT_TRUE(repository.version(46).versionPath.isEmpty());
    EXPECT_TRUE(repository.version(46).versionName.isEmpty());
    EXPECT_EQ(repository.version(45).versionPath, "versions/a/app");
    EXPECT_EQ(repository.versionNumbers(), (std::vector<int> { 45, 46 }));
}

TEST_F(VersionStore, TheStoreIsUserOnly)
{
    LauncherRepository().saveVersion({ 46, "b", "versions/b/app", 0 });
    // The file behind the default store, which the save above has created.
    const QString file = QSettings().fileName();
    ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    EXPECT_TRUE(file.startsWith(TestEnv::root())) << "tests never touch a real store";
    const QFile::Permissions perms = QFile::permissions(file);
    EXPECT_TRUE(perms.testFlag(QFile::ReadOwner) && perms.testFlag(QFile::WriteOwner));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Any group or other permission bit left set makes this masked value non-empty; only the owner
    // bits may remain.
    EXPECT_EQ(perms & others, QFile::Permissions());
}

// ---------------------------------------------------------------------------

TEST(LauncherFolders, EachKindHasItsFolder)
{
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    const struct {
        int kind;
        QString expected;
    } cases[] = {
        { 0, QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/logs" },
        { 1, temp + "/qamlogs" },
        { 2, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) },
        { 3, QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/taldrix/upgrade" },
        { 4, QString() },
        { 5, QString() },
        { -1, QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(LauncherInfo::appDataPath(c.kind), c.expected);
    }
    // The log folder is the user's own, inside the test's private home.
    EXPECT_TRUE(LauncherInfo::appDataPath(0).startsWith(TestEnv::root()));
    // The application-local data location ends in the organisation and application names, so the
    // log folder ends in that pair plus /logs.
    EXPECT_TRUE(LauncherInfo::appDataPath(0).endsWith("/Korvane/taldrix/logs"));
}

TEST(LauncherFolders, FileNamesAreLinuxOnes)
{
    // Plain names with no executable suffix.
    EXPECT_EQ(LauncherInfo::appFileName(), "taldrix");
    EXPECT_EQ(LauncherInfo::launcherFileName(), "taldrix_launcher");
}
