/*
 * Tests LauncherUtil::runExecutable, which is expected to start a program with no arguments inside
 * the program's own folder, or to return false and log both the path and the working folder when
 * the program cannot start.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "LauncherUtil.h"
#include "LogCapture.h"
#include "TestEnv.h"

namespace {

// Permissions are set after closing, so the stub is executable only once fully written.
bool writeFile(const QString& path, const QByteArray& content, QFile::Permissions perms)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return false;
    f.close();
    return QFile::setPermissions(path, perms);
}

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

class RunExecutable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QTemporaryDir m_dir { TestEnv::root() + "/run-XXXXXX" };
};

}

TEST_F(RunExecutable, StartsInItsOwnFolderWithoutArguments)
{
    // A space and a quote in the folder name: the path must never pass
    // through a shell.
    const QString folder = m_dir.path() + "/launcher's dir";
    const QString program = folder + "/taldrix_launcher";
    ASSERT_TRUE(writeFile(program,
                          "#!/bin/sh\n"
                          "{ pwd -P; echo \"$#\"; } > result.tmp && mv result.tmp result.txt\n",
                          kExecutable));
    // The test's current folder must differ, or the pwd line could not show that the working
    // folder was set.
    ASSERT_NE(QDir::currentPath(), folder);

    LogCapture log;
    ASSERT_TRUE(LauncherUtil::runExecutable(program)) << log.text();

    const QString result = folder + "/result.txt";
    // The script may finish after runExecutable returns, so the result is polled for.
    ASSERT_TRUE(TestEnv::waitFor([&] { return QFileInfo::exists(result); }, 20000));
    QFile f(result);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Canonical path because pwd -P resolves symlinks in the temporary folder.
    EXPECT_EQ(lines[0], QFileInfo(folder).canonicalFilePath());
    EXPECT_EQ(lines[1], "0");

    EXPECT_TRUE(hasLine(log, "debug", "LauncherUtil::runExecutable: executablePath: " + program.toStdString())) << log.text();
    EXPECT_TRUE(hasLine(log, "debug", "LauncherUtil::runExecutable: workingDir: " + folder.toStdString())) << log.text();
    EXPECT_FALSE(log.contains("runExecutable failed"));
}

TEST_F(RunExecutable, ReportsWhatCouldNotStart)
{
    ASSERT_TRUE(writeFile(m_dir.path() + "/plain.txt", "not a program\n",
                          QFile::ReadOwner | QFile::WriteOwner));
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        { "missing", m_dir.path() + "/missing/taldrix_launcher" },
        { "not executable", m_dir.path() + "/plain.txt" },
        { "a folder", m_dir.path() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(LauncherUtil::runExecutable(c.path));
        // Even on failure, the logged working folder is expected to be the path's parent, for a
        // folder too.
        const QString workingDir = QFileInfo(c.path).absolutePath();
        EXPECT_TRUE(hasLine(log, "error", "runExecutable failed: create process, " + c.path.toStdString())) << log.text();
        EXPECT_TRUE(hasLine(log, "error", "runExecutable failed: workingDir: " + workingDir.toStdString())) << log.text();
    }
    LogCapture log;
    EXPECT_FALSE(LauncherUtil::runExecutable(QString()));
    EXPECT_TRUE(hasLine(log, "error", "runExecutable failed: create process, ")) << log.text();
}
