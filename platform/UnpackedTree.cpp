#include "UnpackedTree.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>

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

QString checkEntry(const QString& path, const QString& realRoot)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0)
        return QStringLiteral("cannot be read");
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(encoded.constData(), target, sizeof(target) - 1);
        if (n <= 0)
            return QStringLiteral("link cannot be read");
        if (target[0] == '/')
            return QStringLiteral("link leaves the version folder");
        const QString real = resolved(path);
        // Links inside links are resolved by the kernel: "d/d/../../etc" with
        // "d -> ." reaches above the text's meaning.
        if (!real.isEmpty() && !isInside(real, realRoot))
            return QStringLiteral("link leaves the version folder");
        return QString();
    }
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

}

QString checkUnpackedTree(const QString& root)
{
    const QString realRoot = resolved(root);
    if (realRoot.isEmpty())
        return QStringLiteral("folder missing: .");
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString problem = checkEntry(path, realRoot);
        if (!problem.isEmpty())
            return problem + ": " + path.mid(root.size() + 1);
    }
    return QString();
}

}
