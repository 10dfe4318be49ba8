/*
 * Polls an INLM probe on a QTimer and emits a signal only when connectivity differs between two
 * checks; the first check only sets the baseline. One interface source feeds both the probe and
 * the MD5-based machine identifier. The identifier, OS name and OS version are each computed on
 * first request and cached in members.
 */
#include "SystemStateModel.h"

#include <exception>
#include <utility>

#include <QCryptographicHash>
#include <QTimer>

#include "INLM.h"
#include "Log.h"
#include "PlatformSystem.h"

// m_interfaces is moved in before m_probe is built from it, which relies on the members being
// declared in the order m_timer, m_interfaces, m_probe. The timer is parented to this object, so
// Qt deletes it.
SystemStateModel::SystemStateModel(QObject* parent, Platform::InterfaceSource interfaces)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_interfaces(std::move(interfaces))
    , m_probe(std::make_unique<INLM>(m_interfaces))
{
    m_timer->setInterval(kDefaultTickMs);
    connect(m_timer, &QTimer::timeout, this, &SystemStateModel::onTick);
}

SystemStateModel::~SystemStateModel() = default;

void SystemStateModel::init()
{
    // The first check comes one period after start; none runs here.
    m_timer->start();
}

void SystemStateModel::uninit() { }

void SystemStateModel::setTickInterval(int ms)
{
    m_timer->setInterval(ms);
}

int SystemStateModel::tickInterval() const
{
    return m_timer->interval();
}

void SystemStateModel::onTick()
{
    checkNetworkConnectivity();
}

void SystemStateModel::checkNetworkConnectivity()
{
    // The probe reads "connected" whenever it cannot tell, so only a clear
    // offline answer is ever announced.
    const bool connected = m_probe->IsConnectedToInternet();
    // For example, checks reading true, true, false emit once, with false, on the third; the first
    // true emits nothing because m_checked was still false.
    const bool changed = m_checked && connected != m_connected;
    m_connected = connected;
    m_checked = true;
    if (changed) {
        LOG_DEBUG("NetworkConnectivity changed, {}", connected);
        Q_EMIT sigNetworkConnectivityChanged(connected);
    }
}

std::string SystemStateModel::udidOf(const std::vector<Util::NetInterfaceEntry>& interfaces)
{
    QByteArray joined;
    bool first = true;
    for (const Util::NetInterfaceEntry& entry : interfaces) {
        // Loopback interfaces are skipped whatever their state. The separator goes only between
        // kept entries, so addresses A and B hash the text "A\nB".
        if (entry.flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        if (!first)
            joined.append('\n');
        joined.append(entry.hardwareAddress.toUtf8());
        first = false;
    }
    // With no usable interfaces, the hash is taken over empty input and is still 32 characters
    // long.
    return QCryptographicHash::hash(joined, QCryptographicHash::Md5).toHex().toUpper().toStdString();
}

std::string SystemStateModel::udid()
{
    if (m_udid.empty()) {
        // Read once: an adapter added later does not change the identifier
        // until the next start.
        std::vector<Util::NetInterfaceEntry> interfaces;
        try {
            // A null source, or one that throws, leaves the list empty; the identifier is then the
            // hash of nothing and is still cached.
            if (m_interfaces)
                interfaces = m_interfaces();
        } catch (const std::exception& e) {
            LOG_ERROR("{}", e.what());
        }
        m_udid = udidOf(interfaces);
        LOG_DEBUG("generate UDID {}", m_udid);
    }
    return m_udid;
}

std::string SystemStateModel::osName()
{
    // An empty pretty name is not kept in the cache, so the next call asks the platform again.
    if (m_osName.empty()) {
        m_osName = Platform::osPrettyName().toStdString();
        LOG_DEBUG("get osName {}", m_osName);
    }
    return m_osName;
}

std::string SystemStateModel::osVersion()
{
    if (m_osVersion.empty()) {
        const Platform::KernelVersion v = Platform::kernelVersion();
        m_osVersion = fmt::format("{}.{}.{}", v.major, v.minor, v.patch);
        LOG_DEBUG("get osVersion {}", m_osVersion);
    }
    return m_osVersion;
}
