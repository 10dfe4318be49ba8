#pragma once
// Keeps an installed client up to date without asking: every five minutes,
// when the gates allow, it asks for the current version and, when a newer one
// may be installed beside the running copy, downloads its package, checks it,
// unpacks it into a version folder below the install root and registers it in
// the version store, where the launcher finds it at the next start.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "AccountRecords.h"
#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"
#include "VersionInstaller.h"

namespace SilentUpgrade {
namespace DownloadUpgradePackage {
struct Param {
    int version = 0;
    std::string url;
    std::string versionName;
    std::string md5;
};
struct Res {
    QString filePath;  // the downloaded package; empty on failure
    std::string md5;   // its computed MD5, lower case
};
}
namespace ExtractInnoPackage {
struct Param {
    QString packagePath;
    QString subFolder; // below versions/ of the install root
};
struct Res { };
}
namespace RunCommandLine {
using Res = VersionInstall::CommandOutput;
}
}

// Runs its action once, when the last holder of its shared pointer lets go:
// every step of a run holds one, so the run ends however it ends.
class ScopeGuard {
public:
    explicit ScopeGuard(std::function<void()> action);
    ~ScopeGuard();
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

private:
    std::function<void()> m_action;
};

class SilentUpgradeModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = SilentUpgradeModelType;
    static constexpr int kCheckIntervalMs = 300000;
    static constexpr int kMaxDownloads = 3;
    static constexpr int kCommandTimeoutMs = 30000;

    explicit SilentUpgradeModel(QObject* parent = nullptr);
    ~SilentUpgradeModel() override;
    void init() override;
    void uninit() override;

    // Tests shorten the schedule and the tool's time limit, or name another tool.
    void setCheckInterval(int ms);
    void setCommandTimeout(int ms);
    void setArchiverPath(const QString& path);
    // The most a package may unpack to, whatever its size.
    void setMaxUnpackedBytes(quint64 bytes);
    // The most entries a package may hold.
    void setMaxEntries(quint64 entries);

    bool shouldDoSilentUpgrade() const;
    bool needSilentUpgrade(CommonDataType::VersionInfo info) const;
    void performSilentUpgrade(CommonDataType::VersionInfo info);

    void downloadUpgradePackage(SilentUpgrade::DownloadUpgradePackage::Param param,
                                ModelCallback<SilentUpgrade::DownloadUpgradePackage::Res> callback);
    bool cancelDownloadUpgradePackage();
    // The run's download folder, created; empty on failure.
    QString createTempdirPath();
    // Removes every package folder of earlier runs.
    void deleteInnoPackages();
    void removeVersionsOlderThanMe();

    // The version folder's name: the version name when it is a safe file
    // name, else the version number.
    static QString versionSubfolderName(const CommonDataType::VersionInfo& info);
    // Lists, checks and unpacks the package into its version folder (the
    // package layer's checked unpacking). Answers on a worker thread.
    void extractInnoPackage(SilentUpgrade::ExtractInnoPackage::Param param,
                            ModelCallback<SilentUpgrade::ExtractInnoPackage::Res> callback);
    // Runs program with arguments (never a shell line) on the worker pool
    // and answers there: failed when it does not start, end in time or
    // crashes; otherwise its output and exit code.
    void runCommandLine(const QString& program, const QStringList& arguments,
                        ModelCallback<SilentUpgrade::RunCommandLine::Res> callback);

    bool isSilentUpgradeInProgress() const { return m_inProgress; }
    bool isSilentUpgradeFinished() const { return m_finished; }
    int downloadCounter() const { return m_downloadCounter; }

Q_SIGNALS:
    void sigNewVersionReady(int version);

public Q_SLOTS:
    void onCheckSilentUpgrade();

private:
    using Guard = std::shared_ptr<ScopeGuard>;
    void onDownloadUpgradePackageSuccess(Guard guard, CommonDataType::VersionInfo info,
                                         SilentUpgrade::DownloadUpgradePackage::Res res);
    // Lists the package again and checks that each of its files is in the
    // version folder, then registers the version.
    void onExtractInnoPackageDone(Guard guard, CommonDataType::VersionInfo info, QString packagePath,
                                  QString subFolder);
    // Registers the version for the launcher, removes older ones and tells.
    void writeRegistryVersionEntry(Guard guard, CommonDataType::VersionInfo info, QString subFolder);

    QTimer m_checkTimer;
    VersionInstall::Options m_installOptions;
    bool m_checking = false;
    bool m_inProgress = false;
    bool m_finished = false;
    int m_downloadCounter = 0;
    std::shared_ptr<std::atomic<bool>> m_downloadCancelFlag;
};
