/*
 * Drives one device tile: it reads the device's status, fault, name, icon, markers and selection
 * from the device, connection and selection models, and pushes them to the delegate. init stores
 * the device id from the open parameters, connects the model signals and then draws the tile once;
 * after that each signal handler filters on that id and redraws only its own part. Screenshots are
 * decoded off the GUI thread and ordered by a sequence number. Reboot, restore and recover go
 * through the device model and end in a toast plus a behavior record.
 */
#include "DeviceThumbnailItemViewModel.h"

#include <algorithm>
#include <utility>

#include <QBuffer>
#include <QImageReader>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "DeviceConnectionModel.h"
#include "DeviceMgnModel.h"
#include "DeviceSelectionModel.h"
#include "Log.h"
#include "UINotificationModel.h"
#include "ViewFactory.h"
#include "ViewModelSupport.h"
#include "ViewTypes.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"
#include "http.h"

namespace {
constexpr int kStatusRunning = 0;
constexpr int kStatusAutoRepairing = 5;
constexpr int kStatusIdling = 7;
constexpr int kStatusIdled = 8;
constexpr int kStatusAbnormal = 10;

// Starts one of the model's one-device operations; done gets its result.
template <class Res>
void startOperation(void (DeviceMgnModel::*operation)(std::string, ModelCallback<Res>), const std::string& id,
                    std::function<void(const ModelResult&)> done)
{
    if (const auto devices = getModel<DeviceMgnModel>())
        ((*devices).*operation)(id, [done = std::move(done)](ModelResult result, Res) { done(result); });
}
}

DeviceThumbnailItemViewModel::DeviceThumbnailItemViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

DeviceThumbnailItemViewModel::~DeviceThumbnailItemViewModel() = default;

void DeviceThumbnailItemViewModel::init(OpenParams params)
{
    // A missing "device_id" leaves the id empty, and every handler below then matches only an
    // empty id.
    const auto it = params.find("device_id");
    m_deviceId = it == params.end() ? std::string() : it->second;
    connectModels();
    updateStatus(m_deviceId);
    updateMarkers(m_deviceId);
    // The tile's initial selection comes from the selection model's current list, because earlier
    // selection changes were signalled before this tile connected.
    m_delegate->updateAccreditLabel();
    if (const auto selection = getModel<DeviceSelectionModel>()) {
        const auto selected = selection->selectedDeviceIds();
        m_delegate->setSelectedState(hasThisDevice(selected));
    }
}

void DeviceThumbnailItemViewModel::connectModels()
{
    if (const auto devices = getModel<DeviceMgnModel>()) {
        connect(devices.get(), &DeviceMgnModel::sigThumbnailUpdated, this,
                &DeviceThumbnailItemViewModel::onThumbnailUpdated);
        connect(devices.get(), &DeviceMgnModel::sigOneDeviceUpdated, this,
                &DeviceThumbnailItemViewModel::onOneDeviceUpdated);
        connect(devices.get(), &DeviceMgnModel::sigDeviceExpireCountdownTick, this,
                &DeviceThumbnailItemViewModel::onDeviceExpireCountdownTick);
    }
    if (const auto connection = getModel<DeviceConnectionModel>()) {
        connect(connection.get(), &DeviceConnectionModel::sigDeviceConnected, this,
                &DeviceThumbnailItemViewModel::onDeviceConnected);
        connect(connection.get(), &DeviceConnectionModel::sigDeviceDisconnected, this,
                &DeviceThumbnailItemViewModel::onDeviceDisonnected);
        connect(connection.get(), &DeviceConnectionModel::sigStartSyncOperation, this,
                &DeviceThumbnailItemViewModel::onStartSyncOperation);
        connect(connection.get(), &DeviceConnectionModel::sigSyncDevicesDisconnected, this,
                &DeviceThumbnailItemViewModel::onSyncDevicesDisconnected);
    }
    // The tick follows the one selection, also while the tile is hidden.
    if (const auto selection = getModel<DeviceSelectionModel>())
        connect(selection.get(), &DeviceSelectionModel::sigDeviceSelectedStateChange, this,
                &DeviceThumbnailItemViewModel::onDeviceSelectedStateChange);
}

