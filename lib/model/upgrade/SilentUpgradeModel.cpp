#include "SilentUpgradeModel.h"

#include <algorithm>
#include <utility>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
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

QString randomLetters(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar('a' + QRandomGenerator::global()->bounded(26));
    return s;
}

// True when path is dir or lies below it (whole segments, cleaned paths).
bool isInside(const QString& path, const QString& dir)
{
    const QString p = QDir::cleanPath(path);
    const QString d = QDir::cleanPath(dir);
    return p == d || p.startsWith(d + '/');
}

// A listed entry that would land outside the folder it is unpacked into, or
// that cannot be checked (the tool escapes unprintable names with "\").
bool isUnsafeEntry(const QString& name)
{
    if (name.startsWith('/') || name.contains('\\'))
        return true;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    const QStringList parts = name.split('/', Qt::SkipEmptyParts);
    return parts.isEmpty() || parts.contains(QStringLiteral(".."));
}

// The first link below dir whose target lies outside it; empty when none.
QString linkLeaving(const QString& dir)
{
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (!info.isSymLink())
            continue;
        const QString raw = QFile::symLinkTarget(info.filePath());
        const QString target = QDir::isAbsolutePath(raw) ? raw : info.absolutePath() + '/' + raw;
        // symLinkTarget resolves the whole chain; a link into a link that
        // leaves is caught by the last one.
        if (raw.isEmpty() || !isInside(target, dir))
            return info.filePath();
    }
    return QString();
}

// The existing folder closest to path, for a free-space probe.
qint64 freeBytesAt(QString path)
{
    while (!path.isEmpty() && !QFileInfo::exists(path))
        path = QFileInfo(path).absolutePath() == path ? QString() : QFileInfo(path).absolutePath();
    if (path.isEmpty())
        return -1;
    QStorageInfo storage(path);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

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
    if (m_action)
        m_action();
}

SilentUpgradeModel::SilentUpgradeModel(QObject* parent)
    : QObject(parent)
{
    m_checkTimer.setInterval(kCheckIntervalMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &SilentUpgradeModel::onCheckSilentUpgrade);
}

SilentUpgradeModel::~SilentUpgradeModel()
{
    cancelDownloadUpgradePackage();
}

void SilentUpgradeModel::init()
{
    m_checkTimer.start();
}

void SilentUpgradeModel::uninit()
{
    cancelDownloadUpgradePackage();
    m_checkTimer.stop();
}

void SilentUpgradeModel::setCheckInterval(int ms)
{
    m_checkTimer.setInterval(ms);
}

void SilentUpgradeModel::setCommandTimeout(int ms)
{
    m_commandTimeoutMs = ms;
}

void SilentUpgradeModel::setArchiverPath(const QString& path)
{
    m_archiverPath = path;
}

