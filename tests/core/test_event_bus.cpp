// The event bus, the meta-type registration at start-up, and the declared
// signals and slots that the models, the push service and the bus offer to
// the rest of the client.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include "AdbModel.h"
#include "AnnouncementModel.h"
#include "AppDumpModel.h"
#include "AppModel.h"
#include "BatchOperationModel.h"
#include "BehaviorModel.h"
#include "CustomizeSettingsModel.h"
#include "DeviceConnectionModel.h"
#include "DeviceGroupModel.h"
#include "DeviceMgnModel.h"
#include "DeviceSelectionModel.h"
#include "FeedbackModel.h"
#include "GatewayWebSockModel.h"
#include "IPProxyModel.h"
#include "LogicWebSockModel.h"
#include "MarqueeModel.h"
#include "PurchaseModel.h"
#include "PushMsgModel.h"
#include "PushSrv.h"
#include "RemoteStorageModel.h"
#include "RepositoryModel.h"
#include "SilentUpgradeModel.h"
#include "SpeedTestModel.h"
#include "SystemStateModel.h"
#include "TestEnv.h"
#include "UINotificationModel.h"
#include "UpgradeModel.h"
#include "UserSessionModel.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"

namespace E = ZorEventDataType;

namespace {

// What a receiver can tell apart, per payload; empty payloads carry their
// type alone.
template <class P>
std::tuple<> fields(const P&) { return {}; }
// Non-template overloads win over the template above for exact matches. Each picks the members a
// receiver must see unchanged, while memberless payloads compare equal through their empty tuples.
auto fields(const E::ShowPurchasePage& p) { return std::make_tuple(p.tab); }
auto fields(const E::DeviceListItemContextMenu& p) { return std::make_tuple(p.deviceId, p.globalPos.x(), p.globalPos.y()); }
auto fields(const E::DeviceItemRouteToCloudPhone& p) { return std::make_tuple(p.deviceId); }
auto fields(const E::DeviceGroupFilterChange& p) { return std::make_tuple(p.groupId, p.checked); }
auto fields(const E::SetMainWindowVisible& p) { return std::make_tuple(p.visible); }
auto fields(const E::ClipBoardDirectPaste& p) { return std::make_tuple(p.deviceId, p.text); }
auto fields(const E::ClipBoardSequencePaste& p) { return std::make_tuple(p.deviceId, p.texts); }
// The device list is flattened into a vector of tuples, so order and count both count and an empty
// list matches only an empty list.
auto fields(const E::DeviceSearch& p)
{
    std::vector<std::tuple<std::string, std::string, uint64_t, std::string, bool, int32_t>> out;
    for (const auto& d : p.devices)
        out.emplace_back(d.id, d.name, d.expire_time, d.ip_agent.ip, d.ip_agent.enabled, d.port);
    return out;
}

// What one receiver recorded: how many deliveries came, whether the last one matched the sample,
// and whether it ran on the GUI thread.
struct Delivery {
    int count = 0;
    bool intact = false;
    bool onGuiThread = false;
};

// Pairs, for one payload type, a way to attach a recording receiver with a way to emit the sample.
// The type string must equal the name in the signal's signature, which
// SignalIndexFollowsThePayloadOrder checks.
struct BusCase {
    std::string type; // the payload's registered name
    std::function<void(ZorEventBus&, QObject&, Delivery&)> connect;
    std::function<void(ZorEventBus&)> emitSample;
};

// The sample is captured by value in both lambdas, so a BusCase stays usable after the argument is
// gone.
template <class P>
BusCase busCase(std::string type, P sample)
{
    BusCase c;
    c.type = std::move(type);
    c.connect = [sample](ZorEventBus& bus, QObject& context, Delivery& out) {
        // qOverload selects the sigOnZorEvent overload for P. Because the context object lives on
        // the GUI thread, an emission from another thread is queued rather than called. The
        // Delivery is captured by reference and must outlive any pending delivery.
        QObject::connect(&bus, qOverload<P>(&ZorEventBus::sigOnZorEvent), &context, [&out, sample](P got) {
            ++out.count;
            // Only the latest delivery decides intact; count shows whether more than one came.
            out.intact = fields(got) == fields(sample);
            out.onGuiThread = QThread::currentThread() == qApp->thread();
        });
    };
    c.emitSample = [sample](ZorEventBus& bus) {
        // The emitter's copy is gone when the emission returns; the receiver
        // must still see every field.
        P local = sample;
        // A queued call copies the argument through its registered meta-type, which is why the
        // suite registers the types before any test runs.
        Q_EMIT bus.sigOnZorEvent(local);
    };
    return c;
}

// ip_agent.enabled follows whether an IP is given, so "d2" with "" is disabled, and the port is
// always 5555.
CommonDataType::Device device(std::string id, std::string name, uint64_t expire, std::string ip)
{
    CommonDataType::Device d;
    d.id = std::move(id);
    d.name = std::move(name);
    d.expire_time = expire;
    d.ip_agent.ip = std::move(ip);
    d.ip_agent.enabled = !d.ip_agent.ip.empty();
    d.port = 5555;
    return d;
}

// In signal-index order.
std::vector<BusCase> busCases()
{
    // The order must match the bus's signal indices. The samples include a negative coordinate,
    // multi-line text with quotes and non-ASCII letters, and an empty string inside a list, to
    // show that copying keeps every field.
    return {
        busCase("ZorEventDataType::NullType", E::NullType {}),
        busCase("ZorEventDataType::ShowPurchasePage", E::ShowPurchasePage { 1 }),
        busCase("ZorEventDataType::ReloadPurchasePage", E::ReloadPurchasePage {}),
        busCase("ZorEventDataType::DeviceListItemContextMenu",
                E::DeviceListItemContextMenu { "dev-ctx", QPoint(-120, 2160) }),
        busCase("ZorEventDataType::DeviceItemRouteToCloudPhone", E::DeviceItemRouteToCloudPhone { "dev-route" }),
        busCase("ZorEventDataType::DeviceGroupFilterChange", E::DeviceGroupFilterChange { "group-7", true }),
        busCase("ZorEventDataType::SetMainWindowVisible", E::SetMainWindowVisible { true }),
        busCase("ZorEventDataType::ShowCustomerService", E::ShowCustomerService {}),
        busCase("ZorEventDataType::ShowIpAgentService", E::ShowIpAgentService {}),
        busCase("ZorEventDataType::ReloadIpAgentService", E::ReloadIpAgentService {}),
        busCase("ZorEventDataType::LoadCustomerService", E::LoadCustomerService {}),
        busCase("ZorEventDataType::ActivateExclusiveCustomerService", E::ActivateExclusiveCustomerService {}),
        busCase("ZorEventDataType::CancelAccountDeletionAndLogin", E::CancelAccountDeletionAndLogin {}),
        busCase("ZorEventDataType::ClipBoardDirectPaste",
                E::ClipBoardDirectPaste { "dev-paste", u8"多行\n文本 with \"quotes\"" }),
        busCase("ZorEventDataType::ClipBoardSequencePaste",
                E::ClipBoardSequencePaste { "dev-seq", { "first", "", u8"第三" } }),
        busCase("ZorEventDataType::DeviceSearch",
                E::DeviceSearch { { device("d1", "phone one", 1900000000ull, "10.0.0.1"),
                                    device("d2", u8"云手机", 0, "") } }),
    };
}

// The types are registered once for the whole suite, before any queued emission needs them.
class EventBus : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerMetaTypes(); }
};

} // namespace

