/*
 * Runs one cloud phone window: it connects the window's device, plus any devices that follow it,
 * grouped by region, through gateway sockets and the media module, turns window input into device
 * input, and reacts to gateway, device, session and proxy events. A connect attempt has two
 * branches: beginConnectAttempt, with its local offer timer and the quick-connect check, and
 * bindDevice, which asks for regions and then device details. Both branches meet in
 * connectGateway, which runs once both flags on the current RtcConnectReadyStatus are set. Every
 * asynchronous answer first checks that it still belongs to that status object. checkLink polls
 * the socket, while mediaLost, scheduleMediaAttempt and startMediaAttempt rebuild a lost picture
 * with doubling waits. The object must be owned by a shared_ptr before init, since
 * shared_from_this is called.
 */
#include "CloudPhoneViewModel.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "AppEnvironment.h"
#include "BehaviorModel.h"
#include "BidiText.h"
#include "CommonKeys.h"
#include "CommonRequest.h"
#include "ConfirmDialog.h"
#include "CustomizeSettingsModel.h"
#include "DeviceMgnModel.h"
#include "GatewayWebSockModel.h"
#include "IPProxyModel.h"
#include "Log.h"
#include "OpenParamIds.h"
#include "OutsideNumbers.h"
#include "QamRtc/RtcModel.h"
#include "RepositoryModel.h"
#include "UINotificationModel.h"
#include "UserOperationCmder.h"
#include "UserSessionModel.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"

namespace {

using Json = nlohmann::json;

// Codes of the connection reports (client errors).
constexpr int kReportRtcConnected = 1999;
// Posted by onRtcDisconnected and onRtcConnectFailed; the connected code above is posted by
// onRtcConnected together with the device's region and container.
constexpr int kReportRtcDisconnected = 1001;
constexpr int kReportRtcConnectFailed = 1008;

// The gateway record's picture request.
constexpr int kStreamWidth = 1280;
constexpr int kStreamHeight = 720;
constexpr int kStreamFps = 30;

// Wait after init before checkShowThumbnailFailToast asks for its threshold.
constexpr int kThumbnailToastDelayMs = 1000;
// Used when the threshold request fails or returns an empty value.
constexpr int kDefaultThumbnailFailThreshold = 5;
// A report with latency at or above 100 ms, or packet_loss at or above 20, raises the bad-network
// toast. The toast then stays quiet for kNetworkTipQuietMs, which is five minutes.
constexpr int kNetworkTipLatencyMs = 100;
constexpr int64_t kNetworkTipPacketLoss = 20;
constexpr int kNetworkTipQuietMs = 300000;
// Network reports are buffered and posted together once 60 have accumulated.
constexpr size_t kNetworkReportBatch = 60;
// The renewal tip appears when less than this many seconds (one hour) remain before expire_time.
constexpr int64_t kRenewalTipSeconds = 3600;

// Passed through tr() as the translation key; %1 receives a nameList result.
const char kSyncFailedText[] =
    "Failed to enable synchronization for the following devices, please try again\n[Device List]\n%1";

// Wall-clock milliseconds since the epoch; used for the connect start and the sync usage report
// times.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Integer division truncates, so this compares directly with expire_time values held in whole
// seconds.
int64_t nowSec()
{
    return nowMs() / 1000;
}

// A separator goes before an item only once out is non-empty: {"a","b"} gives "a,b" and an empty
// list gives "". A leading empty item adds no separator, so {"","b"} gives "b".
std::string joined(const std::vector<std::string>& list, const char* separator = ",")
{
    std::string out;
    for (const auto& s : list) {
        if (!out.empty())
            out += separator;
        out += s;
    }
    return out;
}

// Device names for one line of text, each isolated so that no name's
// direction reorders the names after it.
QString nameList(const std::vector<std::string>& names)
{
    // Each name is wrapped separately and then joined with commas, so the commas stay outside the
    // isolated runs.
    QStringList isolated;
    for (const auto& name : names)
        isolated.append(Util::bidiIsolated(QString::fromStdString(name)));
    return isolated.join(QLatin1Char(','));
}

// The stored picture quality as the media server understands it.
QString storedQuality()
{
    // Gives an empty string when the repository model is not available.
    auto repository = getModel<RepositoryModel>();
    return repository ? repository->quality() : QString();
}

// Does nothing when the notification model is missing; success selects the toast's success style.
void showToast(const QString& text, bool success = false)
{
    if (auto notification = getModel<UINotificationModel>())
        notification->showToast(text.toStdString(), success);
}

// A dialog of the window's own: "Error"/"Tips" title, OK highlighted, no
// box for further reminders.
QDialog* showDialog(const QString& content, const QString& title, bool showCancel, const QString& okText = {})
{
    // Returns nullptr without the notification model, and every caller that connects to the dialog
    // checks for that first.
    auto notification = getModel<UINotificationModel>();
    if (!notification)
        return nullptr;
    return notification->showConfirmDialog(content.toStdString(), showCancel, title.toStdString(),
                                           okText.toStdString(), std::string(), false, true);
}

// Silently skipped when the behavior model is absent.
void behavior(const std::string& action, const Json& extra)
{
    if (auto model = getModel<BehaviorModel>())
        model->OnBehavior(action, extra);
}

// Silently skipped when the behavior model is absent; extra defaults to a JSON null.
void postErrorCode(int code, const Json& extra = nullptr)
{
    if (auto model = getModel<BehaviorModel>())
        model->postErrorCode(code, extra);
}

// A decimal integer text; 0 when it is not one.
int64_t decimal(const std::string& text)
{
    // The text is trimmed and parsed in base 10: " 42 " gives 42, while "4x", "" or a value beyond
    // qlonglong's range gives 0, because toLongLong fails on each of them.
    bool ok = false;
    const qlonglong value = QString::fromStdString(text).trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

// The JSON keys mirror the report's field names exactly, spelling included.
Json reportJson(const QamRtc::RTCNetworkReport& r)
{
    return Json {
        { "create_time", r.create_time },
        { "timestamp", r.timestamp },
        { "latency", r.latency },
        { "quality", r.quality },
        { "region", r.region },
        { "fps_received", r.fps_received },
        { "fps_decoded", r.fps_decoded },
        { "fps_output", r.fps_output },
        { "nackCount", r.nackCount },
        { "firCount", r.firCount },
        { "pliCount", r.pliCount },
        { "lostRate", r.lostRate },
        { "receivedBytes", r.receivedBytes },
        { "receivedPackets", r.receivedPackets },
        { "bitRate", r.bitRate },
        { "navtive_type", r.navtive_type },
        { "navtive_decoder", r.navtive_decoder },
        { "packet_loss", r.packet_loss },
        { "user_id", r.user_id },
        { "game_code", r.game_code },
        { "platform", r.platform },
    };
}

}

// Each attempt owns its timer. When a new attempt replaces m_readyStatus, the old status and its
// timer are destroyed, and with them the old timeout connection, provided only weak pointers
// remain elsewhere.
RtcConnectReadyStatus::RtcConnectReadyStatus()
    : localOfferTimer(std::make_unique<QTimer>())
{
}

RtcConnectReadyStatus::~RtcConnectReadyStatus() = default;

// All four timers are children of this object and are deleted with it. The link check starts
// polling at once, before any device is bound.
CloudPhoneViewModel::CloudPhoneViewModel(Delegate* delegate)
    : m_delegate(delegate)
    , m_operationCmder(new UserOperationCmder(this))
    , m_linkTimer(new QTimer(this))
    , m_mediaRetryTimer(new QTimer(this))
    , m_mediaAttemptTimer(new QTimer(this))
    , m_mediaSteadyTimer(new QTimer(this))
{
    m_linkTimer->setInterval(kLinkCheckMs);
    connect(m_linkTimer, &QTimer::timeout, this, &CloudPhoneViewModel::checkLink);
    m_linkTimer->start();
    // Single shot: scheduleMediaAttempt arms it with each wait, and its timeout starts one
    // attempt.
    m_mediaRetryTimer->setSingleShot(true);
    connect(m_mediaRetryTimer, &QTimer::timeout, this, &CloudPhoneViewModel::startMediaAttempt);
    // If no picture arrives within the attempt limit, the attempt counts as failed through
    // mediaLost.
    m_mediaAttemptTimer->setSingleShot(true);
    m_mediaAttemptTimer->setInterval(kMediaAttemptLimitMs);
    connect(m_mediaAttemptTimer, &QTimer::timeout, this, [this] { mediaLost("no picture in time"); });
    // If a returned picture holds this long, mediaSteady resets the doubling of the waits.
    m_mediaSteadyTimer->setSingleShot(true);
    m_mediaSteadyTimer->setInterval(kMediaSteadyMs);
    connect(m_mediaSteadyTimer, &QTimer::timeout, this, &CloudPhoneViewModel::mediaSteady);
}

// start(ms) both changes the interval and restarts the countdown from now.
void CloudPhoneViewModel::setLinkCheckInterval(int ms)
{
    m_linkTimer->start(ms);
}

// firstRetryMs is the base of the doubling in scheduleMediaAttempt. The new attempt limit takes
// effect at the timer's next start.
void CloudPhoneViewModel::setMediaRetryTimes(int firstRetryMs, int attemptLimitMs)
{
    m_mediaFirstRetryMs = firstRetryMs;
    m_mediaAttemptTimer->setInterval(attemptLimitMs);
}

// A steady wait already running is restarted, so the new interval counts from now.
void CloudPhoneViewModel::setMediaSteadyTime(int ms)
{
    m_mediaSteadyTimer->setInterval(ms);
    if (m_mediaSteadyTimer->isActive())
        m_mediaSteadyTimer->start();
}

// True only when the window's device has a socket and that socket is in the Connected state. An
// empty device id always gives false.
bool CloudPhoneViewModel::gatewayConnected() const
{
    auto gateway = getModel<GatewayWebSockModel>();
    WebsocketClient* client = gateway && !m_deviceId.empty() ? gateway->wsClient(m_deviceId, true) : nullptr;
    return client && client->state() == WebsocketClient::Connected;
}

// True when the socket is connected, when no gateway model exists, or when no socket exists for
// the device. Only a socket that exists and is not connected blocks an attempt.
bool CloudPhoneViewModel::gatewayReady() const
{
    // No socket (an attempt closed it) is no outage: the attempt opens one.
    auto gateway = getModel<GatewayWebSockModel>();
    return gatewayConnected() || !gateway || !gateway->wsClient(m_deviceId, true);
}

// Runs on every link timer tick. It moves m_linkState between up, reconnecting and lost from the
// socket state and the media recovery flags, and resumes a pending picture attempt once the socket
// is connected again.
void CloudPhoneViewModel::checkLink()
{
    auto gateway = getModel<GatewayWebSockModel>();
    WebsocketClient* client = gateway && !m_deviceId.empty() ? gateway->wsClient(m_deviceId, true) : nullptr;
    if (!client) {
        // Between devices, or before the first connect: nothing to tell.
        m_linkSeenUp = false;
        return;
    }
    const int state = client->state();
    if (state == WebsocketClient::Connected) {
        m_linkSeenUp = true;
        // Back from an outage: a picture that stopped without a word from
        // the media view (its peer went away silently) is lost all the same.
        if (m_linkState != LinkUp && !m_mediaLost && !m_delegate->isPictureLive())
            mediaLost("no picture after the outage");
        // Priority when connected: recovery given up shows lost, a picture still missing shows
        // reconnecting, and otherwise the link is up.
        setLink(m_mediaGivenUp ? LinkLost : m_mediaLost ? LinkReconnecting : LinkUp);
        // Resumes attempts that startMediaAttempt or scheduleMediaAttempt deferred while the
        // gateway was not ready.
        scheduleMediaAttempt();
    } else if (m_linkSeenUp && m_linkState == LinkUp) {
        setLink(state == WebsocketClient::Connecting ? LinkReconnecting : LinkLost);
    }
}

// --- Bringing a lost picture back ---------------------------------------------------

void CloudPhoneViewModel::mediaLost(const char* why)
{
    // Ignored when no device is bound, and also after giving up; only mediaBack or
    // resetMediaRecovery clears m_mediaGivenUp.
    if (m_deviceId.empty() || m_mediaGivenUp)
        return;
    // A picture that did not hold leaves the waits where they were.
    m_mediaSteadyTimer->stop();
    m_mediaAttemptTimer->stop();
    // A loss during an attempt counts as a failure. Once m_mediaFailures reaches kMediaAttempts,
    // retries stop, the local offer is cancelled and the link shows lost, with no further
    // schedule.
    if (m_mediaAttempting) {
        m_mediaAttempting = false;
        ++m_mediaFailures;
        LOG_WARN("picture reconnect {} of {} failed ({}), id={}", m_mediaFailures, kMediaAttempts, why, m_deviceId);
        if (m_mediaFailures >= kMediaAttempts) {
            m_mediaGivenUp = true;
            m_mediaRetryTimer->stop();
            m_delegate->cancelLocalOffer();
            setLink(LinkLost);
            return;
        }
    } else {
        // A loss outside any attempt is not counted as a failure; it only starts recovery.
        LOG_WARN("picture lost ({}), id={}", why, m_deviceId);
    }
    m_mediaLost = true;
    // Only a shown LinkUp becomes reconnecting; a link already lost or reconnecting keeps its
    // state.
    if (m_linkSeenUp && m_linkState == LinkUp)
        setLink(LinkReconnecting);
    scheduleMediaAttempt();
}

// Arms the retry timer for the next attempt. For example, with firstRetryMs 1000 and no cap
// reached, attempt counts 0, 1, 2 and 3 give waits of 0, 1000, 2000 and 4000 ms.
void CloudPhoneViewModel::scheduleMediaAttempt()
{
    // Skipped when nothing is lost, recovery has ended, an attempt is running, a wait is already
    // armed, or the socket is not ready. In that last case checkLink calls this again after
    // reconnecting.
    if (!m_mediaLost || m_mediaGivenUp || m_mediaAttempting || m_mediaRetryTimer->isActive() || !gatewayReady())
        return;
    // The first attempt at once, then each wait twice the one before.
    int wait = 0;
    if (m_mediaAttempts > 0) {
        // Limiting the shift to 16 keeps the int64 shift bounded. The cap is kMediaRetryMaxMs, or
        // the first wait itself if that is larger.
        const int doublings = std::min(m_mediaAttempts - 1, 16);
        wait = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(m_mediaFirstRetryMs) << doublings,
                                                  std::max(kMediaRetryMaxMs, m_mediaFirstRetryMs)));
        LOG_INFO("picture reconnect in {} ms, id={}", wait, m_deviceId);
    }
    m_mediaRetryTimer->start(wait);
}

