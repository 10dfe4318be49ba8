#pragma once
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "DeviceMgnOperations.h"
#include "Model.h"
#include "ModelResult.h"
#include "ModelType.h"

class QTimer;

namespace DeviceConnection {
namespace QuerySyncThumbnails {
struct Res {
};
}
}

// One connected device window: the device it shows and the devices it mirrors to.
struct ConnectedDevice {
    std::string id;
    std::vector<std::string> syncDevices;
};

// The devices of one region served by one gateway connection.
struct RegionCluster {
    std::string region;
    std::string gateway;
    std::string leadDeviceId;
    std::vector<std::string> deviceIds;
};

// Stands between every request to open a device's screen and the cloud-phone
// window: refuses devices that are not running, holds the number of windows to
// the configured limit, and runs synchronous operation (one window mirroring
// its input to the other selected devices).
class DeviceConnectionModel : public QObject, public Model {
    Q_OBJECT
public:
    static constexpr ModelType kModelType = DeviceConnectionModelType;

    explicit DeviceConnectionModel(QObject* parent = nullptr);
    void init() override;
    void uninit() override;

    void routeToCloudPhone(std::string id);
    void deviceConnected(std::string id, std::vector<std::string> syncDevices);
    void deviceDisconnected(std::string id, std::vector<std::string> syncDevices);
    void removeDisconnectedSyncDevices(std::string idMaster, std::vector<std::string> syncDevices);
    void setSyncOperationEnabled(bool enabled);
    bool isSyncOperationEnabled() const;
    int syncDeviceLimit() const;
    std::vector<std::string> syncCandidateDevices() const;
    std::vector<std::string> syncGroupDevices() const;
    std::string syncMasterDevice() const;
    std::vector<std::string> syncSlaveDevices() const;
    std::vector<std::string> connectedDeviceIds() const;
    bool isDeviceInOperating(std::string id) const;
    void startSyncOperation(std::string id, bool bOpen);
    void querySyncThumbnails(DeviceMgn::QueryThumbnails::Param param,
                             ModelCallback<DeviceConnection::QuerySyncThumbnails::Res> callback);
    static std::vector<RegionCluster> clusterDeviceRegions(std::string masterId, std::vector<std::string> syncDevices,
                                                           std::vector<std::pair<std::string, std::string>> regionGateways);

Q_SIGNALS:
    void sigDeviceConnected(std::string id, std::vector<std::string> syncDevices);
    void sigDeviceDisconnected(std::string id, std::vector<std::string> syncDevices);
    void sigSyncOperationStateChanged();
    void sigStartSyncOperation(bool bOpen);
    void sigCheckSyncThumbnail();
    void sigShowCloudPhoneWindow(std::string idMaster);
    void sigCloseCloudPhoneWindow(std::string idMaster);
    void sigCloseSyncCloudPhoneWindow(std::string idMaster);
    void sigUpdateSyncCloudPhoneWindowParams(std::string idMaster, std::vector<std::string> idSlaves, std::vector<std::string> totalDevices);
    void sigSyncDevicesDisconnected(std::string idMaster, std::vector<std::string> newSyncDevcies, std::vector<std::string> disconnectSyncDevices);

public Q_SLOTS:
    void onCheckSyncDeviceThumbnail();

private:
    // What a configuration read stores: the value read as a decimal integer
    // (0 when it is not one).
    using ConfigApply = void (*)(DeviceConnectionModel& self, int value);

    void routeToSyncCloudPhone(std::string id);
    void openCloudPhoneWindow(std::string id);
    void openSyncCloudPhoneWindow(std::string idMaster, std::vector<std::string> syncDevices);
    void closeCloudPhoneWindow(std::string id);
    void querySyncDeviceLimit();
    void queryWindowLimit();
    void querySyncImageFrequency();
    void readConfig(const char* group, const char* key, ConfigApply apply);
    bool isWindowOpen(const std::string& id) const;
    const ConnectedDevice* syncGroup() const;

    bool m_syncEnabled = false;
    int m_syncDeviceLimit = 0;
    int m_windowLimit = 0;
    int m_syncImageInterval = 0;
    QTimer* m_syncThumbTimer = nullptr;
    std::vector<ConnectedDevice> m_connected;
};