// Each payload, emitted from a worker thread, arrives queued on the GUI
// thread with its fields intact, and only at the receiver of its own
// overload.
TEST_F(EventBus, EachPayloadCrossesThreadsIntactToItsOwnReceiverOnly)
{
    // For each payload, a fresh bus and receiver get all 16 receivers attached, but only case i is
    // emitted.
    const std::vector<BusCase> cases = busCases();
    ASSERT_EQ(cases.size(), 16u);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].type);
        ZorEventBus bus;
        QObject receiver;
        std::vector<Delivery> got(cases.size());
        for (size_t j = 0; j < cases.size(); ++j)
            cases[j].connect(bus, receiver, got[j]);

        // join returns before this thread processes any event, so a direct call would already show
        // in count here.
        std::thread worker([&] { cases[i].emitSample(bus); });
        worker.join();
        EXPECT_EQ(got[i].count, 0) << "delivered inside the worker's emission";

        // Waits up to 5000 ms for the queued call to run.
        ASSERT_TRUE(TestEnv::waitFor([&] { return got[i].count > 0; }, 5000)) << "not delivered";
        // One more pass lets a duplicate queued delivery arrive before count is checked against 1.
        QCoreApplication::processEvents();
        EXPECT_EQ(got[i].count, 1);
        EXPECT_TRUE(got[i].intact);
        EXPECT_TRUE(got[i].onGuiThread);
        for (size_t j = 0; j < cases.size(); ++j) {
            if (j != i) {
                EXPECT_EQ(got[j].count, 0) << "also reached " << cases[j].type;
            }
        }
    }
}