// Fired by the retry timer. It re-checks every guard, because state may have changed during the
// wait.
void CloudPhoneViewModel::startMediaAttempt()
{
    if (!m_mediaLost || m_mediaGivenUp || m_mediaAttempting)
        return;
    // The link went again meanwhile: the next check starts it once it is back.
    if (!gatewayReady())
        return;
    // m_mediaAttempts counts started attempts until the picture is steady and drives the waits;
    // m_mediaFailures counts failures since the last picture.
    m_mediaAttempting = true;
    ++m_mediaAttempts;
    m_mediaAttemptTimer->start();
    LOG_INFO("picture reconnect {} of {}, id={}", m_mediaFailures + 1, kMediaAttempts, m_deviceId);
    // The same way as at open: the old sockets go first (the device ends
    // its stream with the socket it streamed for, so closing it after the
    // new stream started would end that one), then quick connect or the
    // device's own offer, the regions, the details, and the sockets anew.
    if (auto gateway = getModel<GatewayWebSockModel>()) {
        // Closed before beginConnectAttempt, while m_regionClusters still names the old leads.
        for (const auto& lead : leadDeviceIds())
            gateway->closeConnection(lead);
    }
    const std::string id = m_deviceId;
    // reconnect=true makes connectGateway skip the device utilization report.
    beginConnectAttempt(id, true);
    // The clusters are formed again from the current sync ids, and queryRegionInfo closes the
    // sockets of leads that disappear.
    queryRegionInfo(id, syncDeviceIds());
}

// Ends all waits and sets m_mediaGivenUp, so mediaLost and scheduleMediaAttempt return early from
// then on. Used before showErrorAndClose.
void CloudPhoneViewModel::stopMediaRecovery()
{
    // The window says why it cannot connect, as at open, and closes: no
    // attempt follows.
    m_mediaRetryTimer->stop();
    m_mediaAttemptTimer->stop();
    m_mediaSteadyTimer->stop();
    m_mediaAttempting = false;
    m_mediaGivenUp = true;
}

// Clears every loss flag and the failure count. The steady wait starts only when attempts were
// made, so the very first picture arms nothing.
void CloudPhoneViewModel::mediaBack()
{
    m_mediaRetryTimer->stop();
    m_mediaAttemptTimer->stop();
    m_mediaLost = false;
    m_mediaAttempting = false;
    m_mediaGivenUp = false;
    m_mediaFailures = 0;
    if (m_mediaAttempts > 0)
        m_mediaSteadyTimer->start();
}

// After a steady picture, the next loss again starts with an immediate attempt.
void CloudPhoneViewModel::mediaSteady()
{
    LOG_INFO("picture held, reconnect waits start afresh, id={}", m_deviceId);
    m_mediaAttempts = 0;
}

// The attempt count is zeroed before mediaBack, so mediaBack does not start the steady timer
// again.
void CloudPhoneViewModel::resetMediaRecovery()
{
    m_mediaSteadyTimer->stop();
    m_mediaAttempts = 0;
    mediaBack();
}

