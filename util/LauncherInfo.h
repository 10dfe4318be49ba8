#pragma once
#include <QString>

// Where the installation lives and which versions below it are usable. The
// install root is recorded by the package in a system-wide settings file;
// versions installed by the silent upgrade live in
// <root>/versions/<sub-folder>/app and are registered in the user's settings
// store (LauncherRepository). Stateless: every operation reads the files
// and the store afresh.
class LauncherInfo {
public:
    // The package's record of the install root ("InstallLocation").
    static constexpr const char* kDefaultInstallConfigPath = "/etc/xdg/Korvane/taldrix-install.conf";

    // Folder of a kind: 0 logs, 1 media-module logs, 2 downloads, 3 silent
    // upgrade packages, 4 packages of the upgrade the user accepted (both in
    // the user's cache folder); empty for any other kind. Not created here.
    static QString appDataPath(int kind);

    // The install root: the recorded location as written, else the root above
    // a running version folder, else the running executable's folder.
    static QString rootPath();
    // The running executable lies in (or below) the recorded location.
    static bool isInInstallLocation();
    // The running executable is the copy in the install root.
    static bool isRootApp();

    static QString launcherFileName();
    static QString appFileName();
    static QString launcherPath();
    static QString rootAppPath();
    // <root>/versions/<subFolder>, absolute and cleaned.
    static QString versionDirPath(const QString& subFolder);
    // The folder a stored version path names, absolute and cleaned, when it
    // lies strictly below <root>/versions (by its text and, when it exists,
    // by its resolved path); empty otherwise. The path comes from the
    // settings store: nothing outside that folder is ever run or removed.
    static QString confinedVersionFolder(const QString& versionPath);

    // Registered, both executables present, and the launcher's build number
    // matches.
    static bool versionExists(int versionNumber);
    // Present and failed fewer than 3 times.
    static bool versionLaunchable(int versionNumber);
    // Removes the version's "app" folder and its settings entries.
    static void deleteVersionFilesAndEntries(int versionNumber);

    // The "PrivateBuild" field of an executable's version facts, read from
    // the manifest beside it; empty when there is none.
    static QString privateBuildOf(const QString& executablePath);
    // The manifest beside an executable: "<executable>.version", lines of
    // "Field=value" ("PrivateBuild=46", "ProductVersion=1.6.31.1335").
    static QString versionManifestPath(const QString& executablePath);

    // The recorded location, empty when the file or the key is absent.
    static QString installLocation();
    // Where the record is read from; tests point it at their own file.
    static void setInstallConfigPath(const QString& path);
    static QString installConfigPath();
};
