#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "OpenParams.h"
#include "PushDataType.h"

// Behind the IP-proxy page of a device window: holds the device's proxy state
// (on/off, end of service, address), runs the switch and change-IP operations
// and follows pushed changes of the device.
class IpAgentRunPageViewModel : public QObject, public std::enable_shared_from_this<IpAgentRunPageViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        // The arguments are informative; the page reads the view model.
        virtual void onIpProxyDisabled(bool disabled) = 0;
        virtual void onIpProxyEnabled(bool enabled) = 0;
        virtual void updateRemainingTime() = 0;
        virtual void updateCurrentIp(QString ip) = 0;
        // The user confirmed the error dialog of a failed operation.
        virtual void closeView() = 0;

    protected:
        ~Delegate() = default;
    };

    explicit IpAgentRunPageViewModel(Delegate* delegate);

    // "id" names the device; then connectModel.
    void init(OpenParams params);
    // Queries the device's details and follows pushed proxy changes.
    void connectModel();
    void getDeviceDetails();

    void openIpProxy();
    void stopIpProxy();
    void changeIpAddress();

    const std::string& deviceId() const { return m_deviceId; }
    bool isEnabled() const { return m_enabled; }
    QString currentIp() const;
    int64_t expireTime() const { return m_expireTime; }
    // "N/A" once the service has ended, else its remaining duration.
    QString remainingTimeText() const;
    // A device another account lent to this one: the page only informs.
    bool isAccreditedDevice() const;

public Q_SLOTS:
    void onIpProxyChanged(std::string deviceId, PushDataType::IpAgent agent);

private:
    void operate(const char* opType);
    void showError(const std::string& message);

    Delegate* m_delegate;
    std::string m_deviceId;
    bool m_enabled = false;
    int64_t m_expireTime = 0;
    std::string m_ip;
    // Counts the changes of the state above, so that a details answer older
    // than a push or an operation answer does not undo them.
    quint64 m_stateSerial = 0;
};
