/*
 * Runs the background upgrade. A timer calls onCheckSilentUpgrade, which asks the server for the
 * current version once the gates in shouldDoSilentUpgrade pass, and needSilentUpgrade then judges
 * the answer. performSilentUpgrade chains download, MD5 check, unpacking, a listing check and
 * registration, and each step hands the next one on through QPointer-guarded callbacks on the GUI
 * thread. A shared ScopeGuard travels with every step and clears m_inProgress when the last step
 * drops it, whether the run succeeded or stopped early. m_finished is set after registration and
 * m_downloadCounter rises with each download; either can end all further checks for the life of
 * the object.
 */
#include "SilentUpgradeModel.h"

#include <algorithm>
#include <utility>

#include <QDir>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "CommonRequest.h"
#include "LauncherInfo.h"
#include "LauncherRepository.h"
#include "Log.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "http.h"
#include "utils.h"

using CommonDataType::VersionInfo;
using namespace SilentUpgrade;

namespace {

// The comparisons below use the environment's appId as the running client's version number.
int ownVersion()
{
    return AppEnvironment::instance()->appId();
}

}

ScopeGuard::ScopeGuard(std::function<void()> action)
    : m_action(std::move(action))
{
}

ScopeGuard::~ScopeGuard()
{
    // An empty action is allowed and does nothing.
    if (m_action)
        m_action();
}

SilentUpgradeModel::SilentUpgradeModel(QObject* parent)
    : QObject(parent)
{
    // The interval is 300000 ms, five minutes. The timer only starts in init, so a model that is
    // constructed but never initialised never checks.
    m_checkTimer.setInterval(kCheckIntervalMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &SilentUpgradeModel::onCheckSilentUpgrade);
}

SilentUpgradeModel::~SilentUpgradeModel()
{
    // Raises the cancel flag so a transfer still on the pool stops; its late answer is then
    // dropped by the QPointer check.
    cancelDownloadUpgradePackage();
}

void SilentUpgradeModel::init()
{
    m_checkTimer.start();
}

void SilentUpgradeModel::uninit()
{
    // Stops a running transfer only; an unpacking or registration already under way carries on.
    cancelDownloadUpgradePackage();
    m_checkTimer.stop();
}

void SilentUpgradeModel::setCheckInterval(int ms)
{
    m_checkTimer.setInterval(ms);
}

void SilentUpgradeModel::setCommandTimeout(int ms)
{
    // runCommandLine copies this limit when it is called, so a change reaches only tools started
    // later.
    m_installOptions.timeoutMs = ms;
}

void SilentUpgradeModel::setArchiverPath(const QString& path)
{
    m_installOptions.archiver = path;
}

void SilentUpgradeModel::setMaxUnpackedBytes(quint64 bytes)
{
    m_installOptions.maxUnpackedBytes = bytes;
}

void SilentUpgradeModel::setMaxEntries(quint64 entries)
{
    m_installOptions.maxEntries = entries;
}

// Each failing gate logs at debug level and returns false. It is called twice per check: before
// the request and again on the answer, since login state or another run may have changed in
// between.
bool SilentUpgradeModel::shouldDoSilentUpgrade() const
{
    if (m_finished) {
        LOG_DEBUG("Silent upgrade: Already finished, not checking upgrade");
        return false;
    }
    // With kMaxDownloads at 3, once the third download has been counted (counter 3), no check is
    // made again.
    if (m_downloadCounter >= kMaxDownloads) {
        LOG_DEBUG("Silent upgrade: Already download {} times, stop checking upgrade", m_downloadCounter);
        return false;
    }
    const auto session = getModel<UserSessionModel>();
    if (!session || !session->isLoggedIn()) {
        LOG_DEBUG("Silent upgrade: User not logged, not checking upgrade");
        return false;
    }
    if (m_inProgress) {
        LOG_DEBUG("Silent upgrade: Already in progress, not checking upgrade");
        return false;
    }
    if (!LauncherInfo::isInInstallLocation()) {
        LOG_DEBUG("Silent upgrade: App not in registry installation path, not checking upgrade");
        return false;
    }
    return true;
}

