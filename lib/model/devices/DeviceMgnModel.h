#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QCollator>
#include <QObject>
#include <QString>

#include "DeviceMgnLending.h"
#include "DeviceMgnOperations.h"
#include "DeviceRecords.h"
#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"
#include "PushDataType.h"

class QTimer;
struct GetDeviceListResp;

namespace DeviceMgn {
namespace GetDevices {
struct Res {
};
}
}

// The signed-in account's devices: those it owns and those lent to it, in one
// list sorted by a three-bit sort method. Every other model and view reads
// copies and follows the signals.
class DeviceMgnModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = DeviceMgnModelType;

    // Bits of the sort method.
    static constexpr int kSortExpiryFirst = 4;   // expiry, then name (clear: name, then expiry)
    static constexpr int kSortNameAscending = 2; // clear: descending
    static constexpr int kSortExpiryAscending = 1;

    static constexpr int kDefaultCheckIntervalMs = 10000;

    using GetDevicesCallback = std::function<void(ModelResult, DeviceMgn::GetDevices::Res)>;
    // The tip of deviceStatusTip and whether the device is not running.
    using StatusCheck = std::pair<std::string, bool>;

    explicit DeviceMgnModel(QObject* parent = nullptr);
    ~DeviceMgnModel() override;
    // Follows the pushed device events, sign-out and connectivity, and starts
    // the expiry check.
    void init() override;
    // Stops the expiry check.
    void uninit() override;

    // The period of the expiry check; applies at once when it runs.
    void setCheckInterval(int ms);
    int checkInterval() const;

    // Reloads the list: the groups, then the own devices, then the lent-in
    // ones. A newer call supersedes a chain still running: the older chain's
    // answers are dropped and its callback runs with the newer chain's result;
    // sign-out ends a chain in flight with a failure. Callbacks run on the GUI
    // thread, never before this returns, and not at all when the model is
    // gone by then.
    void queryDevices(GetDevicesCallback callback);

    std::vector<CommonDataType::Device> allDevices() const;
    // Each device of the list in order, without a copy of the list (the
    // visitor must not change the model).
    void forEachDevice(const std::function<void(const CommonDataType::Device&)>& visit) const;
    std::vector<CommonDataType::Device> ownDevices() const;
    std::vector<CommonDataType::Device> accreditedDevices() const;
    // A default record when the list holds no such device.
    CommonDataType::Device deviceById(std::string id) const;
    CommonDataType::Device deviceByContainer(std::string container) const;
    // Names holding the text's UTF-8 bytes (case-sensitive); none for "".
    std::vector<CommonDataType::Device> searchDevices(QString text) const;
    // The given ids that the list holds, once each, in list order.
    std::vector<std::string> sortIdsByDeviceList(std::vector<std::string> ids) const;
    bool isAccreditedDevice(std::string id) const;
    bool isAccreditDevice(std::string id) const;
    int devicesSortMethod() const;
    void setDevicesSortMethod(int method);

    // Status codes 0 (running) to 10 (abnormal, also unknown ids) and texts.
    int deviceStatus(std::string id) const;
    std::string deviceStatusTip(std::string id) const;
    std::string deviceStatusText(std::string id) const;
    std::string ipProxyStatusTip(std::string id) const;
    std::string deviceFaultText(std::string id) const;
    StatusCheck checkDeviceStatus(std::string id) const;
    bool isLastOpSucceeded(std::string id) const;

    // Less than three days left, and not yet expired.
    bool isDeviceExpiring(std::string id) const;
    // The same two for a record of the list, for a pass over forEachDevice
    // (now: seconds since the epoch).
    static int statusOf(const CommonDataType::Device& device);
    static bool isExpiring(const CommonDataType::Device& device, uint64_t now);

    // Whether a goes before b under the current sort method.
    bool compareDevices(const CommonDataType::Device& a, const CommonDataType::Device& b) const;

    // Lending and transfer: one server request each, nothing kept. Each
    // callback runs at most once, on the GUI thread; an answer that arrives
    // after the model is gone is dropped.
    void deviceAccreditPrecheck(DeviceMgn::DeviceAccreditPrecheck::Param param,
                                ModelCallback<DeviceMgn::DeviceAccreditPrecheck::Res> callback);
    void deviceAccredit(DeviceMgn::DeviceAccredit::Param param, ModelCallback<DeviceMgn::DeviceAccredit::Res> callback);
    void cancelDeviceAccredit(std::string accreditRecordId,
                              ModelCallback<DeviceMgn::CancelDeviceAccredit::Res> callback);
    void deviceAccreditOrderRecords(DeviceMgn::DeviceAccreditOrderRecords::Param param,
                                    ModelCallback<DeviceMgn::DeviceAccreditOrderRecords::Res> callback);
    void deviceAccreditRecords(DeviceMgn::DeviceAccreditRecords::Param param,
                               ModelCallback<DeviceMgn::DeviceAccreditRecords::Res> callback);
    void deviceAccreditedOrderRecords(DeviceMgn::DeviceAccreditedOrderRecords::Param param,
                                      ModelCallback<DeviceMgn::DeviceAccreditedOrderRecords::Res> callback);
    void deviceAccreditedRecords(DeviceMgn::DeviceAccreditedRecords::Param param,
                                 ModelCallback<DeviceMgn::DeviceAccreditedRecords::Res> callback);
    void deviceTransferCheck(DeviceMgn::DeviceTransferCheck::Param param,
                             ModelCallback<DeviceMgn::DeviceTransferCheck::Res> callback);
    void deviceTransfer(DeviceMgn::DeviceTransfer::Param param, ModelCallback<DeviceMgn::DeviceTransfer::Res> callback);
    void deviceTransferRecords(DeviceMgn::DeviceTransferRecords::Param param,
                               ModelCallback<DeviceMgn::DeviceTransferRecords::Res> callback);

    // --- Thumbnails and screenshots ---
    // Queues the ids (each at most once) and starts as many queries as the
    // concurrency limit allows; images arrive by sigThumbnailUpdated. The
    // callback is never called.
    void queryThumbnails(DeviceMgn::QueryThumbnails::Param param,
                         ModelCallback<DeviceMgn::QueryThumbnails::Res> callback);
    // Consecutive failed thumbnail fetches of the device; 0 for an id never seen.
    int thumbnailFailCount(std::string id);
    // Saves a full-size screenshot of the device into param.dir.
    void snapshotDevice(DeviceMgn::DownloadSnapshot::Param param,
                        ModelCallback<DeviceMgn::DownloadSnapshot::Res> callback);

    // --- One-device operations ---
    // Each callback runs exactly once on the GUI thread, also after the model
    // is gone.
    void rebootDevice(std::string id, ModelCallback<DeviceMgn::RebootDevice::Res> callback);
    void restoreDevice(std::string id, ModelCallback<DeviceMgn::RestoreDevice::Res> callback);
    void recoverDevice(std::string id, ModelCallback<DeviceMgn::RecoverDevice::Res> callback);
    void openDeviceRoot(DeviceMgn::OpenDeviceRoot::Param param, ModelCallback<DeviceMgn::OpenDeviceRoot::Res> callback);
    void setDeviceQuality(DeviceMgn::SetDeviceQuality::Param param,
                          ModelCallback<DeviceMgn::SetDeviceQuality::Res> callback);
    void deviceDetails(std::string id, ModelCallback<DeviceMgn::DeviceDetails::Res> callback);
    void deviceModelInfo(DeviceMgn::DeviceModelInfo::Param param, ModelCallback<DeviceMgn::DeviceModelInfo::Res> callback);
    void saveDeviceModel(DeviceMgn::SaveDeviceModel::Param param, ModelCallback<DeviceMgn::SaveDeviceModel::Res> callback);
    // One device window at a time may use the local camera.
    bool takeCameraOwnership(std::string id);
    void releaseCameraOwnership(std::string id);
    // A closing cloud-phone window reports whether its stream was healthy;
    // repeated failures offer customer service.
    void reportStreamHealth(std::string id, bool healthy);
    void checkShowCloudPhoneStreamError();

