#include "InstanceLock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace Platform {

namespace {

// Opens the regular file of this user named name in the folder, making it
// when missing; -1 with errno otherwise. O_NONBLOCK: a fifo in its place must
// not hang the start.
int openOwnFile(int folderFd, const QByteArray& name)
{
    const int fd = ::openat(folderFd, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

}

InstanceLock::InstanceLock(int folderFd, const QString& name)
{
    const QByteArray encoded = QFile::encodeName(name);
    m_fd = openOwnFile(folderFd, encoded);
    // A link, another user's file, a fifo or a socket in its place: one
    // fresh try after removing it (a folder stays).
    if (m_fd < 0 && (errno == ELOOP || errno == EPERM || errno == ENXIO)
        && ::unlinkat(folderFd, encoded.constData(), 0) == 0)
        m_fd = openOwnFile(folderFd, encoded);
    if (m_fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // A POSIX record lock rather than flock: the kernel names its holder, it
    // is not passed on to children, and it goes with the process. It would
    // also go when this process closed any other descriptor of the file, so
    // nothing else here opens it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(m_fd, F_SETLK, &lock) == 0) {
            m_state = Held;
            return;
        }
        if (errno != EACCES && errno != EAGAIN)
            break;
        struct flock holder {};
        holder.l_type = F_WRLCK;
        holder.l_whence = SEEK_SET;
        if (::fcntl(m_fd, F_GETLK, &holder) != 0)
            break;
        if (holder.l_type != F_UNLCK) {
            m_state = HeldElsewhere;
            m_holder = holder.l_pid;
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        // The holder ended between the two calls: try again.
    }
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    ::close(m_fd);
    m_fd = -1;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}