TEST_F(EventBus, OnTheGuiThreadHandlersRunInsideTheEmissionInConnectionOrder)
{
    ZorEventBus bus;
    std::vector<std::string> order;
    // No context object and an emission on the same thread mean both handlers run directly, in the
    // order they were connected.
    QObject::connect(&bus, qOverload<E::ShowPurchasePage>(&ZorEventBus::sigOnZorEvent),
                     [&](E::ShowPurchasePage p) { order.push_back("first " + std::to_string(p.tab)); });
    QObject::connect(&bus, qOverload<E::ShowPurchasePage>(&ZorEventBus::sigOnZorEvent),
                     [&](E::ShowPurchasePage p) { order.push_back("second " + std::to_string(p.tab)); });

    Q_EMIT bus.sigOnZorEvent(E::ShowPurchasePage { 1 });
    EXPECT_EQ(order, (std::vector<std::string> { "first 1", "second 1" }));

    // An empty search result is an event like any other.
    int searches = -1;
    QObject::connect(&bus, qOverload<E::DeviceSearch>(&ZorEventBus::sigOnZorEvent),
                     [&](E::DeviceSearch s) { searches = static_cast<int>(s.devices.size()); });
    // A default-constructed search has no devices; searches moving from -1 to 0 shows the handler
    // ran.
    Q_EMIT bus.sigOnZorEvent(E::DeviceSearch {});
    EXPECT_EQ(searches, 0);
}

