/*
 * Runs the rename dialog: init takes the group's id and current name from the open parameters and
 * shows the name. On submit, a reserved name is refused with a toast, an unchanged name closes
 * without a request, and any other name is sent with loading shown.
 */
#include "ModifyDeviceGroupViewModel.h"

#include <utility>

#include "CommonRequest.h"
#include "DialogRequest.h"
#include "NewDeviceGroupViewModel.h"

ModifyDeviceGroupViewModel::ModifyDeviceGroupViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void ModifyDeviceGroupViewModel::init(OpenParams params)
{
    m_groupName = params["group_name"];
    m_groupId = params["group_id"];
    showGroupName();
}

void ModifyDeviceGroupViewModel::showGroupName()
{
    m_delegate->setGroupNameText(m_groupName);
}

void ModifyDeviceGroupViewModel::modifyGroupName(std::string name)
{
    if (isReservedGroupName(name)) {
        DialogRequest::toast(tr("Device group name already exists").toStdString(), false);
        return;
    }
    if (name == m_groupName) {
        m_delegate->closeWindow();
        return;
    }
    m_delegate->showLoading(true);
    CommonRequest().setDeviceGroupName(
        m_groupId, std::move(name),
        DialogRequest::closeOnSuccess<SetDeviceGroupNameResp>(shared_from_this(), m_delegate));
}