void DeviceThumbnailItemViewModel::updateStatus(std::string id)
{
    const auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    const int status = devices->deviceStatus(id);
    const QString text = QString::fromStdString(devices->deviceStatusText(id));
    const std::string fault = devices->deviceFaultText(id);

    // Any status other than running, idling or idled, including kStatusAbnormal and
    // kStatusAutoRepairing, gets the busy overlay with the model's status text; running clears the
    // overlay and its text.
    if (status == kStatusRunning)
        m_delegate->setStatus(kOverlayNone, QString());
    else if (status == kStatusIdling)
        m_delegate->setStatus(kOverlayIdling, text);
    else if (status == kStatusIdled)
        m_delegate->setStatus(kOverlayIdled, text);
    else
        m_delegate->setStatus(kOverlayBusy, text);

    // The model's fault text outranks the status badges: a device with status kStatusIdled and a
    // fault text shows that text on an orange badge, not "Click to recover".
    if (!fault.empty())
        m_delegate->setFault(kBadgeOrange, QString::fromStdString(fault));
    else if (status == kStatusAbnormal)
        m_delegate->setFault(kBadgeRed, tr("Please contact customer service"));
    else if (status == kStatusAutoRepairing)
        m_delegate->setFault(kBadgeOrange, tr("Automatic repairing"));
    else if (status == kStatusIdled)
        m_delegate->setFault(kBadgeOrange, tr("Click to recover"));
    else
        m_delegate->setFault(kBadgeNone, QString());

    const CommonDataType::Device device = devices->deviceById(id);
    // An empty id means the model does not know the device, so the name and icon already on the
    // tile are kept.
    if (!device.id.empty()) {
        m_delegate->setName(device.name);
        m_delegate->setIcon(device.recharge_type_icon);
    }
}

void DeviceThumbnailItemViewModel::updateMarkers(std::string id)
{
    const auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    // When the second member of checkDeviceStatus's pair is true, every marker is hidden and none
    // is set, including the expiring one.
    if (devices->checkDeviceStatus(id).second) {
        m_delegate->hideMarkers();
        return;
    }
    if (const auto connection = getModel<DeviceConnectionModel>()) {
        // Operating outranks syncing: a device in both lists shows only the operating marker. The
        // last branch clears the operating marker alone and leaves the syncing marker as it was.
        if (hasThisDevice(connection->connectedDeviceIds()))
            m_delegate->setMarker(kMarkerOperating, true);
        else if (hasThisDevice(connection->syncSlaveDevices()))
            m_delegate->setMarker(kMarkerSyncing, true);
        else
            m_delegate->setMarker(kMarkerOperating, false);
    }
    // Both ways: a renewal takes the marker away without a rebuild.
    m_delegate->setMarker(kMarkerExpiring, devices->isDeviceExpiring(id));
}

bool DeviceThumbnailItemViewModel::hasThisDevice(const std::vector<std::string>& ids) const
{
    // Exact string comparison against the stored id, so an empty list always gives false.
    return std::find(ids.begin(), ids.end(), m_deviceId) != ids.end();
}

bool DeviceThumbnailItemViewModel::isAccreditDevice() const
{
    const auto devices = getModel<DeviceMgnModel>();
    return devices && devices->isAccreditDevice(m_deviceId);
}

bool DeviceThumbnailItemViewModel::isAccreditedDevice() const
{
    const auto devices = getModel<DeviceMgnModel>();
    return devices && devices->isAccreditedDevice(m_deviceId);
}

void DeviceThumbnailItemViewModel::onOneDeviceUpdated(std::string id)
{
    // Signals for other devices reach every tile; each tile ignores all but its own id.
    if (id != m_deviceId)
        return;
    updateStatus(id);
    updateMarkers(id);
    m_delegate->updateAccreditLabel();
}

