/*
 * Drives one device tile: its status overlay, fault badge, markers, selection tick and screenshot,
 * plus its reboot, restore, recover, replace and open requests. A single Hub, made on the first
 * init and parented to the application object, connects to the device, connection and selection
 * models and hands each signal only to the tiles registered under the ids it names. Tiles register
 * in init and leave in the destructor. Screenshots are decoded on the worker pool and shown on the
 * GUI thread, with sequence numbers so only the newest reaches the tile. Operations go through the
 * device model and answer with a toast and a behavior record while the tile lives.
 */
#include "DeviceThumbnailItemViewModel.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QImageReader>
#include <QList>
#include <QPointer>
#include <QTransform>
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
// Status codes as the device model's deviceStatus and statusOf return them; only these five are
// told apart, and every other code takes the busy overlay.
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
    // With no device model the operation is not started and done is never called, so no toast or
    // record follows; the operation's own result value is dropped and only the ModelResult reaches
    // done.
    if (const auto devices = getModel<DeviceMgnModel>())
        ((*devices).*operation)(id, [done = std::move(done)](ModelResult result, Res) { done(result); });
}
}

// Follows the device, connection and selection models once for all tiles and
// hands each signal to the tiles of the devices it names: thousands of tiles
// each hearing every screenshot or selection change would make those
// quadratic. Made on first use, under the application object.
class DeviceThumbnailItemViewModel::Hub : public QObject {
public:
    // The one Hub. It is null before the first instance() call and again once the application
    // object has deleted it; the destructor reads this rather than instance(), so a tile dying
    // late never makes a new Hub.
    static QPointer<Hub>& current()
    {
        static QPointer<Hub> hub;
        return hub;
    }

    static Hub* instance()
    {
        QPointer<Hub>& hub = current();
        // No Hub is made without an application object, and init then leaves the tile
        // unregistered.
        if (!hub && QCoreApplication::instance())
            hub = new Hub(QCoreApplication::instance());
        return hub;
    }

    void add(DeviceThumbnailItemViewModel* tile)
    {
        // Each registration rechecks the models, so a tile made after a model was replaced
        // reconnects the Hub to the new one.
        follow();
        // A multimap: two tiles of the same id both get that device's signals.
        m_tiles.emplace(tile->m_deviceId, tile);
    }

    void remove(DeviceThumbnailItemViewModel* tile)
    {
        // Erases only this tile's entry and leaves other tiles of the same id registered; a tile
        // not found changes nothing.
        auto [it, end] = m_tiles.equal_range(tile->m_deviceId);
        for (; it != end; ++it) {
            if (it->second == tile) {
                m_tiles.erase(it);
                return;
            }
        }
    }

private:
    using QObject::QObject;
    using Tiles = std::vector<DeviceThumbnailItemViewModel*>;

    Tiles tilesOf(const std::string& id) const
    {
        Tiles out;
        auto [it, end] = m_tiles.equal_range(id);
        for (; it != end; ++it)
            out.push_back(it->second);
        return out;
    }

    // The tiles of each id once, in the order of first mention.
    Tiles tilesOf(const std::vector<std::string>& ids) const
    {
        Tiles out;
        std::unordered_set<std::string> seen;
        for (const auto& id : ids) {
            // An id named twice would hand its tiles the signal twice. For example, id a with the
            // sync list {b, a} gives the tiles of a, then those of b, once each.
            if (!seen.insert(id).second)
                continue;
            auto [it, end] = m_tiles.equal_range(id);
            for (; it != end; ++it)
                out.push_back(it->second);
        }
        return out;
    }

