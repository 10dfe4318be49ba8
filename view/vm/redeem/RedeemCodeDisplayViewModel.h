#pragma once
// Behind the window that shows the redeem codes of a paid order: the codes
// and what they are good for, read from the open parameters, and the
// confirmation before the window goes (the codes cannot be looked up again).
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "OpenParams.h"

class RedeemCodeDisplayViewModel : public QObject, public std::enable_shared_from_this<RedeemCodeDisplayViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        virtual void setExchangeCodes(std::vector<std::string> codes) = 0;
        virtual void setValidity(std::string typeText, std::string expireTime) = 0;
        virtual void closeConfirmed() = 0;
    };

    explicit RedeemCodeDisplayViewModel(Delegate* delegate);

    // Reads "exchange_codes" (a JSON array of strings), "recharge_type",
    // "recharge" and "expire_time", then calls setExchangeCodes and
    // setValidity once each.
    void init(OpenParams params);
    // Asks the user to confirm leaving; closeConfirmed follows the OK.
    void confirmLeave();

private:
    Delegate* m_delegate = nullptr;
};
