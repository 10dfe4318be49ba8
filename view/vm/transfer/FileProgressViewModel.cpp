/*
 * Base for the file progress windows. init connects the subclass's result signal, takes a snapshot
 * of the account's devices and parses the "param" JSON. From it comes the file list under
 * m_filesKey and the device ids, and a running row is added for each known device and file. Later
 * outcomes reach onResult and turn rows into succeeded or failed, but only for devices in the
 * snapshot.
 */
#include "FileProgressViewModel.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "DeviceMgnModel.h"
#include "Log.h"
#include "ZorApplication.h"

namespace {

std::vector<std::string> textList(const nlohmann::json& object, const char* key)
{
    // Throws when the key is missing or is not an array of strings; init catches that.
    return object.at(key).get<std::vector<std::string>>();
}

}

FileProgressViewModel::FileProgressViewModel(Delegate* delegate, const char* filesKey)
    : m_delegate(delegate)
    , m_filesKey(filesKey)
{
}

FileProgressViewModel::~FileProgressViewModel() = default;

void FileProgressViewModel::init(OpenParams params)
{
    connectResults();
    // A snapshot: the window keeps the names it opened with. Lent-in devices
    // take pushes and installs too, so every device of the account is named.
    if (auto devices = getModel<DeviceMgnModel>())
        m_devices = devices->allDevices();

    std::vector<std::string> files;
    std::vector<std::string> deviceIds;
    try {
        const nlohmann::json param = nlohmann::json::parse(params["param"]);
        files = textList(param, m_filesKey);
        deviceIds = textList(param, "devices");
    } catch (const std::exception& e) {
        // Any parse or member error logs and returns with no rows, while the result connection
        // made above stays.
        LOG_ERROR("{}", e.what());
        return;
    }
    // A device the account does not have gets no rows.
    for (const std::string& deviceId : deviceIds) {
        // Example: ids A and B with files x and y, where B is unknown, give two rows: A with x and
        // A with y.
        const auto [name, found] = deviceNameOf(deviceId);
        if (!found)
            continue;
        for (const std::string& file : files)
            m_delegate->addItem(QString::fromStdString(deviceId), name, QString::fromStdString(file), kRunning);
    }
}

std::pair<QString, bool> FileProgressViewModel::deviceNameOf(const std::string& deviceId) const
{
    for (const auto& device : m_devices) {
        if (device.id == deviceId)
            return { QString::fromStdString(device.name), true };
    }
    LOG_INFO("unknown device {}", deviceId);
    return { QString(), false };
}

void FileProgressViewModel::onResult(const std::string& deviceId, const std::string& filename, bool success)
{
    // Results for devices outside the snapshot are dropped, matching the rows that were never
    // added.
    if (!deviceNameOf(deviceId).second)
        return;
    m_delegate->updateItem(QString::fromStdString(deviceId), QString::fromStdString(filename),
                           success ? kSucceeded : kFailed);
}