void SilentUpgradeModel::onCheckSilentUpgrade()
{
    if (!shouldDoSilentUpgrade())
        return;
    // One question at a time: a server slower than the tick would otherwise
    // have several answers start runs one after another.
    if (m_checking)
        return;
    // Cleared only in the answer. If the model is gone by then, the flag goes with it.
    m_checking = true;
    QPointer<SilentUpgradeModel> self(this);
    CommonRequest().checkUpgrade(true, [self](const CheckUpgradeResp& resp) {
        if (!self)
            return;
        // Cleared before the result is read, so a failed answer also lets the next tick ask again.
        self->m_checking = false;
        if (!resp.ok) {
            LOG_INFO("Silent upgrade: Check upgrade failed");
            return;
        }
        // The gates are read again here because a logout, a finished run or a started run may have
        // happened while the request was out.
        if (self->shouldDoSilentUpgrade() && self->needSilentUpgrade(resp.body))
            self->performSilentUpgrade(resp.body);
    });
}

bool SilentUpgradeModel::needSilentUpgrade(VersionInfo info) const
{
    if (!info.is_support_silent_upgrade) {
        LOG_INFO("Silent upgrade: version {} not support silent upgrade", info.version);
        return false;
    }
    bool ok = false;
    // Reads the root app's private build as a decimal number. An unreadable value counts as 0,
    // which fails any positive required version.
    int root = LauncherInfo::privateBuildOf(LauncherInfo::rootAppPath()).toInt(&ok, 10);
    if (!ok)
        root = 0;
    // Example: root 120, required 100, target 130 and own 125 pass all three tests. A target of
    // 125 would stop at the own-version test.
    if (root < info.silent_upgrade_required_client_version) {
        LOG_INFO("Silent upgrade: root app version[{}] is too old, required[{}], skip", root,
                 info.silent_upgrade_required_client_version);
        return false;
    }
    if (info.version <= root) {
        LOG_INFO("Silent upgrade: root app version[{}] >= target[{}], skip", root, info.version);
        return false;
    }
    if (info.version <= ownVersion()) {
        LOG_INFO("Silent upgrade: current app version[{}] >= target[{}], skip", ownVersion(), info.version);
        return false;
    }
    LOG_INFO("Silent upgrade: start upgrade");
    LOG_INFO("root app version[{}]", root);
    LOG_INFO("current app version[{}]", ownVersion());
    LOG_INFO("upgrade to version[{}]", info.version);
    return true;
}

void SilentUpgradeModel::performSilentUpgrade(VersionInfo info)
{
    if (m_finished) {
        LOG_DEBUG("Silent upgrade: Already finished, not performing upgrade");
        return;
    }
    if (m_inProgress) {
        LOG_ERROR("Silent upgrade: Already in progress, not performing upgrade");
        return;
    }
    // Set before the guard exists, so every early return below still runs the guard and clears the
    // flag.
    m_inProgress = true;
    QPointer<SilentUpgradeModel> self(this);
    // The last step may end on a worker: the flag is cleared on the GUI
    // thread, where the gates read it.
    auto guard = std::make_shared<ScopeGuard>([self]() {
        runOnMain([self]() {
            if (!self)
                return;
            LOG_DEBUG("isSilentUpgradeInProgress reset");
            self->m_inProgress = false;
        });
    });
    // Returning here drops the guard's only holder, so m_inProgress is cleared right away through
    // runOnMain.
    if (LauncherInfo::versionLaunchable(info.version)) {
        LOG_INFO("Silent upgrade: version[{}] is already launchable, skip", info.version);
        return;
    }
    // Clears the package folders of earlier runs before createTempdirPath makes this run's folder
    // below the same parent.
    deleteInnoPackages();
    DownloadUpgradePackage::Param param { info.version, info.download_url, info.version_name, info.md5 };
    // The guard is captured so it lives until the download answers. A failed download drops it,
    // which ends the run.
    downloadUpgradePackage(std::move(param), [self, guard, info](ModelResult result, DownloadUpgradePackage::Res res) {
        if (!self)
            return;
        if (!result.success) {
            LOG_ERROR("Silent upgrade: failed to download upgrade package, {}", result.message);
            return;
        }
        self->onDownloadUpgradePackageSuccess(guard, info, std::move(res));
    });
}

QString SilentUpgradeModel::createTempdirPath()
{
    // A fresh folder named with eight random letters below appDataPath(3). It ends in a separator
    // so a file name can be appended directly.
    const QString dir = QDir::toNativeSeparators(LauncherInfo::appDataPath(3) + "/" + VersionInstaller::randomLetters(8) + "/");
    LOG_INFO("creating temp dir {}", dir);
    if (!QDir().mkpath(dir))
        return QString();
    return dir;
}

