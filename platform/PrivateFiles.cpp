#include "PrivateFiles.h"

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

enum class Kind { File, OwnFolder };

// Checks what fd (the result of an open) is open on and gives it mode
// through the handle. Returns 0, or the errno of the failure.
int checkOpened(int fd, Kind kind, mode_t mode)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errno;
    if (kind == Kind::File && !S_ISREG(info.st_mode))
        return EINVAL;
    if (kind == Kind::OwnFolder && !S_ISDIR(info.st_mode))
        return ENOTDIR;
    if (kind == Kind::OwnFolder && info.st_uid != ::geteuid())
        return EPERM;
    if ((info.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0)
        return errno;
    return 0;
}

// As checkOpened, then closes fd.
int tightenOpened(int fd, Kind kind, mode_t mode)
{
    if (fd < 0)
        return errno;
    const int error = checkOpened(fd, kind, mode);
    ::close(fd);
    return error;
}
}

int makePrivateFolder(const QString& folder)
{
    if (folder.isEmpty())
        return ENOENT;
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QByteArray path = QFile::encodeName(absolute);
    if (::mkdir(path.constData(), kFolderMode) == 0)
        return 0;
    if (errno == ENOENT) {
        // A missing parent: made the same way, then this folder again.
        const QString parent = QFileInfo(absolute).path();
        if (parent == absolute)
            return ENOENT;
        if (const int error = makePrivateFolder(parent))
            return error;
        if (::mkdir(path.constData(), kFolderMode) == 0)
            return 0;
    }
    if (errno != EEXIST)
        return errno;
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    if ((info.st_mode & 07777) != kFolderMode && ::chmod(path.constData(), kFolderMode) != 0)
        return errno;
    return 0;
}

int makePrivateFile(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    // Opened for writing without truncation; non-blocking, so a FIFO in its
    // place fails instead of waiting for a reader.
    return tightenOpened(::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kFileMode),
                         Kind::File, kFileMode);
}

int openOwnPrivateFolder(const QString& folder)
{
    if (folder.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QByteArray path = QFile::encodeName(absolute);
    if (::mkdir(path.constData(), kFolderMode) != 0) {
        // Only missing parents are made; one that is there is left as it is.
        const QString parent = QFileInfo(absolute).path();
        if (errno == ENOENT && parent != absolute) {
            if (const int error = makePrivateFolder(parent)) {
                errno = error;
                return -1;
            }
            if (::mkdir(path.constData(), kFolderMode) != 0 && errno != EEXIST)
                return -1;
        } else if (errno != EEXIST) {
            return -1;
        }
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (const int error = checkOpened(fd, Kind::OwnFolder, kFolderMode)) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}
