#include "DeleteAccountUnderDeletingViewModel.h"

#include "Log.h"
#include "ZorApplication.h"
#include "ZorEventBus.h"

DeleteAccountUnderDeletingViewModel::DeleteAccountUnderDeletingViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void DeleteAccountUnderDeletingViewModel::init(OpenParams) { }

void DeleteAccountUnderDeletingViewModel::cancelDeletion()
{
    LOG_INFO("cancel account deletion");
    // The window may be gone once its view closed: keep the bus at hand first.
    std::shared_ptr<ZorEventBus> bus;
    if (auto* app = ZorApplication::instance())
        bus = app->eventBus();
    m_delegate->closeView();
    if (bus)
        Q_EMIT bus->sigOnZorEvent(ZorEventDataType::CancelAccountDeletionAndLogin {});
}