// Does nothing if the state is unchanged, so repeated polls give the delegate no repeated calls.
void CloudPhoneViewModel::setLink(int state)
{
    if (state == m_linkState)
        return;
    const int before = m_linkState;
    m_linkState = state;
    LOG_INFO("device link {} -> {}, id={}", before, state, m_deviceId);
    m_delegate->setLinkState(state);
    // The success toast appears only when the state returns to LinkUp from reconnecting or lost.
    if (state == LinkUp && before != LinkUp)
        showToast(tr("The connection to the cloud phone is back"), true);
}

// releaseSession closes the sockets, reports usage and releases the camera while the members still
// hold the last device.
CloudPhoneViewModel::~CloudPhoneViewModel()
{
    releaseSession();
}

// Only later attempts read m_localOfferLimitMs; a timer already running is restarted with the new
// limit.
void CloudPhoneViewModel::setLocalOfferLimit(int ms)
{
    m_localOfferLimitMs = ms;
    // An attempt that is already waiting gets the new limit, counted from now.
    if (m_readyStatus && m_readyStatus->localOfferTimer && m_readyStatus->localOfferTimer->isActive())
        m_readyStatus->localOfferTimer->start(ms);
}

// Reads "syncDevices", "totalDevices" and "id" from params. A missing id binds an empty device id,
// and a list that readIdList does not produce stays empty.
void CloudPhoneViewModel::init(OpenParams params)
{
    m_connectStartMs = nowMs();
    connectSignals();

    std::vector<std::string> syncDevices;
    if (auto ids = readIdList(params, "syncDevices"))
        syncDevices = std::move(*ids);
    if (auto ids = readIdList(params, "totalDevices"))
        m_totalDevices = std::move(*ids);
    const auto it = params.find("id");
    changeDevice(it != params.end() ? it->second : std::string(), std::move(syncDevices));

    // The thumbnail check runs one second later, on this object's thread.
    QTimer::singleShot(kThumbnailToastDelayMs, this, [this] { checkShowThumbnailFailToast(); });
    queryFrequencyMaximumConfig();
}

// Each group of connections is made only when its model exists. Qt would deliver duplicate
// connections twice, so this runs once, from init.
void CloudPhoneViewModel::connectSignals()
{
    if (auto gateway = getModel<GatewayWebSockModel>()) {
        auto* g = gateway.get();
        connect(g, &GatewayWebSockModel::sigRecvRtcOffer, this, &CloudPhoneViewModel::onRecvOffer);
        connect(g, &GatewayWebSockModel::sigRecvRtcAnswer, this, &CloudPhoneViewModel::onRecvAnswer);
        connect(g, &GatewayWebSockModel::sigRecvInput, this, &CloudPhoneViewModel::onRecvInput);
        connect(g, &GatewayWebSockModel::sigRecvClose, this, &CloudPhoneViewModel::onRecvClose);
        connect(g, &GatewayWebSockModel::sigRecvError, this, &CloudPhoneViewModel::onRecvError);
        connect(g, &GatewayWebSockModel::sigRecvGroupControlList, this, &CloudPhoneViewModel::onRecvGroupControlList);
        connect(g, &GatewayWebSockModel::sigGatewayRetryConnectFailed, this,
                &CloudPhoneViewModel::onGatewayRetryConnectFailed);
    }
    // The media module's model is reached through the registry by its type.
    if (ZorApplication* app = ZorApplication::instance()) {
        // When the registry entry is missing or of another type, the cast yields null and no media
        // signals are connected.
        if (auto* rtc = dynamic_cast<QamRtc::RtcModel*>(app->getModel(RtcModelType).get())) {
            connect(rtc, &QamRtc::RtcModel::sigNetworkReporter, this, &CloudPhoneViewModel::onRecvNetworkReporter);
            connect(rtc, &QamRtc::RtcModel::sigRtcConnected, this, &CloudPhoneViewModel::onRtcConnected);
            connect(rtc, &QamRtc::RtcModel::sigRtcDisconnected, this, &CloudPhoneViewModel::onRtcDisconnected);
            connect(rtc, &QamRtc::RtcModel::sigRtcConnectFailed, this, &CloudPhoneViewModel::onRtcConnectFailed);
        }
    }
    if (auto session = getModel<UserSessionModel>())
        connect(session.get(), &UserSessionModel::sigUserDidLogout, this, &CloudPhoneViewModel::onLogout);
    if (auto devices = getModel<DeviceMgnModel>()) {
        auto* d = devices.get();
        connect(d, &DeviceMgnModel::sigOneDeviceUpdated, this, &CloudPhoneViewModel::onOneDeviceUpdated);
        connect(d, &DeviceMgnModel::sigOneDeviceExpired, this, &CloudPhoneViewModel::onOneDeviceExpired);
        connect(d, &DeviceMgnModel::sigDeviceExpireCountdownTick, this,
                &CloudPhoneViewModel::onDeviceExpireCountDownTick);
    }
    if (auto connection = getModel<DeviceConnectionModel>()) {
        auto* c = connection.get();
        connect(c, &DeviceConnectionModel::sigShowCloudPhoneWindow, this, &CloudPhoneViewModel::onShowCloudPhoneWindow);
        connect(c, &DeviceConnectionModel::sigCloseCloudPhoneWindow, this,
                &CloudPhoneViewModel::onCloseCloudPhoneWindow);
        connect(c, &DeviceConnectionModel::sigCloseSyncCloudPhoneWindow, this,
                &CloudPhoneViewModel::onCloseSyncCloudPhoneWindow);
        connect(c, &DeviceConnectionModel::sigUpdateSyncCloudPhoneWindowParams, this,
                &CloudPhoneViewModel::onUpdateSyncCloudPhoneWindowParams);
        connect(c, &DeviceConnectionModel::sigSyncOperationStateChanged, this,
                &CloudPhoneViewModel::onSyncSwitchChanged);
    }
    if (auto proxy = getModel<IPProxyModel>())
        connect(proxy.get(), &IPProxyModel::sigIpProxyChanged, this, &CloudPhoneViewModel::onIpProxyChanged);
}

// --- Connecting ----------------------------------------------------------------

void CloudPhoneViewModel::changeDevice(std::string id, std::vector<std::string> syncDevices)
{
    // The sync switch is shown only when this device leads others.
    m_delegate->setSyncSwitchVisible(!syncDevices.empty());
    // Reported before disconnectDevice clears the old device and its clusters, which the report
    // reads.
    reportSyncUsage();
    m_connectStartMs = nowMs();
    // Closes the previous device's sockets and releases its camera; on the first call the id is
    // still empty and nothing happens.
    disconnectDevice();
    // The next device's link starts unknown, not lost.
    m_linkSeenUp = false;
    resetMediaRecovery();
    // Set directly rather than through setLink, so switching devices shows no "connection is back"
    // toast.
    if (m_linkState != LinkUp) {
        m_linkState = LinkUp;
        m_delegate->setLinkState(LinkUp);
    }

    // The quick-connect outcome is checked against the window's device, so
    // the device is known before the check (a fallback taken at once would
    // otherwise wait for the timer).
    m_deviceId = id;
    beginConnectAttempt(id, false);
    bindDevice(std::move(id), std::move(syncDevices));
}

// Starts a new attempt status. The timer lambda keeps its own id, so a timeout from an attempt for
// another device fails isCurrentDevice in the fallback.
void CloudPhoneViewModel::beginConnectAttempt(const std::string& id, bool reconnect)
{
    // Replacing the previous status destroys its timer; in-flight answers holding the old weak
    // pointer then fail their status comparison.
    m_readyStatus = std::make_shared<RtcConnectReadyStatus>();
    m_readyStatus->reconnect = reconnect;
    QTimer* timer = m_readyStatus->localOfferTimer.get();
    std::weak_ptr<CloudPhoneViewModel> weak = weak_from_this();
    // Connected with this as context, so the lambda is gone with this object; the weak check also
    // covers the time after the last shared owner has let go.
    QObject::connect(timer, &QTimer::timeout, this, [this, weak, id] {
        if (weak.expired())
            return;
        LOG_ERROR("local offer connect timeout!");
        onLocalOfferFallBack(id);
    });
    LOG_INFO("local offer timeout timer start.");
    timer->start(m_localOfferLimitMs);
    // Must follow the timer start, since the quick-connect path depends on localOfferPending.
    checkIfQuickConnect(id);
}

// Shows the device's name, id and quality, then starts the region query. The name is empty when
// the device model or the device is unknown.
void CloudPhoneViewModel::bindDevice(std::string id, std::vector<std::string> syncDevices)
{
    m_deviceId = id;
    m_delegate->setFlashPhoneDeviceId(id);
    m_delegate->setQuality(storedQuality().toStdString());
    std::string name;
    if (auto devices = getModel<DeviceMgnModel>())
        name = devices->deviceById(id).name;
    m_delegate->setDeviceName(name);
    m_delegate->setDeviceId(id);
    // The tiles show the group at once; the window forms it when the region
    // answer comes. Until then the group is still this window's to end.
    m_groupPending = !syncDevices.empty();
    queryRegionInfo(id, syncDevices);
    if (auto connection = getModel<DeviceConnectionModel>())
        connection->deviceConnected(id, std::move(syncDevices));
}

