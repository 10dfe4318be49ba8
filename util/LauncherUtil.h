#pragma once
#include <QString>

class LauncherUtil {
public:
    // Starts the executable as a detached process, without arguments, with
    // its own folder as working directory. True when the process started.
    static bool runExecutable(const QString& executablePath);
};
