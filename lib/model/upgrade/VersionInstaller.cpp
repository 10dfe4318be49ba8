#include "VersionInstaller.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include "LauncherInfo.h"
#include "LauncherRepository.h"
#include "Log.h"
#include "UnpackedTree.h"
#include "http.h"
#include "utils.h"

using CommonDataType::VersionInfo;
using VersionInstall::CommandOutput;
using VersionInstall::Options;

namespace {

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

// What an entry costs on disk beyond its content: an inode and at least a
// block. Counted for every entry, so that a package of a few hundred
// thousand empty folders or links is no way round the bound.
constexpr quint64 kEntryBlock = 4096;

// Why one verbose listing line ("-rwxr-xr-x  0 0  0  1234 <date> <name>",
// links ending "<name> -> <target>") is refused; empty when its entry may be
// unpacked. size receives what it takes on disk: a block, plus a file's bytes
// or a link's target.
QString checkVerboseLine(const QString& line, const QString& name, quint64* size)
{
    const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
    if (fields.size() < 5 || fields[0].size() != 10)
        return QStringLiteral("package listing cannot be read");
    const QString mode = fields[0];
    switch (mode[0].toLatin1()) {
    case '-':
    case 'd':
        break;
    case 'l': {
        // Where a link leads is checked on the unpacked tree, by the kernel's
        // resolution; its own mode bits mean nothing. A target that cannot be
        // told from the line counts at the longest a target may be.
        const QString arrow = name + QStringLiteral(" -> ");
        const int at = line.indexOf(arrow);
        *size = kEntryBlock + (at < 0 ? quint64(PATH_MAX) : quint64(line.size() - at - arrow.size()));
        return QString();
    }
    case 'h':
        return QStringLiteral("package entry is a hard link");
    default:
        return QStringLiteral("package entry is not a regular file, folder or link");
    }
    const auto isSet = [&mode](int i, const char* letters) { return std::strchr(letters, mode[i].toLatin1()) != nullptr; };
    if (isSet(3, "sS") || isSet(6, "sS"))
        return QStringLiteral("package entry has setuid or setgid bits");
    if (isSet(5, "w") || isSet(8, "w"))
        return QStringLiteral("package entry is writable by group or others");
    bool ok = false;
    const quint64 bytes = fields[4].toULongLong(&ok, 10);
    if (!ok)
        return QStringLiteral("package listing cannot be read");
    *size = bytes > std::numeric_limits<quint64>::max() - kEntryBlock ? std::numeric_limits<quint64>::max()
                                                                       : bytes + kEntryBlock;
    return QString();
}

}

namespace {

// Staging folders of installs still running in this process; any other
// ".staging-*" was left by an install that did not end (a crash, a power
// cut) and goes at the next install.
std::mutex g_stagingMutex;
QSet<QString> g_activeStaging;

// Removes the stale staging folders below versionsDir and claims a fresh
// name; empty when the folder cannot be made.
QString claimStaging(const QString& versionsDir)
{
    std::lock_guard<std::mutex> lock(g_stagingMutex);
    const QStringList stale = QDir(versionsDir).entryList({ QStringLiteral(".staging-*") },
                                                         QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& name : stale) {
        const QString path = versionsDir + '/' + name;
        if (g_activeStaging.contains(path))
            continue;
        LOG_INFO("removing a staging folder an earlier install left: {}", name);
        if (!Platform::removeTree(path))
            LOG_WARN("staging folder {} not removed", name);
    }
    const QString staging = versionsDir + "/.staging-" + VersionInstaller::randomLetters(8);
    if (!QDir().mkpath(staging))
        return QString();
    g_activeStaging.insert(staging);
    return staging;
}

// The install that claimed staging has ended; what is left of it goes.
void releaseStaging(const QString& staging)
{
    std::lock_guard<std::mutex> lock(g_stagingMutex);
    if (!Platform::removeTree(staging))
        LOG_WARN("staging folder {} not removed", staging);
    g_activeStaging.remove(staging);
}

}

QString VersionInstaller::randomLetters(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar('a' + QRandomGenerator::global()->bounded(26));
    return s;
}

bool VersionInstaller::isInside(const QString& path, const QString& dir)
{
    const QString p = QDir::cleanPath(path);
    const QString d = QDir::cleanPath(dir);
    return p == d || p.startsWith(d + '/');
}

