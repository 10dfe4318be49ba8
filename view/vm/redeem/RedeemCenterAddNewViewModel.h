#pragma once
#include <memory>
#include <string>
#include <vector>

#include <QMetaObject>
#include <QObject>

#include "OpenParams.h"
#include "RedeemExchange.h"

// Behind the redeem centre's "Add Devices" tab: redeems codes for new
// devices in the media-server regions nearest to this machine. The first
// redemption runs the speed test for the regions; later ones reuse them.
class RedeemCenterAddNewViewModel : public QObject, public std::enable_shared_from_this<RedeemCenterAddNewViewModel> {
    Q_OBJECT
public:
    class Delegate : public RedeemExchange::CodePage {
    protected:
        ~Delegate() = default;
    };

    explicit RedeemCenterAddNewViewModel(Delegate* delegate);

    void init(OpenParams params);
    void redeemNewDevices(std::vector<std::string> codes);
    void sendExchange(std::vector<std::string> codes, std::vector<std::string> regions);

    // The regions kept from the last successful speed test, fastest first.
    const std::vector<std::string>& regions() const { return m_regions; }

public Q_SLOTS:
    void onSpeedTestFinished(bool bSuccess, bool bNoMedias);

private:
    Delegate* m_delegate;
    QMetaObject::Connection m_speedTestConnection;
    std::vector<std::string> m_regions;
    std::vector<std::string> m_pendingCodes;
};
