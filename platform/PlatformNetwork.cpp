/*
 * Builds the connectivity check from two parts: systemInterfaces copies Qt's interface list into
 * plain entries, and anyInterfaceOnline applies the up, running and not-loopback test to any list.
 * NetworkProbe holds a source function and runs it and the test on each call, so a test can pass a
 * fixed list instead.
 */
#include "PlatformNetwork.h"

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <QNetworkInterface>

#include <ifaddrs.h>

namespace Platform {

namespace {
// Qt gives an empty list both for a machine without interfaces and for a
// list it could not read; the system's own call tells them apart.
void checkEmptyListIsReal()
{
    // getifaddrs failing throws its errno; a system list that is not empty means Qt missed
    // interfaces and throws runtime_error; only a truly empty list returns, and systemInterfaces
    // then gives an empty vector.
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        throw std::system_error(errno, std::generic_category(), "interface list unreadable");
    const bool empty = list == nullptr;
    ::freeifaddrs(list);
    if (!empty)
        throw std::runtime_error("interface list unreadable: Qt read none of the system's interfaces");
}
}

std::vector<Util::NetInterfaceEntry> systemInterfaces()
{
    std::vector<Util::NetInterfaceEntry> entries;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    if (all.isEmpty())
        checkEmptyListIsReal();
    entries.reserve(static_cast<size_t>(all.size()));
    for (const QNetworkInterface& iface : all)
        entries.push_back({ iface.flags(), iface.hardwareAddress() });
    return entries;
}

bool anyInterfaceOnline(const std::vector<Util::NetInterfaceEntry>& interfaces)
{
    for (const Util::NetInterfaceEntry& entry : interfaces) {
        if (entry.flags.testFlag(QNetworkInterface::IsUp)
            && entry.flags.testFlag(QNetworkInterface::IsRunning)
            && !entry.flags.testFlag(QNetworkInterface::IsLoopBack))
            return true;
    }
    return false;
}

std::unique_ptr<NetworkProbe> NetworkProbe::create(InterfaceSource source)
{
    // An empty std::function gives no probe, so isConnectedToInternet never calls an empty source.
    if (!source)
        return nullptr;
    return std::unique_ptr<NetworkProbe>(new NetworkProbe(std::move(source)));
}

NetworkProbe::NetworkProbe(InterfaceSource source)
    : m_source(std::move(source))
{
}

bool NetworkProbe::isConnectedToInternet() const
{
    return anyInterfaceOnline(m_source());
}

}
