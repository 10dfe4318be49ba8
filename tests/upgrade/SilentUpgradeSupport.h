#pragma once
// A signed-in client against the stand-in's upgrade service, with an install
// root of the test's own: the root app's files with their build number, an
// install record pointing at the root, and an empty version store.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "LauncherInfo.h"
#include "LauncherRepository.h"
#include "LogCapture.h"
#include "SilentUpgradeModel.h"
#include "StandInFixture.h"
#include "UpgradeService.h"

namespace UpgradeTest {

inline bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        return false;
    f.close();
    // Scripts stand in for the executables.
    return f.setPermissions(f.permissions() | QFile::ExeOwner);
}

// Every entry below dir, relative, sorted; empty when dir is absent.
inline QStringList entriesBelow(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(dir.size() + 1);
    out.sort();
    return out;
}

// Makes a chain of folders below dir, each name 250 bytes long, deeper than a
// path can name, with a file and a link (to outside) at every level; each
// step is made relative to its parent. False when a step fails.
inline bool makeDeepTree(const QString& dir, int levels, const QString& linkTarget)
{
    int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string name(250, 'd');
    bool ok = fd >= 0;
    for (int i = 0; ok && i < levels; ++i) {
        const int file = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ok = file >= 0 && ::close(file) == 0
            && ::symlinkat(QFile::encodeName(linkTarget).constData(), fd, "l") == 0
            && ::mkdirat(fd, name.c_str(), 0755) == 0;
        const int child = ok ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = child;
        ok = ok && fd >= 0;
    }
    if (fd >= 0)
        ::close(fd);
    return ok;
}

inline void clearStore()
{
    QSettings store;
    store.remove("launcher");
    store.sync();
}

}

class SilentUpgradeTest : public StandInFixture {
public:
    void SetUp() override
    {
        StandInFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        upgrades.install(server);
        UpgradeTest::clearStore();
        QDir(LauncherInfo::appDataPath(3)).removeRecursively();
        useRoot(m_dir.path() + "/root");
    }

    void TearDown() override
    {
        LauncherInfo::setInstallConfigPath(LauncherInfo::kDefaultInstallConfigPath);
        UpgradeTest::clearStore();
        QDir(LauncherInfo::appDataPath(3)).removeRecursively();
        StandInFixture::TearDown();
    }

    // Records root as the install location and puts a root app of that build there.
    void useRoot(const QString& path, int rootBuild = 45)
    {
        root = path;
        const QString config = m_dir.path() + "/etc/taldrix-install.conf";
        QDir().mkpath(m_dir.path() + "/etc");
        {
            QSettings record(config, QSettings::IniFormat);
            record.setValue("InstallLocation", root);
        }
        LauncherInfo::setInstallConfigPath(config);
        setRootBuild(rootBuild);
    }

    void setRootBuild(int build)
    {
        ASSERT_TRUE(UpgradeTest::writeFile(root + "/taldrix", "#!/bin/sh\nexit 0\n"));
        ASSERT_TRUE(UpgradeTest::writeFile(root + "/taldrix_launcher", "#!/bin/sh\nexit 0\n"));
        ASSERT_TRUE(UpgradeTest::writeFile(root + "/taldrix.version", "PrivateBuild=" + QByteArray::number(build) + "\n"));
    }

    // Runs the model's pipeline for the record until the run has ended.
    bool runToEnd(SilentUpgradeModel& model, const nlohmann::json& record)
    {
        CommonDataType::VersionInfo info;
        CommonDataType::from_json(record, info);
        model.performSilentUpgrade(info);
        return TestEnv::waitFor([&] { return !model.isSilentUpgradeInProgress(); }, 30000);
    }

    QString versionsDir() const { return root + "/versions"; }

    QTemporaryDir m_dir { TestEnv::root() + "/upgrade-XXXXXX" };
    StandIn::UpgradeService upgrades { (m_dir.path() + "/served").toStdString() };
    QString root;
};
