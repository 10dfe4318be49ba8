#include "UnpackedTree.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace Platform {

namespace {

// The kernel's resolution of path; empty when it resolves to nothing.
QString resolved(const QString& path)
{
    char buffer[PATH_MAX];
    const QByteArray encoded = QFile::encodeName(path);
    if (!::realpath(encoded.constData(), buffer))
        return QString();
    return QFile::decodeName(buffer);
}

bool isInside(const QString& path, const QString& dir)
{
    return path == dir || path.startsWith(dir + '/');
}

QString checkLink(const QString& path, const QByteArray& encoded, const QString& root, const QString& realRoot)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(encoded.constData(), buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return QStringLiteral("link cannot be read");
    const QString target = QFile::decodeName(QByteArray(buffer, static_cast<int>(n)));
    if (target.startsWith('/'))
        return QStringLiteral("link leaves the version folder");
    // By its text first: "../../../proc/self/cwd/…" may resolve to anywhere.
    if (!isInside(QDir::cleanPath(QFileInfo(path).path() + '/' + target), root))
        return QStringLiteral("link leaves the version folder");
    const QString real = resolved(path);
    if (real.isEmpty()) {
        // Nothing the kernel can name: a missing file, a loop, or a magic
        // link of /proc reached through "d/d/../../…" with "d -> .", which
        // realpath cannot name but open() follows. Only text that can lead
        // nowhere but down into the tree may stay (a missing file is then
        // the caller's own check).
        if (target.split('/').contains(QStringLiteral("..")))
            return QStringLiteral("link does not resolve inside the version folder");
        return QString();
    }
    // Links inside links are resolved by the kernel: "d/d/../../etc" with
    // "d -> ." reaches above the text's meaning.
    if (!isInside(real, realRoot))
        return QStringLiteral("link leaves the version folder");
    return QString();
}

QString checkEntry(const QString& path, const QString& root, const QString& realRoot)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0)
        return QStringLiteral("cannot be read");
    if (S_ISLNK(st.st_mode))
        return checkLink(path, encoded, root, realRoot);
    if (S_ISREG(st.st_mode)) {
        if (st.st_nlink > 1)
            return QStringLiteral("hard link");
    } else if (!S_ISDIR(st.st_mode)) {
        return QStringLiteral("not a regular file, folder or link");
    }
    const mode_t bits = st.st_mode & 07777;
    const mode_t sound = bits & ~static_cast<mode_t>(S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH);
    if (sound != bits && ::chmod(encoded.constData(), sound) != 0)
        return QStringLiteral("permissions cannot be cleared");
    return QString();
}

// Removes every entry of the open folder fd but its folders; one of those is
// returned in sub. False when an entry cannot be removed.
bool clearFiles(int fd, std::string& sub)
{
    const int own = ::dup(fd);
    DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0)
            ::close(own);
        return false;
    }
    bool ok = true;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (sub.empty())
                sub = name;
        } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

}

QString checkUnpackedTree(const QString& root)
{
    const QString realRoot = resolved(root);
    if (realRoot.isEmpty())
        return QStringLiteral("folder missing: .");
    const QString cleanRoot = QDir::cleanPath(root);
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString problem = checkEntry(path, cleanRoot, realRoot);
        if (!problem.isEmpty())
            return problem + ": " + path.mid(root.size() + 1);
    }
    return QString();
}

bool removeTree(const QString& path)
{
    const QByteArray top = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(top.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(top.constData()) == 0;
    int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only the names from the top down to fd are kept, never a descriptor per
    // level: a deep tree would use them all up.
    std::vector<std::string> down;
    bool ok = true;
    while (ok) {
        std::string sub;
        if (!clearFiles(fd, sub)) {
            ok = false;
        } else if (!sub.empty()) {
            // A folder its owner may not enter still goes.
            ::fchmodat(fd, sub.c_str(), 0700, 0);
            const int child = ::openat(fd, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                ok = false;
            } else {
                ::close(fd);
                fd = child;
                down.push_back(sub);
            }
        } else if (down.empty()) {
            break;
        } else {
            // Emptied: up to its parent, which removes it.
            const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (parent < 0) {
                ok = false;
            } else {
                ::close(fd);
                fd = parent;
                ok = ::unlinkat(fd, down.back().c_str(), AT_REMOVEDIR) == 0;
                down.pop_back();
            }
        }
    }
    ::close(fd);
    return ok && ::rmdir(top.constData()) == 0;
}

}
