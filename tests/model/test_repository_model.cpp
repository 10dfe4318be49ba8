// The settings model over the real per-user settings file in the test's
// private configuration folder, with the secret store switched off unless a
// test says otherwise.
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "CommonDataType.h"
#include "LogCapture.h"
#include "RepositoryModel.h"
#include "SecretStore.h"
#include "SettingsStore.h"
#include "TestEnv.h"
#include "ZorApplication.h"

namespace {

// Returns the permission bits of a path, with the file-type bits masked off by 07777, or 0 when
// stat fails, so a missing file never matches an expected mode such as 0600.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Settings objects of one process share a parsed copy of the file, which
// keeps the values' types; a changed file size makes the next one parse the
// file again, as a later run would.
void reloadFromDisk()
{
    // The pending writes must reach the file before it is appended to; otherwise the next sync
    // could write over the added byte or leave the size as it was.
    QSettings().sync();
    QFile file(QSettings().fileName());
    // ASSERT_TRUE here only ends this helper, not the calling test, so a failed open shows up as a
    // failure while the caller goes on.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\n");
}

// What is on disk, as a later run reads it.
QVariant storedValue(const QString& key)
{
    // After the reload, values come back as the file's text form (strings or byte arrays) rather
    // than the types they were written with, so callers convert with toString or toByteArray.
    reloadFromDisk();
    return QSettings().value(key);
}

// Each test starts and ends with both the setting and data groups removed, so no value carries
// over between tests. The secret store is off during the test body and switched back on
// afterwards.
class RepositoryModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store is switched off before clearing, so the token and phone, which could otherwise
        // go to the store, land in the file that clearStore and storedValue look at.
        Platform::SecretStore::setEnabled(false);
        clearStore();
    }
    void TearDown() override
    {
        clearStore();
        Platform::SecretStore::setEnabled(true);
    }
    static void clearStore()
    {
        QSettings s;
        s.remove("setting");
        s.remove("data");
        s.sync();
    }
    // Named for the tests' intent: make the file match what the models wrote and force the next
    // reads to parse it again.
    static void syncStore() { reloadFromDisk(); }
};

}

TEST_F(RepositoryModelTest, RegistryHandsOutTheModel)
{
    // Two calls must return the same object. The class-name check goes through the meta-object, so
    // it holds only if the class carries its own meta-object data.
    auto repo = getModel<RepositoryModel>();
    ASSERT_TRUE(repo);
    EXPECT_EQ(repo, getModel<RepositoryModel>());
    EXPECT_STREQ(repo->metaObject()->className(), "RepositoryModel");
}

TEST_F(RepositoryModelTest, FreshStoreGivesEmptyValues)
{
    RepositoryModel repo;
    EXPECT_FALSE(repo.agreeProtocol());
    EXPECT_FALSE(repo.autoLogin());
    EXPECT_EQ(repo.domain(), QString());
    EXPECT_EQ(repo.exitStrategy(), 0);
    EXPECT_FALSE(repo.noMoreIpAgentRemind());
    EXPECT_EQ(repo.quality(), QString());
    EXPECT_EQ(repo.couponRemindTime(), 0);
    // The out lists start non-empty, so empty results prove that the getter replaces its arguments
    // rather than leaving or appending to them.
    QStringList texts { "x" };
    QList<bool> flags { true };
    repo.localClipBoardHistory(texts, flags);
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_TRUE(flags.isEmpty());
    EXPECT_TRUE(repo.localClipBoardNoRemindChecked().isEmpty());
    EXPECT_EQ(repo.mediasDelay(), QString());
    EXPECT_TRUE(repo.showedAnnouncement().isEmpty());
    EXPECT_TRUE(repo.showedUpgradeVersion().isEmpty());
    EXPECT_EQ(repo.lastPhone(), "");
    const CommonDataType::SavedToken token = repo.tokenInfo();
    // An empty store yields offset -1 with an empty token, the same record that
    // SignOutStoresTheEmptyRecord expects after a default token is saved.
    EXPECT_EQ(token.offset, -1);
    EXPECT_EQ(token.token, "");
}

