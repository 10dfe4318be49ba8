#pragma once
// Connectivity on Linux: the machine counts as connected to the internet when
// some interface other than loopback is up and running. The interface list
// comes from a source that can be replaced, so callers and tests can feed
// known lists; the default reads QNetworkInterface::allInterfaces().
#include <functional>
#include <memory>
#include <vector>

#include "utils.h" // Util::NetInterfaceEntry

namespace Platform {

using InterfaceSource = std::function<std::vector<Util::NetInterfaceEntry>()>;

// Every interface of the machine, in QNetworkInterface::allInterfaces() order.
// Throws when the list cannot be read: std::system_error with the system's
// error when its interface call fails.
std::vector<Util::NetInterfaceEntry> systemInterfaces();

// True when some entry is up, running and not a loopback.
bool anyInterfaceOnline(const std::vector<Util::NetInterfaceEntry>& interfaces);

class NetworkProbe {
public:
    // A probe over source; null when there is no source to ask.
    static std::unique_ptr<NetworkProbe> create(InterfaceSource source = systemInterfaces);

    // Reads the interface list afresh on every call. Whatever the source
    // throws reaches the caller.
    bool isConnectedToInternet() const;

private:
    explicit NetworkProbe(InterfaceSource source);

    InterfaceSource m_source;
};

}
