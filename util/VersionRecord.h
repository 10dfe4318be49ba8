#pragma once
#include <QString>

// One version installed by the silent upgrade, as registered in the user's
// settings store under "launcher/versions/{versionNumber}".
struct VersionRecord {
    // Key of the record; not stored inside its group.
    int versionNumber = 0;
    // The server's name of that version.
    QString versionName;
    // The version's "app" folder relative to the install root
    // ("versions/<sub-folder>/app"); empty: no such version registered.
    QString versionPath;
    // Failed launches of that version; 3 make it unlaunchable.
    int launchFailCount = 0;
};
