#pragma once
// The view model of one cloud-phone window: brings the device's screen up
// (quick connect through the media server, region lookup, device details,
// one gateway socket per region group), leaves the connection again, handles
// what arrives on the running connection, carries out the device operations
// the window asks for, and maps the window's input to device pixels for the
// command builder.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include "CommonDataType.h"
#include "DeviceConnectionModel.h"
#include "OpenParams.h"
#include "PushDataType.h"
#include "QamRtc/RTCNetworkReport.h"

class QTimer;
class UserOperationCmder;

// The shared state of one connect attempt; every changeDevice makes a new one.
struct RtcConnectReadyStatus {
    RtcConnectReadyStatus();
    ~RtcConnectReadyStatus();

    std::string ticket;
    bool connectDeviceReady = false;
    bool localOfferReady = false;
    // 0 -> 1 by the first connectGateway that finds both flags set.
    std::atomic<int> connectStarted { 0 };
    // An attempt that brings a lost picture back rather than opening the device.
    bool reconnect = false;
    // The quick connect's limit; active while the attempt still waits for it.
    std::unique_ptr<QTimer> localOfferTimer;
};

class CloudPhoneViewModel : public QObject, public std::enable_shared_from_this<CloudPhoneViewModel> {
    Q_OBJECT
public:
    // What the window does for its view model, in slot order.
    class Delegate {
    public:
        virtual void createLocalOffer(std::string deviceId) = 0;
        virtual void setRemoteOffer(std::string sdp) = 0;
        virtual void setRemoteAnswer(std::string sdp) = 0;
        virtual void cancelLocalOffer() = 0;
        virtual void setScreenRotation(int orientation) = 0;
        virtual void setInputEnabled(bool enabled) = 0;
        virtual void setQuality(std::string quality) = 0;
        virtual void setDeviceName(std::string name) = 0;
        virtual void setDeviceId(std::string deviceId) = 0;
        virtual void setDelay(int ms) = 0;
        virtual void setPacketLoss(double rate) = 0;
        virtual void bringToFront() = 0;
        virtual void closeWindow() = 0;
        virtual void setRoot(bool root) = 0;
        virtual void showDebugWidget() = 0;
        virtual void setDebugText(QString text) = 0;
        virtual void setSyncSwitchVisible(bool visible) = 0;
        virtual void setFlashPhoneDeviceId(std::string deviceId) = 0;
        virtual bool enableCamera(bool enable) = 0;
        virtual bool enableMicrophone(bool enable) = 0;
        // The link to the window's own device (a LinkState); a window that
        // shows nothing of it may leave this as it is.
        virtual void setLinkState(int state) { (void)state; }
        // Whether the window showed a new picture lately; a window that
        // cannot tell says yes.
        virtual bool isPictureLive() { return true; }
    };

    // The link to the window's own device as the user is told of it: up only
    // while the gateway socket is connected and the picture is not lost.
    enum LinkState { LinkUp = 0, LinkReconnecting = 1, LinkLost = 2 };
    // How often the link is looked at; the product looks every second.
    static constexpr int kLinkCheckMs = 1000;

    // The product gives the quick connect this long before it takes the
    // gateway path.
    static constexpr int kLocalOfferLimitMs = 1500;

    explicit CloudPhoneViewModel(Delegate* delegate);
    ~CloudPhoneViewModel() override;