void DeviceThumbnailItemViewModel::onDeviceExpireCountdownTick()
{
    const auto devices = getModel<DeviceMgnModel>();
    // Same guard as updateMarkers, so a tick never brings back the expiring marker on a tile whose
    // markers were hidden.
    if (!devices || devices->checkDeviceStatus(m_deviceId).second)
        return;
    m_delegate->setMarker(kMarkerExpiring, devices->isDeviceExpiring(m_deviceId));
}

void DeviceThumbnailItemViewModel::onDeviceConnected(std::string id, std::vector<std::string> syncDevices)
{
    // The connected device itself gets the operating marker; a tile in the sync list gets the
    // syncing marker instead.
    if (id == m_deviceId)
        m_delegate->setMarker(kMarkerOperating, true);
    else if (hasThisDevice(syncDevices))
        m_delegate->setMarker(kMarkerSyncing, true);
}

// Mirrors onDeviceConnected: the same two cases clear what the connect set.
void DeviceThumbnailItemViewModel::onDeviceDisonnected(std::string id, std::vector<std::string> syncDevices)
{
    if (id == m_deviceId)
        m_delegate->setMarker(kMarkerOperating, false);
    else if (hasThisDevice(syncDevices))
        m_delegate->setMarker(kMarkerSyncing, false);
}

void DeviceThumbnailItemViewModel::onStartSyncOperation(bool bOpen)
{
    const auto connection = getModel<DeviceConnectionModel>();
    // Only tiles currently listed as sync followers react; bOpen both sets and clears the syncing
    // marker.
    if (connection && hasThisDevice(connection->syncSlaveDevices()))
        m_delegate->setMarker(kMarkerSyncing, bOpen);
}

void DeviceThumbnailItemViewModel::onSyncDevicesDisconnected(std::string idMaster,
                                                             std::vector<std::string> newSyncDevcies,
                                                             std::vector<std::string> disconnectSyncDevices)
{
    (void)idMaster;
    (void)newSyncDevcies;
    // Only the syncing marker of the devices that dropped out is cleared; the master and the new
    // sync list are not used here.
    if (hasThisDevice(disconnectSyncDevices))
        m_delegate->setMarker(kMarkerSyncing, false);
}

void DeviceThumbnailItemViewModel::onDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected)
{
    if (hasThisDevice(deviceIds))
        m_delegate->setSelectedState(selected);
}

