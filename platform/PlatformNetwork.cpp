#include "PlatformNetwork.h"

#include <utility>

#include <QNetworkInterface>

namespace Platform {

std::vector<Util::NetInterfaceEntry> systemInterfaces()
{
    std::vector<Util::NetInterfaceEntry> entries;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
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