    // Before init: how long a quick connect may take (tests shorten it).
    // Also re-arms a quick connect that is waiting now.
    void setLocalOfferLimit(int ms);
    // The link check's interval (tests shorten it).
    void setLinkCheckInterval(int ms);
    // A lost picture is connected again by itself, one attempt at a time:
    // the first at once, each further one after twice the wait of the one
    // before (from firstRetryMs, at most kMediaRetryMaxMs); an attempt
    // without a picture after attemptLimitMs failed. After kMediaAttempts
    // failed attempts in a row the window says the connection is lost. A
    // picture that comes back starts the waits afresh only once it has held
    // for kMediaSteadyMs: a device that keeps dropping it is tried at the
    // growing waits. Tests shorten the times.
    static constexpr int kMediaAttempts = 5;
    static constexpr int kMediaFirstRetryMs = 1000;
    static constexpr int kMediaRetryMaxMs = 16000;
    static constexpr int kMediaAttemptLimitMs = 20000;
    static constexpr int kMediaSteadyMs = 30000;
    void setMediaRetryTimes(int firstRetryMs, int attemptLimitMs);
    // Also re-arms a wait for a steady picture that runs now.
    void setMediaSteadyTime(int ms);
    int linkState() const { return m_linkState; }

    void init(OpenParams params);

    // Connection.
    void onLocalOfferAccived(std::string id, std::string sdp);
    void sendToGateway(std::string text);
    void setStreamHealthy(bool healthy);

    // Input, mapped to device pixels and handed to the command builder.
    void mouseLeftDown(int x, int y, QRect videoRect, QSize videoSize, bool turned);
    void mouseLeftMove(int x, int y, QRect videoRect, QSize videoSize, bool turned);
    void mouseLeftUp(int x, int y, QRect videoRect, QSize videoSize, bool turned);
    void mouseWheel(int x, int y, int delta, QRect videoRect, QSize videoSize, bool turned);
    void keyPress(int key);
    void keyRelease(int key);
    void inputText(std::string text);
    void sequencePaste(std::vector<std::string> texts);
    void shake();
    void resetInput();

    // Device operations.
    void rebootDevice();
    void setQuality(std::string quality);
    void switchRoot(bool on);
    void snapshot(std::string folder);
    void setSyncOperationState(bool on);
    int controlledDeviceCount() const;
    bool isIpProxyValid() const;
    bool isAccreditedDevice() const;

    std::string deviceId() const { return m_deviceId; }
    UserOperationCmder* operationCmder() const { return m_operationCmder; }

    // A window point in device pixels: (-1, -1) when the picture has no area.
    static QPoint mapToDevice(int x, int y, const QRect& videoRect, const QSize& videoSize);

public Q_SLOTS:
    void onRecvOffer(std::string dId, std::string msg);
    void onRecvAnswer(std::string dId, std::string msg);
    // The media view could not bring a camera (true) or microphone (false)
    // it had started to the device.
    void onRtcSourceFailed(bool camera);
    void onRecvInput(std::string dId, std::string cmd);
    void onRecvClose(std::string dId, int code, std::string reason);
    void onRecvError(std::string dId, int errcode, std::string errmsg, std::string extra);
    void onRecvGroupControlList(std::string dId, std::vector<std::string> alive);
    void onGatewayRetryConnectFailed(std::string dId);
    void onRecvNetworkReporter(std::string dId, int count, QamRtc::RTCNetworkReport report);
    void onRtcConnected(std::string dId);
    void onRtcDisconnected(std::string dId);
    void onRtcConnectFailed(std::string dId);
    void onLogout();
    void onOneDeviceUpdated(std::string id);
    void onOneDeviceExpired(QString id);
    void onDeviceExpireCountDownTick();
    void onShowCloudPhoneWindow(std::string idMaster);
    void onCloseCloudPhoneWindow(std::string idMaster);
    void onCloseSyncCloudPhoneWindow(std::string idMaster);
    void onSyncSwitchChanged();
    void onUpdateSyncCloudPhoneWindowParams(std::string idMaster, std::vector<std::string> idSlaves,
                                            std::vector<std::string> totalDevices);
    void onIpProxyChanged(std::string id, PushDataType::IpAgent agent);
    void onLocalOfferFallBack(std::string device_id);

private:
    void connectSignals();
    void changeDevice(std::string id, std::vector<std::string> syncDevices);
    // A new connect attempt for the window's device: the quick connect or
    // its fallback; the caller then asks for the regions.
    void beginConnectAttempt(const std::string& id, bool reconnect);
    // The touch point handed to the command builder.
    QPoint prepareTouch(int x, int y, const QRect& videoRect, const QSize& videoSize, bool turned);
    void bindDevice(std::string id, std::vector<std::string> syncDevices);
    void checkIfQuickConnect(const std::string& id);
    void setLocalOfferTicket(const std::string& id, const std::string& sdp, const std::string& ticket);
    void queryRegionInfo(std::string id, std::vector<std::string> syncDevices);
    void retrieveMasterDetailAndConnect(const std::string& id);
    void connectGateway();
    void disconnectDevice();
    void reportSyncUsage();
    void releaseSession();
    // False (with the mismatch warning) when id is no longer the window's device.
    bool isCurrentDevice(const char* operation, const std::string& id) const;
    bool localOfferPending() const;
    void showErrorAndClose(const std::string& message);