void SilentUpgradeModel::deleteInnoPackages()
{
    const QString folder = LauncherInfo::appDataPath(3);
    LOG_INFO("Remove inno packages from {}", folder);
    QDir(folder).removeRecursively();
}

void SilentUpgradeModel::downloadUpgradePackage(DownloadUpgradePackage::Param param,
                                                ModelCallback<DownloadUpgradePackage::Res> callback)
{
    if (param.url.empty()) {
        callback(ModelResult(std::string("No download URL")), {});
        return;
    }
    // Checked before anything is fetched: a record without a usable digest
    // could never be verified.
    if (!VersionInstaller::isValidMd5(param.md5)) {
        callback(ModelResult("Invalid package MD5 " + param.md5), {});
        return;
    }
    const QString dir = createTempdirPath();
    if (dir.isEmpty()) {
        callback(ModelResult(std::string("Failed to create temp dir")), {});
        return;
    }
    // Converts back to forward slashes, then appends the lower-case expected MD5 and .tar.xz,
    // giving <dir>/<md5>.tar.xz inside the new folder.
    const QString file = QDir::fromNativeSeparators(dir) + QString::fromStdString(param.md5).toLower() + ".tar.xz";
    // Counted only after the URL, digest and folder checks pass. The third download still runs;
    // the next check is then refused by shouldDoSilentUpgrade.
    if (++m_downloadCounter >= kMaxDownloads)
        LOG_INFO("Silent upgrade: download counter reach max count");
    auto flag = std::make_shared<std::atomic<bool>>(false);
    // Replaces any earlier flag, so cancelDownloadUpgradePackage reaches only this latest
    // transfer.
    m_downloadCancelFlag = flag;
    QPointer<SilentUpgradeModel> self(this);
    // The worker gets copies of url, file and flag, never the model itself. The result returns
    // through runOnMain and the QPointer.
    runAsync([self, flag, url = param.url, file, callback = std::move(callback)]() {
        LOG_DEBUG("start download url: {}", HTTP::maskUrl(url));
        HttpResponse resp;
        // The body goes to a temporary name and takes the package's name
        // only once the transfer is complete.
        const bool ok = HTTP::getToFile(resp, url, {}, file.toStdString(),
                                        [](int percent) { LOG_DEBUG("download progress {}%", percent); }, flag)
            && Util::isHttpSuccess(resp.httpCode());
        if (!ok)
            LOG_ERROR("request error {} {} {} {} {}", HTTP::maskUrl(url), resp.curlCode(), resp.errorText(),
                      resp.httpCode(), "");
        // filePath is set even on failure, so the callback can see which file was meant.
        DownloadUpgradePackage::Res res;
        res.filePath = file;
        // Hashed here, off the GUI thread.
        if (ok)
            res.md5 = Util::fileMd5(file);
        runOnMain([self, ok, res, callback]() {
            if (!self)
                return;
            if (ok) {
                ModelResult success;
                success.success = true;
                callback(std::move(success), res);
            } else {
                callback(ModelResult(std::string("Failed to download package")), res);
            }
        });
    });
}

bool SilentUpgradeModel::cancelDownloadUpgradePackage()
{
    if (!m_downloadCancelFlag)
        return false;
    m_downloadCancelFlag->store(true);
    // Reset after storing, so a second call returns false. The worker keeps its own copy of the
    // flag and still sees true.
    m_downloadCancelFlag.reset();
    return true;
}

void SilentUpgradeModel::onDownloadUpgradePackageSuccess(Guard guard, VersionInfo info, DownloadUpgradePackage::Res res)
{
    // An empty hash, from an unreadable file, fails like a mismatch. Case is ignored on both
    // sides.
    if (res.md5.empty() || QString::fromStdString(res.md5).compare(QString::fromStdString(info.md5), Qt::CaseInsensitive) != 0) {
        LOG_ERROR("invalid md5 hash: {} {}", res.md5, info.md5);
        return;
    }
    QPointer<SilentUpgradeModel> self(this);
    const QString packagePath = res.filePath;
    // Computed once and passed along, so unpacking, the listing check and registration all use the
    // same folder.
    const QString subFolder = versionSubfolderName(info);
    extractInnoPackage({ packagePath, subFolder },
                       [self, guard, info, packagePath, subFolder](ModelResult result, ExtractInnoPackage::Res) {
                           // Answered on a worker: the model is looked at on its own thread.
                           runOnMain([self, guard, info, packagePath, subFolder, result]() {
                               if (!self)
                                   return;
                               if (!result.success) {
                                   LOG_ERROR("extract inno package fail, {}", result.message);
                                   return;
                               }
                               self->onExtractInnoPackageDone(guard, info, packagePath, subFolder);
                           });
                       });
}