QString VersionInstaller::checkListing(const QStringList& names, const QStringList& verbose, quint64* total)
{
    *total = 0;
    if (names.size() != verbose.size())
        return QStringLiteral("package listings disagree");
    for (int i = 0; i < names.size(); ++i) {
        if (isUnsafeEntry(names[i]))
            return "package entry leaves the version folder: " + names[i];
        quint64 size = 0;
        const QString problem = checkVerboseLine(verbose[i], names[i], &size);
        if (!problem.isEmpty())
            return problem + ": " + names[i];
        *total = size > std::numeric_limits<quint64>::max() - *total ? std::numeric_limits<quint64>::max()
                                                                      : *total + size;
    }
    // Folders are listed with a trailing "/"; a package of folders alone
    // holds nothing to run.
    if (std::none_of(names.begin(), names.end(), [](const QString& e) { return !e.endsWith('/'); }))
        return QStringLiteral("package lists no files");
    return QString();
}

void VersionInstaller::unpack(const Options& options, const QString& packagePath, const QString& subFolder,
                              std::function<void(ModelResult)> done)
{
    const QString versionsDir = QDir::fromNativeSeparators(LauncherInfo::versionDirPath(QString()));
    const QString versionDir = QDir::fromNativeSeparators(LauncherInfo::versionDirPath(subFolder));
    runAsync([options, package = packagePath, versionsDir, versionDir, done = std::move(done)]() {
        done(unpackNow(options, package, versionsDir, versionDir));
    });
}

ModelResult VersionInstaller::unpackNow(const Options& options, const QString& package, const QString& versionsDir,
                                        const QString& versionDir)
{
    const qint64 packageSize = std::max<qint64>(QFileInfo(package).size(), 0);
    const quint64 bound = std::min(options.maxUnpackedBytes,
                                   std::max(options.minUnpackBound,
                                            static_cast<quint64>(packageSize) * options.maxUnpackRatio));
    auto fail = [](VersionInstall::Failure kind, const std::string& message) {
        ModelResult result(message);
        result.code = kind;
        return result;
    };

    // 1. List twice (names, then types, modes and sizes) and check every
    // entry before anything is written.
    LOG_DEBUG("start list package: {}", package);
    CommandOutput names;
    const ModelResult listed = runTool(options.archiver, { "-t", "-f", package }, options.timeoutMs, &names);
    if (!listed.success)
        return fail(VersionInstall::ToolFailed, "run list fail, " + listed.message);
    if (names.exitCode != 0)
        return fail(VersionInstall::Damaged, fmt::format("list package fail, code={}", names.exitCode));
    CommandOutput verbose;
    const ModelResult listedVerbose
        = runTool(options.archiver, { "-t", "-v", "--numeric-owner", "-f", package }, options.timeoutMs, &verbose);
    if (!listedVerbose.success)
        return fail(VersionInstall::ToolFailed, "run list fail, " + listedVerbose.message);
    if (verbose.exitCode != 0)
        return fail(VersionInstall::Damaged, fmt::format("list package fail, code={}", verbose.exitCode));
    const QStringList entries = listedEntries(names);
    if (static_cast<quint64>(entries.size()) > options.maxEntries)
        return fail(VersionInstall::TooLarge,
                    fmt::format("package holds {} entries, more than the {} allowed", entries.size(), options.maxEntries));
    quint64 total = 0;
    const QString refused = checkListing(entries, listedEntries(verbose), &total);
    if (!refused.isEmpty())
        return fail(VersionInstall::Damaged, refused.toStdString());
    // The package's size bounds what it may unpack to: a few hundred
    // kilobytes of zeros unpack to gigabytes.
    if (total > bound)
        return fail(VersionInstall::TooLarge,
                    fmt::format("package unpacks to {} bytes, more than the {} allowed", total, bound));

    // 2. Unpack into a staging folder beside the version folders; only a
    // complete and checked tree takes the version's name. Owners and
    // permission bits of the package are not taken over.
    const QString staging = claimStaging(versionsDir);
    if (staging.isEmpty())
        return fail(VersionInstall::NotWritten, "can't create staging folder in " + versionsDir.toStdString());
    // Removed with a walk that reaches below what a path can name: a refused
    // package may have unpacked deeper than that.
    auto failClean = [fail, staging](VersionInstall::Failure kind, const std::string& message) {
        releaseStaging(staging);
        return fail(kind, message);
    };
    LOG_DEBUG("start extract package: {} -> {}", package, staging);
    CommandOutput run;
    const ModelResult unpacked = runTool(
        options.archiver, { "-x", "-o", "--no-same-owner", "--no-same-permissions", "-f", package, "-C", staging },
        options.timeoutMs, &run);
    if (!unpacked.success)
        return failClean(VersionInstall::ToolFailed, "run extract fail, " + unpacked.message);
    if (run.exitCode != 0)
        return failClean(VersionInstall::Damaged, fmt::format("extract package fail, code={}", run.exitCode));
    // 3. The tree as the kernel sees it: entry types, links by their resolved
    // path, permission bits cleared; then every listed file must be there (a
    // dangling link counts as missing).
    const QString problem = Platform::checkUnpackedTree(staging);
    if (!problem.isEmpty())
        return failClean(VersionInstall::Damaged, problem.toStdString());
    const QString missing = missingEntry(entries, staging);
    if (!missing.isEmpty())
        return failClean(VersionInstall::Damaged, fmt::format("version file {} not exists, {}", missing, versionDir));
    // 4. Into place, replacing an earlier unpacking of the same name.
    const bool ownName
        = isInside(versionDir, versionsDir) && QDir::cleanPath(versionDir) != QDir::cleanPath(versionsDir);
    // A link in the way goes itself; its target is never emptied.
    if (QFileInfo(versionDir).isSymLink()) {
        if (!ownName || !QFile::remove(versionDir))
            return failClean(VersionInstall::NotWritten, "can't replace version folder " + versionDir.toStdString());
    } else if (QFileInfo::exists(versionDir)) {
        if (!ownName || !Platform::removeTree(versionDir))
            return failClean(VersionInstall::NotWritten, "can't replace version folder " + versionDir.toStdString());
    }
    if (!QDir().rename(staging, versionDir))
        return failClean(VersionInstall::NotWritten, "can't move version folder into place " + versionDir.toStdString());
    releaseStaging(staging);
    ModelResult ok;
    ok.success = true;
    return ok;
}