// Each key: the setter's value lands under the exact key name and a new model
// (a later run) reads it back.
TEST_F(RepositoryModelTest, EveryKeyRoundTrips)
{
    struct Case {
        const char* key;
        std::function<void(RepositoryModel&)> write;
        std::function<void(RepositoryModel&)> check; // empty: the key is written only
    };
    // The values hold quotes, colons and commas, so a round trip also covers the file format's
    // escaping of such strings.
    const QString json = R"({"h5":"h5.local.test/p","logic":"127.0.0.1:8443"})";
    const QString delays = R"([{"delay":35,"expire":1700000000000,"region":"gz"}])";
    // 4102444800 is above the largest signed 32-bit value (2147483647), so a round trip through a
    // 32-bit int would fail the coupon check.
    const std::vector<Case> cases = {
        { "setting/agreeProtocol", [](RepositoryModel& r) { r.setAgreeProtocol(true); },
          [](RepositoryModel& r) { EXPECT_TRUE(r.agreeProtocol()); } },
        { "setting/autoLogin", [](RepositoryModel& r) { r.setAutoLogin(true); },
          [](RepositoryModel& r) { EXPECT_TRUE(r.autoLogin()); } },
        { "setting/domain", [&](RepositoryModel& r) { r.setDomain(json); },
          [&](RepositoryModel& r) { EXPECT_EQ(r.domain(), json); } },
        { "setting/environment", [](RepositoryModel& r) { r.setEnvironment("cm-02"); }, {} },
        { "setting/exitStrategy", [](RepositoryModel& r) { r.setExitStrategy(2); },
          [](RepositoryModel& r) { EXPECT_EQ(r.exitStrategy(), 2); } },
        { "setting/noMoreIpAgentRemind", [](RepositoryModel& r) { r.setNoMoreIpAgentRemind(true); },
          [](RepositoryModel& r) { EXPECT_TRUE(r.noMoreIpAgentRemind()); } },
        { "setting/quality", [](RepositoryModel& r) { r.setQuality(QString::fromUtf8("超清, HD")); },
          [](RepositoryModel& r) { EXPECT_EQ(r.quality(), QString::fromUtf8("超清, HD")); } },
        { "data/CouponRemindTime", [](RepositoryModel& r) { r.setCouponRemindTime(4102444800LL); },
          [](RepositoryModel& r) { EXPECT_EQ(r.couponRemindTime(), 4102444800LL); } },
        { "data/LocalClipBoardNoRemindChecked",
          [](RepositoryModel& r) { r.setLocalClipBoardNoRemindChecked({ true, false, true }); },
          [](RepositoryModel& r) { EXPECT_EQ(r.localClipBoardNoRemindChecked(), (QList<bool> { true, false, true })); } },
        { "data/MediasDelay", [&](RepositoryModel& r) { r.setMediasDelay(delays); },
          [&](RepositoryModel& r) { EXPECT_EQ(r.mediasDelay(), delays); } },
        { "data/NetworkIP", [](RepositoryModel& r) { r.setNetworkIP("10.0.0.8"); }, {} },
        { "data/NetworkType", [](RepositoryModel& r) { r.setNetworkType("wifi"); }, {} },
        { "data/ShowedAnnouncement", [](RepositoryModel& r) { r.setShowedAnnouncement({ "n1", "n,2", "n\"3" }); },
          [](RepositoryModel& r) { EXPECT_EQ(r.showedAnnouncement(), (QStringList { "n1", "n,2", "n\"3" })); } },
        { "data/ShowedUpgradeVersion", [](RepositoryModel& r) { r.setShowedUpgradeVersion({ "1.6.32" }); },
          [](RepositoryModel& r) { EXPECT_EQ(r.showedUpgradeVersion(), QStringList { "1.6.32" }); } },
        { "data/lastPhone", [](RepositoryModel& r) { r.setLastPhone("13800138000"); },
          [](RepositoryModel& r) { EXPECT_EQ(r.lastPhone(), "13800138000"); } },
        { "data/token", [](RepositoryModel& r) { r.setTokenInfo({ 9, "bearer-abc" }); },
          [](RepositoryModel& r) {
              const auto t = r.tokenInfo();
              EXPECT_EQ(t.offset, 9);
              EXPECT_EQ(t.token, "bearer-abc");
          } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        {
            // The writer is destroyed before the sync, and the check uses a new model, so the
            // read-back cannot come from the writer's memory.
            RepositoryModel writer;
            c.write(writer);
        }
        syncStore();
        // isValid only proves that something sits under the exact key path; a misspelt group or
        // key would leave this key absent.
        EXPECT_TRUE(storedValue(c.key).isValid()) << "stored under its exact key";
        // Cases without a getter check are verified after the loop by comparing their raw stored
        // text.
        if (c.check) {
            RepositoryModel reader;
            c.check(reader);
        }
    }
    // The expected values are what the store holds after reload, not what a getter returns.
    EXPECT_EQ(storedValue("setting/environment").toString(), "cm-02");
    EXPECT_EQ(storedValue("data/NetworkIP").toString(), "10.0.0.8");
    EXPECT_EQ(storedValue("data/NetworkType").toString(), "wifi");
    // The phone is compared as raw stored bytes, so this checks that the file holds the fixed
    // encoded text and not the plain digits.
    EXPECT_EQ(storedValue("data/lastPhone").toByteArray(), QByteArray("MTM4MDAxMzgwMDA="));
}

TEST_F(RepositoryModelTest, ClipboardHistoryListsStayParallelAndReplaceTheOutLists)
{
    struct Case {
        const char* name;
        QStringList texts;
        QList<bool> flags;
    };
    const std::vector<Case> cases = {
        { "three", { "first", QString::fromUtf8("第二, with comma"), "third \"q\"" }, { true, false, true } },
        // One-element and empty lists have encodings of their own in the file.
        { "one", { "only" }, { true } },
        { "one false", { "only" }, { false } },
        { "empty", {}, {} },
    };
    // One model writes every case in turn, so each case also checks that a shorter list fully
    // overwrites a longer earlier one, for example three entries followed by one.
    RepositoryModel repo;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        repo.setLocalClipBoardHistory(c.texts, c.flags);
        repo.setLocalClipBoardNoRemindChecked(c.flags);
        syncStore();
        RepositoryModel reader;
        // Two stale texts and four stale flags differ in length from every case, so neither an
        // append nor a partial overwrite could pass.
        QStringList texts { "stale", "entries" };
        QList<bool> flags { false, true, false, true };
        reader.localClipBoardHistory(texts, flags);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(reader.localClipBoardNoRemindChecked(), c.flags);
    }
}