    // (Re)connects when a model was made anew since.
    void follow()
    {
        const auto devices = getModel<DeviceMgnModel>();
        const auto connection = getModel<DeviceConnectionModel>();
        const auto selection = getModel<DeviceSelectionModel>();
        // The same three models as last time: the connections still stand, so the usual call costs
        // three lookups.
        if (devices.get() == m_devices.data() && connection.get() == m_connection.data()
            && selection.get() == m_selection.data())
            return;
        for (const auto& c : m_connections)
            disconnect(c);
        m_connections.clear();
        // The expiry cache describes the old model's list, so it is built again from the next
        // tick.
        m_expiry.clear();
        m_devices = devices.get();
        m_connection = connection.get();
        m_selection = selection.get();
        if (devices) {
            m_connections << connect(devices.get(), &DeviceMgnModel::sigThumbnailUpdated, this,
                                     [this](std::string id, QByteArray thumb) {
                                         for (auto* t : tilesOf(id))
                                             t->onThumbnailUpdated(id, thumb);
                                     });
            m_connections << connect(devices.get(), &DeviceMgnModel::sigOneDeviceUpdated, this, [this](std::string id) {
                for (auto* t : tilesOf(id))
                    t->onOneDeviceUpdated(id);
            });
            m_connections << connect(devices.get(), &DeviceMgnModel::sigDeviceExpireCountdownTick, this,
                                     [this, model = devices.get()] { onExpiryTick(*model); });
        }
        if (connection) {
            // A tile follows the window of its own device and the groups
            // that mirror to it.
            auto named = [this](const std::string& id, const std::vector<std::string>& others) {
                std::vector<std::string> ids { id };
                ids.insert(ids.end(), others.begin(), others.end());
                return tilesOf(ids);
            };
            // The tiles of the connected device and of every group member get the signal; each
            // tile then picks the operating or the syncing marker itself.
            m_connections << connect(connection.get(), &DeviceConnectionModel::sigDeviceConnected, this,
                                     [this, named](std::string id, std::vector<std::string> sync) {
                                         // A group starts with its devices following.
                                         if (!sync.empty())
                                             m_syncPaused = false;
                                         for (auto* t : named(id, sync))
                                             t->onDeviceConnected(id, sync);
                                     });
            m_connections << connect(connection.get(), &DeviceConnectionModel::sigDeviceDisconnected, this,
                                     [named](std::string id, std::vector<std::string> sync) {
                                         for (auto* t : named(id, sync))
                                             t->onDeviceDisonnected(id, sync);
                                     });
            m_connections << connect(connection.get(), &DeviceConnectionModel::sigStartSyncOperation, this,
                                     [this, model = connection.get()](bool open) {
                                         // Kept so that a tile built later (updateMarkers) shows
                                         // no syncing marker while following is stopped.
                                         m_syncPaused = !open;
                                         // The group members are read from the model at the moment
                                         // of the signal.
                                         for (auto* t : tilesOf(model->syncSlaveDevices()))
                                             t->onStartSyncOperation(open);
                                     });
            m_connections << connect(connection.get(), &DeviceConnectionModel::sigSyncDevicesDisconnected, this,
                                     [this](std::string master, std::vector<std::string> kept,
                                            std::vector<std::string> gone) {
                                         // Only the devices that left the group are told; the kept
                                         // members keep their marker.
                                         for (auto* t : tilesOf(gone))
                                             t->onSyncDevicesDisconnected(master, kept, gone);
                                     });
        }
        if (selection) {
            m_connections << connect(selection.get(), &DeviceSelectionModel::sigDeviceSelectedStateChange, this,
                                     [this](std::vector<std::string> ids, bool selected) {
                                         // Sets the tick directly; the tile's own
                                         // onDeviceSelectedStateChange slot is not used on this
                                         // path.
                                         for (auto* t : tilesOf(ids))
                                             t->m_delegate->setSelectedState(selected);
                                     });
        }
    }

