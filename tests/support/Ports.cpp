#include "Ports.h"

#include <fstream>
#include <mutex>
#include <set>

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

namespace StandIn {

namespace {

// The kernel's own range, as it stands on this machine.
std::pair<int, int> systemRange()
{
    int low = 32768;
    int high = 60999;
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    int a = 0;
    int b = 0;
    if (in >> a >> b && a > 0 && b >= a) {
        low = a;
        high = b;
    }
    return { low, high };
}

bool freeNow(quint16 port)
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, port);
}

}

quint16 unusedPort()
{
    static std::mutex mutex;
    static std::set<quint16> given;
    const auto [low, high] = systemRange();
    // Below the system's range when there is room there, else above it.
    int from = 10000;
    int to = low - 1;
    if (to - from < 1000) {
        from = high + 1;
        to = 65535;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (to - from >= 100) {
        for (int attempt = 0; attempt < 500; ++attempt) {
            const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(from, to + 1));
            if (!given.count(port) && freeNow(port)) {
                given.insert(port);
                return port;
            }
        }
    }
    // The whole range is the system's: the old way, a port it just freed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return 0;
        const quint16 port = probe.serverPort();
        if (given.insert(port).second)
            return port;
    }
    return 0;
}

}
