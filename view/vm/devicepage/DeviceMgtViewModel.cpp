/*
 * Carries out the device page's batch and selection commands. Each batch entry reports its
 * analytics event, and reboot and restore must also pass a single-shot interval timer. doBatchOp
 * then reads the server's batch-size limit before either opening the app-operation window (launch,
 * terminate, uninstall) or sending a reboot, restore or root request through sendBatchRequest.
 * Selections come from the device selection model, and runningOf narrows them with the device
 * model's status check. The interval length is read once at init into m_batchIntervalSeconds, and
 * the marquee signals only toggle the delegate's banner space.
 */
#include "DeviceMgtViewModel.h"

#include <utility>

#include <QTimer>
#include <nlohmann/json.hpp>

#include "BehaviorModel.h"
#include "BidiText.h"
#include "CommonRequest.h"
#include "CustomizeSettingsModel.h"
#include "DeviceConnectionModel.h"
#include "DeviceMgnModel.h"
#include "DeviceSelectionModel.h"
#include "Log.h"
#include "MarqueeModel.h"
#include "ModelResult.h"
#include "OutsideNumbers.h"
#include "UINotificationModel.h"
#include "ViewFactory.h"
#include "ViewModelSupport.h"
#include "ViewTypes.h"
#include "ZorApplication.h"