QString SilentUpgradeModel::versionSubfolderName(const VersionInfo& info)
{
    const QString name = QString::fromStdString(info.version_name);
    QString folder = QString::fromStdString(Util::safeFileName(info.version_name));
    // A refused name (empty), or one starting with "." (hidden, "..", or the
    // staging folders'), takes the version number.
    if (folder.isEmpty() || folder.startsWith('.'))
        folder = QString::number(info.version);
    // This is also logged when the fallback to the version number was taken.
    if (folder != name)
        LOG_INFO("version folder name changed: {} -> {}", name, folder);
    return folder;
}

void SilentUpgradeModel::extractInnoPackage(ExtractInnoPackage::Param param,
                                            ModelCallback<ExtractInnoPackage::Res> callback)
{
    LOG_DEBUG("start extract inno package: {} -> {}", param.packagePath,
              LauncherInfo::versionDirPath(param.subFolder));
    // The worker's answer carries only a ModelResult; an empty Res is added to fit ModelCallback.
    VersionInstaller::unpack(m_installOptions, param.packagePath, param.subFolder,
                             [callback = std::move(callback)](ModelResult result) { callback(std::move(result), {}); });
}

void SilentUpgradeModel::runCommandLine(const QString& program, const QStringList& arguments,
                                        ModelCallback<RunCommandLine::Res> callback)
{
    // The timeout is copied now, so setCommandTimeout affects only later calls. The callback runs
    // on the worker.
    runAsync([program, arguments, timeoutMs = m_installOptions.timeoutMs, callback = std::move(callback)]() {
        RunCommandLine::Res res;
        ModelResult result = VersionInstaller::runTool(program, arguments, timeoutMs, &res);
        callback(std::move(result), std::move(res));
    });
}

void SilentUpgradeModel::onExtractInnoPackageDone(Guard guard, VersionInfo info, QString packagePath,
                                                  QString subFolder)
{
    QPointer<SilentUpgradeModel> self(this);
    // Runs the archiver with -t -f on the package to list its contents. Unpacking has already
    // happened, so this only checks the result on disk.
    runCommandLine(m_installOptions.archiver, { "-t", "-f", packagePath },
                   [self, guard, info, packagePath, subFolder](ModelResult result, RunCommandLine::Res listing) {
                       runOnMain([self, guard, info, packagePath, subFolder, result, listing]() {
                           if (!self)
                               return;
                           if (!result.success) {
                               LOG_ERROR("run inno extract fail, {}", result.message);
                               return;
                           }
                           // Every file the package lists is where the launcher will look.
                           const QString versionDir = QDir::fromNativeSeparators(LauncherInfo::versionDirPath(subFolder));
                           // missingEntry gives the name of a listed entry not found under
                           // versionDir, or an empty string when every entry is present.
                           const QString missing
                               = VersionInstaller::missingEntry(VersionInstaller::listedEntries(listing), versionDir);
                           if (!missing.isEmpty()) {
                               LOG_ERROR("version file {} not exists, {}", missing, versionDir);
                               return;
                           }
                           self->writeRegistryVersionEntry(guard, info, subFolder);
                       });
                   });
}

void SilentUpgradeModel::writeRegistryVersionEntry(Guard, VersionInfo info, QString subFolder)
{
    // Registration comes first and older versions go after it. The new version is already in the
    // store, and only versions below the running one are removed.
    VersionInstaller::registerVersion(info, subFolder);
    removeVersionsOlderThanMe();
    emit sigNewVersionReady(info.version);
    // Set after the signal, so later ticks stop at the first gate. The guard is released when this
    // call returns.
    m_finished = true;
}

void SilentUpgradeModel::removeVersionsOlderThanMe()
{
    const std::vector<int> numbers = LauncherRepository().versionNumbers();
    for (int n : numbers) {
        // The test is strictly below: the running version and any newer one, including the one
        // just registered, stay. For example, with the store holding {110,120,130} and own version
        // 120, only 110 is removed.
        if (n < ownVersion()) {
            LOG_INFO("remove older version {}", n);
            LauncherInfo::deleteVersionFilesAndEntries(n);
        }
    }
}
