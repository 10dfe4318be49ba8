#pragma once
// Permission bits of files and folders, for tests of what is user-only.
#include <cstdio>
#include <string>

#include <QFile>
#include <QString>

#include <sys/stat.h>

// The permission bits of a path as an octal number ("700", "600"), or
// "missing". A symbolic link is read as itself.
inline std::string modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "missing";
    char text[8];
    std::snprintf(text, sizeof text, "%o", static_cast<unsigned>(info.st_mode & 07777));
    return text;
}

// The usual umask (022) while it lives, so that files come out group- and
// world-readable unless the program makes them private.
class UsualUmask {
public:
    UsualUmask() : m_old(::umask(022)) { }
    ~UsualUmask() { ::umask(m_old); }
    UsualUmask(const UsualUmask&) = delete;
    UsualUmask& operator=(const UsualUmask&) = delete;

private:
    mode_t m_old;
};
