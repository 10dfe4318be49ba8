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

// A folder above a private one: this user's or root's, and writable by no
// other account.
bool safeAbove(const struct stat& info)
{
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return false;
    if (info.st_mode & S_ISVTX)
        return true;
    if (info.st_mode & S_IWOTH)
        return false;
    return !(info.st_mode & S_IWGRP) || info.st_gid == ::getegid();
}

// Where the descriptor is open, as the kernel names it.
QString pathOf(int fd)
{
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, static_cast<int>(n))) : QStringLiteral("?");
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

int checkFoldersAbove(int folderFd, QString* offending)
{
    struct stat root {};
    if (::stat("/", &root) != 0)
        return errno;
    // O_PATH: a folder this user may pass through but not list is still checked.
    int current = ::openat(folderFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (current < 0)
        return errno;
    for (;;) {
        struct stat here {};
        if (::fstat(current, &here) != 0) {
            const int error = errno;
            ::close(current);
            return error;
        }
        if (here.st_dev == root.st_dev && here.st_ino == root.st_ino) {
            ::close(current);
            return 0;
        }
        const int parent = ::openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        if (parent < 0)
            return errno;
        struct stat info {};
        if (::fstat(parent, &info) != 0) {
            const int error = errno;
            ::close(parent);
            return error;
        }
        if (!safeAbove(info)) {
            if (offending)
                *offending = pathOf(parent);
            ::close(parent);
            return EPERM;
        }
        current = parent;
    }
}

}