TEST_F(RepositoryModelTest, TokenIsBase64OfJsonWithALineBreakAfterEachMember)
{
    RepositoryModel repo;
    repo.setTokenInfo({ 7, "abc" });
    syncStore();
    const QByteArray stored = storedValue("data/token").toByteArray();
    // The expected text has a line break after the opening brace and after each member, with a
    // space after each colon; the whole text is then Base64-encoded.
    EXPECT_EQ(stored, QByteArray("{\n\"offset\": 7,\n\"token\": \"abc\"\n}").toBase64());

    repo.setTokenInfo({ -1, "t\xc3\xa9" });
    syncStore();
    EXPECT_EQ(QByteArray::fromBase64(storedValue("data/token").toByteArray()),
              QByteArray("{\n\"offset\": -1,\n\"token\": \"t\\u00e9\"\n}"));
    EXPECT_EQ(repo.tokenInfo().token, "t\xc3\xa9");
}

TEST_F(RepositoryModelTest, SignOutStoresTheEmptyRecord)
{
    RepositoryModel repo;
    repo.setTokenInfo({ 3, "live" });
    // Saving a default-built token writes an explicit record with offset -1 and an empty token
    // instead of removing the key.
    repo.setTokenInfo(CommonDataType::SavedToken {});
    syncStore();
    EXPECT_EQ(QByteArray::fromBase64(storedValue("data/token").toByteArray()),
              QByteArray("{\n\"offset\": -1,\n\"token\": \"\"\n}"));
    const auto t = repo.tokenInfo();
    EXPECT_EQ(t.offset, -1);
    EXPECT_EQ(t.token, "");
}

