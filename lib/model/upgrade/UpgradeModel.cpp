/*
 * Drives the user-facing upgrade. After login it asks the server for the current version, keeps
 * the answer in m_versionInfo, and opens the upgrade view when an upgrade is needed, unless that
 * version was shown before and is not forced; failed checks retry and then try another domain.
 * downloadUpgradePackage fetches the installer on the pool into a staging file, verifies its MD5
 * and moves it into place; only then do m_packagePath and m_packageMd5 name it.
 * installUpgradePackage checks that file again, unpacks and registers it through VersionInstaller
 * under the folder name the silent upgrade uses, and restarts through the launcher.
 * m_downloadCancelFlag marks the running download and m_installing the running install.
 */
#include "UpgradeModel.h"

#include <algorithm>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "AppModel.h"
#include "BehaviorModel.h"
#include "CommonRequest.h"
#include "LauncherInfo.h"
#include "LauncherUtil.h"
#include "Log.h"
#include "RepositoryModel.h"
#include "SilentUpgradeModel.h"
#include "UserSessionModel.h"
#include "ViewTypes.h"
#include "ZorViewManager.h"
#include "ZorApplication.h"
#include "http.h"
#include "utils.h"

UpgradeModel::UpgradeModel(QObject* parent)
    : QObject(parent)
{
}

UpgradeModel::~UpgradeModel()
{
    // A transfer still running on the pool stops at its next progress call.
    if (m_downloadCancelFlag)
        m_downloadCancelFlag->store(true);
}

void UpgradeModel::init()
{
    // Without a session model, no login signal is connected, and checks run only when
    // checkDisplayUpgrade is called.
    if (const auto session = getModel<UserSessionModel>())
        connect(session.get(), &UserSessionModel::sigUserDidLogin, this, &UpgradeModel::onUserDidLogin);
}

void UpgradeModel::uninit() { }

void UpgradeModel::checkDisplayUpgrade()
{
    LOG_DEBUG("checkDisplayUpgrade");
    QPointer<UpgradeModel> self(this);
    checkNeedUpgrade([self](ModelResult result, Upgrade::CheckNeedUpgrade::Res res) {
        if (!self)
            return;
        if (!result.success) {
            self->onCheckFailed();
            return;
        }
        // The pair that answered is the one to start with next time.
        if (const auto app = getModel<AppModel>())
            app->useLastCandidateDomain();
        if (!res.upgradeNeeded)
            return;
        // checkNeedUpgrade has just replaced m_versionInfo, so this is the server's current
        // version.
        const int version = self->m_versionInfo.version;
        // A forced upgrade opens the view every time. Otherwise only versions absent from the
        // shown list do; recording a shown version is left to setUpgradeShowed.
        if (!self->isForceUpgrade() && self->isUpgradeShowed(version)) {
            LOG_INFO("Upgrade already shown, skip, version={}", version);
            return;
        }
        ZorApplication* app = ZorApplication::instance();
        if (app && app->viewManager())
            app->viewManager()->Route(ViewType::Upgrade, OpenParams(), 0, false);
    });
}

void UpgradeModel::onCheckFailed()
{
    // After kMaxCheckRetries retries in a row, the count restarts and a domain exchange is tried
    // instead. For example, with a limit of 2, failures one and two retry and the third exchanges.
    if (m_checkRetryCount >= kMaxCheckRetries) {
        m_checkRetryCount = 0;
        tryExchangeDomain();
        return;
    }
    ++m_checkRetryCount;
    LOG_INFO("check upgrade failed, retry {}", m_checkRetryCount);
    checkDisplayUpgrade();
}

void UpgradeModel::tryExchangeDomain()
{
    const auto app = getModel<AppModel>();
    if (!app)
        return;
    QPointer<UpgradeModel> self(this);
    // A re-check runs only when a domain was actually exchanged; otherwise checking stops until
    // the next login.
    app->tryExchangeDomain([self](ModelResult result, App::ExchangeDomain::Res res) {
        if (self && result.success && res.exchanged)
            self->checkDisplayUpgrade();
    });
}

void UpgradeModel::onUserDidLogin()
{
    checkDisplayUpgrade();
}

bool UpgradeModel::isUpgradeShowed(int version) const
{
    const auto repo = getModel<RepositoryModel>();
    // Versions are stored as decimal strings, matching setUpgradeShowed.
    return repo && repo->showedUpgradeVersion().contains(QString::number(version));
}

