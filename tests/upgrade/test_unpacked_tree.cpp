// The check of an unpacked tree, on real folders: what the kernel resolves a
// link to decides, special files and second names are refused, special
// permission bits are cleared; and such a tree is removed whatever it holds.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "SilentUpgradeSupport.h"
#include "UnpackedTree.h"

namespace {

// Creates or truncates the file and writes one byte. It returns true only when the open succeeds
// and exactly that byte is written, so each setup step can be asserted.
bool makeFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// Makes a symbolic link that holds the target text unchanged. When the link is used, the kernel
// resolves a relative target from the link's own folder. The target need not exist, which the
// dangling-link cases rely on.
bool makeLink(const QString& target, const QString& path)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
}

// lstat reads the entry itself, so a link reports its own mode, not its target's. The 07777 mask
// keeps the permission, setuid, setgid and sticky bits and drops the file type. If lstat fails,
// the zeroed struct yields 0.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

}

TEST(UnpackedTree, RefusesWhatIsNoFileFolderOrInsideLink)
{
    // Each case fills a fresh app folder and gives the prefix that the reported problem must start
    // with.
    struct Case {
        const char* name;
        std::function<bool(const QString& app)> make;
        const char* refused; // empty: the tree is sound
    };
    const Case cases[] = {
        { "files, folders and inside links", [](const QString& app) {
              return makeFile(app + "/taldrix") && QDir().mkpath(app + "/lib")
                  && makeLink("../taldrix", app + "/lib/alias") && makeLink("lib", app + "/libs");
          }, "" },
        { "dangling link left to the caller", [](const QString& app) { return makeLink("missing.so", app + "/plugin.so"); }, "" },
        { "absolute link, even inside", [](const QString& app) { return makeLink(app + "/taldrix", app + "/abs") && makeFile(app + "/taldrix"); },
          "link leaves the version folder: app/abs" },
        { "link climbing out", [](const QString& app) { return makeLink("../../..", app + "/up"); },
          "link leaves the version folder: app/up" },
        { "link through a link", [](const QString& app) {
              // d points at ".", so the sixteen "d/" stay in app, and the sixteen "../" then climb
              // from app to the filesystem root, reaching /etc. Read as text, each "d/../" cancels
              // and the path looks like app/etc, so only the kernel's resolution shows the link
              // leaving.
              return makeLink(".", app + "/d")
                  && makeLink(QString("d/").repeated(16) + QString("../").repeated(16) + "etc", app + "/etc");
          }, "link leaves the version folder: app/etc" },
        { "fifo", [](const QString& app) { return ::mkfifo(QFile::encodeName(app + "/pipe").constData(), 0644) == 0; },
          "not a regular file, folder or link: app/pipe" },
        { "a link into /proc by its text", [](const QString& app) {
              // Forty "../" climb past the root, where a further ".." stays put, so the text alone
              // already ends at /proc/self/ns/net.
              return makeLink(QString("../").repeated(40) + "proc/self/ns/net", app + "/plugin");
          }, "link leaves the version folder: app/plugin" },
        { "a link into /proc through a link", [](const QString& app) {
              // As text, the path collapses to app/proc/self/ns/net, while the kernel must follow
              // d forty times. The expected refusal is the one for a link that does not resolve
              // inside, not the one for a link that leaves.
              return makeLink(".", app + "/d")
                  && makeLink(QString("d/").repeated(40) + QString("../").repeated(40) + "proc/self/ns/net", app + "/plugin");
          }, "link does not resolve inside the version folder: app/plugin" },
        { "a dangling link that climbs in its text", [](const QString& app) {
              // From app/lib, the text "../missing.so" names app/missing.so, which does not exist.
              // The dangling plugin.so that stays in app is accepted, but this one is refused.
              return QDir().mkpath(app + "/lib") && makeLink("../missing.so", app + "/lib/plugin.so");
          }, "link does not resolve inside the version folder: app/lib/plugin.so" },
        { "hard link", [](const QString& app) {
              // a and b are two names for one inode. The expected prefix stops at "app/", so
              // either name may be the one reported.
              return makeFile(app + "/a") && ::link(QFile::encodeName(app + "/a").constData(), QFile::encodeName(app + "/b").constData()) == 0;
          }, "hard link: app/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new temporary folder, removed when it leaves scope, so no case sees
        // another's entries.
        QTemporaryDir dir(TestEnv::root() + "/tree-XXXXXX");
        const QString app = dir.path() + "/app";
        ASSERT_TRUE(QDir().mkpath(app));
        ASSERT_TRUE(c.make(app));
        // The check is given the parent of app, so problems name entries relative to it, as in
        // "app/abs".
        const QString problem = Platform::checkUnpackedTree(dir.path());
        // refused is never null; an empty string means the tree must be accepted with no problem
        // text.
        if (*c.refused == '\0')
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        else
            EXPECT_TRUE(problem.startsWith(c.refused)) << problem.toStdString();
    }
}

TEST(UnpackedTree, ClearsSpecialAndSharedWriteBits)
{
    QTemporaryDir dir(TestEnv::root() + "/tree-XXXXXX");
    const QString app = dir.path() + "/app";
    ASSERT_TRUE(QDir().mkpath(app + "/open"));
    ASSERT_TRUE(makeFile(app + "/suid"));
    // 06777 sets setuid and setgid plus write for everyone, and 01777 on the folder sets the
    // sticky bit with write for everyone.
    ASSERT_EQ(::chmod(QFile::encodeName(app + "/suid").constData(), 06777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(app + "/open").constData(), 01777), 0);
    // The tree is accepted; the bits are changed in place rather than refused.
    EXPECT_TRUE(Platform::checkUnpackedTree(dir.path()).isEmpty());
    // 06777 without 06000 (setuid and setgid) and without 0022 (group and other write) leaves
    // 0755. The folder's 01777 loses 01000 and 0022 the same way.
    EXPECT_EQ(modeOf(app + "/suid"), mode_t(0755));
    EXPECT_EQ(modeOf(app + "/open"), mode_t(0755));
}

// Whatever a refused package left, deeper than a path can name, with links
// to outside and folders its owner may not enter, goes; nothing outside does.
TEST(UnpackedTree, RemovesTreesDeeperThanAPathCanName)
{
    QTemporaryDir dir(TestEnv::root() + "/tree-XXXXXX");
    const QString outside = dir.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(makeFile(outside + "/kept"));
    const QString staging = dir.path() + "/.staging-x";
    ASSERT_TRUE(QDir().mkpath(staging + "/app/locked/inner"));
    ASSERT_TRUE(makeFile(staging + "/app/locked/inner/file"));
    // With mode 0 the owner can neither list nor enter locked, yet removeTree still has to remove
    // it and everything it holds.
    ASSERT_EQ(::chmod(QFile::encodeName(staging + "/app/locked").constData(), 0), 0);
    // This link points outside the tree. Removal must drop the link and never what it points at,
    // which the check on kept confirms.
    ASSERT_TRUE(makeLink(outside, staging + "/app/out"));
    ASSERT_TRUE(UpgradeTest::makeDeepTree(staging + "/app", 20, outside));

    EXPECT_TRUE(Platform::removeTree(staging));
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_TRUE(QFileInfo::exists(outside + "/kept")) << "links are not followed";
    // A second call on a path that no longer exists still reports success.
    EXPECT_TRUE(Platform::removeTree(staging)) << "nothing there is nothing left";
    // A file or a link is removed itself.
    ASSERT_TRUE(makeLink(outside, dir.path() + "/link"));
    // Here the link itself is the root of removal, and the folder it points at must survive.
    EXPECT_TRUE(Platform::removeTree(dir.path() + "/link"));
    // The check uses isSymLink rather than exists, because exists follows the link and the target
    // folder is still there.
    EXPECT_FALSE(QFileInfo(dir.path() + "/link").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + "/kept"));
}