    // The expiring marker of a running device (one not running shows no
    // markers). One pass over the list in its order; only the tiles of
    // devices whose state changed since the last tick are visited, as every
    // other way a tile learns of its device also sets the marker.
    void onExpiryTick(const DeviceMgnModel& devices)
    {
        // Read once per tick, so every device in one pass is judged against the same moment.
        const auto now = static_cast<uint64_t>(QDateTime::currentSecsSinceEpoch());
        size_t at = 0;
        devices.forEachDevice([&](const CommonDataType::Device& d) {
            const ExpiryState state = DeviceMgnModel::statusOf(d) != kStatusRunning ? kNotRunning
                : DeviceMgnModel::isExpiring(d, now)                            ? kExpiring
                                                                                : kNotExpiring;
            // A list longer than last time gets kUnseen slots, which match no real state, so a new
            // position is always visited.
            if (at == m_expiry.size())
                m_expiry.push_back({ std::string(), kUnseen });
            auto& [id, last] = m_expiry[at++];
            // Slots are indexed by position, not id, so a device that moved differs from the id
            // stored at its new slot and is visited. For example, with last tick [A running, B not
            // running] and now only [B], slot 0 holds A, so B is visited, and slot 1 is dropped by
            // the resize below.
            if (last == state && id == d.id)
                return;
            id = d.id;
            last = state;
            // A not-running device changes the cache only; updateMarkers hides its markers when it
            // sees the status.
            if (state != kNotRunning) {
                for (auto* t : tilesOf(d.id))
                    t->m_delegate->setMarker(kMarkerExpiring, state == kExpiring);
            }
        });
        // Drops the slots past the end of a shorter list.
        m_expiry.resize(at);
    }

public:
    // The group's window has stopped its devices following ("Stop Sync"):
    // a rebuilt tile shows no syncing marker then.
    bool syncPaused() const { return m_syncPaused; }

private:
    // Held by the Hub, not by a tile, and kept when follow() reconnects to new models.
    bool m_syncPaused = false;
    enum ExpiryState { kUnseen, kNotRunning, kNotExpiring, kExpiring };
    // One slot per position in the device list: the id last seen there and its expiry state.
    std::vector<std::pair<std::string, ExpiryState>> m_expiry;
    std::unordered_multimap<std::string, DeviceThumbnailItemViewModel*> m_tiles;
    // A model deleted since reads as null, so follow() treats a new model as new even if it has
    // the old address.
    QPointer<DeviceMgnModel> m_devices;
    QPointer<DeviceConnectionModel> m_connection;
    QPointer<DeviceSelectionModel> m_selection;
    // Kept so follow() can drop exactly its own connections when a model changes.
    QList<QMetaObject::Connection> m_connections;
};

DeviceThumbnailItemViewModel::DeviceThumbnailItemViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

DeviceThumbnailItemViewModel::~DeviceThumbnailItemViewModel()
{
    // Only a tile that registered removes itself; current() never creates a Hub and is null once
    // the Hub is gone.
    if (m_registered) {
        if (Hub* hub = Hub::current())
            hub->remove(this);
    }
}

void DeviceThumbnailItemViewModel::init(OpenParams params)
{
    const auto it = params.find("device_id");
    // A missing device_id gives an empty id, and the model lookups below are asked about it as it
    // is.
    m_deviceId = it == params.end() ? std::string() : it->second;
    // The tick follows the one selection, also while the tile is hidden.
    if (Hub* hub = Hub::instance()) {
        // Registering first also connects the Hub to the models when this is the first tile.
        hub->add(this);
        m_registered = true;
    }
    // The first state is read from the models here; after this it changes through the signals the
    // Hub hands on.
    updateStatus(m_deviceId);
    updateMarkers(m_deviceId);
    m_delegate->updateAccreditLabel();
    // Without a selection model the tick is left as the delegate has it.
    if (const auto selection = getModel<DeviceSelectionModel>())
        m_delegate->setSelectedState(selection->isDeviceSelected(m_deviceId));
}

