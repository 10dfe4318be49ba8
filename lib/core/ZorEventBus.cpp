/*
 * Creates the event bus and registers, under their written names, every type that a queued signal
 * connection in the client carries. registerMetaTypes works in groups: socket error enums,
 * standard containers, the records through registerDataTypeMetaTypes, and then each bus payload.
 * It has to run before the first queued emission of any of these types, because Qt cannot copy an
 * unregistered argument into another thread's event queue.
 */
#include "ZorEventBus.h"

#include <cstdint>
#include <set>

#include <QAbstractSocket>
#include <QLocalSocket>

#include "DataTypeMetaTypes.h"

// The bus is an ordinary QObject; when a parent is given, that parent owns and deletes it.
ZorEventBus::ZorEventBus(QObject* parent)
    : QObject(parent)
{
}

ZorEventBus::~ZorEventBus() = default;

void registerMetaTypes()
{
    // The name string is what queued connections look up, so it must match how the type is spelled
    // in the signal's signature.
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<QLocalSocket::LocalSocketError>("QLocalSocket::LocalSocketError");

    // Each container instance is registered on its own because every template instance is a
    // distinct type to the meta-type system.
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::vector<uint64_t>>("std::vector<uint64_t>");
    qRegisterMetaType<std::set<uint64_t>>("std::set<uint64_t>");
    qRegisterMetaType<std::set<std::string>>("std::set<std::string>");

    // The upload file and QR-code records, the pushed-event records and the
    // media module's network report, in that order.
    registerDataTypeMetaTypes();

    // Each payload here also has a Q_DECLARE_METATYPE in the header, which qRegisterMetaType<T>
    // requires.
    qRegisterMetaType<ZorEventDataType::ShowPurchasePage>("ZorEventDataType::ShowPurchasePage");
    qRegisterMetaType<ZorEventDataType::ReloadPurchasePage>("ZorEventDataType::ReloadPurchasePage");
    qRegisterMetaType<ZorEventDataType::DeviceListItemContextMenu>("ZorEventDataType::DeviceListItemContextMenu");
    qRegisterMetaType<ZorEventDataType::DeviceItemRouteToCloudPhone>("ZorEventDataType::DeviceItemRouteToCloudPhone");
    qRegisterMetaType<ZorEventDataType::DeviceGroupFilterChange>("ZorEventDataType::DeviceGroupFilterChange");
    qRegisterMetaType<ZorEventDataType::SetMainWindowVisible>("ZorEventDataType::SetMainWindowVisible");
    qRegisterMetaType<ZorEventDataType::ShowCustomerService>("ZorEventDataType::ShowCustomerService");
    qRegisterMetaType<ZorEventDataType::ShowIpAgentService>("ZorEventDataType::ShowIpAgentService");
    qRegisterMetaType<ZorEventDataType::ReloadIpAgentService>("ZorEventDataType::ReloadIpAgentService");
    qRegisterMetaType<ZorEventDataType::LoadCustomerService>("ZorEventDataType::LoadCustomerService");
    qRegisterMetaType<ZorEventDataType::ActivateExclusiveCustomerService>("ZorEventDataType::ActivateExclusiveCustomerService");
    qRegisterMetaType<ZorEventDataType::CancelAccountDeletionAndLogin>("ZorEventDataType::CancelAccountDeletionAndLogin");
    // These four were meant for direct connections only; registered too, so
    // an emission from a worker thread reaches its receiver instead of being
    // dropped with "cannot queue arguments".
    qRegisterMetaType<ZorEventDataType::NullType>("ZorEventDataType::NullType");
    qRegisterMetaType<ZorEventDataType::ClipBoardDirectPaste>("ZorEventDataType::ClipBoardDirectPaste");
    qRegisterMetaType<ZorEventDataType::ClipBoardSequencePaste>("ZorEventDataType::ClipBoardSequencePaste");
    qRegisterMetaType<ZorEventDataType::DeviceSearch>("ZorEventDataType::DeviceSearch");
}
