#include "LauncherUtil.h"

#include <QDir>
#include <QFileInfo>

#include "Log.h"
#include "PlatformProcess.h"

bool LauncherUtil::runExecutable(const QString& executablePath)
{
    const QString path = QDir::toNativeSeparators(executablePath);
    const QFileInfo info(QDir::fromNativeSeparators(executablePath));
    const QString workingDir = QDir::toNativeSeparators(info.absolutePath());
    LOG_DEBUG("LauncherUtil::runExecutable: executablePath: {}", path);
    LOG_DEBUG("LauncherUtil::runExecutable: workingDir: {}", workingDir);
    // An absolute program path, so the name is never looked up on PATH. It
    // outlives us, so it takes none of our descriptors along.
    const bool started = !executablePath.isEmpty()
        && Platform::startDetached(info.absoluteFilePath(), QStringList(), info.absolutePath());
    if (!started) {
        LOG_ERROR("runExecutable failed: create process, {}", path);
        LOG_ERROR("runExecutable failed: workingDir: {}", workingDir);
        return false;
    }
    return true;
}