void DeviceThumbnailItemViewModel::updateStatus(std::string id)
{
    const auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    const int status = devices->deviceStatus(id);
    const QString text = QString::fromStdString(devices->deviceStatusText(id));
    const std::string fault = devices->deviceFaultText(id);

    // Overlay by status: running shows the picture bare, idling and idled get their own overlays
    // with the model's status text, and every other code, auto-repairing and abnormal included,
    // gets the busy overlay.
    if (status == kStatusRunning)
        m_delegate->setStatus(kOverlayNone, QString());
    else if (status == kStatusIdling)
        m_delegate->setStatus(kOverlayIdling, text);
    else if (status == kStatusIdled)
        m_delegate->setStatus(kOverlayIdled, text);
    else
        m_delegate->setStatus(kOverlayBusy, text);

    // The model's fault text wins over any status. Otherwise abnormal is red, auto-repairing and
    // idled are orange with fixed texts, and the rest clear the badge. For example, an idled
    // device with no fault text shows the idled overlay and an orange "Click to recover" badge.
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
    // An empty id means the model found no such device; the name and icon then keep what they
    // showed before.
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
    // Markers belong to running devices only, so the expiring marker is not set on this path
    // either.
    if (devices->deviceStatus(id) != kStatusRunning) {
        m_delegate->hideMarkers();
        return;
    }
    if (const auto connection = getModel<DeviceConnectionModel>()) {
        // Operating wins over syncing: a device with its own window open shows only that marker. A
        // group member shows syncing unless the Hub says following is stopped; otherwise only the
        // operating marker is cleared. Without a connection model these are left as they are.
        if (hasThisDevice(connection->connectedDeviceIds()))
            m_delegate->setMarker(kMarkerOperating, true);
        else if (hasThisDevice(connection->syncSlaveDevices()) && !(Hub::current() && Hub::current()->syncPaused()))
            m_delegate->setMarker(kMarkerSyncing, true);
        else
            m_delegate->setMarker(kMarkerOperating, false);
    }
    // Both ways: a renewal takes the marker away without a rebuild.
    m_delegate->setMarker(kMarkerExpiring, devices->isDeviceExpiring(id));
}

bool DeviceThumbnailItemViewModel::hasThisDevice(const std::vector<std::string>& ids) const
{
    // Linear in the list's length, once per call.
    return std::find(ids.begin(), ids.end(), m_deviceId) != ids.end();
}

bool DeviceThumbnailItemViewModel::isAccreditDevice() const
{
    const auto devices = getModel<DeviceMgnModel>();
    // False when there is no device model.
    return devices && devices->isAccreditDevice(m_deviceId);
}

bool DeviceThumbnailItemViewModel::isAccreditedDevice() const
{
    const auto devices = getModel<DeviceMgnModel>();
    return devices && devices->isAccreditedDevice(m_deviceId);
}

void DeviceThumbnailItemViewModel::onOneDeviceUpdated(std::string id)
{
    // The Hub already routes by id; this check keeps the slot correct when it gets a signal meant
    // for another device.
    if (id != m_deviceId)
        return;
    updateStatus(id);
    updateMarkers(id);
    m_delegate->updateAccreditLabel();
}

void DeviceThumbnailItemViewModel::onDeviceExpireCountdownTick()
{
    const auto devices = getModel<DeviceMgnModel>();
    // A stopped device is left as it is; updateMarkers hid its markers.
    if (devices && devices->deviceStatus(m_deviceId) == kStatusRunning)
        m_delegate->setMarker(kMarkerExpiring, devices->isDeviceExpiring(m_deviceId));
}

void DeviceThumbnailItemViewModel::onDeviceConnected(std::string id, std::vector<std::string> syncDevices)
{
    // The tile's own device gets the operating marker, and a group member gets syncing; other
    // tiles handed the signal change nothing.
    if (id == m_deviceId)
        m_delegate->setMarker(kMarkerOperating, true);
    else if (hasThisDevice(syncDevices))
        m_delegate->setMarker(kMarkerSyncing, true);
}

