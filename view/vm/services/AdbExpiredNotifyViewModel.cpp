/*
 * Once init runs, this listens to the ADB model's expiry signal and appends each expired device's
 * name as a new line under the translated heading. After each one, it pushes the whole accumulated
 * text to the delegate.
 */
#include "AdbExpiredNotifyViewModel.h"

#include "AdbModel.h"
#include "ZorApplication.h"

AdbExpiredNotifyViewModel::AdbExpiredNotifyViewModel(Delegate* delegate)
    : m_message(tr("ADB debugging disconnected since device expired"))
    , m_delegate(delegate)
{
}

AdbExpiredNotifyViewModel::~AdbExpiredNotifyViewModel() = default;

void AdbExpiredNotifyViewModel::init(OpenParams)
{
    connectModel();
}

void AdbExpiredNotifyViewModel::connectModel()
{
    if (auto model = getModel<AdbModel>())
        connect(model.get(), &AdbModel::sigAdbDeviceExpired, this, &AdbExpiredNotifyViewModel::onAdbDeviceExpired);
}

void AdbExpiredNotifyViewModel::onAdbDeviceExpired(std::string deviceName)
{
    // Nothing removes or merges lines, so a name reported twice appears twice.
    m_message += "\n" + QString::fromStdString(deviceName);
    m_delegate->setContent(m_message);
}
