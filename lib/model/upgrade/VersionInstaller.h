#pragma once
// Installs a verified version package beside the running client, for both
// the silent and the visible upgrade: lists the package and refuses it
// before anything is written when an entry would land outside the version
// folder, is no regular file, folder or link, carries setuid/setgid or
// group/other write bits, or when the listed total is beyond a bound;
// unpacks it into a staging folder, checks the tree as the kernel sees it,
// moves it into place and registers the version for the launcher.
#include <functional>
#include <string>

#include <QString>
#include <QStringList>

#include "AccountRecords.h"
#include "ModelResult.h"
#include "VersionRecord.h"

namespace VersionInstall {
struct CommandOutput {
    std::string output; // standard output, UTF-8
    int exitCode = 0;
};

// Why a package was not installed, in the failed result's code; the
// message carries the details for the log.
enum Failure {
    ToolFailed = 1, // the archiver did not start, end in time or ended by a crash
    Damaged, // the package cannot be read, or holds what may not be installed
    TooLarge, // it would unpack to more than the bound
    NotWritten, // the version folder could not be written or put in place
};

struct Options {
    QString archiver = QStringLiteral("/usr/bin/bsdtar");
    int timeoutMs = 30000;
    // The unpacked total may be at most this many times the package's size
    // (or minUnpackBound, for packages so small that their few entries'
    // blocks alone come to more), and never more than maxUnpackedBytes.
    quint64 maxUnpackRatio = 32;
    quint64 minUnpackBound = 1ULL << 20;
    quint64 maxUnpackedBytes = 4ULL << 30;
    // Files, folders and links together; a client's folder holds a few
    // thousand.
    quint64 maxEntries = 100000;
};
}

class VersionInstaller {
public:
    // Unpacks the package into versions/<subFolder> below the install root,
    // replacing an earlier unpacking of that name. Answers once, on a worker
    // thread; on failure nothing of the package is left below versions/.
    static void unpack(const VersionInstall::Options& options, const QString& packagePath, const QString& subFolder,
                       std::function<void(ModelResult)> done);
    // The same, waiting for the end: for a worker thread.
    static ModelResult unpackNow(const VersionInstall::Options& options, const QString& packagePath,
                                 const QString& versionsDir, const QString& versionDir);
    // Unpacks into versions/<subFolder>, then registers the version on the
    // GUI thread and answers there.
    static void install(const VersionInstall::Options& options, const QString& packagePath,
                        const CommonDataType::VersionInfo& info, const QString& subFolder,
                        std::function<void(ModelResult)> done);

    // Checks the archiver's two listings of one package ("-t" names and
    // "-tv --numeric-owner" lines, in the same order). Returns why the
    // package is refused, empty when it may be unpacked; total receives what
    // it takes on disk: a block for each entry, plus the bytes of its files
    // and the targets of its links.
    static QString checkListing(const QStringList& names, const QStringList& verbose, quint64* total);

    // Writes the version's record ("versions/<subFolder>/app", no failed
    // launches) and adds its number to the store's list.
    static VersionRecord registerVersion(const CommonDataType::VersionInfo& info, const QString& subFolder);

    // The entries of the archiver's name listing, one a line.
    static QStringList listedEntries(const VersionInstall::CommandOutput& listing);
    // The first entry that does not exist below folder (a dangling link
    // counts as missing); empty when all do.
    static QString missingEntry(const QStringList& entries, const QString& folder);
    // 32 hexadecimal digits, either case.
    static bool isValidMd5(const std::string& md5);

    // True when path is dir or lies below it (whole segments, cleaned paths).
    static bool isInside(const QString& path, const QString& dir);
    // n random lower-case letters, for folder names of a run.
    static QString randomLetters(int n);

    // Runs the program with the arguments and waits for it (for a worker
    // thread): failed when it does not start, does not end in time or
    // crashes; otherwise successful with its output and exit code in out.
    static ModelResult runTool(const QString& program, const QStringList& arguments, int timeoutMs,
                               VersionInstall::CommandOutput* out);
};
