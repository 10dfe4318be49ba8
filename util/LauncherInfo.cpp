/*
 * Locates the install root and validates upgrade versions below it. The root comes from the
 * InstallLocation key of an INI record, whose path is kept in a mutex-guarded global. Failing
 * that, it is the folder three levels above the running one when that folder holds both
 * executables, else the running folder. A version is checked by reading its record through
 * LauncherRepository and confining its stored path under <root>/versions. Both executables must be
 * present, and the launcher's PrivateBuild, read from a text manifest beside it, must match the
 * number. Deletion confines the path the same way before removing files, then drops the settings
 * group and the list entry.
 */
#include "LauncherInfo.h"

#include <algorithm>
#include <mutex>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "LauncherRepository.h"
#include "Log.h"

namespace {
// versionLaunchable compares with "<": counts 0, 1 and 2 pass, and 3 or more fail.
constexpr int kMaxLaunchFailures = 3;
// A version manifest is a few lines; anything larger is not one.
constexpr qint64 kMaxManifestSize = 64 * 1024;

std::mutex g_configMutex;
QString g_installConfigPath = QString::fromLatin1(LauncherInfo::kDefaultInstallConfigPath);
// A missing record is normal for a copy run from where it was unpacked, and
// the root is asked for often: said once per record file.
bool g_missingRecordLogged = false;

QString runningDir()
{
    return QCoreApplication::applicationDirPath();
}

bool holdsBothExecutables(const QString& dir)
{
    // Both must be regular files; a folder holding only one of them does not count as a root.
    return QFileInfo(dir + "/" + LauncherInfo::appFileName()).isFile()
        && QFileInfo(dir + "/" + LauncherInfo::launcherFileName()).isFile();
}

// True when path is dir itself or lies below it (by whole path segments).
bool isInside(const QString& path, const QString& dir)
{
    if (dir.isEmpty())
        return false;
    if (path == dir)
        return true;
    // Prefix plus a separator keeps "/opt/t/versions2" from counting as inside "/opt/t/versions".
    // Callers pass cleaned paths.
    const QString prefix = dir.endsWith('/') ? dir : dir + '/';
    return path.startsWith(prefix);
}
}

QString LauncherInfo::appDataPath(int kind)
{
    QString path;
    switch (kind) {
    case 0: path = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/logs"; break;
    case 1: path = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/qamlogs"; break;
    case 2: path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); break;
    // The user's own cache folder: a shared temporary folder would let
    // another user plant or swap the packages before they are unpacked.
    case 3: path = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/taldrix/upgrade"; break;
    // Unknown kinds return before any separator conversion.
    default: return QString();
    }
    return QDir::toNativeSeparators(path);
}

void LauncherInfo::setInstallConfigPath(const QString& path)
{
    std::lock_guard<std::mutex> lock(g_configMutex);
    g_installConfigPath = path;
    g_missingRecordLogged = false;
}

QString LauncherInfo::installConfigPath()
{
    std::lock_guard<std::mutex> lock(g_configMutex);
    return g_installConfigPath;
}

QString LauncherInfo::installLocation()
{
    const QString file = installConfigPath();
    // An absent file or a directory gives an empty location without opening QSettings.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return QString();
    QSettings record(file, QSettings::IniFormat);
    // A missing key reads as an empty string.
    return record.value("InstallLocation").toString();
}

QString LauncherInfo::rootPath()
{
    const QString location = installLocation();
    if (!location.isEmpty())
        return location;
    // The flag is read and set under the lock, but the logging happens after the lock is released.
    // installConfigPath locks g_configMutex again, and std::mutex is not recursive.
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(g_configMutex);
        first = !g_missingRecordLogged;
        g_missingRecordLogged = true;
    }
    if (first)
        LOG_INFO("no install location recorded in {}, looking for the root beside the program", installConfigPath());
    // A version folder lies three levels below the root it came from.
    const QString up = QDir::cleanPath(QDir(runningDir() + "/../../..").absolutePath());
    if (holdsBothExecutables(up))
        return up;
    return runningDir();
}

bool LauncherInfo::isInInstallLocation()
{
    const QString location = installLocation();
    if (location.isEmpty())
        return false;
    // Both sides are cleaned but not canonicalized, so links are not resolved and the comparison
    // is by path text.
    const QString loc = QDir::cleanPath(location);
    const QString dir = QDir::cleanPath(runningDir());
    return isInside(dir, loc);
}

bool LauncherInfo::isRootApp()
{
    return QDir(rootPath()) == QDir(runningDir());
}

QString LauncherInfo::launcherFileName()
{
    return QStringLiteral("taldrix_launcher");
}

QString LauncherInfo::appFileName()
{
    return QStringLiteral("taldrix");
}

QString LauncherInfo::launcherPath()
{
    // Resolved against the root and cleaned, so a relative root becomes absolute against the
    // current directory.
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(rootPath()).absoluteFilePath(launcherFileName())));
}

QString LauncherInfo::rootAppPath()
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(rootPath()).absoluteFilePath(appFileName())));
}