TEST_F(RepositoryModelTest, StoredTokenTexts)
{
    struct Case {
        const char* name;
        // A missing offset falls back to -1 with no error. A JSON value that is not an object
        // gives the empty record silently. A wrong member type, a comment or absent data logs an
        // error.
        QByteArray json;       // stored Base64-encoded
        int offset;
        std::string token;
        bool errorLogged;
    };
    const std::vector<Case> cases = {
        { "no offset", R"({"token":"abc"})", -1, "abc", false },
        { "compact", R"({"offset":4,"token":"abc"})", 4, "abc", false },
        { "not an object", R"("abc")", -1, "", false },
        { "nothing stored", QByteArray(), -1, "", true },
        { "wrong type", R"({"offset":"4","token":"abc"})", -1, "", true },
        { "comments are not JSON", "{/*c*/\"offset\":4}", -1, "", true },
    };
    RepositoryModel repo;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().setValue("data/token", c.json.toBase64());
        // The empty case first stores an encoded empty text and then removes it, so "nothing
        // stored" really means the key is absent.
        if (c.json.isEmpty())
            QSettings().remove("data/token");
        // The capture is created inside the loop, so each case sees only the log lines produced by
        // its own tokenInfo call.
        LogCapture log;
        const auto t = repo.tokenInfo();
        EXPECT_EQ(t.offset, c.offset);
        EXPECT_EQ(t.token, c.token);
        EXPECT_EQ(log.contains("error|"), c.errorLogged) << log.text();
        if (c.errorLogged) {
            // Every logged error must carry the JSON library's exception identifier, which shows
            // that parse and type failures are caught and reported rather than thrown out of
            // tokenInfo.
            EXPECT_TRUE(log.contains("[json.exception.")) << log.text();
        }
    }
}

TEST_F(RepositoryModelTest, BrokenTokenTextIsLoggedWithoutTheToken)
{
    const std::vector<QByteArray> broken = {
        "{\"offset\":1,\"token\":\"SECRETTOKEN",       // cut off
        "SECRETTOKEN",                                 // not JSON at all
        "{\"offset\":1,\"token\":\"SECRET\x01TOKEN\"}", // control character
    };
    RepositoryModel repo;
    for (const QByteArray& text : broken) {
        // The trace prints the broken text itself, so a failure report shows which input leaked.
        SCOPED_TRACE(text.toStdString());
        QSettings().setValue("data/token", text.toBase64());
        LogCapture log;
        const auto t = repo.tokenInfo();
        EXPECT_EQ(t.offset, -1);
        EXPECT_EQ(t.token, "");
        EXPECT_TRUE(log.contains("error|")) << log.text();
        EXPECT_TRUE(log.contains("parse_error")) << log.text();
        // SECRET and TOKEN are checked apart, so a message that quotes only part of the stored
        // text still fails.
        EXPECT_FALSE(log.contains("SECRET")) << log.text();
        EXPECT_FALSE(log.contains("TOKEN")) << log.text();
    }

    // A token that cannot be written as JSON (not UTF-8) leaves the old entry.
    repo.setTokenInfo({ 2, "kept" });
    LogCapture log;
    // A 0xFF byte is never valid UTF-8, so serialising fails. The error must name neither the
    // token nor the bad byte, and the entry saved just before ("kept") must stay readable.
    repo.setTokenInfo({ 5, std::string("SECRET\xff") });
    EXPECT_TRUE(log.contains("error|")) << log.text();
    EXPECT_FALSE(log.contains("SECRET")) << log.text();
    EXPECT_FALSE(log.contains("0xFF")) << log.text();
    EXPECT_EQ(repo.tokenInfo().token, "kept");
}