bool SilentUpgradeModel::shouldDoSilentUpgrade() const
{
    if (m_finished) {
        LOG_DEBUG("Silent upgrade: Already finished, not checking upgrade");
        return false;
    }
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
    // One question at a time: a late answer must not start a run that the
    // pause after a failed one would have held back.
    if (m_checking)
        return;
    if (m_skipTicks > 0) {
        --m_skipTicks;
        LOG_DEBUG("Silent upgrade: waiting after a failed run, {} checks left", m_skipTicks);
        return;
    }
    m_checking = true;
    QPointer<SilentUpgradeModel> self(this);
    CommonRequest().checkUpgrade(true, [self](const CheckUpgradeResp& resp) {
        if (!self)
            return;
        self->m_checking = false;
        if (!resp.ok) {
            LOG_INFO("Silent upgrade: Check upgrade failed");
            return;
        }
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
    int root = LauncherInfo::privateBuildOf(LauncherInfo::rootAppPath()).toInt(&ok, 10);
    if (!ok)
        root = 0;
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
    if (LauncherInfo::versionLaunchable(info.version)) {
        LOG_INFO("Silent upgrade: version[{}] is already launchable, skip", info.version);
        return;
    }
    deleteInnoPackages();
    DownloadUpgradePackage::Param param { info.version, info.download_url, info.version_name, info.md5, info.size };
    downloadUpgradePackage(std::move(param), [self, guard, info](ModelResult result, DownloadUpgradePackage::Res res) {
        if (!self)
            return;
        if (!result.success) {
            LOG_ERROR("Silent upgrade: failed to download upgrade package, {}", result.message);
            self->onRunFailed(res.filePath);
            return;
        }
        self->onDownloadUpgradePackageSuccess(guard, info, std::move(res));
    });
}

QString SilentUpgradeModel::createTempdirPath()
{
    const QString dir = QDir::toNativeSeparators(LauncherInfo::appDataPath(3) + "/" + randomLetters(8) + "/");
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

bool SilentUpgradeModel::isValidMd5(const std::string& md5)
{
    return md5.size() == 32 && std::all_of(md5.begin(), md5.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

bool SilentUpgradeModel::hasFreeSpace(const QString& folder, qint64 bytes)
{
    const qint64 free = freeBytesAt(QDir::fromNativeSeparators(folder));
    if (free >= 0 && free < bytes) {
        LOG_ERROR("not enough free space in {}: {} bytes needed, {} free", folder, bytes, free);
        return false;
    }
    return true;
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
    if (!isValidMd5(param.md5)) {
        callback(ModelResult("Invalid package MD5 " + param.md5), {});
        return;
    }
    if (param.size > 0) {
        const qint64 size = static_cast<qint64>(std::min<uint64_t>(param.size, INT64_MAX / kUnpackFactor));
        if (!hasFreeSpace(LauncherInfo::appDataPath(3), size)
            || !hasFreeSpace(QDir::fromNativeSeparators(LauncherInfo::versionDirPath(QString())), size * kUnpackFactor)) {
            callback(ModelResult(std::string("Not enough free space")), {});
            return;
        }
    }
    const QString dir = createTempdirPath();
    if (dir.isEmpty()) {
        callback(ModelResult(std::string("Failed to create temp dir")), {});
        return;
    }
    const QString file = QDir::fromNativeSeparators(dir) + QString::fromStdString(param.md5).toLower() + ".tar.xz";
    if (++m_downloadCounter >= kMaxDownloads)
        LOG_INFO("Silent upgrade: download counter reach max count");
    auto flag = std::make_shared<std::atomic<bool>>(false);
    m_downloadCancelFlag = flag;
    QPointer<SilentUpgradeModel> self(this);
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
    m_downloadCancelFlag.reset();
    return true;
}

void SilentUpgradeModel::onDownloadUpgradePackageSuccess(Guard guard, VersionInfo info, DownloadUpgradePackage::Res res)
{
    if (res.md5.empty() || QString::fromStdString(res.md5).compare(QString::fromStdString(info.md5), Qt::CaseInsensitive) != 0) {
        LOG_ERROR("invalid md5 hash: {} {}", res.md5, info.md5);
        onRunFailed(res.filePath);
        return;
    }
    const QString subFolder = versionSubfolderName(info);
    QPointer<SilentUpgradeModel> self(this);
    const QString packagePath = res.filePath;
    extractPackage({ packagePath, subFolder }, [self, guard, info, subFolder, packagePath](ModelResult result, ExtractPackage::Res) {
        // On the worker that ran the tool; the outcome is applied on the GUI thread.
        runOnMain([self, guard, info, subFolder, packagePath, result]() {
            if (!self)
                return;
            if (!result.success) {
                LOG_ERROR("extract package fail, {}", result.message);
                self->onRunFailed(packagePath);
                return;
            }
            self->writeRegistryVersionEntry(guard, info, subFolder);
        });
    });
}

QString SilentUpgradeModel::versionSubfolderName(const VersionInfo& info)
{
    const QString name = QString::fromStdString(info.version_name);
    const QString safe = QString::fromStdString(Util::safeFileName(info.version_name));
    // Only a name that needed no change is used; anything else, and a name
    // starting with "." (hidden, or the staging folders'), gives the number.
    if (!name.isEmpty() && safe == name && !name.startsWith('.'))
        return name;
    const QString number = QString::number(info.version);
    LOG_INFO("version folder name changed: {} -> {}", name, number);
    return number;
}

void SilentUpgradeModel::extractPackage(ExtractPackage::Param param, ModelCallback<ExtractPackage::Res> callback)
{
    const QString archiver = m_archiverPath;
    const int timeoutMs = m_commandTimeoutMs;
    const QString versionsDir = QDir::fromNativeSeparators(LauncherInfo::versionDirPath(QString()));
    const QString versionDir = QDir::fromNativeSeparators(LauncherInfo::versionDirPath(param.subFolder));
    const QString package = param.packagePath;
    auto fail = [callback](const std::string& message) { callback(ModelResult(message), {}); };

    // 1. List: every entry must stay inside the folder, and there must be one.
    LOG_DEBUG("start list package: {}", package);
    runCommandLine(archiver, { "-t", "-f", package }, timeoutMs, [=](ModelResult listed, RunCommandLine::Res list) {
        if (!listed.success)
            return fail("run list fail, " + listed.message);
        if (list.exitCode != 0)
            return fail(fmt::format("list package fail, code={}", list.exitCode));
        QStringList entries;
        for (const QString& line : QString::fromStdString(list.output).split('\n', Qt::SkipEmptyParts)) {
            if (isUnsafeEntry(line))
                return fail("package entry leaves the version folder: " + line.toStdString());
            entries << line;
        }
        // Folders are listed with a trailing "/"; a package of folders alone
        // holds nothing to run.
        if (std::none_of(entries.begin(), entries.end(), [](const QString& e) { return !e.endsWith('/'); }))
            return fail("package lists no files");

        // 2. Unpack into a staging folder beside the version folders; only a
        // complete and checked tree takes the version's name.
        const QString staging = versionsDir + "/.staging-" + randomLetters(8);
        if (!QDir().mkpath(staging))
            return fail("can't create staging folder " + staging.toStdString());
        auto failClean = [fail, staging](const std::string& message) {
            QDir(staging).removeRecursively();
            fail(message);
        };
        LOG_DEBUG("start extract package: {} -> {}", package, staging);
        runCommandLine(archiver, { "-x", "-o", "-f", package, "-C", staging }, timeoutMs,
                       [=](ModelResult unpacked, RunCommandLine::Res run) {
            if (!unpacked.success)
                return failClean("run extract fail, " + unpacked.message);
            if (run.exitCode != 0)
                return failClean(fmt::format("extract package fail, code={}", run.exitCode));
            // 3. No link may lead out of the folder, and every listed file must
            // be there (a dangling link counts as missing).
            const QString leaving = linkLeaving(staging);
            if (!leaving.isEmpty())
                return failClean("link leaves the version folder: " + leaving.mid(staging.size() + 1).toStdString());
            for (const QString& entry : entries) {
                if (!QFileInfo::exists(staging + '/' + entry))
                    return failClean(fmt::format("version file {} not exists, {}", entry, versionDir));
            }
            // 4. Into place, replacing an earlier unpacking of the same name.
            if (QFileInfo::exists(versionDir)) {
                if (!isInside(versionDir, versionsDir) || QDir::cleanPath(versionDir) == QDir::cleanPath(versionsDir)
                    || !QDir(versionDir).removeRecursively())
                    return failClean("can't replace version folder " + versionDir.toStdString());
            }
            if (!QDir().rename(staging, versionDir))
                return failClean("can't move version folder into place " + versionDir.toStdString());
            ModelResult ok;
            ok.success = true;
            callback(std::move(ok), {});
        });
    });
}

void SilentUpgradeModel::runCommandLine(const QString& program, const QStringList& arguments, int timeoutMs,
                                        std::function<void(ModelResult, RunCommandLine::Res)> callback)
{
    runAsync([program, arguments, timeoutMs, callback = std::move(callback)]() {
        const QString line = program + ' ' + arguments.join(' ');
        // A program and its arguments, never a shell line: the package path
        // is passed as one argument whatever it holds.
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(program, arguments, QIODevice::ReadWrite);
        if (!process.waitForStarted(timeoutMs)) {
            LOG_ERROR("qproc start failed, {}", line);
            return callback(ModelResult(), {});
        }
        process.closeWriteChannel();
        if (!process.waitForFinished(timeoutMs)) {
            LOG_ERROR("qproc wait finished failed, {}", line);
            process.kill();
            process.waitForFinished(1000);
            return callback(ModelResult(), {});
        }
        if (process.exitStatus() == QProcess::CrashExit) {
            LOG_ERROR("qproc exit status failed, {}", line);
            return callback(ModelResult(), {});
        }
        RunCommandLine::Res res;
        res.output = QString::fromUtf8(process.readAllStandardOutput()).toStdString();
        res.exitCode = process.exitCode();
        if (res.exitCode != 0) {
            LOG_WARN("cmd return code not 0, code={}, {}", res.exitCode, line);
            LOG_WARN("cmd output: {}", res.output);
            LOG_WARN("cmd error output: {}", QString::fromUtf8(process.readAllStandardError()));
        }
        LOG_DEBUG("run cmd: {}", line);
        LOG_DEBUG("cmd output: {}", res.output);
        ModelResult ok;
        ok.success = true;
        callback(std::move(ok), std::move(res));
    });
}

void SilentUpgradeModel::writeRegistryVersionEntry(Guard guard, VersionInfo info, QString subFolder)
{
    VersionRecord record;
    record.versionNumber = info.version;
    record.versionName = QString::fromStdString(info.version_name);
    record.versionPath = "versions/" + subFolder + "/app";
    record.launchFailCount = 0;
    {
        LauncherRepository repository;
        repository.saveVersion(record);
        std::vector<int> numbers = repository.versionNumbers();
        numbers.push_back(info.version);
        repository.setVersionNumbers(numbers);
    }
    LOG_INFO("write version info to registry");
    LOG_INFO("version number: {}", record.versionNumber);
    LOG_INFO("version name: {}", record.versionName);
    LOG_INFO("version path: {}", record.versionPath);
    removeVersionsOlderThanMe();
    m_failedRuns = 0;
    m_finished = true;
    emit sigNewVersionReady(info.version);
}

void SilentUpgradeModel::removeVersionsOlderThanMe()
{
    const std::vector<int> numbers = LauncherRepository().versionNumbers();
    for (int n : numbers) {
        if (n < ownVersion()) {
            LOG_INFO("remove older version {}", n);
            LauncherInfo::deleteVersionFilesAndEntries(n);
        }
    }
}

void SilentUpgradeModel::onRunFailed(const QString& packagePath)
{
    // Nothing of a refused package stays behind.
    if (!packagePath.isEmpty()) {
        const QString runDir = QFileInfo(packagePath).absolutePath();
        if (isInside(runDir, QDir::fromNativeSeparators(LauncherInfo::appDataPath(3))))
            QDir(runDir).removeRecursively();
    }
    ++m_failedRuns;
    m_skipTicks = std::min(kMaxBackoffTicks, (1 << std::min(m_failedRuns, 4)) - 1);
    LOG_INFO("Silent upgrade: run failed {} times, next check after {} skipped", m_failedRuns, m_skipTicks);
}
