/*
 * Drives the device page bar from three sources: a server-sent display list that decides which
 * batch entries the bar shows, the device connection model's synchronous-operation flag, and a
 * device-transfer setting. init starts both server lookups and resets the sync flag. The answers
 * come back through onDisplayList and onDeviceTransferConfig, which push their results to the
 * delegate. The show queries all go through getBatchOpDisplayList, so until the list arrives they
 * answer false and each one asks the server again.
 */
#include "DeviceMgnBarViewModel.h"

#include <algorithm>
#include <utility>

#include <QString>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "CommonKeys.h"
#include "CommonRequest.h"
#include "CommonRespBatch.h"
#include "CustomizeSettingsModel.h"
#include "DeviceConnectionModel.h"
#include "Log.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"

DeviceMgnBarViewModel::DeviceMgnBarViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

DeviceMgnBarViewModel::~DeviceMgnBarViewModel() = default;

void DeviceMgnBarViewModel::init(OpenParams params)
{
    (void)params;
    getBatchOpDisplayList();
    // A new bar starts with its sync box unchecked; the model follows it.
    setSyncOperationEnabled(false);
    // And the box follows the model from then on.
    if (const auto connection = getModel<DeviceConnectionModel>()) {
        std::weak_ptr<DeviceConnectionModel> weak = connection;
        // Qt drops this connection when the view model, its context object, is destroyed; the weak
        // pointer keeps the lambda from holding the connection model alive and skips the update
        // once that model is gone.
        connect(connection.get(), &DeviceConnectionModel::sigSyncOperationStateChanged, this, [this, weak] {
            if (const auto c = weak.lock())
                m_delegate->setSyncOperationChecked(c->isSyncOperationEnabled());
        });
    }

    const auto settings = getModel<CustomizeSettingsModel>();
    if (!settings)
        return;
    auto answer = [this](ModelResult result, CustomizeSettings::GetConfig::Res res) {
        onDeviceTransferConfig(result, res.value);
    };
    // shared_from_this requires the view model to be owned by a std::shared_ptr before init runs.
    settings->getConfig({ CommonKeys::kDeviceTransfer, CommonKeys::kSwitch },
                        weakCallback(shared_from_this(), std::move(answer)));
}

std::vector<std::string> DeviceMgnBarViewModel::getBatchOpDisplayList()
{
    // Only an empty list sends a request; the caller still gets the empty copy now, and the answer
    // fills the list later.
    if (m_displayList.empty()) {
        LOG_TRACE("request display list");
        CommonRequest().batchOperationList(
            weakCallback(shared_from_this(), [this](const BatchOperationListResp& resp) { onDisplayList(resp); }));
    }
    return m_displayList;
}

void DeviceMgnBarViewModel::onDisplayList(const BatchOperationListResp& resp)
{
    // A failed answer leaves the list empty, so the next show query asks again.
    if (!resp.ok)
        return;
    m_displayList = resp.display;
    if (!m_displayList.empty())
        m_delegate->setSyncOperateVisible(showSyncOperate());
}

void DeviceMgnBarViewModel::onDeviceTransferConfig(const ModelResult& result, const std::string& value)
{
    // A failed read hides the entry, while a successful read with an empty value keeps whatever
    // the delegate shows.
    if (!result.success) {
        m_delegate->setDeviceTransferEnabled(false);
        return;
    }
    if (value.empty())
        return;
    bool ok = false;
    // Example: " 1 " enables the entry, while "0" or "yes" disables it, since a non-number sets ok
    // to false.
    const int number = QString::fromStdString(value).trimmed().toInt(&ok);
    m_delegate->setDeviceTransferEnabled(ok && number != 0);
}

bool DeviceMgnBarViewModel::displayListHas(const char* key)
{
    const std::vector<std::string> list = getBatchOpDisplayList();
    return std::find(list.begin(), list.end(), key) != list.end();
}

bool DeviceMgnBarViewModel::showBatchStartApp()
{
    return displayListHas(kBatchStartApp);
}

bool DeviceMgnBarViewModel::showBatchStopApp()
{
    return displayListHas(kBatchStopApp);
}

bool DeviceMgnBarViewModel::showSyncOperate()
{
    return displayListHas(kSyncOperate);
}

void DeviceMgnBarViewModel::setSyncOperationEnabled(bool enabled)
{
    if (const auto connection = getModel<DeviceConnectionModel>())
        connection->setSyncOperationEnabled(enabled);
}

void DeviceMgnBarViewModel::report(const std::string& action)
{
    if (const auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(action, nlohmann::json());
}

void DeviceMgnBarViewModel::reportBulkOperationClick()
{
    report(CommonKeys::kBulkOperationClick);
}

void DeviceMgnBarViewModel::reportMiniScreenClick()
{
    report(CommonKeys::kMiniScreenClick);
}
