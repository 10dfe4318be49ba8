#pragma once
// Who is at the other end of a local socket.
#include <QtGlobal>

namespace Platform {

struct PeerCredentials {
    qint64 pid = 0;
    qint64 uid = -1;
};

// The credentials the kernel recorded for the peer of a connected local
// socket; false when they cannot be read.
bool peerCredentials(qintptr socketDescriptor, PeerCredentials* out);

// This process's real user id.
qint64 currentUid();

}
