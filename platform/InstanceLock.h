#pragma once
// A lock that at most one process holds at a time: the single-instance
// guard's. It is a record lock on a file in a folder only this user can
// reach, so no other account can take it first, and the kernel drops it when
// its holder ends, so a crashed holder never keeps the next one away.
#include <QString>
#include <QtGlobal>

namespace Platform {

class InstanceLock {
public:
    enum State {
        Held, // this process holds it until the object goes
        HeldElsewhere, // another process holds it: holderPid()
        Unavailable, // the file cannot be made or locked: error()
    };

    // Tries once to take the lock on the file name in the folder open as
    // folderFd (made user-only when missing). The file is reached through
    // that handle, so it stays in the folder the caller checked. Something
    // else in its place (a link, a fifo, a socket, a file of another owner)
    // is removed first: the caller's folder is private, so only this user
    // can have put it there, and it is no lock of ours. The caller keeps
    // and closes folderFd.
    InstanceLock(int folderFd, const QString& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    State state() const { return m_state; }
    // The process that holds the lock, as the kernel reports it.
    qint64 holderPid() const { return m_holder; }
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    State m_state = Unavailable;
    qint64 m_holder = 0;
    QString m_error;
};

}
