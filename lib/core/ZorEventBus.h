#pragma once
// The process-wide event bus: views and view models that share no model pass
// events over it. One signal name, overloaded once per payload; a receiver
// connects to the overload of the payload it handles. The bus keeps no state
// and filters nothing.
#include <string>
#include <vector>

#include <QMetaType>
#include <QObject>
#include <QPoint>

#include "CommonDataType.h"

namespace ZorEventDataType {

struct NullType {
};

// Which view of the purchase page to show.
struct ShowPurchasePage {
    int tab = 0;
};

struct ReloadPurchasePage {
};

struct DeviceListItemContextMenu {
    std::string deviceId;
    QPoint globalPos; // screen coordinates of the request
};

struct DeviceItemRouteToCloudPhone {
    std::string deviceId;
};

struct DeviceGroupFilterChange {
    std::string groupId;
    bool checked = false; // the group header's filter button is on
};

struct SetMainWindowVisible {
    bool visible = false;
};

struct ShowCustomerService {
};

struct ShowIpAgentService {
};

struct ReloadIpAgentService {
};

struct LoadCustomerService {
};

struct ActivateExclusiveCustomerService {
};

struct CancelAccountDeletionAndLogin {
};

struct ClipBoardDirectPaste {
    std::string deviceId;
    std::string text;
};

struct ClipBoardSequencePaste {
    std::string deviceId;
    std::vector<std::string> texts; // pasted in order
};

// The devices whose name contains the search text, in list order.
struct DeviceSearch {
    std::vector<CommonDataType::Device> devices;
};

}

class ZorEventBus : public QObject {
    Q_OBJECT
public:
    explicit ZorEventBus(QObject* parent = nullptr);
    ~ZorEventBus() override;

    // The declaration order fixes each overload's signal index.
Q_SIGNALS:
    void sigOnZorEvent(ZorEventDataType::NullType);
    void sigOnZorEvent(ZorEventDataType::ShowPurchasePage);
    void sigOnZorEvent(ZorEventDataType::ReloadPurchasePage);
    void sigOnZorEvent(ZorEventDataType::DeviceListItemContextMenu);
    void sigOnZorEvent(ZorEventDataType::DeviceItemRouteToCloudPhone);
    void sigOnZorEvent(ZorEventDataType::DeviceGroupFilterChange);
    void sigOnZorEvent(ZorEventDataType::SetMainWindowVisible);
    void sigOnZorEvent(ZorEventDataType::ShowCustomerService);
    void sigOnZorEvent(ZorEventDataType::ShowIpAgentService);
    void sigOnZorEvent(ZorEventDataType::ReloadIpAgentService);
    void sigOnZorEvent(ZorEventDataType::LoadCustomerService);
    void sigOnZorEvent(ZorEventDataType::ActivateExclusiveCustomerService);
    void sigOnZorEvent(ZorEventDataType::CancelAccountDeletionAndLogin);
    void sigOnZorEvent(ZorEventDataType::ClipBoardDirectPaste);
    void sigOnZorEvent(ZorEventDataType::ClipBoardSequencePaste);
    void sigOnZorEvent(ZorEventDataType::DeviceSearch);
};

// Registers, under their full names, the types that travel through queued
// signal connections anywhere in the client: socket errors, the standard
// containers used in signals, the records (through
// registerDataTypeMetaTypes) and every bus payload. Called once at start-up,
// after logging is up; calling again is harmless.
void registerMetaTypes();

Q_DECLARE_METATYPE(ZorEventDataType::NullType)
Q_DECLARE_METATYPE(ZorEventDataType::ShowPurchasePage)
Q_DECLARE_METATYPE(ZorEventDataType::ReloadPurchasePage)
Q_DECLARE_METATYPE(ZorEventDataType::DeviceListItemContextMenu)
Q_DECLARE_METATYPE(ZorEventDataType::DeviceItemRouteToCloudPhone)
Q_DECLARE_METATYPE(ZorEventDataType::DeviceGroupFilterChange)
Q_DECLARE_METATYPE(ZorEventDataType::SetMainWindowVisible)
Q_DECLARE_METATYPE(ZorEventDataType::ShowCustomerService)
Q_DECLARE_METATYPE(ZorEventDataType::ShowIpAgentService)
Q_DECLARE_METATYPE(ZorEventDataType::ReloadIpAgentService)
Q_DECLARE_METATYPE(ZorEventDataType::LoadCustomerService)
Q_DECLARE_METATYPE(ZorEventDataType::ActivateExclusiveCustomerService)
Q_DECLARE_METATYPE(ZorEventDataType::CancelAccountDeletionAndLogin)
Q_DECLARE_METATYPE(ZorEventDataType::ClipBoardDirectPaste)
Q_DECLARE_METATYPE(ZorEventDataType::ClipBoardSequencePaste)
Q_DECLARE_METATYPE(ZorEventDataType::DeviceSearch)
