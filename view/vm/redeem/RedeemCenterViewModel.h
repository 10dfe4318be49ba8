#pragma once
// The redeem centre window's own view model: its pages have their own, so it
// holds nothing but its window.
#include <memory>

#include <QObject>

#include "OpenParams.h"

class RedeemCenterViewModel : public QObject, public std::enable_shared_from_this<RedeemCenterViewModel> {
    Q_OBJECT
public:
    class Delegate {
    };

    explicit RedeemCenterViewModel(Delegate* delegate);

    // Reads no parameter.
    void init(OpenParams params);

private:
    Delegate* m_delegate = nullptr;
};
