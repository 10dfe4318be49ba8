// The check of an unpacked tree, on real folders: what the kernel resolves a
// link to decides, special files and second names are refused, and special
// permission bits are cleared.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "UnpackedTree.h"

namespace {

bool makeFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

bool makeLink(const QString& target, const QString& path)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) == 0;
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

}

TEST(UnpackedTree, RefusesWhatIsNoFileFolderOrInsideLink)
{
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
              return makeLink(".", app + "/d")
                  && makeLink(QString("d/").repeated(16) + QString("../").repeated(16) + "etc", app + "/etc");
          }, "link leaves the version folder: app/etc" },
        { "fifo", [](const QString& app) { return ::mkfifo(QFile::encodeName(app + "/pipe").constData(), 0644) == 0; },
          "not a regular file, folder or link: app/pipe" },
        { "hard link", [](const QString& app) {
              return makeFile(app + "/a") && ::link(QFile::encodeName(app + "/a").constData(), QFile::encodeName(app + "/b").constData()) == 0;
          }, "hard link: app/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(TestEnv::root() + "/tree-XXXXXX");
        const QString app = dir.path() + "/app";
        ASSERT_TRUE(QDir().mkpath(app));
        ASSERT_TRUE(c.make(app));
        const QString problem = Platform::checkUnpackedTree(dir.path());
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
    ASSERT_EQ(::chmod(QFile::encodeName(app + "/suid").constData(), 06777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(app + "/open").constData(), 01777), 0);
    EXPECT_TRUE(Platform::checkUnpackedTree(dir.path()).isEmpty());
    EXPECT_EQ(modeOf(app + "/suid"), mode_t(0755));
    EXPECT_EQ(modeOf(app + "/open"), mode_t(0755));
}