namespace {

// The first key is read in doBatchOp for the batch-size limit, the second in readBatchInterval for
// the interval length.
const ConfigKey kBatchLimitKey { "limit_of_device_quantity", "batch_management" };
const ConfigKey kBatchIntervalKey { "batch_operation", "limit_time" };

void toast(const QString& text, bool success = false)
{
    if (auto notifications = getModel<UINotificationModel>())
        notifications->showToast(text.toStdString(), success);
}

// A server setting read as a decimal integer; empty or not a number is 0.
int settingNumber(const std::string& value)
{
    bool ok = false;
    // Example: " 15 " gives 15, while "1.5" or "abc" fail to parse and give 0.
    const int n = QString::fromStdString(value).trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

nlohmann::json batchExtra(const std::vector<std::string>& ids)
{
    // The event's extra data: ids a and b give number 2 and devices [a, b].
    return { { "number", static_cast<unsigned>(ids.size()) }, { "devices", ids } };
}

void report(const char* action, const nlohmann::json& extra)
{
    if (auto behavior = getModel<BehaviorModel>())
        behavior->OnBehavior(action, extra);
}

std::vector<std::string> selectedIds()
{
    auto selection = getModel<DeviceSelectionModel>();
    return selection ? selection->selectedDeviceIds() : std::vector<std::string> {};
}

// The ids whose device is running, in their given order.
std::vector<std::string> runningOf(const std::vector<std::string>& ids)
{
    std::vector<std::string> out;
    auto devices = getModel<DeviceMgnModel>();
    if (!devices)
        return out;
    for (const auto& id : ids) {
        // Keeps an id only when the second member of checkDeviceStatus is false; an empty input or
        // a missing model gives an empty result.
        if (!devices->checkDeviceStatus(id).second)
            out.push_back(id);
    }
    return out;
}

// Opens a window of the device page's over the main window, or tells the
// user that it is not available in this build.
void openFromMain(int viewType, OpenParams params)
{
    routeOrTellUnavailable(viewType, ViewType::Main, false, std::move(params));
}

QString tellSelectOne()
{
    return DeviceMgtViewModel::tr("Please select at least one device");
}

}

DeviceMgtViewModel::DeviceMgtViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

DeviceMgtViewModel::~DeviceMgtViewModel() = default;

void DeviceMgtViewModel::init(OpenParams /*params*/)
{
    // Both connections end when this view model, their context object, is destroyed.
    if (auto marquee = getModel<MarqueeModel>()) {
        connect(marquee.get(), &MarqueeModel::sigShowMarquee, this, &DeviceMgtViewModel::onShowMarquee);
        connect(marquee.get(), &MarqueeModel::sigHideMarquee, this, &DeviceMgtViewModel::onHideMarquee);
    }
    readBatchInterval();
    // refreshDevices also clears the selection, so a freshly opened page starts with nothing
    // selected.
    refreshDevices();
}

void DeviceMgtViewModel::readBatchInterval()
{
    auto settings = getModel<CustomizeSettingsModel>();
    if (!settings)
        return;
    // The page may be gone before the answer; getConfig may also answer at once.
    std::weak_ptr<DeviceMgtViewModel> weak = weak_from_this();
    settings->getConfig(kBatchIntervalKey, [weak, this](ModelResult result, CustomizeSettings::GetConfig::Res res) {
        if (!weak.lock())
            return;
        // If the page is gone, the answer changes nothing. A failed read or an empty value keeps
        // the default of 10 seconds, and a non-numeric value gives 0 seconds.
        m_batchIntervalSeconds = result.success && !res.value.empty() ? settingNumber(res.value)
                                                                       : kDefaultBatchIntervalSeconds;
    });
}

void DeviceMgtViewModel::refreshDevices()
{
    // The selection is cleared before the reload starts, whether or not the reload succeeds.
    if (auto selection = getModel<DeviceSelectionModel>())
        selection->unselectAll();
    if (auto devices = getModel<DeviceMgnModel>()) {
        // A refresh the user asked for answers either way: the list that
        // stays is the old one, and the user must know that.
        devices->queryDevices([](ModelResult result, DeviceMgn::GetDevices::Res) {
            if (result.success)
                return;
            if (auto notifications = getModel<UINotificationModel>())
                notifications->showToast(
                    tr("The device list could not be refreshed (%1). It shows what was loaded before.")
                        .arg(Util::bidiIsolated(QString::fromStdString(result.message)))
                        .toStdString(),
                    false);
        });
    }
}

DeviceMgtViewModel::BatchDevicesCheck DeviceMgtViewModel::checkBatchDevices() const
{
    BatchDevicesCheck check;
    auto devices = getModel<DeviceMgnModel>();
    // Checks run in order and the first failure wins: no devices at all, then fewer than two
    // selected, then fewer than two of the selected passing runningOf. Example: three selected
    // with one passing gives that one id, the abnormal message and ok false.
    if (!devices || devices->allDevices().empty()) {
        check.message = tr("No usable device, please goto purchase page");
        return check;
    }
    const std::vector<std::string> selected = selectedIds();
    if (selected.size() < 2) {
        // With a single selection, the lone id is still returned alongside the message.
        check.devices = selected;
        check.message = tr("Please select at least two device");
        return check;
    }
    check.devices = runningOf(selected);
    if (check.devices.size() < 2) {
        check.message = tr("Devices abnormal, please select at least two usable device");
        return check;
    }
    check.ok = true;
    return check;
}

void DeviceMgtViewModel::reportBatch(const char* action, const std::vector<std::string>& ids) const
{
    report(action, batchExtra(ids));
}

void DeviceMgtViewModel::batchLaunchApp(std::vector<std::string> ids)
{
    reportBatch("bulk_start_click", ids);
    doBatchOp(LaunchApp, std::move(ids));
}

void DeviceMgtViewModel::batchTerminateApp(std::vector<std::string> ids)
{
    reportBatch("bulk_stop_click", ids);
    doBatchOp(TerminateApp, std::move(ids));
}

void DeviceMgtViewModel::batchUninstallApp(std::vector<std::string> ids)
{
    reportBatch("bulk_uninstall_click", ids);
    doBatchOp(UninstallApp, std::move(ids));
}

void DeviceMgtViewModel::batchRebootPhones(std::vector<std::string> ids)
{
    reportBatch("bulk_restart_click", ids);
    // Only reboot and restore are held back by the interval; their event is reported even when the
    // check refuses.
    if (!checkBatchInterval())
        return;
    doBatchOp(Reboot, std::move(ids));
}

void DeviceMgtViewModel::batchRestorePhones(std::vector<std::string> ids)
{
    reportBatch("bulk_reset_click", ids);
    if (!checkBatchInterval())
        return;
    doBatchOp(Restore, std::move(ids));
}

void DeviceMgtViewModel::batchRoot(bool open, std::vector<std::string> ids)
{
    // The "please wait" toast comes with the server's acceptance, not before.
    reportBatch(open ? "bulk_root_on_click" : "bulk_root_off_click", ids);
    doBatchOp(open ? RootOn : RootOff, std::move(ids));
}

bool DeviceMgtViewModel::batchIntervalActive() const
{
    // No timer exists before the first passing check, so the interval is inactive until then.
    return m_batchTimer && m_batchTimer->isActive();
}

int DeviceMgtViewModel::batchIntervalRemainingMs() const
{
    // QTimer::remainingTime also gives -1 once the single shot has fired.
    return m_batchTimer ? m_batchTimer->remainingTime() : -1;
}

bool DeviceMgtViewModel::checkBatchInterval()
{
    if (batchIntervalActive()) {
        toast(tr("Please wait patiently before performing the operation, ensuring that the interval between batch "
                 "operations is at least %1 seconds")
                  .arg(m_batchIntervalSeconds));
        return false;
    }
    // The interval runs from the passing check, whatever the batch's fate.
    if (!m_batchTimer) {
        // Created once and parented to this view model, which deletes it. Being single-shot, it
        // goes inactive when the interval ends, and that lets the next check pass.
        m_batchTimer = new QTimer(this);
        m_batchTimer->setSingleShot(true);
    }
    m_batchTimer->start(Util::boundedMsecs(m_batchIntervalSeconds));
    return true;
}

void DeviceMgtViewModel::doBatchOp(int type, std::vector<std::string> ids)
{
    // Only the seven BatchType values 0 to 6 pass, which keeps the kAppOps index and the switch in
    // sendBatchRequest within those types.
    if (type < LaunchApp || type > RootOff) {
        LOG_ERROR("unknown type {}", type);
        return;
    }
    auto settings = getModel<CustomizeSettingsModel>();
    if (!settings)
        return;
    // The loading indicator is cleared in the answer only if the view model is still alive then.
    if (m_delegate)
        m_delegate->showLoading(true);
    std::weak_ptr<DeviceMgtViewModel> weak = weak_from_this();
    settings->getConfig(kBatchLimitKey, [weak, this, type, ids = std::move(ids)](
                                            ModelResult result, CustomizeSettings::GetConfig::Res res) {
        if (!weak.lock())
            return;
        if (m_delegate)
            m_delegate->showLoading(false);
        // A limit below 1 means no limit; a failed read, an empty value or a non-numeric value all
        // give 0. Example: with limit 5, six ids toast and stop, while five ids go on.
        const int limit = result.success ? settingNumber(res.value) : 0;
        if (limit >= 1 && ids.size() > static_cast<size_t>(limit)) {
            toast(tr("Selected devices exceed number limit, maximum device count is %1").arg(limit));
            return;
        }
        static const char* const kAppOps[] = { "launch", "terminate", "uninstall" };
        // Types 0 to 2 index kAppOps, so launch, terminate and uninstall open the app window with
        // the ids as JSON text and the operation name; types 3 to 6 become device requests.
        if (type <= UninstallApp) {
            openFromMain(ViewType::BatchOperateApp, { { "devices", idsToJson(ids) }, { "op", kAppOps[type] } });
            return;
        }
        sendBatchRequest(type, ids);
    });
}

void DeviceMgtViewModel::sendBatchRequest(int type, std::vector<std::string> ids)
{
    // The completion holds nothing of the page: it may close meanwhile, and
    // the user still hears how the request ended.
    QString done;
    const char* opName = "";
    // Only the root types set a success toast; reboot and restore succeed silently apart from the
    // trace log. The default branch is RootOff, as doBatchOp lets only types 3 to 6 reach here.
    switch (type) {
    case Reboot:
        opName = "reboot";
        break;
    case Restore:
        opName = "restore";
        break;
    case RootOn:
        done = tr("Batch opening root function operation, please wait patiently for 30 seconds to complete the "
                  "operation");
        opName = "open root";
        break;
    default:
        done = tr("Batch closing root function operation, please wait patiently for 30 seconds to complete the "
                  "operation");
        opName = "close root";
        break;
    }
    // Captures copies only, so the completion can run after the page is gone; on failure it toasts
    // the server's message.
    auto completion = [done, opName, ids](const DeviceOpResp& resp) {
        const ModelResult result(resp);
        if (!result.success) {
            toast(QString::fromStdString(result.message));
            return;
        }
        std::string list;
        for (const auto& id : ids)
            list += (list.empty() ? "" : ",") + id;
        LOG_TRACE("{} {}", opName, list);
        if (!done.isEmpty())
            toast(done, true);
    };
    CommonRequest request;
    switch (type) {
    case Reboot:
        request.deviceReboot(std::move(ids), completion);
        break;
    case Restore:
        request.deviceRestore(std::move(ids), completion);
        break;
    default:
        // RootOn and RootOff share one request, told apart by the boolean.
        request.deviceRoot(std::move(ids), type == RootOn, completion);
        break;
    }
}

void DeviceMgtViewModel::batchModifyAlias()
{
    const auto ids = selectedIds();
    if (ids.empty()) {
        toast(tellSelectOne());
        return;
    }
    openFromMain(ViewType::ModifyDeviceAlias, { { "devices", idsToJson(ids) } });
}

void DeviceMgtViewModel::batchReplacePhones()
{
    const auto ids = selectedIds();
    if (ids.empty()) {
        toast(tellSelectOne());
        return;
    }
    // A selection containing any accredited device is refused as a whole; the analytics event is
    // reported only when the window opens.
    if (!getModel<DeviceSelectionModel>()->selectedAccreditedDeviceIds().empty()) {
        toast(tr("Sorry, the accredited device does not currently support the device replacement"));
        return;
    }
    report("device_change_tab_click", nullptr);
    openFromMain(ViewType::DeviceReplacement, { { "devices", idsToJson(ids) } });
}

void DeviceMgtViewModel::openRemoteStorage()
{
    if (selectedIds().empty()) {
        toast(tellSelectOne());
        return;
    }
    auto selection = getModel<DeviceSelectionModel>();
    // Only the running subset of the selection goes to the upload window, and a selection with no
    // running device is refused.
    const auto running = selection->selectedRunningDeviceIds();
    if (running.empty()) {
        toast(tr("Devices abnormal, please select at least one usable device"));
        return;
    }
    if (!selection->selectedAccreditedDeviceIds().empty()) {
        toast(tr("Sorry, the accredited device does not currently support file uploading functionality"));
        return;
    }
    openFromMain(ViewType::Upload, { { "devices", idsToJson(running) } });
}

void DeviceMgtViewModel::syncOperationChecked(bool on)
{
    // Unchecking does nothing here, not even an analytics report.
    if (!on)
        return;
    auto connection = getModel<DeviceConnectionModel>();
    const int limit = connection ? connection->syncDeviceLimit() : 0;
    const auto usable = runningOf(selectedIds());
    // The hints are tried in order: over the model's limit first, then fewer than two usable
    // devices, then a one-time hint. Example: limit 4 with five usable devices warns of the
    // maximum of 4, while limit 0 skips the first case and drops the maximum from the second hint.
    if (limit >= 1 && usable.size() > static_cast<size_t>(limit)) {
        toast(tr("The number of selected devices has exceeded the maximum, and the synchronization operation cannot "
                 "work well. A maximum of %1 devices are supported")
                  .arg(limit));
    } else if (usable.size() < 2) {
        const QString most = limit != 0 ? tr("(maximum is %1)").arg(limit) : QString();
        toast(tr("After selecting two or more available devices%1, click on the window of any one of the selected "
                 "devices to start the synchronization operation")
                  .arg(most));
    } else if (!m_syncHintShown) {
        toast(tr("Click on the window of any selected device to start the synchronization operation"));
        // The one-time hint is shown once per view model instance.
        m_syncHintShown = true;
    }
    // The report carries the usable ids, whichever toast was shown.
    report("synchronized_operation_button_checked", batchExtra(usable));
}

void DeviceMgtViewModel::routeToCloudPhone(QString id)
{
    if (auto connection = getModel<DeviceConnectionModel>())
        connection->routeToCloudPhone(id.toStdString());
}

std::string DeviceMgtViewModel::idsToJson(const std::vector<std::string>& ids)
{
    // Example: ids a and b give ["a","b"], and an empty list gives [].
    return nlohmann::json(ids).dump();
}

void DeviceMgtViewModel::onShowMarquee(std::string /*msg*/)
{
    // The banner shows the text itself; the page only makes room for it.
    if (m_delegate)
        m_delegate->setMarqueeVisible(true);
}

void DeviceMgtViewModel::onHideMarquee()
{
    if (m_delegate)
        m_delegate->setMarqueeVisible(false);
}