void DeviceThumbnailItemViewModel::onDeviceDisonnected(std::string id, std::vector<std::string> syncDevices)
{
    // The mirror of onDeviceConnected: the same choice of marker, cleared instead of set.
    if (id == m_deviceId)
        m_delegate->setMarker(kMarkerOperating, false);
    else if (hasThisDevice(syncDevices))
        m_delegate->setMarker(kMarkerSyncing, false);
}

void DeviceThumbnailItemViewModel::onStartSyncOperation(bool bOpen)
{
    const auto connection = getModel<DeviceConnectionModel>();
    // Membership is read from the model at call time, not from the signal.
    if (connection && hasThisDevice(connection->syncSlaveDevices()))
        m_delegate->setMarker(kMarkerSyncing, bOpen);
}

void DeviceThumbnailItemViewModel::onSyncDevicesDisconnected(std::string idMaster,
                                                             std::vector<std::string> newSyncDevcies,
                                                             std::vector<std::string> disconnectSyncDevices)
{
    (void)idMaster;
    (void)newSyncDevcies;
    // Only a device listed as disconnected loses its syncing marker; the master and the remaining
    // ids are not used here.
    if (hasThisDevice(disconnectSyncDevices))
        m_delegate->setMarker(kMarkerSyncing, false);
}

void DeviceThumbnailItemViewModel::onDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected)
{
    // Acts only when the slot is connected directly; on the Hub's path the tick is set without it.
    if (hasThisDevice(deviceIds))
        m_delegate->setSelectedState(selected);
}