QStringList VersionInstaller::listedEntries(const CommandOutput& listing)
{
    return QString::fromStdString(listing.output).split('\n', Qt::SkipEmptyParts);
}

QString VersionInstaller::missingEntry(const QStringList& entries, const QString& folder)
{
    for (const QString& entry : entries) {
        if (!QFileInfo::exists(folder + '/' + entry))
            return entry;
    }
    return QString();
}

void VersionInstaller::install(const Options& options, const QString& packagePath, const VersionInfo& info,
                               const QString& subFolder, std::function<void(ModelResult)> done)
{
    unpack(options, packagePath, subFolder, [info, subFolder, done](ModelResult result) {
        runOnMain([info, subFolder, done, result]() {
            if (result.success)
                registerVersion(info, subFolder);
            done(result);
        });
    });
}

VersionRecord VersionInstaller::registerVersion(const VersionInfo& info, const QString& subFolder)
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
    return record;
}

bool VersionInstaller::isValidMd5(const std::string& md5)
{
    return md5.size() == 32
        && std::all_of(md5.begin(), md5.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}


ModelResult VersionInstaller::runTool(const QString& program, const QStringList& arguments, int timeoutMs,
                                     CommandOutput* out)
{
    *out = CommandOutput();
    const QString line = program + ' ' + arguments.join(' ');
    // A program and its arguments, never a shell line: the package path is
    // passed as one argument whatever it holds.
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(timeoutMs)) {
        LOG_ERROR("qproc start failed, {}", line);
        return ModelResult();
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        LOG_ERROR("qproc wait finished failed, {}", line);
        process.kill();
        process.waitForFinished(1000);
        return ModelResult();
    }
    if (process.exitStatus() == QProcess::CrashExit) {
        LOG_ERROR("qproc exit status failed, {}", line);
        return ModelResult();
    }
    out->output = QString::fromUtf8(process.readAllStandardOutput()).toStdString();
    out->exitCode = process.exitCode();
    if (out->exitCode != 0) {
        LOG_WARN("cmd return code not 0, code={}, {}", out->exitCode, line);
        LOG_WARN("cmd output: {}", out->output);
        LOG_WARN("cmd error output: {}", QString::fromUtf8(process.readAllStandardError()));
    }
    LOG_DEBUG("run cmd: {}", line);
    LOG_DEBUG("cmd output: {}", out->output);
    ModelResult ok;
    ok.success = true;
    return ok;
}