void UpgradeModel::checkNeedUpgrade(ModelCallback<Upgrade::CheckNeedUpgrade::Res> callback)
{
    auto session = getModel<UserSessionModel>();
    const bool signedIn = session && session->isLoggedIn();
    QPointer<UpgradeModel> self(this);
    CommonRequest().checkUpgrade(signedIn, [self, callback = std::move(callback)](const CheckUpgradeResp& resp) {
        if (!self)
            return;
        Upgrade::CheckNeedUpgrade::Res res;
        // On failure m_versionInfo keeps the previous answer.
        if (!resp.ok) {
            if (callback)
                callback(ModelResult(resp), res);
            return;
        }
        self->m_versionInfo = resp.body;
        res.upgradeNeeded = self->needUpgrade();
        ModelResult result;
        result.success = true;
        if (callback)
            callback(std::move(result), res);
    });
}

CommonDataType::VersionInfo UpgradeModel::versionInfo() const
{
    return m_versionInfo;
}

bool UpgradeModel::isForceUpgrade() const
{
    // The upgrade is forced when appId is below the lowest supported version, e.g. a minimum of
    // 120 against appId 110.
    return m_versionInfo.min_supported_version > AppEnvironment::instance()->appId();
}

bool UpgradeModel::needUpgrade() const
{
    // An upgrade is needed when forced or when the offered version is newer than appId, e.g.
    // version 130 against 125.
    return isForceUpgrade() || m_versionInfo.version > AppEnvironment::instance()->appId();
}

void UpgradeModel::setUpgradeShowed(int version)
{
    LOG_INFO("upgrade show, version={}", version);
    auto repo = getModel<RepositoryModel>();
    if (!repo)
        return;
    QStringList versions = repo->showedUpgradeVersion();
    versions.append(QString::number(version));
    // Removing duplicates keeps the list from growing when the same version is shown again.
    versions.removeDuplicates();
    LOG_DEBUG("showed upgrade versions, [{}]", versions.join(','));
    repo->setShowedUpgradeVersion(versions);
}

QString UpgradeModel::packageFilePath() const
{
    // The name comes from the server: only its last path segment, made safe,
    // ever names a file here (no query, no separators, no "..").
    const QUrl url(QString::fromStdString(m_versionInfo.download_url));
    // QUrl::fileName drops the query, so a path ending in /dl/setup.exe?x=1 gives setup.exe. An
    // empty or refused name falls back to kDefaultPackageName.
    std::string name = Util::safeFileName(url.fileName().toStdString());
    if (name.empty())
        name = kDefaultPackageName;
    // Installers sit directly under appDataPath(2), one file per name, so a later download under
    // the same name replaces the earlier file.
    const QString dir = QDir::fromNativeSeparators(LauncherInfo::appDataPath(2));
    return dir + '/' + QString::fromStdString(name);
}

QString UpgradeModel::installFailureText(int kind)
{
    // Any other code, including unknown ones, gets the damaged-package text.
    switch (kind) {
    case VersionInstall::ToolFailed:
        return tr("The package could not be unpacked: the unpacking tool did not run");
    case VersionInstall::TooLarge:
        return tr("The package unpacks to more than is allowed");
    case VersionInstall::NotWritten:
        return tr("The new version could not be written to the disk");
    case VersionInstall::Damaged:
    default:
        return tr("The package is damaged or holds entries that may not be installed");
    }
}

bool UpgradeModel::verifyPackage(const QString& path, const std::string& md5)
{
    const QFileInfo info(path);
    // No expected digest, a missing file or a path that is not a file fails before any hashing.
    if (md5.empty() || !info.exists() || !info.isFile())
        return false;
    const std::string actual = Util::fileMd5(path);
    // An empty computed hash, from an unreadable file, never matches. Case is ignored.
    return !actual.empty()
        && QString::fromStdString(actual).compare(QString::fromStdString(md5), Qt::CaseInsensitive) == 0;
}

