#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "ModelResult.h"
#include "OpenParams.h"

// One device tile's logic: reads its device's status, markers and lending
// from the device models and follows their signals (handed to the tiles of
// the devices they name, so a signal costs no pass over every tile), turns arriving
// screenshots into pictures off the GUI thread, keeps the tile's tick in step
// with the one selection, and carries out the tile's device operations.
class DeviceThumbnailItemViewModel : public QObject, public std::enable_shared_from_this<DeviceThumbnailItemViewModel> {
    Q_OBJECT
public:
    // Overlay kinds over the picture.
    enum Overlay { kOverlayNone = 0, kOverlayBusy = 1, kOverlayIdling = 2, kOverlayIdled = 3 };
    // Markers at the top of the picture.
    enum Marker { kMarkerOperating = 0, kMarkerSyncing = 1, kMarkerExpiring = 2 };
    // Badge colours.
    enum Badge { kBadgeNone = 0, kBadgeRed = 1, kBadgeOrange = 2 };

    class Delegate {
    public:
        // The screenshot scaled to the frame's portrait size, and the same
        // turned a quarter counter-clockwise.
        virtual void setThumbnail(QPixmap portrait, QPixmap landscape) = 0;
        virtual void setStatus(int kind, QString text) = 0;
        virtual void setMarker(int kind, bool visible) = 0;
        virtual void setFault(int kind, QString text) = 0;
        virtual void hideMarkers() = 0;
        virtual void setName(std::string name) = 0;
        // The frame's portrait size, whatever the tile's orientation.
        virtual QSize thumbnailSize() = 0;
        virtual void updateAccreditLabel() = 0;
        virtual void setIcon(std::string url) = 0;
        // The tick of the tile's check box; emits no click.
        virtual void setSelectedState(bool selected) = 0;
        // Whether the picture given last is on show (not emptied by an
        // overlay since).
        virtual bool showsPicture() const = 0;
    };

    // Screenshots larger than this many pixels are refused before decoding.
    static constexpr qint64 kMaxImagePixels = 4096LL * 4096LL;

    explicit DeviceThumbnailItemViewModel(Delegate* delegate);
    ~DeviceThumbnailItemViewModel() override;

    // Takes "device_id", follows the models and shows the device's state.
    void init(OpenParams params);

    void updateStatus(std::string id);
    void updateMarkers(std::string id);

    void reboot();
    void restore();
    void recover();
    // Opens the replacement window for this device.
    void replace();
    // Asks the device page to open the device's window.
    void routeToCloudPhone();
    void setSelected(bool selected);

    const std::string& deviceId() const { return m_deviceId; }
    bool isAccreditDevice() const;
    bool isAccreditedDevice() const;

    // Decodes a screenshot, scaled to size, ignoring the aspect ratio; a null
    // image when the bytes are no image or one beyond kMaxImagePixels.
    static QImage decodeThumbnail(const QByteArray& bytes, const QSize& size);
    // The portrait picture turned a quarter counter-clockwise.
    static QImage landscapeOf(const QImage& portrait);

public Q_SLOTS:
    void onThumbnailUpdated(std::string id, QByteArray thumb);
    void onOneDeviceUpdated(std::string id);
    void onDeviceConnected(std::string id, std::vector<std::string> syncDevices);
    void onDeviceDisonnected(std::string id, std::vector<std::string> syncDevices);
    void onStartSyncOperation(bool bOpen);
    void onSyncDevicesDisconnected(std::string idMaster, std::vector<std::string> newSyncDevcies,
                                   std::vector<std::string> disconnectSyncDevices);
    void onDeviceExpireCountdownTick();
    void onDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected);

private:
    class Hub;

    // What a finished device operation does while the tile lives: a toast
    // and an analytics record.
    std::function<void(const ModelResult&)> operationDone(QString successText, std::string action);
    bool hasThisDevice(const std::vector<std::string>& ids) const;

    Delegate* m_delegate;
    std::string m_deviceId;
    // Screenshots decode in parallel; only the newest one reaches the tile.
    uint64_t m_thumbIssued = 0;
    uint64_t m_thumbShown = 0;
    // The screenshot handed to the tile last (a hash of its bytes, their
    // length, and the size it was decoded at): a screen that did not change
    // comes as the same bytes and is not decoded again while the tile shows
    // it. Only the hash is kept: a tile for each of thousands of devices.
    size_t m_shownHash = 0;
    int m_shownLength = 0;
    QSize m_shownSize;
    bool m_registered = false;
};
