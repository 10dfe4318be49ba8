#pragma once
// Watches the machine's internet connectivity and describes the machine to
// the server: a stable machine identifier, the system's name and version.
#include <memory>
#include <string>

#include <QObject>

#include "Model.h"
#include "ModelType.h"
#include "PlatformNetwork.h"

class INLM;
class QTimer;

class SystemStateModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = SystemStateModelType;
    static constexpr int kDefaultTickMs = 10000;

    // interfaces feeds both the connectivity probe and the machine
    // identifier; the default asks the machine itself.
    explicit SystemStateModel(QObject* parent = nullptr,
                              Platform::InterfaceSource interfaces = Platform::systemInterfaces);
    ~SystemStateModel() override;

    void init() override;
    void uninit() override;

    // Period of the connectivity check; applies at once to a running timer.
    void setTickInterval(int ms);
    int tickInterval() const;

    // Last connectivity seen; false until a check says otherwise.
    bool isConnected() const { return m_connected; }

    // 32 upper-case hexadecimal characters, fixed for the process's life.
    std::string udid();
    // The distribution's display name, e.g. "Debian GNU/Linux 12 (bookworm)".
    std::string osName();
    // The running kernel's "major.minor.patch", e.g. "6.1.0".
    std::string osVersion();

    // The identifier of an interface list: MD5 over the hardware addresses
    // of every interface but loopback (up or down), joined by line feeds.
    static std::string udidOf(const std::vector<Util::NetInterfaceEntry>& interfaces);

Q_SIGNALS:
    // A change between two checks; the first check after start only learns
    // the state, so a start with the network up is no "reconnection".
    void sigNetworkConnectivityChanged(bool connected);

public Q_SLOTS:
    void onTick();

private:
    void checkNetworkConnectivity();

    QTimer* m_timer = nullptr;
    Platform::InterfaceSource m_interfaces;
    std::unique_ptr<INLM> m_probe;
    bool m_connected = false;
    bool m_checked = false; // the first check sets the baseline
    std::string m_udid;
    std::string m_osVersion;
    std::string m_osName;
};