void UpgradeModel::downloadUpgradePackage(ModelCallback<Upgrade::DownloadUpgradePackage::Res> callback)
{
    if (m_versionInfo.download_url.empty()) {
        if (callback)
            callback(ModelResult(tr("No download URL").toStdString()), {});
        return;
    }
    // A non-null flag means a transfer is running; only one runs at a time.
    if (m_downloadCancelFlag) {
        if (callback)
            callback(ModelResult(tr("A download task is running").toStdString()), {});
        return;
    }
    // Without a usable digest the installer could never be verified, so it
    // is not fetched at all.
    if (!VersionInstaller::isValidMd5(m_versionInfo.md5)) {
        LOG_ERROR("invalid package md5 {}", m_versionInfo.md5);
        if (callback)
            callback(ModelResult(tr("The upgrade package cannot be verified").toStdString()), {});
        return;
    }
    const QString path = packageFilePath();
    const std::string md5 = m_versionInfo.md5;
    // A file already at path with the right MD5 is reused without any network access. It is
    // recorded, the callback answers, and progress 100 and a successful finish are emitted just as
    // after a download.
    if (verifyPackage(path, md5)) {
        m_packagePath = path;
        m_packageMd5 = md5;
        ModelResult ok;
        ok.success = true;
        if (callback)
            callback(std::move(ok), {});
        emit sigDownloadPackageProgress(100);
        emit sigDownloadPackageFinish(true);
        return;
    }

    auto flag = std::make_shared<std::atomic<bool>>(false);
    m_downloadCancelFlag = flag;
    // The folder may not exist yet. The staging name is hidden by its leading dot and carries
    // eight characters of a fresh UUID, so overlapping tasks never write to the same file.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The body lands under a name of this task's own and takes the
    // installer's name only once its MD5 matched.
    const QString staging = QFileInfo(path).absolutePath() + "/." + QFileInfo(path).fileName() + '.'
        + QUuid::createUuid().toString(QUuid::Id128).left(8) + ".part";
    QPointer<UpgradeModel> self(this);
    const std::string url = m_versionInfo.download_url;
    runAsync([self, flag, url, path, staging, md5]() {
        LOG_TRACE("start downloading");
        // Lives on the worker's stack for the whole transfer, and onProgress captures it by
        // reference. A repeated percentage is not forwarded.
        int lastPercent = -1;
        auto onProgress = [self, flag, &lastPercent](int percent) {
            if (percent == lastPercent)
                return;
            lastPercent = percent;
            LOG_TRACE("download progress {}%", percent);
            runOnMain([self, flag, percent]() {
                // Emitted only while this task's flag is still the current one, so a cancelled or
                // replaced task shows no progress.
                if (self && self->m_downloadCancelFlag == flag)
                    emit self->sigDownloadPackageProgress(percent);
            });
        };
        HttpResponse resp;
        bool success = HTTP::getToFile(resp, url, {}, staging.toStdString(), onProgress, flag)
            && Util::isHttpSuccess(resp.httpCode());
        // Checked first, so a cancelled task fails even if its transfer had completed.
        if (flag->load()) {
            success = false; // cancelled: nobody waits for this result
        } else if (!success) {
            LOG_ERROR("request error {} {} {} {} {}", HTTP::maskUrl(url), resp.curlCode(), resp.errorText(),
                      resp.httpCode(), "");
        } else if (!verifyPackage(staging, md5)) {
            // Never keep (let alone start) an installer that is not the one on offer.
            LOG_ERROR("package md5 mismatch, expected {}, got {}", md5, Util::fileMd5(staging));
            success = false;
        } else {
            // The old file is removed first because QFile::rename does not overwrite an existing
            // target.
            QFile::remove(path);
            success = QFile::rename(staging, path);
            if (!success)
                LOG_ERROR("can't move the package into place {}", path);
        }
        // Removes the staging file on every path; after a successful rename it no longer exists.
        QFile::remove(staging);
        runOnMain([self, flag, success, path, md5]() {
            if (self)
                self->onDownloadEnded(flag, success, path, md5);
        });
    });
}

void UpgradeModel::onDownloadEnded(const std::shared_ptr<std::atomic<bool>>& flag, bool success, const QString& path,
                                   const std::string& md5)
{
    // A cancelled task reports nothing.
    if (m_downloadCancelFlag != flag)
        return;
    // Clearing the flag lets the next download start. A successful download records the path and
    // digest, which installUpgradePackage verifies again.
    m_downloadCancelFlag.reset();
    if (success) {
        m_packagePath = path;
        m_packageMd5 = md5;
    } else if (auto behavior = getModel<BehaviorModel>()) {
        // Any failure, including a digest mismatch, posts kDownloadErrorCode.
        behavior->postErrorCode(kDownloadErrorCode, nullptr);
    }
    emit sigDownloadPackageFinish(success);
}

