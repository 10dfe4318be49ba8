#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QSize>

#include "DeviceRecords.h"
#include "OpenParams.h"
#include "ZorEventBus.h"

class QTimer;

// The thumbnail grid's logic: rebuilds the grid from the filtered device list
// or a search result, asks the device model for fresh screenshots of the
// tiles the user can see (and a few around them) on a timer, and keeps the
// grid's ticks in step with the one selection.
class DeviceThumbnailViewModel : public QObject, public std::enable_shared_from_this<DeviceThumbnailViewModel> {
    Q_OBJECT
public:
    class Delegate {
    public:
        // Rebuilds the grid with one tile per id, in this order.
        virtual void showDevices(std::vector<std::string> ids) = 0;
        // The ids to refresh: with lookAhead the visible refreshable tiles and
        // up to twice as many around them, else every refreshable tile.
        virtual std::vector<std::string> visibleDeviceIds(bool lookAhead) = 0;
        // Every checked tile in layout order: its id and whether refreshable.
        virtual std::vector<std::pair<std::string, bool>> checkedDevices() = 0;
        // Twice a tile's size, landscape; invalid without a tile.
        virtual QSize thumbnailRequestSize() = 0;
        virtual void setDevicesChecked(std::vector<std::string> ids, bool checked) = 0;
        virtual void removeDevice(std::string id) = 0;
    };

    static constexpr int kDefaultIntervalMs = 30000;

    explicit DeviceThumbnailViewModel(Delegate* delegate);
    ~DeviceThumbnailViewModel() override;

    // Follows the device, group, selection and connection models and the
    // search, then reads the refresh interval. The parameters are not read.
    void init(OpenParams params);

    void refreshThumbnails(bool lookAhead);
    void setDeviceSelected(std::vector<std::string> ids, bool selected);
    std::vector<std::string> selectedDeviceIds() const;

    // The refresh interval in ms of a "refresh_rate" answer: whole seconds
    // of at least 1, else the default; capped where ms no longer fit an int.
    static int intervalFromSetting(bool success, const std::string& value);
    // The running refresh interval; 0 until the setting has been read.
    int refreshInterval() const;

public Q_SLOTS:
    void onDeviceUpdated();
    void onDeviceSearchResult(std::vector<CommonDataType::Device> devices);
    void onCheckThumbnail();
    void onCheckSyncThumbnail();
    void onDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected);
    void onGroupFilterChange(std::string groupId, bool checked);
    void onAccreditedDeviceExpired(std::string id);
    void onZorEvent(ZorEventDataType::DeviceSearch param);

private:
    void showAndRefresh(std::vector<std::string> ids);
    void readRefreshInterval();

    Delegate* m_delegate;
    QTimer* m_refreshTimer;
    // A refresh after a rebuild is queued once, however many rebuilds.
    bool m_refreshQueued = false;
};