// Chooses the connect path from a cached setting. An empty value or "0" falls back to the gateway
// offer; "1" or any other non-zero decimal creates a local offer, and non-numeric text reads as 0.
void CloudPhoneViewModel::checkIfQuickConnect(const std::string& id)
{
    std::string flag;
    if (auto settings = getModel<CustomizeSettingsModel>())
        flag = settings->getCachedConfig({ CommonKeys::kPcPlayingSetting, CommonKeys::kQuickOfferV2 });
    if (flag.empty()) {
        LOG_WARN("check local offer flag failed.");
        onLocalOfferFallBack(id);
        return;
    }
    m_quickOffer = decimal(flag) != 0;
    if (m_quickOffer) {
        LOG_INFO("check local offer flag. init rtc with local offer");
        m_delegate->createLocalOffer(id);
    } else {
        onLocalOfferFallBack(id);
    }
}

// Logs and rejects callbacks carrying a device id other than the window's current one.
bool CloudPhoneViewModel::isCurrentDevice(const char* operation, const std::string& id) const
{
    if (id == m_deviceId)
        return true;
    LOG_WARN("{} device id not match! before device id: {}, current device id: {}", operation, id, m_deviceId);
    return false;
}

// The timer is active only between the attempt's start and its timeout, its ticket or its
// fallback, so this also means "not yet settled".
bool CloudPhoneViewModel::localOfferPending() const
{
    return m_readyStatus && m_readyStatus->localOfferTimer->isActive();
}

void CloudPhoneViewModel::onLocalOfferAccived(std::string id, std::string sdp)
{
    // Any stored quality other than "high" is sent as "low": "medium" and "" both become "low".
    QString quality = storedQuality();
    if (quality != QLatin1String("high"))
        quality = QStringLiteral("low");
    if (!isCurrentDevice(__func__, id))
        return;
    // An offer arriving after the timeout is ignored, because the timeout has already taken the
    // fallback path.
    if (!localOfferPending()) {
        LOG_ERROR("local offer accived timeout!");
        return;
    }
    // The answer belongs to this attempt only: a later changeDevice makes a
    // new one, and the device id alone cannot tell a reconnect to the same
    // device apart.
    std::weak_ptr<RtcConnectReadyStatus> attempt = m_readyStatus;
    CommonRequest().sendMediaServerSdp(
        std::move(sdp), m_deviceId, quality.toStdString(),
        weakCallback(shared_from_this(), [this, id, attempt](const MediaServerSdpResp& resp) {
            if (attempt.lock() != m_readyStatus) {
                LOG_WARN("media server answer for a superseded connection dropped, id={}", id);
                return;
            }
            if (resp.ok) {
                setLocalOfferTicket(id, resp.sdp, resp.ticket);
            } else {
                LOG_WARN("send media server sdp failed!");
                onLocalOfferFallBack(id);
            }
        }));
}

// Settles the local-offer branch with the media server's answer and ticket, then tries the gateway
// connect.
void CloudPhoneViewModel::setLocalOfferTicket(const std::string& id, const std::string& sdp,
                                              const std::string& ticket)
{
    // The SDP and the ticket are credentials of the session: lengths only.
    LOG_INFO("receive sdp: {} bytes, ticket {} bytes", sdp.size(), ticket.size());
    if (!localOfferPending()) {
        LOG_ERROR("media server sdp timeout!");
        return;
    }
    if (!isCurrentDevice(__func__, id))
        return;
    // The answer is applied before the ticket is stored and the flag set, so connectGateway sends
    // a ticket whose answer is already in place.
    m_delegate->setRemoteAnswer(sdp);
    m_readyStatus->ticket = ticket;
    m_readyStatus->localOfferReady = true;
    m_readyStatus->localOfferTimer->stop();
    // Proceeds only if the details branch has also finished; otherwise the details callback makes
    // this call later.
    connectGateway();
}

// localOfferReady here means "no longer waiting" rather than "offer exists". The cleared ticket
// means the gateway negotiates the stream itself.
void CloudPhoneViewModel::onLocalOfferFallBack(std::string device_id)
{
    LOG_WARN("send media server sdp failed! reconnect rtc");
    // Rejected after a device change, and also before any attempt exists.
    if (!isCurrentDevice(__func__, device_id) || !m_readyStatus)
        return;
    m_delegate->cancelLocalOffer();
    if (m_readyStatus->localOfferTimer->isActive())
        m_readyStatus->localOfferTimer->stop();
    m_readyStatus->ticket.clear();
    m_readyStatus->localOfferReady = true;
    connectGateway();
}

// The window closes only once the user accepts the dialog; without a notification model the window
// stays open.
void CloudPhoneViewModel::showErrorAndClose(const std::string& message)
{
    QDialog* dialog = showDialog(QString::fromStdString(message), tr("Error"), false);
    if (!dialog)
        return;
    std::weak_ptr<CloudPhoneViewModel> weak = weak_from_this();
    connect(dialog, &QDialog::accepted, this, [this, weak] {
        if (!weak.expired())
            m_delegate->closeWindow();
    });
}

// First step of the details branch: the region answer forms m_regionClusters, and then the device
// details are requested.
void CloudPhoneViewModel::queryRegionInfo(std::string id, std::vector<std::string> syncDevices)
{
    std::weak_ptr<RtcConnectReadyStatus> attempt = m_readyStatus;
    CommonRequest().getRegionInfo(weakCallback(
        shared_from_this(), [this, id, syncDevices, attempt](const GetRegionInfoResp& resp) {
            // An answer for an attempt that a later changeDevice replaced
            // would group the old device's sockets under the new one.
            if (attempt.lock() != m_readyStatus || id != m_deviceId) {
                LOG_WARN("region info for a superseded connection dropped, id={}", id);
                return;
            }
            // A failed region request ends picture recovery and closes the window after an error
            // dialog.
            if (!resp.ok) {
                stopMediaRecovery();
                showErrorAndClose(ModelResult(resp).message);
                return;
            }
            std::vector<std::pair<std::string, std::string>> gateways;
            for (const auto& r : resp.body)
                gateways.emplace_back(r.region, r.gateway);
            // The leads are taken before the clusters are replaced, so sockets belonging only to
            // the old grouping can be found.
            const std::vector<std::string> before = leadDeviceIds();
            m_regionClusters = DeviceConnectionModel::clusterDeviceRegions(id, syncDevices, std::move(gateways));
            // A reconnect whose regions now group the devices otherwise
            // closes the sockets that no cluster leads any more.
            const std::vector<std::string> now = leadDeviceIds();
            if (auto gateway = getModel<GatewayWebSockModel>()) {
                for (const auto& lead : before) {
                    if (std::find(now.begin(), now.end(), lead) == now.end())
                        gateway->closeConnection(lead);
                }
            }
            // The group is now formed, so leadsGroup follows the actual clusters from here on.
            m_groupPending = false;
            retrieveMasterDetailAndConnect(id);
        }));
}

// Without a device model the branch stops here: connectDeviceReady is never set and the gateway is
// never connected for this attempt.
void CloudPhoneViewModel::retrieveMasterDetailAndConnect(const std::string& id)
{
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    std::weak_ptr<RtcConnectReadyStatus> attempt = m_readyStatus;
    devices->deviceDetails(
        id, weakCallback(shared_from_this(), [this, id, attempt](ModelResult result, DeviceMgn::DeviceDetails::Res res) {
            if (attempt.lock() != m_readyStatus || id != m_deviceId) {
                LOG_WARN("device details for a superseded connection dropped, id={}", id);
                return;
            }
            if (!result.success) {
                LOG_ERROR("query detail fail, close CloudPhone view, id={}", m_deviceId);
                stopMediaRecovery();
                showErrorAndClose(result.message);
                return;
            }
            // Input goes to every cluster lead; each lead's socket forwards to its members.
            m_operationCmder->setTargetDevices(leadDeviceIds());
            m_deviceDetails = std::move(res.details);
            m_delegate->setRoot(m_deviceDetails.root);
            // The status may be the same object as before the request, which the attempt check at
            // the top of the callback guarantees.
            m_readyStatus->connectDeviceReady = true;
            connectGateway();
        }));
}

