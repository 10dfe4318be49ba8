#pragma once
#include <QString>

// The launcher's choice: the newest registered version that is newer than
// the root app and still launchable, else the root app. Each start of a
// version raises its failure count; the version clears it again when it
// shuts down in order, so a version that keeps failing drops out after
// three starts and the root app runs instead.
class VersionLauncher {
public:
    struct Choice {
        QString executable;     // absolute path of the copy to start
        int versionNumber = 0;  // 0: the root app
    };

    // Which copy to start; the store is not changed.
    static Choice choose();
    // Starts the chosen copy (counting the start of a version); when a
    // version will not start, the root app is started instead. True when a
    // copy started.
    static bool launch();
};