QImage DeviceThumbnailItemViewModel::decodeThumbnail(const QByteArray& bytes, const QSize& size)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // The buffer has to be open before the reader can read the header for the size check below.
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    // The full size comes from the header, so an oversized image is refused before decoding. The
    // product is taken in 64 bits: 50000 by 50000 is 2,500,000,000 pixels, which does not fit in
    // an int.
    if (!full.isValid() || qint64(full.width()) * full.height() > kMaxImagePixels)
        return QImage();
    // An invalid or empty target size keeps the image at its full size.
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size);
    QImage image = reader.read();
    // If the reader did not honour the scaled size, the image is scaled here, stretched to the
    // exact target without keeping the aspect ratio.
    if (!image.isNull() && size.isValid() && !size.isEmpty() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

void DeviceThumbnailItemViewModel::onThumbnailUpdated(std::string id, QByteArray thumb)
{
    // An empty screenshot is ignored, so the tile keeps its last picture.
    if (id != m_deviceId || thumb.isEmpty())
        return;
    const QSize size = m_delegate->thumbnailSize();
    // Each request gets the next number; only a result at least as new as the shown one is drawn.
    const uint64_t sequence = ++m_thumbIssued;
    // shared_from_this requires that this view model is owned by a shared_ptr when a screenshot
    // arrives.
    std::weak_ptr<DeviceThumbnailItemViewModel> weak = shared_from_this();
    // Decoding and scaling run on the worker pool; the pixmap is made on the
    // GUI thread, and a screenshot older than the one shown is dropped.
    runAsync([weak, id = std::move(id), thumb = std::move(thumb), size, sequence] {
        QImage image = decodeThumbnail(thumb, size);
        if (image.isNull()) {
            // Only the device id is logged; on a decode failure nothing is posted to the GUI
            // thread and the old picture stays.
            LOG_ERROR("invalid image for {}", id);
            return;
        }
        runOnMain([weak, image = std::move(image), sequence] {
            const auto self = weak.lock();
            // Example: requests 1 and 2 are issued, 2 finishes first and sets m_thumbShown to 2,
            // then 1 arrives and is dropped because 1 < 2. A destroyed view model makes the lock
            // fail and the result is dropped.
            if (!self || sequence < self->m_thumbShown)
                return;
            self->m_thumbShown = sequence;
            self->m_delegate->setThumbnail(QPixmap::fromImage(image));
        });
    });
}

std::function<void(const ModelResult&)> DeviceThumbnailItemViewModel::operationDone(QString successText,
                                                                                  std::string action)
{
    // The lambda uses the raw this; it is wrapped by weakCallback together with a shared pointer
    // to this object.
    return weakCallback(shared_from_this(), [this, successText, action](const ModelResult& result) {
        if (const auto notifications = getModel<UINotificationModel>())
            notifications->showToast(result.success ? successText.toStdString() : result.message, false);
        const auto devices = getModel<DeviceMgnModel>();
        // When the device is unknown or the model is missing, an empty Device is used, so the
        // behavior record still carries the id but empty container and region fields.
        const CommonDataType::Device device = devices ? devices->deviceById(m_deviceId) : CommonDataType::Device();
        if (const auto behavior = getModel<BehaviorModel>()) {
            // status is 1 for success and 0 for failure.
            behavior->OnBehavior(action, nlohmann::json { { "status", result.success ? 1 : 0 },
                                                          { "container_id", device.container },
                                                          { "device_id", m_deviceId },
                                                          { "region", device.region } });
        }
    });
}

void DeviceThumbnailItemViewModel::reboot()
{
    startOperation(&DeviceMgnModel::rebootDevice, m_deviceId,
                   operationDone(tr("Rebooting, need xx minutes"), CommonKeys::kRebootClick));
}

void DeviceThumbnailItemViewModel::restore()
{
    startOperation(&DeviceMgnModel::restoreDevice, m_deviceId,
                   operationDone(tr("Restoring, need xx minutes"), CommonKeys::kDataResetClick));
}

void DeviceThumbnailItemViewModel::recover()
{
    startOperation(&DeviceMgnModel::recoverDevice, m_deviceId,
                   operationDone(tr("Detected that you have not logged in for a long time, the cloud phone has "
                                    "entered idle state, now restart for you"),
                                 CommonKeys::kReuseClick));
}

void DeviceThumbnailItemViewModel::replace()
{
    // Builds a one-element JSON array, e.g. id "abc" becomes ["abc"]. The replace handler
    // substitutes invalid UTF-8 bytes instead of throwing from dump.
    const std::string devices
        = nlohmann::json::array({ m_deviceId }).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    routeOrTellUnavailable(ViewType::DeviceReplacement, ViewType::Main, false, OpenParams { { "devices", devices } });
}

void DeviceThumbnailItemViewModel::routeToCloudPhone()
{
    ZorApplication* app = ZorApplication::instance();
    const auto bus = app ? app->eventBus() : nullptr;
    // Without an application or event bus the request is silently not sent.
    if (bus)
        Q_EMIT bus->sigOnZorEvent(ZorEventDataType::DeviceItemRouteToCloudPhone { m_deviceId });
}

void DeviceThumbnailItemViewModel::setSelected(bool selected)
{
    // The tile's tick is not changed here; it changes when the selection model answers through
    // onDeviceSelectedStateChange.
    if (const auto selection = getModel<DeviceSelectionModel>())
        selection->setDeviceSelected({ m_deviceId }, selected);
}
