#pragma once
// The view models of the IP-proxy price bar and of the page that holds it.
// Neither has work of its own: the purchase view model drives the bar.
#include <memory>

#include <QObject>

#include "OpenParams.h"

class IpAgentPriceViewModel : public QObject, public std::enable_shared_from_this<IpAgentPriceViewModel> {
    Q_OBJECT
public:
    class Delegate {
    };
    void init(OpenParams) { }
};

class ExpandServicesViewModel : public QObject, public std::enable_shared_from_this<ExpandServicesViewModel> {
    Q_OBJECT
public:
    class Delegate {
    };
    void init(OpenParams) { }
};
