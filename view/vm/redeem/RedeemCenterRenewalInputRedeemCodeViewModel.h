#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "OpenParams.h"
#include "RedeemExchange.h"

// Behind the code step of renewal by code: sends the codes for the chosen
// devices, and refuses to while a chosen device has expired since it was
// chosen (the user has to choose again).
class RedeemCenterRenewalInputRedeemCodeViewModel
    : public QObject,
      public std::enable_shared_from_this<RedeemCenterRenewalInputRedeemCodeViewModel> {
    Q_OBJECT
public:
    class Delegate : public RedeemExchange::CodePage {
    protected:
        ~Delegate() = default;
    };

    explicit RedeemCenterRenewalInputRedeemCodeViewModel(Delegate* delegate);

    void init(OpenParams params);
    void setSelectedDevices(std::string mobileType, std::vector<std::string> ids);
    void redeemRenewalDevices(std::vector<std::string> codes);

    const std::string& mobileType() const { return m_mobileType; }
    const std::vector<std::string>& deviceIds() const { return m_deviceIds; }
    bool blockedByExpiry() const { return m_expired; }

public Q_SLOTS:
    void onOneDeviceExpired(QString id);

private:
    void toastExpired();

    Delegate* m_delegate;
    std::string m_mobileType;
    std::vector<std::string> m_deviceIds;
    bool m_expired = false;
};
