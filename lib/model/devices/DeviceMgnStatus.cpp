// DeviceMgnModel: status codes derived from a device's "container_status",
// and the user-visible texts of each code.
#include <array>
#include <utility>

#include <QCoreApplication>

#include "DeviceMgnModel.h"
#include "Log.h"

namespace {

// Equals the code of "running" in kStatusWords; checkDeviceStatus treats every other code as a
// refusal.
constexpr int kRunning = 0;
// One past the last table code (9). It is returned for unknown words and unknown ids, and indexes
// the last entry of every 11-entry text table.
constexpr int kAbnormal = 10;

// In code order; a code may have several server words.
const std::array<std::pair<const char*, int>, 11> kStatusWords { {
    { "running", 0 },
    { "init", 1 },
    { "rebooting", 2 },
    { "restoring", 3 },
    { "replacing", 4 },
    { "auto_migrating", 5 },
    { "manual_migrating", 5 },
    { "migrateing", 6 },
    { "idling", 7 },
    { "idled", 8 },
    { "recovering", 9 },
} };

using TextTable = std::array<const char*, 11>;

// Each text table is indexed by status code, so entry n must describe code n. Codes run from 0 to
// 10, which gives exactly 11 entries.
const TextTable kStatusTips { {
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The device is running"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The device is initializing, please try again later"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The device is rebooting, please try again later"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The device is restoring, please try again later"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The device is being replaced, please try again later"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The device is being repaired automatically, please try again later"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The device is being transferred, please try again later"),
    QT_TRANSLATE_NOOP("DeviceMgnModel",
                      "Detected that you have not logged in for a long time, the cloud phone is entering idle state, "
                      "please wait for it to switch to idle state and click to restore use"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The device is idled, please try again later"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The device is recovering, please try again later"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The device is abnormal, please contact customer service"),
} };

// The abnormal label contains <br>, which breaks the line only where the text is shown as rich
// text.
const TextTable kStatusTexts { {
    QT_TRANSLATE_NOOP("DeviceMgnModel", "Device is running"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "Device is initializing"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "Device is rebooting"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "Device is restoring"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "Device is replacing"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "Device is auto repairing"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "Device is transferring"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "Device is idling"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "Device is idled"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "Device is recovering"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "Device is abnormal<br>please contact customer service"),
} };

// Entry 0 is the plain running text; the other entries name the status that blocks IP proxy
// operations.
const TextTable kIpProxyTips { {
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The device is running"),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The current status [Initializing] does not support IP proxy operations."),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The current status [Rebooting] does not support IP proxy operations."),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The current status [Restoring] does not support IP proxy operations."),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The current status [Replacing] does not support IP proxy operations."),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The current status [Migrating] does not support IP proxy operations."),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The current status [Transferring] does not support IP proxy operations."),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The current status [Idling] does not support IP proxy operations."),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The current status [Idled] does not support IP proxy operations."),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The current status [Recovering] does not support IP proxy operations."),
    QT_TRANSLATE_NOOP("DeviceMgnModel", "The current status [Abnormal] does not support IP proxy operations."),
} };

// These keys are matched against the device's last_op. An operation that is not listed here yields
// no fault text.
const std::array<std::pair<const char*, const char*>, 6> kFaultTexts { {
    { "reboot", QT_TRANSLATE_NOOP("DeviceMgnModel", "Reboot failed") },
    { "restore", QT_TRANSLATE_NOOP("DeviceMgnModel", "Restore failed") },
    { "device_replace", QT_TRANSLATE_NOOP("DeviceMgnModel", "Replace failed") },
    { "auto_migrate", QT_TRANSLATE_NOOP("DeviceMgnModel", "Auto migarate failed") },
    { "manual_migrate", QT_TRANSLATE_NOOP("DeviceMgnModel", "Auto migarate failed") },
    { "device_transfer", QT_TRANSLATE_NOOP("DeviceMgnModel", "Transfer failed") },
} };

std::string translated(const char* source)
{
    // The context must match the "DeviceMgnModel" used in QT_TRANSLATE_NOOP above. Otherwise no
    // translation is found and Qt returns the English source text.
    return QCoreApplication::translate("DeviceMgnModel", source).toStdString();
}

}

int DeviceMgnModel::deviceStatus(std::string id) const
{
    const auto* d = findById(id);
    // Unknown ids are logged and reported as abnormal instead of failing, so every caller gets a
    // valid table index.
    if (!d) {
        LOG_WARN("non-exist id {}", id);
        return kAbnormal;
    }
    return statusOf(*d);
}

int DeviceMgnModel::statusOf(const CommonDataType::Device& device)
{
    // The first match wins, and code 5 has two server words. An empty or unlisted container_status
    // falls through to abnormal.
    for (const auto& [word, code] : kStatusWords)
        if (device.container_status == word)
            return code;
    return kAbnormal;
}

std::string DeviceMgnModel::deviceStatusTip(std::string id) const
{
    // deviceStatus only yields 0 to 10, so the cast index always stays inside the 11-entry tables.
    return translated(kStatusTips[static_cast<size_t>(deviceStatus(std::move(id)))]);
}

std::string DeviceMgnModel::deviceStatusText(std::string id) const
{
    return translated(kStatusTexts[static_cast<size_t>(deviceStatus(std::move(id)))]);
}

std::string DeviceMgnModel::ipProxyStatusTip(std::string id) const
{
    return translated(kIpProxyTips[static_cast<size_t>(deviceStatus(std::move(id)))]);
}

std::string DeviceMgnModel::deviceFaultText(std::string id) const
{
    if (isLastOpSucceeded(id) || deviceStatus(id) != kAbnormal)
        return {};
    const auto* d = findById(id);
    if (!d)
        return {};
    for (const auto& [op, text] : kFaultTexts)
        if (d->last_op == op)
            return translated(text);
    return {};
}

DeviceMgnModel::StatusCheck DeviceMgnModel::checkDeviceStatus(std::string id) const
{
    // The code is taken before id is moved into deviceStatusTip. For an unknown id both calls log
    // the warning, so it appears twice.
    const int code = deviceStatus(id);
    return { deviceStatusTip(std::move(id)), code != kRunning };
}

bool DeviceMgnModel::isLastOpSucceeded(std::string id) const
{
    const auto* d = findById(id);
    // An empty op_code counts as success, so a device with no recorded operation shows no fault;
    // an unknown id counts as not succeeded.
    return d && (d->op_code == "succeed" || d->op_code.empty());
}