QImage DeviceThumbnailItemViewModel::decodeThumbnail(const QByteArray& bytes, const QSize& size)
{
    // The reader reports the image size before the pixels are decoded, so an oversized screenshot
    // is refused before its pixels are allocated.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    // The product is taken in 64 bits: 50000 by 50000 is 2,500,000,000, which is past an int. A
    // 4096x4096 image (16,777,216 pixels) passes; a 5000x4000 one (20,000,000) is refused. An
    // unreadable header gives an invalid size and a null image.
    if (!full.isValid() || qint64(full.width()) * full.height() > kMaxImagePixels)
        return QImage();
    // An invalid or empty target keeps the image at its full size.
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size);
    QImage image = reader.read();
    // Scales again only when the reader's result came out at a size other than the one asked for.
    if (!image.isNull() && size.isValid() && !size.isEmpty() && image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage DeviceThumbnailItemViewModel::landscapeOf(const QImage& portrait)
{
    // A w-by-h portrait comes out h by w; for example, 720x1280 becomes 1280x720. A quarter turn
    // moves pixels one to one, so the fast mode loses nothing.
    return portrait.transformed(QTransform().rotate(-90), Qt::FastTransformation);
}

void DeviceThumbnailItemViewModel::onThumbnailUpdated(std::string id, QByteArray thumb)
{
    // Another device's screenshot or an empty payload is ignored and takes no sequence number.
    if (id != m_deviceId || thumb.isEmpty())
        return;
    const QSize size = m_delegate->thumbnailSize();
    // Each screenshot that gets this far takes the next number, whether or not it is decoded.
    const uint64_t sequence = ++m_thumbIssued;
    // A hash of the raw bytes; with the length and the target size it stands for the screenshot
    // recorded in m_shownHash.
    const size_t hash = std::hash<std::string_view> {}(std::string_view(thumb.constData(), thumb.size()));
    // An unchanged screen still on show: nothing to decode or repaint. It
    // stands in front of any older screenshot still decoding.
    if (hash == m_shownHash && thumb.size() == m_shownLength && size == m_shownSize &&
        m_delegate->showsPicture()) {
        // Moving m_thumbShown forward drops any older decode still running. For example, with shot
        // 5 decoding and an identical shot 6 arriving, m_thumbShown becomes 6 and shot 5 is
        // discarded when it finishes.
        m_thumbShown = sequence;
        return;
    }
    // The tile's view model must be owned by a shared_ptr, as shared_from_this requires. The jobs
    // hold only a weak pointer, so a tile destroyed meanwhile is skipped.
    std::weak_ptr<DeviceThumbnailItemViewModel> weak = shared_from_this();
    // Decoding, scaling and turning run on the worker pool; the pixmaps are
    // made on the GUI thread, and a screenshot older than the one shown is
    // dropped.
    runAsync([weak, id = std::move(id), thumb = std::move(thumb), size, sequence, hash] {
        // Runs off the GUI thread and touches no member of the tile; everything it needs is
        // captured by value.
        QImage image = decodeThumbnail(thumb, size);
        // A failed decode shows nothing and leaves the shown sequence as it was, so a later shot
        // still gets through.
        if (image.isNull()) {
            LOG_ERROR("invalid image for {}", id);
            return;
        }
        QImage landscape = landscapeOf(image);
        // A QPixmap may be made only on the GUI thread, so the finished images cross back before
        // the conversion.
        runOnMain([weak, image = std::move(image), landscape = std::move(landscape), length = thumb.size(), size,
                   sequence, hash] {
            const auto self = weak.lock();
            // A newer shot already shown wins, and an older decode finishing late is dropped. This
            // check and the writes below all run on the GUI thread, so they need no lock.
            if (!self || sequence < self->m_thumbShown)
                return;
            self->m_thumbShown = sequence;
            // Recorded only once the picture is handed over, so the skip above matches what the
            // tile really shows.
            self->m_shownHash = hash;
            self->m_shownLength = length;
            self->m_shownSize = size;
            self->m_delegate->setThumbnail(QPixmap::fromImage(image), QPixmap::fromImage(landscape));
        });
    });
}

std::function<void(const ModelResult&)> DeviceThumbnailItemViewModel::operationDone(QString successText,
                                                                                  std::string action)
{
    // weakCallback ties the result to the tile's life, which is why the body may use this.
    return weakCallback(shared_from_this(), [this, successText, action](const ModelResult& result) {
        if (const auto notifications = getModel<UINotificationModel>())
            notifications->showToast(result.success ? successText.toStdString() : result.message, false);
        const auto devices = getModel<DeviceMgnModel>();
        // The device is looked up when the result arrives; if it is gone by then, the record
        // carries an empty container and region.
        const CommonDataType::Device device = devices ? devices->deviceById(m_deviceId) : CommonDataType::Device();
        if (const auto behavior = getModel<BehaviorModel>()) {
            // The status is 1 on success and 0 on failure.
            behavior->OnBehavior(action, nlohmann::json { { "status", result.success ? 1 : 0 },
                                                          { "container_id", device.container },
                                                          { "device_id", m_deviceId },
                                                          { "region", device.region } });
        }
    });
}

void DeviceThumbnailItemViewModel::reboot()
{
    // Each operation passes the model's method and the behavior key its record is filed under.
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
    // The replacement window reads "devices" as the JSON array text of ids: id abc becomes
    // ["abc"]. The replace error handler puts U+FFFD in place of bytes that are not valid UTF-8,
    // so dump does not throw.
    const std::string devices
        = nlohmann::json::array({ m_deviceId }).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    routeOrTellUnavailable(ViewType::DeviceReplacement, ViewType::Main, false, OpenParams { { "devices", devices } });
}

void DeviceThumbnailItemViewModel::routeToCloudPhone()
{
    ZorApplication* app = ZorApplication::instance();
    // With no application or no event bus, nothing is emitted and the request is dropped.
    const auto bus = app ? app->eventBus() : nullptr;
    if (bus)
        Q_EMIT bus->sigOnZorEvent(ZorEventDataType::DeviceItemRouteToCloudPhone { m_deviceId });
}

void DeviceThumbnailItemViewModel::setSelected(bool selected)
{
    // Only the selection model is changed here; the tile's tick is set where the Hub hands on the
    // model's change signal.
    if (const auto selection = getModel<DeviceSelectionModel>())
        selection->setDeviceSelected({ m_deviceId }, selected);
}
