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
// through the handle; closes it. Returns 0, or the errno of the failure.
int tightenOpened(int fd, Kind kind, mode_t mode)
{
    if (fd < 0)
        return errno;
    int error = 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        error = errno;
    else if (kind == Kind::File && !S_ISREG(info.st_mode))
        error = EINVAL;
    else if (kind == Kind::OwnFolder && !S_ISDIR(info.st_mode))
        error = ENOTDIR;
    else if (kind == Kind::OwnFolder && info.st_uid != ::geteuid())
        error = EPERM;
    else if ((info.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0)
        error = errno;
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

int makeOwnPrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), kFolderMode) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    // Opened without following a link, then checked and tightened through
    // the open handle, so nothing can be swapped in between.
    return tightenOpened(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                         Kind::OwnFolder, kFolderMode);
}

}
