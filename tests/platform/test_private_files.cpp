// User-only folders and files, made in a temporary folder under the usual
// umask.
#include <cerrno>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "FileMode.h"
#include "PrivateFiles.h"
#include "TestEnv.h"

namespace {

void chmodTo(const QString& path, mode_t mode)
{
    // ASSERT inside a void helper returns only from this helper, not from the calling test.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // This marker keeps a failed open from looking like the empty content that new.txt must have.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

class PrivateFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path();
    }

    // m_umask is declared before m_dir, so it is constructed first and is in place before the
    // temporary folder is made.
    UsualUmask m_umask;
    QTemporaryDir m_dir { TestEnv::root() + "/private-XXXXXX" };
    QString root;
};

}

// makePrivateFolder returns 0 or an errno value. A trailing slash is accepted, and every missing
// level is created with mode 700.
TEST_F(PrivateFiles, FolderIsMadeOrTightened)
{
    // Missing, with missing parents: each one made user-only.
    EXPECT_EQ(Platform::makePrivateFolder(root + "/a/b/c/"), 0);
    for (const char* sub : { "/a", "/a/b", "/a/b/c" })
        EXPECT_EQ(modeOf(root + sub), "700") << sub;

    // Existing and loose: tightened; a parent that was there is left alone.
    ASSERT_TRUE(QDir().mkpath(root + "/open/logs"));
    chmodTo(root + "/open", 0755);
    chmodTo(root + "/open/logs", 0777);
    // An existing folder at 0777 is tightened to 700, while its existing parent keeps 755.
    EXPECT_EQ(Platform::makePrivateFolder(root + "/open/logs"), 0);
    EXPECT_EQ(modeOf(root + "/open/logs"), "700");
    EXPECT_EQ(modeOf(root + "/open"), "755");

    // Something else in the way.
    QFile blocker(root + "/plain");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file in the way gives ENOTDIR, both when it is the target and when a path runs
    // through it; an empty path gives ENOENT.
    EXPECT_EQ(Platform::makePrivateFolder(root + "/plain"), ENOTDIR);
    EXPECT_EQ(Platform::makePrivateFolder(root + "/plain/logs"), ENOTDIR);
    EXPECT_EQ(Platform::makePrivateFolder(""), ENOENT);
}

// A new file is created empty with mode 600. An existing one at 644 is tightened to 600 with its
// content kept, not truncated.
TEST_F(PrivateFiles, FileIsMadeOrTightenedAndKeepsItsContent)
{
    EXPECT_EQ(Platform::makePrivateFile(root + "/new.txt"), 0);
    EXPECT_EQ(modeOf(root + "/new.txt"), "600");
    EXPECT_EQ(readFile(root + "/new.txt"), QByteArray());

    QFile old(root + "/old.txt");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("kept\n");
    old.close();
    chmodTo(old.fileName(), 0644);
    EXPECT_EQ(Platform::makePrivateFile(old.fileName()), 0);
    EXPECT_EQ(modeOf(old.fileName()), "600");
    EXPECT_EQ(readFile(old.fileName()), QByteArray("kept\n"));
}

TEST_F(PrivateFiles, FileRefusesWhatIsNotAPlainFile)
{
    QFile target(root + "/target.txt");
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    chmodTo(target.fileName(), 0644);
    ASSERT_TRUE(QFile::link(target.fileName(), root + "/link.txt"));
    ASSERT_TRUE(QDir(root).mkdir("folder"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/fifo").constData(), 0644), 0);

    // A symbolic link is refused with ELOOP, and the mode of the file it points to stays 644.
    EXPECT_EQ(Platform::makePrivateFile(root + "/link.txt"), ELOOP);
    EXPECT_EQ(modeOf(target.fileName()), "644") << "a link's target is not touched";
    EXPECT_EQ(Platform::makePrivateFile(root + "/folder"), EISDIR);
    // A FIFO without a reader fails at once instead of waiting.
    EXPECT_EQ(Platform::makePrivateFile(root + "/fifo"), ENXIO);
    // Unlike makePrivateFolder, a missing parent folder is not created, and the result is ENOENT.
    EXPECT_EQ(Platform::makePrivateFile(root + "/no-such-folder/a.txt"), ENOENT);
}