// Opens one gateway socket per region cluster, but only when both branches are ready. The
// compare-exchange lets only the first caller proceed, so later calls for the same attempt return;
// a new attempt has a fresh status and can run again.
void CloudPhoneViewModel::connectGateway()
{
    if (!m_readyStatus || !m_readyStatus->connectDeviceReady || !m_readyStatus->localOfferReady) {
        LOG_INFO("Local offer or Connect Device not ready.");
        return;
    }
    int expected = 0;
    if (!m_readyStatus->connectStarted.compare_exchange_strong(expected, 1)) {
        LOG_INFO("Local offer or Connect Device run twice.");
        return;
    }
    auto gateway = getModel<GatewayWebSockModel>();
    auto session = getModel<UserSessionModel>();
    AppEnvironment* env = AppEnvironment::instance();
    const std::string quality = storedQuality().toStdString();
    // Each socket is keyed by its lead device id, and it carries the cluster's members as
    // sync_devices.
    for (const auto& cluster : m_regionClusters) {
        GatewayConnectParams params;
        if (session) {
            params.user_id = session->userInfo().user_id;
            params.token = session->token();
        }
        params.game_code = env->productCode();
        params.url = cluster.gateway;
        params.device_id = cluster.leadDeviceId;
        params.sync_devices = cluster.deviceIds;
        params.w = kStreamWidth;
        params.h = kStreamHeight;
        params.quality = quality;
        params.fps = kStreamFps;
        params.platform = env->platformId();
        // Only the window's own cluster carries the ticket; after a fallback the ticket is empty.
        if (cluster.leadDeviceId == m_deviceId)
            params.ticket = m_readyStatus->ticket;
        if (gateway)
            gateway->connectToServer(cluster.leadDeviceId, std::move(params));
    }
    // The device was shown once, when it opened; getting its picture back is no new use.
    if (m_readyStatus->reconnect)
        return;
    behavior(CommonKeys::kDeviceUtilizationShow, Json { { "device_id", m_deviceDetails.id },
                                                        { "container_id", m_deviceDetails.container },
                                                        { "region", m_deviceDetails.region } });
}

// Sends a text frame on the window device's socket from any thread.
void CloudPhoneViewModel::sendToGateway(std::string text)
{
    // The gateway socket lives on the GUI thread; a media module that calls
    // back from its own thread is handed over (dropped if the window is gone).
    if (QThread::currentThread() != thread()) {
        // The re-posted call runs on this object's thread, where the thread check passes.
        QMetaObject::invokeMethod(this, [this, text = std::move(text)]() mutable { sendToGateway(std::move(text)); },
                                  Qt::QueuedConnection);
        return;
    }
    if (auto gateway = getModel<GatewayWebSockModel>())
        gateway->sendMessageToServer(m_deviceId, std::move(text));
}

// Stored only here, and reported to the device model in releaseSession.
void CloudPhoneViewModel::setStreamHealthy(bool healthy)
{
    m_streamHealthy = healthy;
}

// Offers for other devices are dropped; only the window's device negotiates through the delegate.
void CloudPhoneViewModel::onRecvOffer(std::string dId, std::string msg)
{
    if (dId != m_deviceId)
        return;
    m_delegate->setRemoteOffer(std::move(msg));
}

void CloudPhoneViewModel::onRecvAnswer(std::string dId, std::string msg)
{
    if (dId != m_deviceId)
        return;
    m_delegate->setRemoteAnswer(std::move(msg));
}

// A picture arriving clears recovery. LinkUp is set only when the socket is connected; otherwise
// checkLink sets it once the socket is back.
void CloudPhoneViewModel::onRtcConnected(std::string dId)
{
    if (dId != m_deviceId)
        return;
    postErrorCode(kReportRtcConnected, Json { { "region", m_deviceDetails.region },
                                              { "container_id", m_deviceDetails.container },
                                              { "device_id", m_deviceDetails.id } });
    // A new picture: only now is the connection back for the user.
    const bool wasLost = m_mediaLost;
    mediaBack();
    if (wasLost)
        LOG_INFO("picture back, id={}", m_deviceId);
    if (gatewayConnected())
        setLink(LinkUp);
}

// Treated as a picture loss, which starts or counts a reconnect attempt.
void CloudPhoneViewModel::onRtcDisconnected(std::string dId)
{
    if (dId != m_deviceId)
        return;
    postErrorCode(kReportRtcDisconnected);
    mediaLost("rtc disconnected");
}

void CloudPhoneViewModel::onRtcConnectFailed(std::string dId)
{
    if (dId != m_deviceId)
        return;
    postErrorCode(kReportRtcConnectFailed);
    mediaLost("rtc connect failed");
}

// --- Leaving --------------------------------------------------------------------

void CloudPhoneViewModel::disconnectDevice()
{
    if (m_deviceId.empty())
        return;
    if (auto gateway = getModel<GatewayWebSockModel>()) {
        for (const auto& lead : leadDeviceIds())
            gateway->closeConnection(lead);
    }
    if (auto connection = getModel<DeviceConnectionModel>())
        connection->deviceDisconnected(m_deviceId, syncDeviceIds());
    // Cancels any local offer still pending for the device being left.
    m_delegate->cancelLocalOffer();
    // The camera belongs to the device that is left; the next device asks
    // for it again.
    if (m_cameraOn) {
        m_cameraOn = false;
        if (auto devices = getModel<DeviceMgnModel>())
            devices->releaseCameraOwnership(m_deviceId);
    }
    m_deviceId.clear();
    m_regionClusters.clear();
    m_groupPending = false;
}

// Sends one usage record per period of group control, from m_connectStartMs to now; nothing is
// sent without sync devices.
void CloudPhoneViewModel::reportSyncUsage()
{
    if (!hasSyncDevices())
        return;
    const std::vector<std::string> sync = syncDeviceIds();
    behavior(CommonKeys::kSynchronizedOperationUse,
             Json { { "connect_device", m_deviceId },
                    { "sync_number", static_cast<int>(sync.size()) },
                    { "sync_devices", sync },
                    { "in_time", m_connectStartMs },
                    { "out_time", nowMs() } });
}

// Ends the session when the object is destroyed. Unlike disconnectDevice it leaves m_deviceId set,
// and it reports stream health as a final step.
void CloudPhoneViewModel::releaseSession()
{
    reportSyncUsage();
    if (auto gateway = getModel<GatewayWebSockModel>()) {
        for (const auto& lead : leadDeviceIds())
            gateway->closeConnection(lead);
    }
    if (!m_deviceId.empty()) {
        if (auto connection = getModel<DeviceConnectionModel>())
            connection->deviceDisconnected(m_deviceId, syncDeviceIds());
    }
    auto devices = getModel<DeviceMgnModel>();
    if (m_cameraOn) {
        m_cameraOn = false;
        if (devices)
            devices->releaseCameraOwnership(m_deviceId);
    }
    // Clears any input still pending in the operation commander.
    m_operationCmder->clear();
    if (devices && !m_deviceId.empty())
        devices->reportStreamHealth(m_deviceId, m_streamHealthy);
}

// --- Region groups ----------------------------------------------------------------

std::vector<std::string> CloudPhoneViewModel::leadDeviceIds() const
{
    std::vector<std::string> ids;
    for (const auto& c : m_regionClusters)
        ids.push_back(c.leadDeviceId);
    return ids;
}

// Every device except the window's own: members, then the lead if it is not the window's device.
// For example, clusters {lead A (window), [B]} and {lead C, [D]} give [B, D, C].
std::vector<std::string> CloudPhoneViewModel::syncDeviceIds() const
{
    std::vector<std::string> ids;
    for (const auto& c : m_regionClusters) {
        ids.insert(ids.end(), c.deviceIds.begin(), c.deviceIds.end());
        if (c.leadDeviceId != m_deviceId)
            ids.push_back(c.leadDeviceId);
    }
    return ids;
}

bool CloudPhoneViewModel::hasSyncDevices() const
{
    return !syncDeviceIds().empty();
}

// True while a group is pending or formed; the close handlers use it to choose which window
// closes.
bool CloudPhoneViewModel::leadsGroup() const
{
    return m_groupPending || hasSyncDevices();
}

// The sync devices plus the window's own device; the example above gives 4.
int CloudPhoneViewModel::controlledDeviceCount() const
{
    return static_cast<int>(syncDeviceIds().size()) + 1;
}

// Returns a pointer into m_regionClusters. It is invalid once that vector changes, so callers use
// it before any erase.
const RegionCluster* CloudPhoneViewModel::clusterLedBy(const std::string& id) const
{
    const auto it = std::find_if(m_regionClusters.begin(), m_regionClusters.end(),
                                 [&](const RegionCluster& c) { return c.leadDeviceId == id; });
    return it == m_regionClusters.end() ? nullptr : &*it;
}

// Ids with no known device are logged and skipped, so the result may be shorter than ids and is
// not index-aligned with it.
std::vector<std::string> CloudPhoneViewModel::deviceNames(const std::vector<std::string>& ids) const
{
    std::vector<std::string> names;
    auto devices = getModel<DeviceMgnModel>();
    for (const auto& id : ids) {
        const CommonDataType::Device d = devices ? devices->deviceById(id) : CommonDataType::Device {};
        if (d.id.empty()) {
            LOG_WARN("device info not found, id={}", id);
            continue;
        }
        names.push_back(d.name);
    }
    return names;
}

// --- Input ------------------------------------------------------------------------

