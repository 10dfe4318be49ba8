/*
 * Holds the IP proxy page's delegate. Every action returns at once without changing anything; the
 * getters answer from fixed values or from m_ip.
 */
#include "IpAgentRunPageViewModel.h"

IpAgentRunPageViewModel::IpAgentRunPageViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void IpAgentRunPageViewModel::init(OpenParams) {}
void IpAgentRunPageViewModel::connectModel() {}
void IpAgentRunPageViewModel::getDeviceDetails() {}
void IpAgentRunPageViewModel::openIpProxy() {}
void IpAgentRunPageViewModel::stopIpProxy() {}
void IpAgentRunPageViewModel::changeIpAddress() {}
// Converts the stored m_ip, which nothing in this file sets.
QString IpAgentRunPageViewModel::currentIp() const { return QString::fromStdString(m_ip); }
// Always the fixed text "N/A".
QString IpAgentRunPageViewModel::remainingTimeText() const { return QStringLiteral("N/A"); }
// Always false, whatever the device.
bool IpAgentRunPageViewModel::isAccreditedDevice() const { return false; }
void IpAgentRunPageViewModel::onIpProxyChanged(std::string, PushDataType::IpAgent) {}
void IpAgentRunPageViewModel::operate(const char*) {}
