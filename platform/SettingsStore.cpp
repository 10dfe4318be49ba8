#include "SettingsStore.h"

#include <mutex>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Log.h"

namespace Platform {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

bool makePrivateFolder(const QByteArray& dir)
{
    if (!QDir().mkpath(QString::fromLocal8Bit(dir))) {
        LOG_WARN("settings folder {} could not be made", dir);
        return false;
    }
    if (::chmod(dir.constData(), kFolderMode) != 0) {
        LOG_WARN("settings folder {} chmod failed: {}", dir, std::strerror(errno));
        return false;
    }
    return true;
}

bool makePrivateFile(const QByteArray& file)
{
    // Created empty and user-only before QSettings first saves: its atomic save
    // writes a new file and gives it the permissions of the one it replaces.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kFileMode);
    if (fd >= 0) {
        const bool ok = ::fchmod(fd, kFileMode) == 0;
        ::close(fd);
        if (!ok)
            LOG_WARN("settings file {} chmod failed", file);
        return ok;
    }
    if (errno != EEXIST) {
        LOG_WARN("settings file {} could not be created: {}", file, std::strerror(errno));
        return false;
    }
    if (::chmod(file.constData(), kFileMode) != 0) {
        LOG_WARN("settings file {} chmod failed: {}", file, std::strerror(errno));
        return false;
    }
    return true;
}

}

bool ensurePrivateUserSettings()
{
    // The store's location follows from the organisation and application
    // names (the configuration folder does not change within a process).
    static std::mutex mutex;
    static QSet<QString> done;
    const QString id = QCoreApplication::organizationName() + QLatin1Char('\n')
        + QCoreApplication::applicationName();

    std::lock_guard<std::mutex> lock(mutex);
    if (done.contains(id))
        return true;

    const QString path = QSettings().fileName();
    if (path.isEmpty())
        return false;
    const QByteArray file = QFile::encodeName(path);
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    if (!makePrivateFolder(dir) || !makePrivateFile(file))
        return false;
    done.insert(id);
    return true;
}

} // namespace Platform