QPoint CloudPhoneViewModel::mapToDevice(int x, int y, const QRect& r, const QSize& s)
{
    // A zero-width or zero-height rectangle has no mapping, and (-1,-1) marks that case.
    if (r.width() == 0 || r.height() == 0)
        return QPoint(-1, -1);
    // Scales the offset within the rectangle to the picture size. For example, rect
    // (100,50,400,800), size 720x1280 and point (300,450) give (360,640); the cast truncates
    // toward zero.
    const float px = static_cast<float>(x - r.x()) / static_cast<float>(r.width()) * static_cast<float>(s.width());
    const float py =
        static_cast<float>(y - r.y()) / static_cast<float>(r.height()) * static_cast<float>(s.height());
    return QPoint(static_cast<int>(px), static_cast<int>(py));
}

namespace {

// The point handed on: a quarter turn when the lock shows the picture turned.
QPoint turnedPoint(const QPoint& p, const QSize& s, bool turned)
{
    // Quarter turn using the picture's height: with size 720x1280, (360,100) becomes (1180,360).
    return turned ? QPoint(s.height() - p.y(), p.x()) : p;
}

bool unmapped(const QPoint& p)
{
    return p == QPoint(-1, -1);
}

}

// The turn is applied only to mapped points, so the no-mapping marker passes through unchanged.
QPoint CloudPhoneViewModel::prepareTouch(int x, int y, const QRect& videoRect, const QSize& videoSize, bool turned)
{
    // Points beyond the picture go on as they map; a point without a
    // mapping stays (-1, -1).
    const QPoint p = mapToDevice(x, y, videoRect, videoSize);
    return unmapped(p) ? p : turnedPoint(p, videoSize, turned);
}

// A press counts only at non-negative unturned coordinates. Moves and releases pass even outside
// the picture, so a drag that leaves the picture still ends on the device.
void CloudPhoneViewModel::mouseLeftDown(int x, int y, QRect videoRect, QSize videoSize, bool turned)
{
    const QPoint p = mapToDevice(x, y, videoRect, videoSize);
    if (p.x() < 0 || p.y() < 0)
        return;
    const QPoint t = prepareTouch(x, y, videoRect, videoSize, turned);
    m_operationCmder->mouseLeftDown(t.x(), t.y());
}

void CloudPhoneViewModel::mouseLeftMove(int x, int y, QRect videoRect, QSize videoSize, bool turned)
{
    const QPoint t = prepareTouch(x, y, videoRect, videoSize, turned);
    m_operationCmder->mouseLeftMove(t.x(), t.y());
}

void CloudPhoneViewModel::mouseLeftUp(int x, int y, QRect videoRect, QSize videoSize, bool turned)
{
    const QPoint t = prepareTouch(x, y, videoRect, videoSize, turned);
    m_operationCmder->mouseLeftUp(t.x(), t.y());
}

void CloudPhoneViewModel::mouseWheel(int x, int y, int delta, QRect videoRect, QSize videoSize, bool turned)
{
    const QPoint t = prepareTouch(x, y, videoRect, videoSize, turned);
    // The wheel gets the size in the turned orientation, to match the turned point.
    m_operationCmder->mouseWheel(t.x(), t.y(), delta, turned ? videoSize.transposed() : videoSize);
}

void CloudPhoneViewModel::keyPress(int key)
{
    m_operationCmder->keyPress(key);
}

void CloudPhoneViewModel::keyRelease(int key)
{
    m_operationCmder->keyRelease(key);
}

void CloudPhoneViewModel::inputText(std::string text)
{
    m_operationCmder->inputText(QString::fromStdString(text));
}

// Without a group, only the first text is typed into the window's device. With a group, texts are
// paired with ids ordered from m_totalDevices; extra texts are dropped and missing ones become
// empty, so 3 texts for 5 ids leave the last two empty.
void CloudPhoneViewModel::sequencePaste(std::vector<std::string> texts)
{
    if (texts.empty())
        return;
    if (!hasSyncDevices()) {
        inputText(texts.front());
        return;
    }
    std::vector<std::string> ids;
    if (auto devices = getModel<DeviceMgnModel>())
        ids = devices->sortIdsByDeviceList(m_totalDevices);
    texts.resize(ids.size());
    QStringList fitted;
    for (const auto& t : texts)
        fitted.push_back(QString::fromStdString(t));
    m_operationCmder->sequencePaste(fitted, ids);
}

void CloudPhoneViewModel::shake()
{
    m_operationCmder->shake();
}

void CloudPhoneViewModel::resetInput()
{
    m_operationCmder->clear();
}

// --- Running connection --------------------------------------------------------------

void CloudPhoneViewModel::onRecvClose(std::string dId, int code, std::string reason)
{
    const RegionCluster* cluster = clusterLedBy(dId);
    if (!cluster)
        return;
    LOG_INFO("onRecvClose dId: {}, code: {}, reason: {}", dId, code, reason);
    // A follower lead's socket is closed and its cluster removed, and the connection model is told
    // the remaining sync ids; the window's own socket closing closes the window.
    if (dId != m_deviceId) {
        if (auto gateway = getModel<GatewayWebSockModel>())
            gateway->closeConnection(dId);
        LOG_INFO("drop controlled, [{}][{}]", dId, joined(cluster->deviceIds));
        // Turns the pointer into an index for erase; cluster is not used after this call, which
        // invalidates it.
        m_regionClusters.erase(m_regionClusters.begin() + (cluster - m_regionClusters.data()));
        if (auto connection = getModel<DeviceConnectionModel>())
            connection->removeDisconnectedSyncDevices(m_deviceId, syncDeviceIds());
    } else {
        m_delegate->closeWindow();
    }
    // A non-zero code is posted for any lead, but the dialog appears only for the window's own
    // device.
    if (code != 0) {
        if (dId == m_deviceId)
            showDialog(QString::fromStdString(reason), tr("Tips"), false);
        postErrorCode(code);
    }
}

void CloudPhoneViewModel::onRecvError(std::string dId, int errcode, std::string errmsg, std::string extra)
{
    if (!clusterLedBy(dId))
        return;
    // Codes 400 and 402 are dropped without a dialog or a report.
    if (errcode == 400 || errcode == 402)
        return;
    // For 511, the "containers" list in extra is turned into device names for the sync-failure
    // text. Invalid JSON or a missing key is logged, and the gateway's own message is shown.
    if (errcode == 511) {
        std::vector<std::string> containers;
        try {
            containers = Json::parse(extra).at("containers").get<std::vector<std::string>>();
        } catch (const std::exception& e) {
            LOG_ERROR("{}", e.what());
            containers.clear();
        }
        if (!containers.empty()) {
            std::vector<std::string> names;
            if (auto devices = getModel<DeviceMgnModel>()) {
                const auto all = devices->allDevices();
                for (const auto& container : containers) {
                    for (const auto& d : all) {
                        if (d.container == container)
                            names.push_back(d.name);
                    }
                }
            }
            // The message is replaced whenever containers were found, even if none matched a known
            // device.
            errmsg = tr(kSyncFailedText).arg(nameList(names)).toStdString();
        }
    }
    showDialog(QString::fromStdString(errmsg), tr("Error"), false);
    postErrorCode(errcode);
    LOG_INFO("onRecvError dId: {}, errcode: {}, errmsg: {}, extra: {}", dId, errcode, errmsg, extra);
}

// Replaces the members of the lead's cluster with the devices of the alive containers. Unknown
// containers are dropped, and without a device model the list becomes empty.
void CloudPhoneViewModel::onRecvGroupControlList(std::string dId, std::vector<std::string> alive)
{
    const auto it = std::find_if(m_regionClusters.begin(), m_regionClusters.end(),
                                 [&](const RegionCluster& c) { return c.leadDeviceId == dId; });
    if (it == m_regionClusters.end())
        return;
    std::vector<std::string> ids;
    if (auto devices = getModel<DeviceMgnModel>()) {
        for (const auto& container : alive) {
            const auto d = devices->deviceByContainer(container);
            if (!d.id.empty())
                ids.push_back(d.id);
        }
    }
    it->deviceIds = std::move(ids);
    if (auto connection = getModel<DeviceConnectionModel>())
        connection->removeDisconnectedSyncDevices(m_deviceId, syncDeviceIds());
}

// The window's own device only marks the link lost. A follower lead's failure lists the lead and
// its members by name, and the cluster is kept.
void CloudPhoneViewModel::onGatewayRetryConnectFailed(std::string dId)
{
    const RegionCluster* cluster = clusterLedBy(dId);
    if (cluster && dId == m_deviceId) {
        // The window's own device: its picture and input are gone for good.
        LOG_WARN("onGatewayRetryConnectFailed for the window's device, id={}", dId);
        setLink(LinkLost);
        return;
    }
    if (!cluster)
        return;
    std::vector<std::string> ids { dId };
    ids.insert(ids.end(), cluster->deviceIds.begin(), cluster->deviceIds.end());
    const std::vector<std::string> names = deviceNames(ids);
    LOG_INFO("onGatewayRetryConnectFailed, [{}][{}]", dId, joined(cluster->deviceIds));
    showDialog(tr(kSyncFailedText).arg(nameList(names)), tr("Error"), false);
}