TEST_F(EventBus, SignalIndexFollowsThePayloadOrder)
{
    ZorEventBus bus;
    const QMetaObject* mo = bus.metaObject();
    const std::vector<BusCase> cases = busCases();
    // Counting from methodOffset leaves out QObject's methods, so the bus must declare exactly the
    // 16 overloads and nothing else.
    ASSERT_EQ(mo->methodCount() - mo->methodOffset(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const QMetaMethod m = mo->method(mo->methodOffset() + static_cast<int>(i));
        EXPECT_EQ(m.methodType(), QMetaMethod::Signal);
        // For example, index 1 must read "sigOnZorEvent(ZorEventDataType::ShowPurchasePage)".
        EXPECT_EQ(m.methodSignature().toStdString(), "sigOnZorEvent(" + cases[i].type + ")");
    }
}

TEST(MetaTypes, EveryQueuedTypeIsKnownByItsName)
{
    // This test is outside the EventBus fixture, so it registers the types itself.
    registerMetaTypes();
    const char* names[] = {
        "QAbstractSocket::SocketError", "QLocalSocket::LocalSocketError",
        "std::string", "std::vector<uint64_t>", "std::set<uint64_t>", "std::set<std::string>",
        "CommonDataType::QrcodeInfo", "CommonDataType::UploadFileInfo",
        "PushDataType::Result", "PushDataType::OrderPaid", "PushDataType::OrderCreated",
        "PushDataType::DeviceStatus", "PushDataType::DeviceOp", "PushDataType::DeviceExpired",
        "PushDataType::DeviceExpiring", "PushDataType::UploadLog", "PushDataType::FileDownloadStatus",
        "PushDataType::FileInstallStatus", "PushDataType::FilePushStatus", "PushDataType::AppStatusInfo",
        "PushDataType::AppStatus", "PushDataType::DeviceTransfer", "PushDataType::DeviceGroupChanged",
        "PushDataType::DeviceInfoChanged", "PushDataType::IpAgent", "PushDataType::Message",
        "PushDataType::ReadMsgs",
        "QamRtc::RTCNetworkReport",
        "ZorEventDataType::ShowPurchasePage", "ZorEventDataType::ReloadPurchasePage",
        "ZorEventDataType::DeviceListItemContextMenu", "ZorEventDataType::DeviceItemRouteToCloudPhone",
        "ZorEventDataType::DeviceGroupFilterChange", "ZorEventDataType::SetMainWindowVisible",
        "ZorEventDataType::ShowCustomerService", "ZorEventDataType::ShowIpAgentService",
        "ZorEventDataType::ReloadIpAgentService", "ZorEventDataType::LoadCustomerService",
        "ZorEventDataType::ActivateExclusiveCustomerService", "ZorEventDataType::CancelAccountDeletionAndLogin",
        "ZorEventDataType::NullType", "ZorEventDataType::ClipBoardDirectPaste",
        "ZorEventDataType::ClipBoardSequencePaste", "ZorEventDataType::DeviceSearch",
    };
    // QMetaType::type returns UnknownType for a name that was never registered.
    for (const char* name : names)
        EXPECT_NE(QMetaType::type(name), static_cast<int>(QMetaType::UnknownType)) << name;

    // The names used in signal signatures lead to the types themselves.
    EXPECT_EQ(QMetaType::type("std::vector<uint64_t>"), qMetaTypeId<std::vector<uint64_t>>());
    EXPECT_EQ(QMetaType::type("ZorEventDataType::DeviceSearch"), qMetaTypeId<E::DeviceSearch>());
}

TEST(DeclaredSignals, PushServiceSignalsInIndexOrder)
{
    PushSrvImpl srv;
    // The signals are declared on PushSrv, which the implementation derives from, so the list is
    // read from PushSrv's own meta-object.
    const QMetaObject* base = &PushSrv::staticMetaObject;
    const std::vector<std::string> expected = {
        "sigPushResult(PushDataType::Result)",
        "sigPushOrderPaid(PushDataType::OrderPaid)",
        "sigPushOrderCreated(PushDataType::OrderCreated)",
        "sigPushDeviceStatus(PushDataType::DeviceStatus)",
        "sigPushDeviceOp(PushDataType::DeviceOp)",
        "sigPushNewDevices(PushDataType::NewDevices)",
        "sigPushDeviceExpired(PushDataType::DeviceExpired)",
        "sigPushDeviceExpiring(PushDataType::DeviceExpiring)",
        "sigPushUploadLog(PushDataType::UploadLog)",
        "sigPushFileDownloadStatus(PushDataType::FileDownloadStatus)",
        "sigPushFileInstallStatus(PushDataType::FileInstallStatus)",
        "sigPushFilePushStatus(PushDataType::FilePushStatus)",
        "sigPushAppStatus(PushDataType::AppStatus)",
        "sigPushDeviceTransfer(PushDataType::DeviceTransfer)",
        "sigPushDeviceGroupChanged(PushDataType::DeviceGroupChanged)",
        "sigPushDeviceInfoChanged(PushDataType::DeviceInfoChanged)",
        "sigPushMessage(PushDataType::Message)",
        "sigPushReadMsgs(PushDataType::ReadMsgs)",
        "sigPushNews(PushDataType::News)",
        "sigPushNewsRemoved(PushDataType::NewsRemoved)",
        "sigCancellationByOtherEndpoint()",
        "sigPushAccreditDevices(std::vector<PushDataType::DeviceInfoChanged>)",
    };
    // PushSrv declares exactly these 22 methods, all signals, in this order.
    ASSERT_EQ(base->methodCount() - base->methodOffset(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const QMetaMethod m = base->method(base->methodOffset() + static_cast<int>(i));
        EXPECT_EQ(m.methodType(), QMetaMethod::Signal);
        EXPECT_EQ(m.methodSignature().toStdString(), expected[i]);
    }
    // The implementation adds nothing of its own.
    EXPECT_EQ(srv.metaObject()->methodCount(), base->methodCount());

    // A pushed record reaches a listener by value.
    PushDataType::DeviceStatus seen;
    // Without a context, and on the same thread, the call is direct, so seen is filled before
    // Q_EMIT returns.
    QObject::connect(&srv, &PushSrv::sigPushDeviceStatus, [&](PushDataType::DeviceStatus st) { seen = st; });
    PushDataType::DeviceStatus st;
    st.id = "dev-1";
    st.container_status = "running";
    Q_EMIT srv.sigPushDeviceStatus(st);
    EXPECT_EQ(seen.id, "dev-1");
    EXPECT_EQ(seen.container_status, "running");
}

namespace {
// Per model: the expected class name, a factory, and the counts of its own signals, its slots, and
// how many of those slots are private.
struct ModelRow {
    const char* className;
    std::function<std::shared_ptr<Model>()> make;
    int signalCount;
    int slotCount;
    int privateSlotCount;
};

// Returns a factory, so each model is constructed only inside the loop.
template <class T>
std::function<std::shared_ptr<Model>()> maker()
{
    return [] { return std::make_shared<T>(); };
}
}

// Every model answers type checks by its class name and by "Model", and
// offers the number of signals and slots that others connect to.
TEST(DeclaredSignals, ModelsAnswerTypeChecksAndDeclareTheirMethods)
{
    const std::vector<ModelRow> rows = {
        { "AdbModel", maker<AdbModel>(), 4, 6, 0 },
        { "AnnouncementModel", maker<AnnouncementModel>(), 0, 1, 0 },
        { "AppDumpModel", maker<AppDumpModel>(), 0, 1, 0 },
        { "AppModel", maker<AppModel>(), 0, 2, 0 },
        { "BatchOperationModel", maker<BatchOperationModel>(), 1, 1, 0 },
        { "BehaviorModel", maker<BehaviorModel>(), 0, 2, 0 },
        { "CustomizeSettingsModel", maker<CustomizeSettingsModel>(), 0, 0, 0 },
        { "DeviceConnectionModel", maker<DeviceConnectionModel>(), 10, 1, 0 },
        { "DeviceGroupModel", maker<DeviceGroupModel>(), 2, 1, 0 },
        { "DeviceMgnModel", maker<DeviceMgnModel>(), 7, 11, 0 },
        { "DeviceSelectionModel", maker<DeviceSelectionModel>(), 1, 1, 0 },
        { "FeedbackModel", maker<FeedbackModel>(), 0, 0, 0 },
        { "GatewayWebSockModel", maker<GatewayWebSockModel>(), 9, 2, 2 },
        { "IPProxyModel", maker<IPProxyModel>(), 1, 1, 0 },
        { "LogicWebSockModel", maker<LogicWebSockModel>(), 0, 3, 3 },
        { "MarqueeModel", maker<MarqueeModel>(), 2, 4, 0 },
        { "PurchaseModel", maker<PurchaseModel>(), 2, 1, 0 },
        { "PushMsgModel", maker<PushMsgModel>(), 1, 3, 0 },
        { "RemoteStorageModel", maker<RemoteStorageModel>(), 7, 4, 0 },
        { "RepositoryModel", maker<RepositoryModel>(), 0, 0, 0 },
        { "SilentUpgradeModel", maker<SilentUpgradeModel>(), 1, 1, 0 },
        // The two defaults of its last signal add two entries to the table.
        { "SpeedTestModel", maker<SpeedTestModel>(), 8, 0, 0 },
        { "SystemStateModel", maker<SystemStateModel>(), 1, 1, 0 },
        { "UINotificationModel", maker<UINotificationModel>(), 0, 0, 0 },
        { "UpgradeModel", maker<UpgradeModel>(), 2, 1, 0 },
        { "UserSessionModel", maker<UserSessionModel>(), 4, 3, 0 },
    };
    for (const ModelRow& row : rows) {
        SCOPED_TRACE(row.className);
        std::shared_ptr<Model> model = row.make();
        // The QObject subobject is reached by dynamic_cast; a model without one fails its row
        // here.
        auto* object = dynamic_cast<QObject*>(model.get());
        ASSERT_NE(object, nullptr);
        const QMetaObject* mo = object->metaObject();
        EXPECT_STREQ(mo->className(), row.className);
        EXPECT_EQ(object->qt_metacast(row.className), static_cast<void*>(object));
        // Under multiple inheritance the Model subobject can sit at another address than the
        // QObject, so it is compared with model.get() rather than object.
        EXPECT_EQ(object->qt_metacast("Model"), static_cast<void*>(model.get()));
        EXPECT_EQ(object->qt_metacast("QObject"), static_cast<void*>(object));

        int signalCount = 0, slotCount = 0, privateSlots = 0;
        // Only the class's own methods are walked. A signal found after any slot fails the
        // signals-first expectation.
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal) {
                ++signalCount;
                EXPECT_EQ(slotCount, 0) << "signals come first: " << m.methodSignature().toStdString();
            } else if (m.methodType() == QMetaMethod::Slot) {
                ++slotCount;
                // Private slots are also included in slotCount.
                if (m.access() == QMetaMethod::Private)
                    ++privateSlots;
            }
        }
        EXPECT_EQ(signalCount, row.signalCount);
        EXPECT_EQ(slotCount, row.slotCount);
        EXPECT_EQ(privateSlots, row.privateSlotCount);
    }

    ZorEventBus bus;
    PushSrvImpl srv;
    // The bus and the push service are QObjects but not Models, so the cast by name yields null.
    EXPECT_EQ(bus.qt_metacast("Model"), nullptr);
    EXPECT_EQ(srv.qt_metacast("Model"), nullptr);
    // The pointer for "PushSrv" is the address of that base subobject.
    EXPECT_EQ(srv.qt_metacast("PushSrv"), static_cast<void*>(static_cast<PushSrv*>(&srv)));
}

