/*
 * Reads the peer's pid and uid that the kernel recorded via SO_PEERCRED and gives this process's
 * real uid; a negative descriptor, null output or short answer returns false and leaves out
 * untouched.
 */
#include "LocalPeer.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace Platform {

bool peerCredentials(qintptr socketDescriptor, PeerCredentials* out)
{
    if (socketDescriptor < 0 || !out)
        return false;
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0
        || len != sizeof(cred))
        return false;
    out->pid = cred.pid;
    out->uid = cred.uid;
    return true;
}

qint64 currentUid()
{
    return static_cast<qint64>(::getuid());
}

}