// A command is a code, then an argument after the first space: "8 90" rotates to 90, "21 a b" puts
// "a b" on the clipboard, and "1" carries no argument.
void CloudPhoneViewModel::onRecvInput(std::string dId, std::string cmd)
{
    if (dId != m_deviceId)
        return;
    const auto blank = cmd.find(' ');
    const std::string code = cmd.substr(0, blank);
    const std::string arg = blank == std::string::npos ? std::string() : cmd.substr(blank + 1);
    if (code.empty())
        return;
    if (code == "1") {
        m_delegate->setInputEnabled(true);
    } else if (code == "2") {
        m_delegate->setInputEnabled(false);
    } else if (code == "8") {
        m_delegate->setScreenRotation(static_cast<int>(decimal(arg)));
    } else if (code == "21") {
        // An empty clipboard argument leaves the local clipboard untouched.
        if (!arg.empty()) {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(QString::fromStdString(arg), QClipboard::Clipboard);
        }
    } else if (code == "13") {
        openCamera();
    } else if (code == "14") {
        closeCamera();
    } else if (code == "10") {
        // Once granted, the microphone opens without asking for the rest of this object's life; a
        // declined dialog does nothing.
        if (m_microphoneAllowed) {
            openMicrophone();
        } else if (QDialog* dialog = showDialog(tr("Is it allowed to open the local microphone"), QString(), true)) {
            std::weak_ptr<CloudPhoneViewModel> weak = weak_from_this();
            connect(dialog, &QDialog::accepted, this, [this, weak] {
                if (!weak.expired())
                    openMicrophone();
            });
        }
    } else if (code == "11") {
        closeMicrophone();
    }
    // The device's clipboard text is the user's: the code alone is logged.
    LOG_INFO("onRecvInput msg cmd: {}", code);
}

// The first request asks the user, and acceptance records the permission and runs this again.
// Ownership is taken before the camera is enabled, and a refused ownership does nothing.
void CloudPhoneViewModel::openCamera()
{
    if (!m_cameraAllowed) {
        QDialog* dialog = showDialog(tr("Is it allowed to open the local camera"), QString(), true);
        if (!dialog)
            return;
        std::weak_ptr<CloudPhoneViewModel> weak = weak_from_this();
        connect(dialog, &QDialog::accepted, this, [this, weak] {
            if (weak.expired())
                return;
            m_cameraAllowed = true;
            openCamera();
        });
        return;
    }
    auto devices = getModel<DeviceMgnModel>();
    if (!devices || !devices->takeCameraOwnership(m_deviceId))
        return;
    if (m_delegate->enableCamera(true))
        m_cameraOn = true;
    else
        cameraOpenFailed();
}

// Releases ownership but leaves m_cameraOn as it is; each caller keeps that flag itself.
void CloudPhoneViewModel::cameraOpenFailed()
{
    showToast(tr("Failed to open the camera, please check the camera device, reopen the cloud phone window and "
                 "try again"));
    if (auto devices = getModel<DeviceMgnModel>())
        devices->releaseCameraOwnership(m_deviceId);
}

void CloudPhoneViewModel::microphoneOpenFailed()
{
    showToast(tr("Failed to open the microphone, please check the recording device, reopen the cloud phone "
                 "window and try again"));
}

// A microphone failure shows the toast. A camera failure is handled only while the camera is on,
// which turns it off and gives up ownership.
void CloudPhoneViewModel::onRtcSourceFailed(bool camera)
{
    // Told as when the device could not be opened: the source is off again.
    if (!camera) {
        microphoneOpenFailed();
        return;
    }
    if (!m_cameraOn)
        return;
    m_cameraOn = false;
    cameraOpenFailed();
}

// Ownership and the flag are cleared even if the delegate fails to disable the camera.
void CloudPhoneViewModel::closeCamera()
{
    if (!m_cameraOn)
        return;
    if (!m_delegate->enableCamera(false))
        showToast(tr("Failed to close the camera, please check whether the camera device is normal"));
    if (auto devices = getModel<DeviceMgnModel>())
        devices->releaseCameraOwnership(m_deviceId);
    m_cameraOn = false;
}

void CloudPhoneViewModel::openMicrophone()
{
    // Set before enabling, so a failed open still counts as permission granted.
    m_microphoneAllowed = true;
    if (!m_delegate->enableMicrophone(true))
        microphoneOpenFailed();
}

void CloudPhoneViewModel::closeMicrophone()
{
    if (!m_delegate->enableMicrophone(false))
        showToast(tr("Failed to close the microphone, please check whether the recording device is normal"));
}

// Reports for other devices are dropped. count is unused.
void CloudPhoneViewModel::onRecvNetworkReporter(std::string dId, int count, QamRtc::RTCNetworkReport report)
{
    (void)count;
    if (dId != m_deviceId)
        return;
    // An unknown delay (negative) is no sign of a bad network; the loss is
    // counted over the report's interval.
    if (report.latency >= kNetworkTipLatencyMs || report.packet_loss >= kNetworkTipPacketLoss) {
        // The quiet timer is created on first need and is single shot, so at most one toast
        // appears per quiet period.
        if (!m_networkTipTimer) {
            m_networkTipTimer = new QTimer(this);
            m_networkTipTimer->setSingleShot(true);
        }
        if (!m_networkTipTimer->isActive()) {
            showToast(tr("The current network condition is not good, and there may be lag in the cloud phone "
                         "screen. This kind of situation does not affect the operation of applications inside the "
                         "cloud phone. If you want smooth screen display, please try changing the network"));
            m_networkTipTimer->start(kNetworkTipQuietMs);
        }
    }
    m_delegate->setDelay(report.latency);
    m_delegate->setPacketLoss(report.lostRate);

    CommonDataType::UserInfo user;
    if (auto session = getModel<UserSessionModel>())
        user = session->userInfo();
    if (user.debug) {
        m_delegate->showDebugWidget();
        // For example, 2500000 received bytes show as "20.00M" (bytes times 8 over one million),
        // and a bitRate of 2000 shows as "2.00".
        m_delegate->setDebugText(QStringLiteral("%1M|%2M|%3|%4|%5")
                                     .arg(static_cast<double>(report.receivedBytes) * 8 / 1000000, 0, 'f', 2)
                                     .arg(static_cast<double>(report.bitRate) / 1000, 0, 'f', 2) // kbit/s
                                     .arg(report.fps_received)
                                     .arg(report.fps_decoded)
                                     .arg(report.fps_output));
    }
    // The report's user and platform are overwritten with this client's values before buffering.
    report.user_id = user.user_id;
    report.platform = AppEnvironment::instance()->platformId();
    m_networkReports.push_back(std::move(report));
    if (m_networkReports.size() >= kNetworkReportBatch)
        postNetworkReports();
}

// The buffer is cleared even when no behavior model is available, so those reports are discarded.
void CloudPhoneViewModel::postNetworkReports()
{
    Json batch = Json::array();
    for (const auto& r : m_networkReports)
        batch.push_back(reportJson(r));
    m_networkReports.clear();
    if (auto model = getModel<BehaviorModel>())
        model->postNetworkReport(batch);
}

// --- Device, session and proxy events --------------------------------------------------

void CloudPhoneViewModel::onLogout()
{
    m_delegate->closeWindow();
}

// Closes the window first and then shows the dialog; the dialog comes from the notification model,
// not from the window.
void CloudPhoneViewModel::onOneDeviceExpired(QString id)
{
    if (id.toStdString() != m_deviceId)
        return;
    LOG_INFO("device expired {}", m_deviceId);
    m_delegate->closeWindow();
    showDialog(tr("Device has expired"), tr("Tips"), false);
}

void CloudPhoneViewModel::onOneDeviceUpdated(std::string id)
{
    if (id != m_deviceId)
        return;
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    // A device that is not running closes the window with the model's tip, and the name is still
    // updated afterwards.
    const auto [tip, notRunning] = devices->checkDeviceStatus(id);
    if (notRunning) {
        m_delegate->closeWindow();
        showDialog(QString::fromStdString(tip), tr("Tips"), false);
    }
    m_delegate->setDeviceName(devices->deviceById(id).name);
}

// Runs at most once per object: it is skipped without an expiry, for accredited devices, or after
// the tip has been shown. Example: 1800 s left is below 3600, so the tip appears.
void CloudPhoneViewModel::onDeviceExpireCountDownTick()
{
    if (m_deviceDetails.expire_time == 0 || m_deviceDetails.is_accredited_device || m_renewalTipShown)
        return;
    if (Util::saturatingSub(m_deviceDetails.expire_time, nowSec()) >= kRenewalTipSeconds)
        return;
    m_renewalTipShown = true;
    QDialog* dialog = showDialog(tr("The device is about to expire, you can continue to use it after going to the "
                                    "purchase page for renewal"),
                                 tr("Tips"), true, tr("Renewal"));
    if (!dialog)
        return;
    // Acceptance asks the app's event bus to open the purchase page; it does nothing if there is
    // no app or bus.
    connect(dialog, &QDialog::accepted, this, [] {
        ZorApplication* app = ZorApplication::instance();
        if (app && app->eventBus())
            Q_EMIT app->eventBus()->sigOnZorEvent(ZorEventDataType::ShowPurchasePage { 1 });
    });
}

