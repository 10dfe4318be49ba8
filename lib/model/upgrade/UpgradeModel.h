#pragma once
// The upgrade the user sees: whether a newer client is on offer, whether it
// is forced, which offers were already shown, and getting and installing its
// package.
#include <atomic>
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "AccountRecords.h"
#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"
#include "VersionInstaller.h"

namespace Upgrade {
namespace CheckNeedUpgrade {
struct Res {
    // The upgrade is forced, or the offered version is above our own.
    bool upgradeNeeded = false;
};
}
namespace DownloadUpgradePackage {
struct Res {
};
}
namespace InstallUpgradePackage {
struct Res {
};
}
}

class UpgradeModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = UpgradeModelType;
    // Error report of a failed installer download.
    static constexpr int kDownloadErrorCode = 1998;
    // File name of an installer whose address names none.
    static constexpr const char* kDefaultPackageName = "taldrix_installer";

    explicit UpgradeModel(QObject* parent = nullptr);
    ~UpgradeModel() override;
    void init() override;
    void uninit() override;

    // The start-up and after-login check: opens the upgrade window when the
    // user must see the offer (a forced one every time, an optional one once
    // per version). A failed check is repeated at once, three times, then
    // the domain fail-over is tried and, when it took a new pair, the check
    // starts over.
    void checkDisplayUpgrade();

    // Asks the server for the newest version (version-2 path when signed in,
    // else version 1) and keeps the record of a successful answer. The
    // callback runs on the GUI thread unless the model is gone by then; a
    // failed request answers the failed result and upgradeNeeded false.
    void checkNeedUpgrade(ModelCallback<Upgrade::CheckNeedUpgrade::Res> callback);

    // The record of the last successful check (all defaults before one).
    CommonDataType::VersionInfo versionInfo() const;
    // Our own version code is below the record's lowest supported one.
    bool isForceUpgrade() const;
    // Forced, or the offered version is above our own version code.
    bool needUpgrade() const;

    // The version is in "data/ShowedUpgradeVersion".
    bool isUpgradeShowed(int version) const;
    // Adds the version to "data/ShowedUpgradeVersion" (once).
    void setUpgradeShowed(int version);

    // Gets the installer of the kept record into the download folder.
    // Answers the callback only when no transfer starts: failed without an
    // address or while a download runs; successful when the file is already
    // there and its MD5 matches the record, followed by progress 100 and
    // finish true. A started transfer reports through the two signals only;
    // a downloaded file counts only when its MD5 matches the record.
    void downloadUpgradePackage(ModelCallback<Upgrade::DownloadUpgradePackage::Res> callback);
    // Cancels the running download, whose late progress and result are then
    // dropped; false when none runs.
    bool cancelDownloadUpgradePackage();
    // Installs the verified package as a version beside the client, through
    // the silent upgrade's checked unpacking and registration, and starts
    // the launcher, which starts the new version. Answers on the GUI thread:
    // failed, with a message for the user, when no verified package is
    // there, when it is refused or cannot be unpacked, when it holds no
    // client of the offered version, or when the launcher does not start.
    // The caller ends the client on success.
    void installUpgradePackage(ModelCallback<Upgrade::InstallUpgradePackage::Res> callback);
    // Tests shorten the bounds of the unpacking.
    void setInstallOptions(const VersionInstall::Options& options) { m_installOptions = options; }

    // Where the package of the kept record goes: the user's download folder
    // and the address's file name, made safe.
    QString packageFilePath() const;
    // The file exists and its MD5 equals md5 (hexadecimal, any case).
    static bool verifyPackage(const QString& path, const std::string& md5);
    // What the user is told of an unpacking that failed with this kind
    // (VersionInstall::Failure); the details go to the log.
    static QString installFailureText(int kind);

Q_SIGNALS:
    void sigDownloadPackageProgress(int percent);
    void sigDownloadPackageFinish(bool success);

public Q_SLOTS:
    void onUserDidLogin();

private:
    void onCheckFailed();
    void tryExchangeDomain();
    void onDownloadEnded(const std::shared_ptr<std::atomic<bool>>& flag, bool success, const QString& path,
                         const std::string& md5);

    CommonDataType::VersionInfo m_versionInfo;
    // Present exactly while a download runs; its identity tells the running
    // task from a cancelled one that is still finishing.
    std::shared_ptr<std::atomic<bool>> m_downloadCancelFlag;
    QString m_packagePath;
    std::string m_packageMd5;
    bool m_installing = false;
    VersionInstall::Options m_installOptions;
    // Failed checks since the last fail-over.
    int m_checkRetryCount = 0;

public:
    static constexpr int kMaxCheckRetries = 3;
};
