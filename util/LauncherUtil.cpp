#include "LauncherUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "Log.h"

bool LauncherUtil::runExecutable(const QString& executablePath)
{
    const QString path = QDir::toNativeSeparators(executablePath);
    const QFileInfo info(QDir::fromNativeSeparators(executablePath));
    const QString workingDir = QDir::toNativeSeparators(info.absolutePath());
    LOG_DEBUG("LauncherUtil::runExecutable: executablePath: {}", path);
    LOG_DEBUG("LauncherUtil::runExecutable: workingDir: {}", workingDir);
    // An absolute program path, so the name is never looked up on PATH.
    const bool started = !executablePath.isEmpty()
        && QProcess::startDetached(info.absoluteFilePath(), QStringList(), workingDir);
    if (!started) {
        LOG_ERROR("runExecutable failed: create process, {}", path);
        LOG_ERROR("runExecutable failed: workingDir: {}", workingDir);
        return false;
    }
    return true;
}