// Only the proxy fields are replaced; isIpProxyValid reads the new expire_time.
void CloudPhoneViewModel::onIpProxyChanged(std::string id, PushDataType::IpAgent agent)
{
    if (id != m_deviceId)
        return;
    m_deviceDetails.ip_agent.enabled = agent.enabled;
    m_deviceDetails.ip_agent.expire_time = agent.expire_time;
    m_deviceDetails.ip_agent.ip = agent.ip;
}

void CloudPhoneViewModel::onShowCloudPhoneWindow(std::string idMaster)
{
    if (idMaster == m_deviceId)
        m_delegate->bringToFront();
}

// Only a window without a group, including a pending one, closes on this signal; group windows
// answer the sync variant below.
void CloudPhoneViewModel::onCloseCloudPhoneWindow(std::string idMaster)
{
    if (idMaster == m_deviceId && !leadsGroup())
        m_delegate->closeWindow();
}

void CloudPhoneViewModel::onCloseSyncCloudPhoneWindow(std::string idMaster)
{
    if (idMaster == m_deviceId && leadsGroup())
        m_delegate->closeWindow();
}

// Acts only when the sync switch is off and this window leads a group.
void CloudPhoneViewModel::onSyncSwitchChanged()
{
    auto connection = getModel<DeviceConnectionModel>();
    if (!connection || connection->isSyncOperationEnabled() || !leadsGroup() || m_deviceId.empty())
        return;
    // The device page's switch turned off: the group ends, this window keeps
    // its own device alone, and the user is told why the others stopped.
    showToast(tr("Synchronous operation is off: the other devices no longer follow this one"));
    // Rebinding the same id without sync devices reconnects the device alone and closes the
    // group's sockets.
    changeDevice(m_deviceId, {});
}

// Only group windows accept new parameters, and the window may switch to idMaster as its device.
void CloudPhoneViewModel::onUpdateSyncCloudPhoneWindowParams(std::string idMaster, std::vector<std::string> idSlaves,
                                                             std::vector<std::string> totalDevices)
{
    if (!leadsGroup())
        return;
    m_totalDevices = std::move(totalDevices);
    changeDevice(std::move(idMaster), std::move(idSlaves));
}

// --- Device operations -------------------------------------------------------------------

void CloudPhoneViewModel::setSyncOperationState(bool on)
{
    const std::vector<std::string> sync = syncDeviceIds();
    behavior(CommonKeys::kSynchronizedOperationPauseButtonClick,
             Json { { "connect_device", m_deviceId },
                    { "sync_number", static_cast<int>(sync.size()) },
                    { "sync_devices", sync },
                    { "status", on ? 1 : 0 } });
    // Building or dumping the JSON frame is guarded, so a failure is only logged.
    try {
        const Json frame { { "op", "group_control_switch" }, { "data", { { "switch", on } } } };
        if (auto gateway = getModel<GatewayWebSockModel>())
            gateway->sendMessageToServer(m_deviceId, frame.dump());
    } catch (const std::exception& e) {
        LOG_ERROR("{}", e.what());
    }
    // On sends input to every lead; off sends it to the window's device only.
    m_operationCmder->setTargetDevices(on ? leadDeviceIds() : std::vector<std::string> { m_deviceId });
    // A pause, not an end: the group and the device page's switch stay, so
    // that the same button resumes it.
    if (auto connection = getModel<DeviceConnectionModel>())
        connection->startSyncOperation(m_deviceId, on);
}

// The toast and the behavior report both wait for the reboot result; the report carries its
// success.
void CloudPhoneViewModel::rebootDevice()
{
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    devices->rebootDevice(m_deviceId, weakCallback(shared_from_this(), [this](ModelResult r, auto) {
        showToast(r.success ? tr("Rebooting, need xx minutes") : QString::fromStdString(r.message));
        behavior(CommonKeys::kRebootClick, Json { { "status", r.success ? 1 : 0 },
                                                  { "container_id", m_deviceDetails.container },
                                                  { "device_id", m_deviceDetails.id },
                                                  { "region", m_deviceDetails.region } });
    }));
}

// The quality is stored locally before the server call, and a failed call leaves that stored value
// in place.
void CloudPhoneViewModel::setQuality(std::string quality)
{
    if (auto repository = getModel<RepositoryModel>())
        repository->setQuality(QString::fromStdString(quality));
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    devices->setDeviceQuality({ m_deviceId, std::move(quality) },
                              weakCallback(shared_from_this(), [](ModelResult r, auto) {
                                  showToast(r.success ? tr("Set Video Quality Success")
                                                      : QString::fromStdString(r.message));
                              }));
}

void CloudPhoneViewModel::switchRoot(bool on)
{
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    devices->openDeviceRoot({ m_deviceId, on }, weakCallback(shared_from_this(), [on](ModelResult r, auto) {
                                if (!r.success)
                                    showToast(QString::fromStdString(r.message));
                                else
                                    showToast(on ? tr("Open Root Success") : tr("Close Root Success"));
                            }));
    // Reported at the click, before the result arrives; status is the requested state.
    behavior(CommonKeys::kRootSwitchClick, Json { { "status", on ? 1 : 0 },
                                                  { "container_id", m_deviceDetails.container },
                                                  { "device_id", m_deviceDetails.id },
                                                  { "region", m_deviceDetails.region } });
}

// Lets a snapshot through when at least m_snapshotIntervalSec seconds have passed. For example,
// with an interval of 5 and the last at 100, time 103 is refused and 105 is allowed and recorded;
// refusals do not move the window.
bool CloudPhoneViewModel::isOperationTooFrequent()
{
    const int64_t now = nowSec();
    if (now - m_lastSnapshotSec >= m_snapshotIntervalSec) {
        m_lastSnapshotSec = now;
        return false;
    }
    showToast(tr("Too frequent operations, please try again later"));
    return true;
}

void CloudPhoneViewModel::snapshot(std::string folder)
{
    if (isOperationTooFrequent())
        return;
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    DeviceMgn::DownloadSnapshot::Param param;
    param.id = m_deviceId;
    param.dir = std::move(folder);
    param.userId = m_deviceDetails.user_id;
    devices->snapshotDevice(std::move(param), weakCallback(shared_from_this(), [](ModelResult r, auto) {
                                showToast(r.success ? tr("Screenshot saved successfully")
                                                    : QString::fromStdString(r.message),
                                          r.success);
                            }));
}

// Both sides are epoch seconds; the proxy is valid strictly before its expire_time.
bool CloudPhoneViewModel::isIpProxyValid() const
{
    return nowSec() < m_deviceDetails.ip_agent.expire_time;
}

bool CloudPhoneViewModel::isAccreditedDevice() const
{
    return m_deviceDetails.is_accredited_device;
}

// A successful answer replaces the interval with its value read as decimal; non-numeric text reads
// as 0, which allows every snapshot.
void CloudPhoneViewModel::queryFrequencyMaximumConfig()
{
    auto settings = getModel<CustomizeSettingsModel>();
    if (!settings)
        return;
    settings->getConfig({ CommonKeys::kMobileCapture, CommonKeys::kFrequencyMaximum },
                        weakCallback(shared_from_this(),
                                     [this](ModelResult r, CustomizeSettings::GetConfig::Res res) {
                                         if (!r.success)
                                             return;
                                         m_snapshotIntervalSec = decimal(res.value);
                                         LOG_INFO("snap frequency maximum {}", m_snapshotIntervalSec);
                                     }));
}

void CloudPhoneViewModel::checkShowThumbnailFailToast()
{
    auto settings = getModel<CustomizeSettingsModel>();
    if (!settings)
        return;
    settings->getConfig({ CommonKeys::kErrorCheck, CommonKeys::kImage },
                        weakCallback(shared_from_this(),
                                     [this](ModelResult r, CustomizeSettings::GetConfig::Res res) {
                                         // A non-numeric value reads as 0 through decimal, and any
                                         // count reaches that threshold.
                                         int64_t threshold = kDefaultThumbnailFailThreshold;
                                         if (r.success && !res.value.empty())
                                             threshold = decimal(res.value);
                                         auto devices = getModel<DeviceMgnModel>();
                                         // The toast appears when the device's thumbnail failure
                                         // count reaches the threshold, for example 5 failures
                                         // with the default.
                                         if (!devices || devices->thumbnailFailCount(m_deviceId) < threshold)
                                             return;
                                         LOG_INFO("show thumbnail fail toast, id={}", m_deviceId);
                                         showToast(tr("Screenshot service encountered a problem, please contact "
                                                      "online customer service for resolution."));
                                     }));
}
