/*
 * Backs the device replacement window for the device ids passed in its open parameters. init reads
 * those ids, and loadSettings fetches the minimum remaining-hours rule. Once that arrives,
 * updateDeviceListInfo builds one item per id from the device model's own devices, and
 * isDeviceReplaceable decides which items can be picked. Device list updates from the model
 * rebuild the items. deviceReplace sends the chosen ids with the keep-data choice and, on success,
 * closes the window and reloads the device list.
 */
#include "DeviceReplacementReplaceViewModel.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "CommonRequest.h"
#include "CustomizeSettingsModel.h"
#include "DeviceMgnModel.h"
#include "DialogRequest.h"
#include "Log.h"
#include "OpenParamIds.h"
#include "ZorApplication.h"
#include "utils.h"

namespace {

// The record's expiry is unsigned; one past the signed range is "far away".
int64_t signedExpiry(const CommonDataType::Device& device)
{
    // Example: an expiry of 2^64-1 becomes INT64_MAX rather than a negative number, so the
    // time-left arithmetic stays in range.
    return static_cast<int64_t>(std::min<uint64_t>(device.expire_time, std::numeric_limits<int64_t>::max()));
}

}

DeviceReplacementReplaceViewModel::DeviceReplacementReplaceViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void DeviceReplacementReplaceViewModel::init(OpenParams params)
{
    if (auto devices = getModel<DeviceMgnModel>())
        connect(devices.get(), &DeviceMgnModel::sigAllDeviceUpdated, this,
                &DeviceReplacementReplaceViewModel::onDeviceUpdated);
    std::string error;
    // Unreadable parameters leave m_deviceIds empty, so the list shows no items; the error is only
    // logged.
    if (auto ids = readIdList(params, "devices", &error))
        m_deviceIds = std::move(*ids);
    else
        LOG_ERROR("{}", error);
    loadSettings();
}

void DeviceReplacementReplaceViewModel::loadSettings()
{
    auto settings = getModel<CustomizeSettingsModel>();
    if (!settings)
        return;
    m_delegate->showLoading(true);
    // The callback holds only a weak pointer; if the view model is gone, the answer is dropped and
    // nothing is updated.
    std::weak_ptr<DeviceReplacementReplaceViewModel> weak = shared_from_this();
    settings->getConfig({ CommonKeys::kDeviceChange, CommonKeys::kLimitTimeMinimum },
                        [weak](ModelResult result, CustomizeSettings::GetConfig::Res res) {
                            auto self = weak.lock();
                            if (!self) {
                                LOG_DEBUG("self destroyed");
                                return;
                            }
                            if (result.success && !res.value.empty())
                                self->m_minimumHours = QString::fromStdString(res.value).toInt(nullptr, 10);
                            if (auto model = getModel<CustomizeSettingsModel>()) {
                                // The rule text comes from the settings cache, not from this
                                // answer; an empty entry keeps the previous text.
                                std::string rule = model->getCachedConfig({ CommonKeys::kDeviceChange, CommonKeys::kRule });
                                if (!rule.empty())
                                    self->m_ruleText = std::move(rule);
                            }
                            self->m_delegate->showLoading(false);
                            self->m_delegate->updateRuleText(self->m_ruleText);
                            self->updateDeviceListInfo();
                            // selectAll runs after the list is rebuilt, so it acts on the fresh
                            // items.
                            self->m_delegate->selectAll();
                        });
}

void DeviceReplacementReplaceViewModel::onDeviceUpdated()
{
    updateDeviceListInfo();
}

void DeviceReplacementReplaceViewModel::updateDeviceListInfo()
{
    std::vector<CommonDataType::Device> own;
    if (auto devices = getModel<DeviceMgnModel>())
        own = devices->ownDevices();
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    std::vector<DeviceReplacementItemInfo> items;
    // Items follow the order of m_deviceIds; an id not among the own devices is skipped with a
    // warning.
    for (const std::string& id : m_deviceIds) {
        const auto it = std::find_if(own.begin(), own.end(), [&id](const auto& d) { return d.id == id; });
        if (it == own.end()) {
            LOG_WARN("id don't exist {}", id);
            continue;
        }
        DeviceReplacementItemInfo item;
        item.enabled = isDeviceReplaceable(*it, m_minimumHours, now);
        item.name = it->name;
        item.remainingTime = Util::durationText(signedExpiry(*it), now).toStdString();
        item.remainingCount = it->device_replace_remain_cnt;
        item.id = it->id;
        items.push_back(std::move(item));
    }
    m_delegate->updateDeviceList(std::move(items));
}

void DeviceReplacementReplaceViewModel::deviceReplace(std::vector<std::string> ids, bool keepData)
{
    if (ids.empty()) {
        DialogRequest::toast(tr("Please select a valid device first").toStdString(), false);
        return;
    }
    m_delegate->showLoading(true);
    auto completion = DialogRequest::whileAlive<DeviceReplaceResp>(
        shared_from_this(), [ids, keepData](DeviceReplacementReplaceViewModel& self, const DeviceReplaceResp& resp) {
            self.m_delegate->showLoading(false);
            if (resp.ok) {
                self.m_delegate->closeWindow();
                DialogRequest::toast(resp.msg, true);
                if (auto devices = getModel<DeviceMgnModel>())
                    devices->queryDevices([](ModelResult, DeviceMgn::GetDevices::Res) { });
            } else {
                DialogRequest::toastFailure(resp);
            }
            // The confirm event is reported for both outcomes, with status 1 or 0.
            if (auto behavior = getModel<BehaviorModel>()) {
                behavior->OnBehavior(CommonKeys::kDeviceChangeTabConfirm,
                                     { { "status", resp.ok ? 1 : 0 },
                                       { "number", ids.size() },
                                       { "devices", ids },
                                       { "data_retain", keepData ? 1 : 0 } });
            }
        });
    CommonRequest().deviceReplace(ids, keepData, std::move(completion));
}

bool isDeviceReplaceable(const CommonDataType::Device& device, int minimumHours, int64_t now)
{
    if (device.device_replace_remain_cnt <= 0)
        return false;
    // A device needs at least one replacement left and strictly more than minimumHours of time
    // left. Example: with minimumHours 24 and now 1000, an expiry of 87400 leaves exactly 86400
    // seconds and fails, while 87401 passes.
    return signedExpiry(device) - now > static_cast<int64_t>(minimumHours) * 3600;
}
