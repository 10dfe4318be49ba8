/*
 * Drives the grid of device tiles as a whole: it decides which device ids the grid shows and asks
 * for screenshots of the tiles in view. Device reloads, resets and group filter changes rebuild
 * the list from the device model through the group filter, while search events show their results
 * as given. Each rebuild queues one screenshot request for the next event-loop turn. A timer
 * repeats the request at a period read asynchronously from the customize settings at the end of
 * init, and the connection model's check signal asks for the group's screenshots the same way.
 * Selection changes reach the grid as checked states, and expired accredited devices leave it
 * while the accredit group filter is checked.
 */
#include "DeviceThumbnailViewModel.h"

#include <algorithm>
#include <limits>

#include <QString>
#include <QTimer>

#include "CommonKeys.h"
#include "CustomizeSettingsModel.h"
#include "DeviceConnectionModel.h"
#include "DeviceGroupModel.h"
#include "DeviceMgnModel.h"
#include "DeviceSelectionModel.h"
#include "Log.h"
#include "OutsideNumbers.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"

namespace {

const char kAccreditGroup[] = "accredit_group";

std::vector<std::string> idsOf(const std::vector<CommonDataType::Device>& devices)
{
    std::vector<std::string> ids;
    ids.reserve(devices.size());
    for (const auto& d : devices)
        ids.push_back(d.id);
    return ids;
}

// The tiles to refresh, at the grid's size (always replacing the default).
DeviceMgn::QueryThumbnails::Param requestOf(DeviceThumbnailViewModel::Delegate& grid, bool lookAhead)
{
    DeviceMgn::QueryThumbnails::Param param { QSize(1280, 720), grid.visibleDeviceIds(lookAhead) };
    param.size = grid.thumbnailRequestSize();
    return param;
}

}

DeviceThumbnailViewModel::DeviceThumbnailViewModel(Delegate* delegate)
    : m_delegate(delegate)
    , m_refreshTimer(new QTimer(this))
{
}

DeviceThumbnailViewModel::~DeviceThumbnailViewModel() = default;

void DeviceThumbnailViewModel::init(OpenParams params)
{
    (void)params;
    if (const auto devices = getModel<DeviceMgnModel>()) {
        connect(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated, this, &DeviceThumbnailViewModel::onDeviceUpdated);
        connect(devices.get(), &DeviceMgnModel::sigDeviceReset, this, &DeviceThumbnailViewModel::onDeviceUpdated);
        connect(devices.get(), &DeviceMgnModel::sigAccreditedDeviceExpired, this,
                &DeviceThumbnailViewModel::onAccreditedDeviceExpired);
    }
    connect(m_refreshTimer, &QTimer::timeout, this, &DeviceThumbnailViewModel::onCheckThumbnail);
    if (const auto connection = getModel<DeviceConnectionModel>())
        connect(connection.get(), &DeviceConnectionModel::sigCheckSyncThumbnail, this,
                &DeviceThumbnailViewModel::onCheckSyncThumbnail);
    if (const auto selection = getModel<DeviceSelectionModel>())
        connect(selection.get(), &DeviceSelectionModel::sigDeviceSelectedStateChange, this,
                &DeviceThumbnailViewModel::onDeviceSelectedStateChange);
    if (const auto groups = getModel<DeviceGroupModel>())
        connect(groups.get(), &DeviceGroupModel::sigGroupFilterChange, this,
                &DeviceThumbnailViewModel::onGroupFilterChange);
    if (ZorApplication* app = ZorApplication::instance()) {
        connect(app->eventBus().get(), qOverload<ZorEventDataType::DeviceSearch>(&ZorEventBus::sigOnZorEvent), this,
                qOverload<ZorEventDataType::DeviceSearch>(&DeviceThumbnailViewModel::onZorEvent));
    }
    readRefreshInterval();
}

// A failed read gives kDefaultIntervalMs, and so does text that is not a base-10 whole number or a
// value under one second, such as "abc", "0" or "-5". " 30 " is trimmed to 30 seconds and handed
// to Util::boundedMsecs for the millisecond value.
int DeviceThumbnailViewModel::intervalFromSetting(bool success, const std::string& value)
{
    if (!success)
        return kDefaultIntervalMs;
    bool ok = false;
    const long long seconds = QString::fromStdString(value).trimmed().toLongLong(&ok, 10);
    if (!ok || seconds < 1)
        return kDefaultIntervalMs;
    return Util::boundedMsecs(seconds);
}