Q_SIGNALS:
    void sigAllDeviceUpdated();
    void sigDeviceReset();
    void sigOneDeviceUpdated(std::string id);
    void sigDeviceExpireCountdownTick();
    void sigThumbnailUpdated(std::string id, QByteArray thumb);
    void sigOneDeviceExpired(QString id);
    void sigAccreditedDeviceExpired(std::string id);

public Q_SLOTS:
    void onCheckDevice();
    void onPushOrderPaid();
    void onPushDeviceStatus(PushDataType::DeviceStatus st);
    void onPushNewDevices(PushDataType::NewDevices devices);
    void onPushDeviceExpired(PushDataType::DeviceExpired devices);
    void onPushDeviceExpiring(PushDataType::DeviceExpiring);
    void onPushDeviceTransfer(PushDataType::DeviceTransfer);
    void onPushDeviceInfoChanged(PushDataType::DeviceInfoChanged dinfo);
    void onPushAccreditDevices(std::vector<PushDataType::DeviceInfoChanged> devices);
    void onUserDidLogout();
    void onNetworkConnectivityChanged(bool connected);

private:
    struct SceneToken {
        std::string token;
        int64_t expiry = 0;
        bool served = false; // an image came with it
    };
    using ListStep = void (DeviceMgnModel::*)(const GetDeviceListResp&);

    void requestDeviceList(uint64_t generation, std::string groupId, ListStep then);
    void onOwnDevices(const GetDeviceListResp& resp);
    void onLentDevices(const GetDeviceListResp& resp);
    void finishQuery(const ModelResult& result);
    void updateDevices(std::vector<CommonDataType::Device> devices);
    void simplifyNames();
    void sortDevices();
    // The collator's order of two names: negative when a goes first.
    int nameOrder(const std::string& a, const std::string& b) const;
    void dropUnusedNameKeys();
    void rankNameKeys();
    void clearSelection();
    void reload();
    const CommonDataType::Device* findById(const std::string& id) const;

    // --- Thumbnails and screenshots ---
    void batchQueryThumbnail(int width, int height);
    void queryThumbnail(std::string id, int width, int height, std::function<void(std::string, int)> done);
    void snapshotToken(std::string userId, ModelCallback<DeviceMgn::SnapshotToken::Res> callback);
    // The image at the address made with a snapshot token of the user. A 401
    // means the service no longer knows the token (it restarted): the token
    // is dropped and the image asked for once more with a fresh one. then
    // gets whether a token came, and the image.
    void fetchWithSnapshotToken(std::string userId, std::function<std::string(const std::string&)> address,
                                std::function<void(bool, DeviceMgn::SnapshotImage)> then, bool again = false);
    // Forgets a token the service refused; false when it never served an
    // image and this user's last refused token went only shortly before.
    bool dropRefusedToken(const std::string& userId, const std::string& token);
    void downloadSnapshot(DeviceMgn::DownloadSnapshot::Param param,
                          ModelCallback<DeviceMgn::DownloadSnapshot::Res> callback);
    // The completion of one thumbnail query: frees its place and starts the
    // next waiting ids, and keeps the batch statistics.
    void finishThumbnail(const std::string& id, int ms, int width, int height);
    // A fetched (or failed) image: the signal for a running device, the count.
    void takeThumbnail(const std::string& id, bool ok, const std::string& body);
    ThumbnailTaskQueue m_thumbQueue;
    int m_thumbLimit = 0;
    std::unordered_map<std::string, int> m_thumbFailures;
    int m_slowestMs = 0;
    std::string m_slowestDevice;
    int m_finishedCount = 0;

    // --- One-device operations ---
    // Opens the customer-service dialog when the current device's unhealthy
    // streams outnumber the threshold.
    void showStreamErrorDialog(int threshold);
    std::string m_cameraOwner;
    bool m_cameraRefusalShown = false;
    std::string m_streamErrorDevice;
    int m_streamErrorCount = 0;

    std::vector<CommonDataType::Device> m_devices;
    QTimer* m_checkTimer = nullptr;
    std::unordered_map<std::string, SceneToken> m_sceneTokens;
    // When a refused token of the user was last dropped (seconds since the epoch).
    std::unordered_map<std::string, int64_t> m_tokenDroppedAt;
    int m_sortMethod = kSortExpiryFirst | kSortNameAscending | kSortExpiryAscending;
    // Names are ordered alike whatever the process locale, digit runs by value.
    QCollator m_collator;
    // Collation keys made once per name and kept across sorts, with each
    // name's rank among them (equal keys, equal ranks): a sort compares
    // ranks, and the keys are compared again only when a new name comes.
    // The keys of names no longer listed are dropped when the keys grow past
    // twice the list; dropping leaves the other ranks in order.
    struct NameKey {
        QCollatorSortKey key;
        uint64_t lastSort = 0;
        uint32_t rank = 0;
    };
    std::unordered_map<std::string, NameKey> m_nameKeys;
    // Where findById last saw each id in m_devices; checked on every use and
    // made again when it points elsewhere, so changes to the list need not
    // keep it. GUI thread only, like the list.
    mutable std::unordered_map<std::string, size_t> m_indexById;
    bool m_nameRanksValid = true;
    uint64_t m_sortCount = 0;
    // The current reload chain, and the callbacks waiting for it.
    uint64_t m_queryGeneration = 0;
    std::vector<GetDevicesCallback> m_queryCallbacks;
};