TEST_F(RepositoryModelTest, SettingsFileIsUserOnly)
{
    RepositoryModel repo;
    const QString path = QSettings().fileName();
    // The file must sit under the test environment's root, so the tests never touch a real user's
    // settings.
    EXPECT_TRUE(path.startsWith(TestEnv::root())) << path.toStdString();
    EXPECT_TRUE(path.endsWith("/Korvane/taldrix.conf")) << path.toStdString();
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);

    // QSettings saves by writing a new file and renaming it: the new file must
    // keep the private mode.
    repo.setTokenInfo({ 1, "x" });
    // These two writes make QSettings save the file again through a new file that replaces the old
    // one, which the mode checks below then inspect.
    repo.setQuality("hd");
    syncStore();
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700u);
}

TEST_F(RepositoryModelTest, EnsurePrivateUserSettingsRepairsAnExistingStore)
{
    // Another application name gives another file, so the check runs afresh.
    const QString appName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("taldrix-perm-check");
    const QString path = QSettings().fileName();
    const QString dir = QFileInfo(path).absolutePath();
    // The folder and file are created here with loose modes (0755 and 0644), so the call below has
    // something to tighten.
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nkept=1\n");
    }
    ::chmod(QFile::encodeName(path).constData(), 0644);

    // It must both tighten the modes and leave the content as it was. A second call on the already
    // private file and folder must still report success.
    EXPECT_TRUE(Platform::ensurePrivateUserSettings());
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(QSettings().value("kept").toInt(), 1) << "content untouched";
    EXPECT_TRUE(Platform::ensurePrivateUserSettings()) << "repeatable";

    QFile::remove(path);
    // The original application name is restored, so later tests use the usual settings file again.
    QCoreApplication::setApplicationName(appName);
}

TEST_F(RepositoryModelTest, SecretStoreOffKeepsSecretsInTheFile)
{
    // With the store off, every operation reports failure at once, which is why the model keeps
    // the token and phone in the settings file.
    EXPECT_FALSE(Platform::SecretStore::available());
    EXPECT_FALSE(Platform::SecretStore::read("data/token").has_value());
    EXPECT_FALSE(Platform::SecretStore::write("data/token", "x"));
    EXPECT_FALSE(Platform::SecretStore::remove("data/token"));

    RepositoryModel repo;
    repo.setTokenInfo({ 4, "in-file" });
    repo.setLastPhone("13900000000");
    syncStore();
    // The token record is stored in the same format as in the token format test, not moved
    // elsewhere.
    EXPECT_EQ(QByteArray::fromBase64(storedValue("data/token").toByteArray()),
              QByteArray("{\n\"offset\": 4,\n\"token\": \"in-file\"\n}"));
    EXPECT_EQ(storedValue("data/lastPhone").toByteArray(), QByteArray("MTM5MDAwMDAwMDA="));
    EXPECT_EQ(repo.tokenInfo().token, "in-file");
    EXPECT_EQ(repo.lastPhone(), "13900000000");
}

TEST_F(RepositoryModelTest, SecretStoreWithoutServiceFallsBackToTheFile)
{
    // TearDown switches the store on again anyway. Here it is switched on early so the model first
    // tries the store and, with no service answering, falls back to the file.
    Platform::SecretStore::setEnabled(true);
    if (Platform::SecretStore::available())
        GTEST_SKIP() << "a secret service answers on this machine";

    RepositoryModel repo;
    repo.setTokenInfo({ 6, "fallback" });
    repo.setLastPhone("13700000000");
    syncStore();
    // Only presence is checked for the token, while the phone is compared against its exact stored
    // text.
    EXPECT_TRUE(storedValue("data/token").isValid());
    EXPECT_EQ(storedValue("data/lastPhone").toByteArray(), QByteArray("MTM3MDAwMDAwMDA="));
    const auto t = repo.tokenInfo();
    EXPECT_EQ(t.offset, 6);
    EXPECT_EQ(t.token, "fallback");
    EXPECT_EQ(repo.lastPhone(), "13700000000");

    // The failed probe is remembered: no later call waits for a service again.
    EXPECT_FALSE(Platform::SecretStore::available());
    EXPECT_FALSE(Platform::SecretStore::read("data/token").has_value());
}
