#pragma once
#include <memory>

#include <QObject>

#include "OpenParams.h"

// Behind the redeem centre's "Renewal Devices" tab; its two steps have view
// models of their own, so this one only completes the pattern.
class RedeemCenterRenewalViewModel : public QObject, public std::enable_shared_from_this<RedeemCenterRenewalViewModel> {
    Q_OBJECT
public:
    class Delegate {
    protected:
        ~Delegate() = default;
    };

    explicit RedeemCenterRenewalViewModel(Delegate* delegate);
    void init(OpenParams params);

private:
    Delegate* m_delegate;
};
