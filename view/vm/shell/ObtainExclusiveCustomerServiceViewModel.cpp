/*
 * Shows the translated default VIP text at once, then asks the customize-settings model for the
 * configured text under the customer-service group and lets a successful, non-empty answer replace
 * it. The order in init keeps the dialog from being blank while the lookup runs. The answer is
 * wrapped with weakCallback on shared_from_this(), so the object must already be owned by a
 * std::shared_ptr when init is called.
 */
#include "ObtainExclusiveCustomerServiceViewModel.h"

#include "CommonKeys.h"
#include "CustomizeSettingsModel.h"
#include "ModelResult.h"
#include "ViewModelSupport.h"
#include "ZorApplication.h"

ObtainExclusiveCustomerServiceViewModel::ObtainExclusiveCustomerServiceViewModel(Delegate* delegate)
    : m_delegate(delegate)
{
}

void ObtainExclusiveCustomerServiceViewModel::init(OpenParams)
{
    showDefaultTips();
    queryVipTips();
}

QString ObtainExclusiveCustomerServiceViewModel::defaultTips()
{
    return tr("You have become a VIP customer, enjoy 7*24 hours exclusive customer service, and open a quick "
              "entrance! <br>Support quick connection to one-to-one customer service to deal with your problems "
              "in time.");
}

void ObtainExclusiveCustomerServiceViewModel::showDefaultTips()
{
    m_delegate->setContent(defaultTips());
}

void ObtainExclusiveCustomerServiceViewModel::queryVipTips()
{
    auto settings = getModel<CustomizeSettingsModel>();
    // Without the settings model no lookup is made and the default text stays.
    if (!settings)
        return;
    settings->getConfig({ CommonKeys::kCustomerService, CommonKeys::kVipCustomerTips },
                        weakCallback(shared_from_this(), [this](ModelResult result, CustomizeSettings::GetConfig::Res res) {
                            // Without a configured text the default one stays.
                            if (result.success && !res.value.empty())
                                m_delegate->setContent(QString::fromStdString(res.value));
                        }));
}
