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
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kFileMode);
    if (fd < 0)
        return errno;
    int error = 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = EINVAL;
    else if ((info.st_mode & 07777) != kFileMode && ::fchmod(fd, kFileMode) != 0)
        error = errno;
    ::close(fd);
    return error;
}

int makeOwnPrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), kFolderMode) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    // Opened without following a link, then checked and tightened through
    // the open handle, so nothing can be swapped in between.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISDIR(info.st_mode))
        error = ENOTDIR;
    else if (info.st_uid != ::geteuid())
        error = EPERM;
    else if ((info.st_mode & 07777) != kFolderMode && ::fchmod(fd, kFolderMode) != 0)
        error = errno;
    ::close(fd);
    return error;
}

}