    std::vector<std::string> leadDeviceIds() const;
    std::vector<std::string> syncDeviceIds() const;
    bool hasSyncDevices() const;
    // This window leads a group, or was bound to lead one and still waits
    // for the region answer that forms it.
    bool leadsGroup() const;
    const RegionCluster* clusterLedBy(const std::string& id) const;
    std::vector<std::string> deviceNames(const std::vector<std::string>& ids) const;

    void openCamera();
    // The toasts of a camera or microphone that did not open; the camera's
    // ownership goes back.
    void cameraOpenFailed();
    void microphoneOpenFailed();
    void closeCamera();
    void openMicrophone();
    void closeMicrophone();
    void checkShowThumbnailFailToast();
    void queryFrequencyMaximumConfig();
    void postNetworkReports();
    bool isOperationTooFrequent();

    Delegate* m_delegate;
    std::string m_deviceId;
    bool m_renewalTipShown = false;
    CommonDataType::DeviceDetails m_deviceDetails;
    std::vector<RegionCluster> m_regionClusters;
    bool m_groupPending = false;
    int64_t m_connectStartMs = 0;
    bool m_cameraAllowed = false;
    bool m_microphoneAllowed = false;
    bool m_cameraOn = false;
    bool m_streamHealthy = false;
    bool m_quickOffer = false;
    UserOperationCmder* m_operationCmder;
    int64_t m_snapshotIntervalSec = 1;
    int64_t m_lastSnapshotSec = 0;
    std::vector<QamRtc::RTCNetworkReport> m_networkReports;
    QTimer* m_networkTipTimer = nullptr;
    std::vector<std::string> m_totalDevices;
    std::shared_ptr<RtcConnectReadyStatus> m_readyStatus;
    int m_localOfferLimitMs = kLocalOfferLimitMs;
    // The link watch: the socket's state looked at on a timer, since the
    // socket layer reports no change of it; a drop only counts once the
    // link has been up.
    void checkLink();
    void setLink(int state);
    QTimer* m_linkTimer = nullptr;
    bool m_linkSeenUp = false;
    int m_linkState = LinkUp;

    // Bringing a lost picture back (see setMediaRetryTimes).
    void mediaLost(const char* why);
    void scheduleMediaAttempt();
    void startMediaAttempt();
    void resetMediaRecovery();
    void stopMediaRecovery();
    bool gatewayConnected() const;
    bool gatewayReady() const;
    void mediaBack();
    void mediaSteady();
    QTimer* m_mediaRetryTimer = nullptr;
    QTimer* m_mediaAttemptTimer = nullptr;
    // Runs while a picture that came back has not yet held for long.
    QTimer* m_mediaSteadyTimer = nullptr;
    int m_mediaFirstRetryMs = kMediaFirstRetryMs;
    bool m_mediaLost = false;
    bool m_mediaAttempting = false;
    bool m_mediaGivenUp = false;
    // Failed attempts in a row (a picture ends the row), and attempts since
    // the picture last held steadily (which set the wait).
    int m_mediaFailures = 0;
    int m_mediaAttempts = 0;
};