bool UpgradeModel::cancelDownloadUpgradePackage()
{
    if (!m_downloadCancelFlag)
        return false;
    // The worker still holds the flag and sees true. With the member reset, onDownloadEnded no
    // longer matches it and drops the answer.
    m_downloadCancelFlag->store(true);
    m_downloadCancelFlag.reset();
    return true;
}

void UpgradeModel::installUpgradePackage(ModelCallback<Upgrade::InstallUpgradePackage::Res> callback)
{
    // Every refusal answers through the callback with a message and an empty Res.
    auto fail = [callback](const QString& message) {
        if (callback)
            callback(ModelResult(message.toStdString()), {});
    };
    // A second call during an install is refused, not queued.
    if (m_installing)
        return fail(tr("The upgrade is being installed"));
    if (m_packagePath.isEmpty()) {
        LOG_ERROR("filepath empty");
        return fail(tr("No upgrade package has been downloaded"));
    }
    // The file may have changed since it was checked; only the verified
    // package is ever unpacked.
    if (!verifyPackage(m_packagePath, m_packageMd5)) {
        LOG_ERROR("package check failed {}", m_packagePath);
        return fail(tr("The upgrade package has changed since its download. Please download it again"));
    }
    // A copy, so a new check that replaces m_versionInfo mid-install does not change what is
    // installed or removed.
    const CommonDataType::VersionInfo info = m_versionInfo;
    // The version's record, its files and its folder go again.
    auto removeVersion = [info]() {
        // QDir::rmdir removes only an empty folder, so the subfolder goes only once
        // deleteVersionFilesAndEntries has emptied it.
        LauncherInfo::deleteVersionFilesAndEntries(info.version);
        QDir(QDir::fromNativeSeparators(LauncherInfo::versionDirPath(QString())))
            .rmdir(SilentUpgradeModel::versionSubfolderName(info));
    };
    // installedNow: this call unpacked and registered the version.
    auto restart = [info, fail, callback, removeVersion](bool installedNow) {
        // The version must be what the launcher will pick: otherwise the
        // restart would bring back this very version.
        if (!LauncherInfo::versionLaunchable(info.version)) {
            LOG_ERROR("installed version {} is not launchable", info.version);
            removeVersion();
            return fail(tr("The upgrade package holds no client of version %1").arg(info.version));
        }
        const QString launcher = LauncherInfo::launcherPath();
        if (!LauncherUtil::runExecutable(launcher)) {
            // The user stays on this version: a version registered now would
            // start unasked at the next start through a launcher, so it goes
            // again, files and record. One the silent upgrade registered
            // earlier stays on offer as before.
            if (installedNow) {
                LOG_WARN("launcher not started, removing the version {} just installed", info.version);
                removeVersion();
            }
            return fail(tr("The launcher could not be started: %1").arg(launcher));
        }
        LOG_INFO("version {} installed, restarting through the launcher", info.version);
        ModelResult ok;
        ok.success = true;
        if (callback)
            callback(std::move(ok), {});
    };
    // The version is already installed, e.g. by the silent upgrade. Nothing is unpacked, and
    // restart(false) keeps that version if the launcher fails to start.
    if (LauncherInfo::versionLaunchable(info.version)) {
        LOG_INFO("version {} is already installed", info.version);
        return restart(false);
    }
    // Cleared in the answer. If the model is gone by then, the flag goes with it.
    m_installing = true;
    QPointer<UpgradeModel> self(this);
    // The folder name matches SilentUpgradeModel's, so both paths install a version into the same
    // place.
    VersionInstaller::install(m_installOptions, m_packagePath, info, SilentUpgradeModel::versionSubfolderName(info),
                              [self, fail, restart](ModelResult result) {
        if (!self)
            return;
        self->m_installing = false;
        if (!result.success) {
            LOG_ERROR("install upgrade package fail, {}", result.message);
            // result.code selects the message through installFailureText.
            return fail(tr("The upgrade could not be installed: %1").arg(installFailureText(result.code)));
        }
        // true because this call registered the version, so a failed launcher start removes it
        // again.
        restart(true);
    });
}
