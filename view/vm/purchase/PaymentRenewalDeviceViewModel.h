#pragma once
// The view model of the renewal tab's device column: the picker inside it has
// a view model of its own, so this one takes no delegate and does nothing at
// init.
#include <memory>

#include <QObject>

#include "OpenParams.h"

class PaymentRenewalDeviceViewModel : public QObject,
                                      public std::enable_shared_from_this<PaymentRenewalDeviceViewModel> {
    Q_OBJECT
public:
    // The column's side: nothing is asked of it.
    class Delegate {
    public:
        virtual ~Delegate() = default;
    };

    PaymentRenewalDeviceViewModel() = default;

    void init(OpenParams params);
};
