/*
 * Runs the alias dialog. init settles one device id and a device list from the open parameters,
 * and closes the window when neither names a device. The dialog shows the current name of that
 * device, and two or more devices make it a batch. A batch alias is split into a prefix and
 * trailing digits and sent with the ids in device-list order, while a single alias is sent as
 * typed; both requests show loading first and close on success.
 */
#include "ModifyDeviceAliasViewModel.h"

#include <utility>

#include "CommonRequest.h"
#include "DeviceMgnModel.h"
#include "DialogRequest.h"
#include "Log.h"
#include "OpenParamIds.h"
#include "ZorApplication.h"

ModifyDeviceAliasViewModel::ModifyDeviceAliasViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void ModifyDeviceAliasViewModel::init(OpenParams params)
{
    const auto it = params.find("device_id");
    if (it != params.end())
        m_deviceId = it->second;
    if (auto ids = readIdList(params, "devices"))
        m_devices = std::move(*ids);
    // Either field fills the other. devices ["a","b"] alone gives the id "a", and the id "a" alone
    // gives devices ["a"], which is not a batch.
    if (m_deviceId.empty() && !m_devices.empty())
        m_deviceId = m_devices.front();
    if (m_devices.empty() && !m_deviceId.empty())
        m_devices.push_back(m_deviceId);
    if (m_deviceId.empty()) {
        // No opener does this; a dialog without a device would send a request
        // for nobody.
        LOG_WARN("no device to name, closing");
        m_delegate->closeWindow();
        return;
    }
    showDeviceInfo();
}

void ModifyDeviceAliasViewModel::showDeviceInfo()
{
    std::string name;
    if (auto devices = getModel<DeviceMgnModel>())
        name = devices->deviceById(m_deviceId).name;
    m_delegate->setAliasText(name);
    // Only a batch changes the title; one device keeps the dialog's own title.
    if (isBatch())
        m_delegate->setTitleText(tr("Batch Modify Device Alias Name"));
}

bool ModifyDeviceAliasViewModel::isBatch() const
{
    return m_devices.size() >= 2;
}

void ModifyDeviceAliasViewModel::modifyAlias(std::string text)
{
    if (!hasDevice())
        return;
    m_delegate->showLoading(true);
    if (isBatch())
        modifyBatchAlias(std::move(text));
    else
        modifySingleAlias(std::move(text));
}

void ModifyDeviceAliasViewModel::modifySingleAlias(std::string text)
{
    CommonRequest().setDeviceRemark(m_deviceId, std::move(text),
                                    DialogRequest::closeOnSuccess<SetDeviceRemarkResp>(shared_from_this(), m_delegate));
}

void ModifyDeviceAliasViewModel::modifyBatchAlias(std::string text)
{
    // "Game007" sends prefix "Game" and start index "007"; text with no trailing digits sends an
    // empty start index.
    const auto [prefix, startIndex] = splitTrailingDigits(QString::fromStdString(text));
    std::vector<std::string> ids;
    // Without the device model the id list stays empty.
    if (auto devices = getModel<DeviceMgnModel>())
        ids = devices->sortIdsByDeviceList(m_devices);
    CommonRequest().setDeviceRemarks(std::move(ids), prefix.toStdString(), startIndex.toStdString(),
                                     DialogRequest::closeOnSuccess<SetDeviceRemarkResp>(shared_from_this(), m_delegate));
}

std::pair<QString, QString> splitTrailingDigits(const QString& text)
{
    int start = text.size();
    while (start > 0 && text.at(start - 1).isDigit())
        --start;
    return { text.left(start), text.mid(start) };
}