// A connection to any of the three entries of the defaulted signal receives
// the one emission.
TEST(DeclaredSignals, NetworkTestFinishedReachesEveryEntryOnce)
{
    SpeedTestModel model;
    // String-based spies pick the three entries by signature; isValid is false if an entry does
    // not exist.
    QSignalSpy full(&model, SIGNAL(OnNetworkTestFinished(bool, bool)));
    QSignalSpy first(&model, SIGNAL(OnNetworkTestFinished(bool)));
    QSignalSpy none(&model, SIGNAL(OnNetworkTestFinished()));
    ASSERT_TRUE(full.isValid());
    ASSERT_TRUE(first.isValid());
    ASSERT_TRUE(none.isValid());

    // A full-argument emission reaches all three entries once each.
    Q_EMIT model.OnNetworkTestFinished(false, true);
    ASSERT_EQ(full.count(), 1);
    EXPECT_EQ(first.count(), 1);
    EXPECT_EQ(none.count(), 1);
    EXPECT_EQ(full.at(0).at(0).toBool(), false);
    EXPECT_EQ(full.at(0).at(1).toBool(), true);

    // An emission with no arguments fills in the defaults, recorded here as true and false.
    Q_EMIT model.OnNetworkTestFinished();
    ASSERT_EQ(full.count(), 2);
    EXPECT_EQ(full.at(1).at(0).toBool(), true);
    EXPECT_EQ(full.at(1).at(1).toBool(), false);
    EXPECT_EQ(none.count(), 2);

    int calls = 0;
    // The function-pointer form binds to the full signature; a lambda taking no arguments still
    // gets exactly one call per emission.
    QObject::connect(&model, &SpeedTestModel::OnNetworkTestFinished, [&] { ++calls; });
    Q_EMIT model.OnNetworkTestFinished(true, true);
    EXPECT_EQ(calls, 1);
}