int DeviceThumbnailViewModel::refreshInterval() const
{
    // 0 until the settings reply has started the timer.
    return m_refreshTimer->isActive() ? m_refreshTimer->interval() : 0;
}

void DeviceThumbnailViewModel::readRefreshInterval()
{
    const auto settings = getModel<CustomizeSettingsModel>();
    // Without a settings model the timer is never started and no periodic refresh happens.
    if (!settings)
        return;
    settings->getConfig({ CommonKeys::kMobileCapture, CommonKeys::kRefreshRate },
                        weakCallback(shared_from_this(), [this](ModelResult result, CustomizeSettings::GetConfig::Res res) {
                            const int interval = intervalFromSetting(result.success, res.value);
                            LOG_INFO("thumbnail interval {}", interval);
                            // start() also restarts a running timer at the new period, so a second
                            // read replaces the first.
                            m_refreshTimer->start(interval);
                        }));
}

void DeviceThumbnailViewModel::refreshThumbnails(bool lookAhead)
{
    const auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    // Nothing is asked without a device model, and the query's reply is ignored here.
    devices->queryThumbnails(requestOf(*m_delegate, lookAhead), [](ModelResult, DeviceMgn::QueryThumbnails::Res) {});
}

void DeviceThumbnailViewModel::setDeviceSelected(std::vector<std::string> ids, bool selected)
{
    if (const auto selection = getModel<DeviceSelectionModel>())
        selection->setDeviceSelected(std::move(ids), selected);
}

std::vector<std::string> DeviceThumbnailViewModel::selectedDeviceIds() const
{
    const auto selection = getModel<DeviceSelectionModel>();
    return selection ? selection->selectedDeviceIds() : std::vector<std::string>();
}

void DeviceThumbnailViewModel::showAndRefresh(std::vector<std::string> ids)
{
    m_delegate->showDevices(std::move(ids));
    // New tiles have no place in the viewport until their layout has run,
    // which happens on the next turn of the event loop.
    if (m_refreshQueued)
        return;
    // Calls in one event-loop turn share one refresh: a device reload and a filter change together
    // send a single query.
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refreshThumbnails(true);
    });
}

void DeviceThumbnailViewModel::onDeviceUpdated()
{
    const auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return;
    std::vector<CommonDataType::Device> list = devices->allDevices();
    // Without a group model every device is shown unfiltered.
    if (const auto groups = getModel<DeviceGroupModel>())
        list = groups->filterDevices(list);
    showAndRefresh(idsOf(list));
}

void DeviceThumbnailViewModel::onDeviceSearchResult(std::vector<CommonDataType::Device> devices)
{
    showAndRefresh(idsOf(devices));
}

void DeviceThumbnailViewModel::onCheckThumbnail()
{
    refreshThumbnails(true);
}

void DeviceThumbnailViewModel::onCheckSyncThumbnail()
{
    const auto connection = getModel<DeviceConnectionModel>();
    if (!connection)
        return;
    connection->querySyncThumbnails(requestOf(*m_delegate, true),
                                    [](ModelResult, DeviceConnection::QuerySyncThumbnails::Res) {});
}

void DeviceThumbnailViewModel::onDeviceSelectedStateChange(std::vector<std::string> deviceIds, bool selected)
{
    m_delegate->setDevicesChecked(std::move(deviceIds), selected);
}

void DeviceThumbnailViewModel::onGroupFilterChange(std::string groupId, bool checked)
{
    (void)groupId;
    (void)checked;
    // The arguments are not needed: the whole list is rebuilt from the current filters.
    onDeviceUpdated();
}

void DeviceThumbnailViewModel::onAccreditedDeviceExpired(std::string id)
{
    const auto groups = getModel<DeviceGroupModel>();
    // The tile goes only while the accredit group filter is checked; under other filters the grid
    // is left as it is.
    if (groups && groups->isGroupFilterChecked(kAccreditGroup))
        m_delegate->removeDevice(std::move(id));
}

void DeviceThumbnailViewModel::onZorEvent(ZorEventDataType::DeviceSearch param)
{
    // Search results are shown as given, without the group filter.
    onDeviceSearchResult(param.devices);
}
