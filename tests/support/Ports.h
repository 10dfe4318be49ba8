#pragma once
// Loopback ports for tests that name a port before anything listens on it:
// a server the client is to start there, or an address that must refuse.
#include <QtGlobal>

namespace StandIn {

// A port on 127.0.0.1 that nothing listens on now and that the system gives
// nobody on its own: it lies outside the range the kernel picks from for
// listen(0) and for outgoing connections, so tests running at once cannot be
// handed it between this call and its use, as they can a port that a probe
// listened on and freed. Never the same port twice in one process; 0 when no
// free port was found.
quint16 unusedPort();

}