QString LauncherInfo::versionDirPath(const QString& subFolder)
{
    return QDir::toNativeSeparators(
        QDir::cleanPath(QDir(rootPath() + "/versions/" + subFolder).absolutePath()));
}

QString LauncherInfo::confinedVersionFolder(const QString& versionPath)
{
    const QString root = rootPath();
    if (root.isEmpty() || versionPath.isEmpty())
        return QString();
    // The stored path is relative to the root. For example, "versions/47/app" under /opt/t gives
    // "/opt/t/versions/47/app", while "versions/../etc" cleans to "/opt/t/etc" and is rejected.
    // "versions" itself equals versionsDir and is rejected too.
    const QString folder = QDir::cleanPath(QDir(root + "/" + versionPath).absolutePath());
    const QString versionsDir = QDir::cleanPath(QDir(root + "/versions").absolutePath());
    if (folder == versionsDir || !isInside(folder, versionsDir))
        return QString();
    // A link on the way may lead elsewhere: the resolved paths decide too.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realVersions = QFileInfo(versionsDir).canonicalFilePath();
    // An existing folder is rejected when the versions folder cannot be resolved or when the
    // resolved folder is not strictly inside it.
    if (!realFolder.isEmpty() && (realVersions.isEmpty() || realFolder == realVersions || !isInside(realFolder, realVersions)))
        return QString();
    return folder;
}

bool LauncherInfo::versionExists(int versionNumber)
{
    // An unregistered number reads an empty path and is not present.
    const VersionRecord record = LauncherRepository().version(versionNumber);
    if (record.versionPath.isEmpty())
        return false;
    const QString folder = confinedVersionFolder(record.versionPath);
    if (folder.isEmpty()) {
        LOG_WARN("version={}, path={}, outside the versions folder", versionNumber, record.versionPath);
        return false;
    }
    const QString launcher = folder + "/" + launcherFileName();
    if (!QFileInfo(launcher).isFile()) {
        LOG_WARN("version={}, path={}, launcher does not exist", versionNumber, folder);
        return false;
    }
    if (!QFileInfo(folder + "/" + appFileName()).isFile()) {
        LOG_WARN("version={}, path={}, taldrix does not exist", versionNumber, folder);
        return false;
    }
    // Converted to native separators here; versionManifestPath converts back.
    const QString privateBuild = privateBuildOf(QDir::toNativeSeparators(launcher));
    bool ok = false;
    int built = privateBuild.toInt(&ok, 10);
    // A missing manifest or non-numeric text gives 0, which matches no registered nonzero version.
    if (!ok)
        built = 0;
    if (built != versionNumber) {
        LOG_WARN("version={}, PrivateBuild={}, version mismatch", versionNumber, privateBuild);
        return false;
    }
    return true;
}

bool LauncherInfo::versionLaunchable(int versionNumber)
{
    if (!versionExists(versionNumber))
        return false;
    // Reads the record again; launchFailCount holds the count raised by VersionLauncher::launch.
    return LauncherRepository().version(versionNumber).launchFailCount < kMaxLaunchFailures;
}

void LauncherInfo::deleteVersionFilesAndEntries(int versionNumber)
{
    LOG_INFO("Removing version {}", versionNumber);
    LauncherRepository repository;
    const VersionRecord record = repository.version(versionNumber);
    // A record without a path has only its settings removed.
    if (!record.versionPath.isEmpty()) {
        LOG_INFO("Removing version files {}", record.versionPath);
        const QString folder = confinedVersionFolder(record.versionPath);
        if (folder.isEmpty()) {
            LOG_WARN("version path outside the versions folder, files kept: {}", record.versionPath);
        } else if (!QDir(folder).removeRecursively()) {
            LOG_WARN("not all files removed");
            const QStringList left = QDir(folder).entryList(
                QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
            for (const QString& name : left)
                LOG_WARN("  {}", name);
        }
    }
    LOG_INFO("Removing version information");
    repository.removeVersion(versionNumber);
    LOG_INFO("Removing version entry");
    std::vector<int> numbers = repository.versionNumbers();
    // Drops every occurrence of the number. setVersionNumbers then stores the rest sorted and
    // deduplicated, or removes the key when none remain.
    numbers.erase(std::remove(numbers.begin(), numbers.end(), versionNumber), numbers.end());
    repository.setVersionNumbers(numbers);
}

QString LauncherInfo::versionManifestPath(const QString& executablePath)
{
    // For example, "/opt/t/taldrix_launcher" gives "/opt/t/taldrix_launcher.version".
    return QDir::fromNativeSeparators(executablePath) + ".version";
}

QString LauncherInfo::privateBuildOf(const QString& executablePath)
{
    // Read as data: the executable itself is never run to ask its version.
    QFile manifest(versionManifestPath(executablePath));
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    if (manifest.size() > kMaxManifestSize)
        return QString();
    // Text mode turns CRLF into "\n". Lines without "=", or starting with it, are skipped, and the
    // first PrivateBuild line wins. For example, "PrivateBuild = 46 " gives "46".
    const QStringList lines = QString::fromUtf8(manifest.readAll()).split('\n');
    for (const QString& line : lines) {
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        if (line.left(eq).trimmed() == QLatin1String("PrivateBuild"))
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}
