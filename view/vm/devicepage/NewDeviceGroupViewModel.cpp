/*
 * Runs the new-group dialog and holds the reserved-name check that the rename dialog also uses. A
 * name matching one of the group model's reserved names is refused with a toast. Any other name is
 * sent with loading shown; on success the dialog closes and a success toast follows.
 */
#include "NewDeviceGroupViewModel.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "CommonRequest.h"
#include "DeviceGroupModel.h"
#include "DialogRequest.h"
#include "ZorApplication.h"

NewDeviceGroupViewModel::NewDeviceGroupViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void NewDeviceGroupViewModel::init(OpenParams) { }

void NewDeviceGroupViewModel::newDeviceGroup(std::string name)
{
    if (isReservedGroupName(name)) {
        DialogRequest::toast(tr("Device group name already exists").toStdString(), false);
        return;
    }
    m_delegate->showLoading(true);
    // Translated before the request, so the callback carries only a copy of the text.
    const std::string success = tr("Add device group success").toStdString();
    CommonRequest().newDeviceGroup(std::move(name), DialogRequest::closeOnSuccess<NewDeviceGroupResp>(
                                                        shared_from_this(), m_delegate, [success] {
                                                            DialogRequest::toast(success, false);
                                                        }));
}

bool isReservedGroupName(const std::string& name)
{
    auto groups = getModel<DeviceGroupModel>();
    // Without a group model, no name counts as reserved.
    if (!groups)
        return false;
    const std::vector<std::string> reserved = groups->reservedGroupNames();
    return std::find(reserved.begin(), reserved.end(), name) != reserved.end();
}
