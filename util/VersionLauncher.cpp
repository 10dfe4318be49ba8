/*
 * Picks the copy to start: the root app, unless a registered version number is higher than the
 * root app's build and that version passes versionLaunchable. choose only reads the store. launch
 * raises the chosen version's failure count before starting it, and falls back to the root app
 * when that start fails.
 */
#include "VersionLauncher.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <QDir>

#include "LauncherInfo.h"
#include "LauncherRepository.h"
#include "LauncherUtil.h"
#include "Log.h"

namespace {
int rootAppBuild()
{
    bool ok = false;
    // Without a manifest the build reads as 0, so any positive version outranks the root app.
    const int build = LauncherInfo::privateBuildOf(LauncherInfo::rootAppPath()).toInt(&ok, 10);
    return ok ? build : 0;
}
}

VersionLauncher::Choice VersionLauncher::choose()
{
    Choice choice;
    choice.executable = LauncherInfo::rootAppPath();
    const int rootBuild = rootAppBuild();
    LauncherRepository repository;
    std::vector<int> numbers = repository.versionNumbers();
    std::sort(numbers.begin(), numbers.end(), std::greater<int>());
    // For example, {45, 47, 47, 46} becomes 47, 46, 45. With root build 46, only 47 is tried; if
    // it is not launchable, 46 ends the loop and the root app stays.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (int n : numbers) {
        // A root app reinstalled at a newer build wins over older versions.
        if (n <= rootBuild)
            break;
        if (!LauncherInfo::versionLaunchable(n))
            continue;
        const VersionRecord record = repository.version(n);
        // Launchable means confined to the versions folder as well.
        choice.executable = LauncherInfo::confinedVersionFolder(record.versionPath) + "/" + LauncherInfo::appFileName();
        choice.versionNumber = n;
        break;
    }
    return choice;
}

bool VersionLauncher::launch()
{
    const Choice choice = choose();
    if (choice.versionNumber != 0) {
        LauncherRepository repository;
        VersionRecord record = repository.version(choice.versionNumber);
        // Raised before the start and not lowered here, even when runExecutable fails.
        ++record.launchFailCount;
        repository.saveVersion(record);
        LOG_INFO("launch version {}, {}", choice.versionNumber, choice.executable);
        if (LauncherUtil::runExecutable(choice.executable))
            return true;
        LOG_WARN("version {} did not start, falling back to the root app", choice.versionNumber);
    }
    LOG_INFO("launch root app {}", LauncherInfo::rootAppPath());
    return LauncherUtil::runExecutable(LauncherInfo::rootAppPath());
}
